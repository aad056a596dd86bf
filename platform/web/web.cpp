// The web backend: the main window is a canvas in the page, frames are driven by the browser's
// animation frames, message boxes are in-page dialogs and the pointer comes from the document.
//
// Implements: all six groups of platform/backend.h: sys in sys.cpp (no command line, files in
// the page's file system), text from glyphs baked from the desktop's (text.cpp, glyphs.cpp),
// dialog as in-page boxes, the loop on messages the page posts to itself; the user's own
// pictures and scripts (userfiles.cpp).
// Does not: refuse a lock (LockRefused is always false); set a screen mode (SetScreenMode does
// nothing: the page fits the canvas to the screen itself); tell a refresh rate (0: the page
// runs at the display's rate already).
// Presents: the changed rows converted through a lookup table into an RGBA picture kept from
// frame to frame, and each run put on the canvas (dm_page_present).
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>

#include "platform/backend.h"
#include "platform/box_line.h"
#include "platform/pointer.h"
#include "platform/tour.h"
#include "platform/web/rows.h"
#include "platform/web/web.h"

namespace {

// The largest drawing the page holds: the program's client area (ClientW x ClientH, in
// scene/scene.h, which no backend includes), as its storage is static.
constexpr int32_t MaxWidth = 640;
constexpr int32_t MaxHeight = 480;
// The most of an animation frame that a script played faster than the display takes: the page
// keeps the rest for itself.
constexpr double TurnBudgetMs = 12;

// What the page asked for in its address: nothing, or one of the test modes.
enum class TMode { Normal, Step, Live };

struct TBox {
  std::string Caption;
  std::string Text;
  TMsgIcon Icon;
};

struct TState {
  TMode Mode = TMode::Normal;
  bool Uncapped = false;
  TPixelFormat Format = FormatRGB565;
  uint32_t FrameMs = 16;
  int Failure = 0;     // a test's: 1 the window can't be made, 2 the drawing can't be set up
  uint32_t Clock = 0;  // the fixed clock of the step mode
  std::deque<backend::Event> Queue;
  std::deque<TBox> Boxes;  // the first one is up
  bool (*Pass)() = nullptr;
  void (*End)() = nullptr;
  bool Running = false;
  bool Waited = false;     // the last pass found nothing to do
  bool Paced = false;      // an uncapped loop that waits on animation frames while nothing runs
  bool Held = false;       // the page holds the first frame until the user starts the frames
  bool Framed = false;     // active while it can be seen, not while it has the focus
  double Pace = 0;         // of a script being played: see dm_play_pace
  double PaceStart = -1;   // when the pace was set, in the page's milliseconds, -1 before
  int64_t PacePasses = 0;  // the passes run at it since
  int32_t Width = 0, Height = 0;  // of the drawing
  int Presents = 0;
  double PresentMs = 0;
  // Written by the page's listeners.
  int32_t Pointer[3] = {0, 0, 0};  // client coordinates of the canvas, and 1 once one is seen
  int32_t Buttons = 0;             // bit 0 left, bit 1 right
  int32_t Inputs[2] = {0, 0};      // presses on the canvas and keys that are the user's, counted
  int32_t PressesSeen = 0, KeysSeen = 0;  // of Inputs, as the loop has taken them
  // The buffer of the last present: the back buffer, for the test controls.
  TSurfaceView LastPresented;
  // What the canvas shows: its size and layout, for a present to tell a new one.
  int32_t ShownW = 0, ShownH = 0;
  TPixelFormat ShownFormat;
  // The converted picture that goes to the canvas, RGBA bytes, and the table that converts
  // for the layout LutFormat.
  alignas(16) uint32_t Rgba[MaxWidth * MaxHeight];
  uint32_t Lut[65536];
  TPixelFormat LutFormat;
  uint32_t TestBack[MaxWidth * MaxHeight];  // the test controls' copy of the last present
};

TState S;

uint32_t Expand(uint32_t Value, uint32_t Mask) {
  if (Mask == 0) return 0;
  int shift = 0, bits = 0;
  while (!(Mask >> shift & 1u)) shift++;
  while (shift + bits < 32 && (Mask >> (shift + bits) & 1u)) bits++;
  uint32_t v = (Value & Mask) >> shift;
  // Widen to 8 bits by repeating the field's bits.
  uint32_t out = 0;
  int have = 0;
  while (have < 8) {
    out = out << bits | v;
    have += bits;
  }
  return out >> (have - 8);
}

uint32_t RgbaOf(uint32_t Value, const TPixelFormat& F) {
  return Expand(Value, F.RMask) | Expand(Value, F.GMask) << 8 | Expand(Value, F.BMask) << 16 |
         0xFF000000u;
}

void BuildLut(const TPixelFormat& F) {
  if (S.LutFormat == F) return;
  const uint32_t count = F.BitCount == 16 ? 65536 : 256;
  for (uint32_t v = 0; v < count; v++) S.Lut[v] = RgbaOf(v, F);
  S.LutFormat = F;
}

// The page side. ---------------------------------------------------------------------------
// The bodies are JavaScript, which the formatter would break.
// clang-format off

EM_JS(int, dm_page_mode, (), {
  const q = new URLSearchParams(location.search);
  const t = q.get("test");
  return t === "step" ? 1 : t === "live" ? 2 : 0;
});

EM_JS(int, dm_page_format, (), {
  const f = new URLSearchParams(location.search).get("format");
  return ({rgb555 : 1, xrgb8888 : 2, index8 : 3})[f] || 0;
});

EM_JS(int, dm_page_frame_ms, (), {
  const q = new URLSearchParams(location.search);
  const v = q.has("frame_ms") ? Number(q.get("frame_ms")) : NaN;
  return Number.isInteger(v) && v >= 0 && v <= 1000000 ? v : 16;
});

EM_JS(int, dm_page_failure, (), {
  return ({window : 1, drawing : 2})[new URLSearchParams(location.search).get("fail")] || 0;
});

EM_JS(int, dm_page_uncapped, (), { return new URLSearchParams(location.search).has("uncapped"); });

EM_JS(int, dm_page_tour, (), { return new URLSearchParams(location.search).has("tour"); });

EM_JS(int, dm_page_has_canvas, (), { return !!document.getElementById("screen"); });

EM_JS(int, dm_page_focused, (), { return document.hasFocus(); });

// Embedded, or in a frame, the page says when the demo can be seen, in place of the focus:
// whether it is, and from now on each change.
EM_JS(int, dm_page_framed, (), { return !!Module.dmFramed; });

EM_JS(int, dm_page_watch_visible, (), {
  Module.dmOnVisible = visible => Module._dm_visible(visible ? 1 : 0);
  return Module.dmVisible ? 1 : 0;
});

EM_JS(void, dm_page_listen, (int32_t* pointer, int32_t* buttons, int32_t* inputs), {
  const canvas = document.getElementById("screen");
  // The primary pointer (the mouse, a pen, the first finger) anywhere over the page, in the
  // canvas's own pixels however large it is shown. A finger that lifts leaves it where it was.
  const follow = e => {
    if (!e.isPrimary) return;
    const r = canvas.getBoundingClientRect();
    const sx = r.width > 0 ? canvas.width / r.width : 1;
    const sy = r.height > 0 ? canvas.height / r.height : 1;
    HEAP32[pointer >> 2] = Math.floor((e.clientX - r.left) * sx);
    HEAP32[(pointer >> 2) + 1] = Math.floor((e.clientY - r.top) * sy);
    HEAP32[(pointer >> 2) + 2] = 1;
    HEAP32[buttons >> 2] = e.buttons & 3;
  };
  for (const type of ["pointerdown", "pointermove", "pointerup"]) document.addEventListener(type, follow);
  document.addEventListener("pointercancel", e => { if (e.isPrimary) HEAP32[buttons >> 2] = 0; });
  // A press on the canvas (a button, a finger, a pen), and a key that is not one of the page's
  // own (fullscreen, moving the focus).
  canvas.addEventListener("pointerdown", () => { HEAP32[inputs >> 2]++; });
  const own = ["f", "F", "Escape", "Tab", "Shift", "Control", "Alt", "Meta", "CapsLock"];
  document.addEventListener("keydown", e => {
    if (!e.repeat && !own.includes(e.key)) HEAP32[(inputs >> 2) + 1]++;
  });
  window.addEventListener("blur", () => { HEAP32[buttons >> 2] = 0; });
});

// Whether the page holds the frames after the first until the user starts them.
EM_JS(int, dm_page_held, (), { return !!Module.dmHold; });

// The canvas at a size, black wherever nothing has been presented yet.
EM_JS(void, dm_page_size, (int w, int h), {
  const canvas = document.getElementById("screen");
  canvas.width = w;
  canvas.height = h;
  const context = canvas.getContext("2d", {alpha : false});
  context.fillStyle = "#000";
  context.fillRect(0, 0, w, h);
  if (Module.dmFit) Module.dmFit();
});

EM_JS(void, dm_page_window, (const char* caption), {
  document.title = UTF8ToString(caption);
  document.getElementById("screen").hidden = true;
});

EM_JS(void, dm_page_show, (), {
  document.getElementById("screen").hidden = false;
  if (Module.dmFit) Module.dmFit();
  const s = document.getElementById("status");
  s.textContent = "";
  s.hidden = true;
});

EM_JS(void, dm_page_cursor, (int hidden), {
  document.getElementById("screen").style.cursor = hidden ? "none" : "";
});

EM_JS(void, dm_page_hide, (), { document.getElementById("screen").hidden = true; });

EM_JS(void, dm_page_say, (const char* text, int alert), {
  const s = document.getElementById("status");
  s.textContent = UTF8ToString(text);
  s.className = alert ? "alert" : "";
  s.setAttribute("role", alert ? "alert" : "status");
  s.hidden = false;
});

// Puts rows Top to Bottom - 1 of the RGBA picture on the canvas; all of it when the canvas or
// the picture's place in memory is new (a grown heap moves it).
EM_JS(void, dm_page_present, (const uint32_t* rgba, int w, int h, int top, int bottom), {
  const canvas = document.getElementById("screen");
  let p = Module.dmPresent;
  if (!p || p.canvas !== canvas || p.image.data.buffer !== HEAPU8.buffer ||
      p.image.width !== w || p.image.height !== h || p.at !== rgba) {
    const bytes = new Uint8ClampedArray(HEAPU8.buffer, rgba, w * h * 4);
    p = Module.dmPresent = {
      canvas : canvas,
      context : canvas.getContext("2d", {alpha : false}),
      image : new ImageData(bytes, w, h),
      at : rgba
    };
    top = 0;
    bottom = h;
  }
  p.context.putImageData(p.image, 0, 0, 0, top, w, bottom - top);
});

// The box's text comes with its line breaks as line feeds.
EM_JS(void, dm_page_box, (const char* caption, const char* text, int stop), {
  const box = document.getElementById("box");
  document.getElementById("box-caption").textContent = UTF8ToString(caption);
  const body = document.getElementById("box-text");
  body.textContent = "";
  // Lines break at LF, and may break after a path's separators (<wbr>).
  UTF8ToString(text).split(String.fromCharCode(10)).forEach((line, i) => {
    if (i > 0) body.appendChild(document.createElement("br"));
    line.split(new RegExp("(?<=[/" + String.fromCharCode(92, 92) + "])")).forEach((part, k) => {
      if (k > 0) body.appendChild(document.createElement("wbr"));
      body.appendChild(document.createTextNode(part));
    });
  });
  box.classList.toggle("stop", !!stop);
  if (!box.dmListening) {
    box.dmListening = true;
    box.addEventListener("close", () => Module._dm_box_closed());
  }
  box.returnValue = "";
  box.showModal();
});

EM_JS(void, dm_page_hooks, (int step), {
  // Test controls, only in a test mode.
  const api = {
    presents : () => Module._dm_test_presents(),
    presentMs : () => Module._dm_test_present_ms(),
    running : () => !!Module._dm_test_running(),
  };
  if (step) {
    api.step = (x, y, ms) => !!Module._dm_test_step(x, y, ms || 0);
    // The back buffer as the page converts it, RGBA, base64: what the canvas must show.
    api.back = () => {
      const at = Module._dm_test_back();
      const bytes = HEAPU8.subarray(at, at + 640 * 480 * 4);
      let s = "";
      for (let i = 0; i < bytes.length; i += 0x8000) {
        s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      }
      return btoa(s);
    };
    api.inactive = () => !!Module._dm_test_event(3);
    api.active = () => !!Module._dm_test_event(2);
    api.close = () => !!Module._dm_test_event(0);
  }
  // A stop box with this caption and text, shown as the program shows its boxes.
  api.box = (caption, text) => {
    const put = s => {
      const bytes = new TextEncoder().encode(s);
      const at = Module._malloc(bytes.length + 1);
      HEAPU8.set(bytes, at);
      HEAPU8[at + bytes.length] = 0;
      return at;
    };
    const c = put(caption), t = put(text);
    Module._dm_test_box(c, t);
    Module._free(c);
    Module._free(t);
  };
  window.dotmorph = api;
  document.documentElement.dataset.dotmorph = "ready";
});

// Uncapped, turns follow each other through messages the page posts to itself (a timeout would
// wait at least 4 ms), or one an animation frame while the loop is paced.
EM_JS(void, dm_page_run_uncapped, (), {
  const channel = new MessageChannel();
  const loop = Module.dmLoop = {paced : false};
  const turn = () => {
    if (Module._dm_uncapped_tick()) loop.paced ? requestAnimationFrame(turn) : channel.port2.postMessage(0);
  };
  channel.port1.onmessage = turn;
  channel.port2.postMessage(0);
});

EM_JS(void, dm_page_pace, (int paced), { Module.dmLoop.paced = !!paced; });

// clang-format on

// The page's box breaks its lines at line feeds.
void ShowBox(const TBox& B) {
  const std::string text = BoxTextWithLineFeeds(B.Text);
  dm_page_box(B.Caption.c_str(), text.c_str(), B.Icon == TMsgIcon::Stop);
}

// The loop. -------------------------------------------------------------------------------

void Finish() {
  S.Running = false;
  if (S.End) S.End();
  dm_page_say("The demo has ended.", 0);
}

// One animation frame: the waiting events, then one pass for the frame. Nothing runs while a
// box is up. False once the loop has ended.
bool Passes() {
  S.Waited = false;
  for (int i = 0; i < 64 && !S.Queue.empty(); i++) {
    if (!S.Boxes.empty()) return true;
    if (!S.Pass()) return false;
  }
  if (!S.Boxes.empty()) return true;
  return S.Pass();
}

// A script plays at a pace of its own (not one pass a turn of the loop).
bool PlayPaced() {
  return PointerPlayer.Playing() && (S.Uncapped ? S.Pace >= 0 : S.Pace != 0);
}

bool Tick() {
  if (!S.Running) return false;
  // Held, the passes run until the first frame is on the canvas (after the drawing area's
  // own black one) and then wait for the start.
  const bool held = S.Held && S.Presents >= 2;
  if (!held && !Passes()) {
    Finish();
    return false;
  }
  // Uncapped, a loop with nothing to do (the focus away, a box up, held) would spin: it waits
  // on animation frames until there is work again. So it does while a script plays at a pace
  // of its own, which takes its passes an animation frame at a time.
  const bool idle = held || S.Waited || !S.Boxes.empty() || PlayPaced();
  if (S.Uncapped && idle != S.Paced) {
    S.Paced = idle;
    dm_page_pace(idle);
  }
  return true;
}

// One animation frame's passes: one; while a script plays as fast as the page can, as many as
// fit in most of the frame's time; at a script's own rate, as many as are due by then, within
// the same time (a rate that can't be kept drops what it can't catch up on).
bool AnimationTurn() {
  if (!PointerPlayer.Playing() || S.Pace == 0) return Tick();
  const double now = emscripten_get_now();
  if (S.PaceStart < 0) {
    S.PaceStart = now;
    S.PacePasses = 0;
  }
  const double due = S.Pace < 0 ? 1e18 : (now - S.PaceStart) * S.Pace / 1000 + 1 - S.PacePasses;
  const int64_t before = S.PacePasses;
  int64_t passes = 0;
  while (passes < due && emscripten_get_now() - now < TurnBudgetMs) {
    passes++;
    if (!Tick()) return false;
    if (!PointerPlayer.Playing() || S.Waited || !S.Boxes.empty()) break;
  }
  S.PacePasses = before + (S.Pace > 0 && due - passes >= 1 ? static_cast<int64_t>(due) : passes);
  return true;
}

EM_BOOL AnimationFrame(double, void*) {
  return AnimationTurn() ? EM_TRUE : EM_FALSE;
}

bool IsFocus(backend::EventKind Kind) {
  return Kind == backend::EventKind::FocusGained || Kind == backend::EventKind::FocusLost;
}

// A focus change for the loop. Focus events only set the window's state, so the run of them at
// the end of the queue comes down to at most two, however many the page fires: a repeat of the
// last one is dropped, and one that undoes the last change takes that change back. The loop
// sees the same states in the same order, and a storm of them can't hold up the frames.
void QueueFocus(backend::EventKind Kind) {
  const size_t n = S.Queue.size();
  if (n >= 1 && S.Queue[n - 1].Kind == Kind) return;
  if (n >= 2 && IsFocus(S.Queue[n - 1].Kind) && S.Queue[n - 2].Kind == Kind) {
    S.Queue.pop_back();
    return;
  }
  S.Queue.push_back(backend::Event{Kind});
}

EM_BOOL FocusChange(int Type, const EmscriptenFocusEvent*, void*) {
  // The test script says when focus changes; a framed page, when the demo can be seen.
  if (S.Mode == TMode::Step || S.Framed) return EM_FALSE;
  QueueFocus(Type == EMSCRIPTEN_EVENT_FOCUS ? backend::EventKind::FocusGained
                                            : backend::EventKind::FocusLost);
  return EM_FALSE;
}

}  // namespace

// Called by the page. -----------------------------------------------------------------------

extern "C" {

EMSCRIPTEN_KEEPALIVE void dm_box_closed() {
  if (!S.Boxes.empty()) S.Boxes.pop_front();
  if (!S.Boxes.empty()) ShowBox(S.Boxes.front());
}

// A framed page's demo can be seen, or no longer.
EMSCRIPTEN_KEEPALIVE void dm_visible(int Visible) {
  if (S.Framed) {
    QueueFocus(Visible ? backend::EventKind::FocusGained : backend::EventKind::FocusLost);
  }
}

// The user asks for the held frames.
EMSCRIPTEN_KEEPALIVE void dm_start() {
  S.Held = false;
}

// The user asks for the tour: the presses and keys that asked for it do not end it.
EMSCRIPTEN_KEEPALIVE void dm_tour() {
  S.PressesSeen = S.Inputs[0];
  S.KeysSeen = S.Inputs[1];
  PointerTour.Start();
}

// One turn of the uncapped loop; false once the loop has ended.
EMSCRIPTEN_KEEPALIVE int dm_uncapped_tick() {
  return S.Paced && PlayPaced() ? AnimationTurn() : Tick();
}

// The pace of a script being played: 0 one pass an animation frame, less than 0 as fast as the
// page can, else so many passes a second.
EMSCRIPTEN_KEEPALIVE void dm_play_pace(double Pace) {
  S.Pace = Pace;
  S.PaceStart = -1;
}

EMSCRIPTEN_KEEPALIVE void dm_test_box(const char* Caption, const char* Text) {
  if (S.Mode != TMode::Normal) backend::dialog::ShowMessageBox(Caption, Text, TMsgIcon::Stop);
}

EMSCRIPTEN_KEEPALIVE int dm_test_presents() {
  return S.Mode == TMode::Normal ? 0 : S.Presents;
}

EMSCRIPTEN_KEEPALIVE double dm_test_present_ms() {
  return S.Mode == TMode::Normal || S.Presents == 0 ? 0 : S.PresentMs / S.Presents;
}

// The whole buffer of the last present, converted as a present converts it.
EMSCRIPTEN_KEEPALIVE const uint32_t* dm_test_back() {
  uint32_t* back = S.TestBack;
  const TSurfaceView& v = S.LastPresented;
  std::memset(back, 0, sizeof S.TestBack);
  if (!v.Bits || v.Format.BitCount != 16) return back;
  for (int32_t y = 0; y < std::min(v.Height, MaxHeight); y++) {
    for (int32_t x = 0; x < std::min(v.Width, MaxWidth); x++) {
      uint16_t p;
      std::memcpy(&p, v.Bits + static_cast<ptrdiff_t>(y) * v.Pitch + 2 * x, 2);
      back[y * MaxWidth + x] = RgbaOf(p, v.Format);
    }
  }
  return back;
}

EMSCRIPTEN_KEEPALIVE int dm_test_running() {
  return S.Mode != TMode::Normal && S.Running;
}

// One line of a pointer script: the pointer at client (X, Y), the clock on by Ms, or by a
// frame's milliseconds when 0, one pass of the loop. False when no pass ran (a box is up, the
// loop ended).
EMSCRIPTEN_KEEPALIVE int dm_test_step(int32_t X, int32_t Y, int32_t Ms) {
  if (S.Mode != TMode::Step || !S.Running || !S.Boxes.empty()) return 0;
  S.Pointer[0] = X;
  S.Pointer[1] = Y;
  S.Clock += Ms > 0 ? static_cast<uint32_t>(Ms) : S.FrameMs;
  if (!S.Pass()) Finish();
  return 1;
}

// An event of the script (0 close, 2 focus gained, 3 focus lost) and one pass to take it.
EMSCRIPTEN_KEEPALIVE int dm_test_event(int Kind) {
  if (S.Mode != TMode::Step || !S.Running || !S.Boxes.empty()) return 0;
  if (Kind != 0 && Kind != 2 && Kind != 3) return 0;
  S.Queue.push_back(backend::Event{static_cast<backend::EventKind>(Kind)});
  if (!S.Pass()) Finish();
  return 1;
}

}  // extern "C"

namespace web {

bool Uncapped() {
  return S.Uncapped;
}

void SayFatal(const std::string& Line) {
  S.Running = false;  // the loop stops at its next turn
  dm_page_hide();
  dm_page_say(Line.c_str(), 1);
}

}  // namespace web

namespace {

// Until the page has seen a pointer, the pointer is the canvas's centre, so the swarm starts in
// view. The step mode's script gives every frame's pointer itself.
void CentrePointer(int32_t Width, int32_t Height) {
  if (S.Mode == TMode::Step || S.Pointer[2]) return;
  S.Pointer[0] = Width / 2;
  S.Pointer[1] = Height / 2;
}

}  // namespace

namespace backend::video {

bool Init(std::string& Error) {
  if (!dm_page_has_canvas()) {
    Error = "the page has no canvas";
    return false;
  }
  S = TState{};
  const int mode = dm_page_mode();
  S.Mode = mode == 1 ? TMode::Step : mode == 2 ? TMode::Live : TMode::Normal;
  S.Uncapped = S.Mode != TMode::Step && dm_page_uncapped();
  if (S.Mode != TMode::Normal) {
    const TPixelFormat formats[] = {FormatRGB565, FormatRGB555, FormatXRGB8888, FormatIndex8};
    S.Format = formats[dm_page_format()];
    S.FrameMs = static_cast<uint32_t>(dm_page_frame_ms());
    S.Failure = dm_page_failure();
  }
  if (S.Mode != TMode::Step) {
    S.Held = dm_page_held();
    dm_page_listen(S.Pointer, &S.Buttons, S.Inputs);
    // A page opened without the focus waits for it, as a window does that opens behind others;
    // a framed one waits until it can be seen.
    S.Framed = dm_page_framed();
    if (S.Framed ? !dm_page_watch_visible() : !dm_page_focused()) {
      QueueFocus(backend::EventKind::FocusLost);
    }
  }
  emscripten_set_focus_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, FocusChange);
  emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, FocusChange);
  if (S.Mode != TMode::Normal) dm_page_hooks(S.Mode == TMode::Step);
  if (S.Mode != TMode::Step) web::StartUserFiles();
  return true;
}

void Shutdown() {}

void CreateMainWindow(const TWindowStyle& Style) {
  if (S.Failure == 1) throw EPlatformError("the page's canvas cannot be used");
  dm_page_window(Style.Caption.c_str());
  dm_page_size(Style.ClientWidth, Style.ClientHeight);
  CentrePointer(Style.ClientWidth, Style.ClientHeight);
}

void SetClientSize(int32_t ClientWidth, int32_t ClientHeight) {
  dm_page_size(ClientWidth, ClientHeight);
  CentrePointer(ClientWidth, ClientHeight);
}

// The page fits the canvas to the screen and has its own full screen: nothing to ask here.
void SetScreenMode(const TScreenMode&) {}
TPlacement Placement() {
  return TPlacement{};
}

// The address's ?tour starts the tour with the frames (the step mode's script is the pointer).
void ShowMainWindow() {
  dm_page_show();
  if (S.Mode != TMode::Step && dm_page_tour()) PointerTour.Start();
}

void HideCursorOverClient(bool Hidden) {
  dm_page_cursor(Hidden);
}

void DestroyMainWindow() {
  dm_page_hide();
}

TPixelFormat BackBufferFormat() {
  return S.Format;
}

bool InitDrawing(int32_t Width, int32_t Height, std::string& Error) {
  if (S.Failure == 2 || Width < 1 || Height < 1 || Width > MaxWidth || Height > MaxHeight) {
    Error = "Primary Surface cannot be made";
    return false;
  }
  S.Width = Width;
  S.Height = Height;
  return true;
}

// The changed rows, converted through the table into the RGBA picture, which keeps the last
// frame presented, go to the canvas, one put a run of rows. The first present, or another
// size or layout, converts and puts the whole buffer.
void Present(const TSurfaceView& B, const TChangedRows& Changed) {
  const double start = emscripten_get_now();
  S.LastPresented = B;
  const int32_t w = std::min(B.Width, S.Width), h = std::min(B.Height, S.Height);
  if (!B.Bits || w <= 0 || h <= 0) return;
  const bool whole = w != S.ShownW || h != S.ShownH || !(B.Format == S.ShownFormat);
  S.ShownW = w;
  S.ShownH = h;
  S.ShownFormat = B.Format;
  const int bytes = B.Format.BitCount / 8;
  if (bytes == 2 || bytes == 1) BuildLut(B.Format);
  (whole ? TChangedRows{} : Changed).ForEachRun(h, [&](int32_t Top, int32_t Bottom) {
    for (int32_t y = Top; y < Bottom; y++) {
      const uint8_t* src = B.Bits + static_cast<ptrdiff_t>(y) * B.Pitch;
      uint32_t* dst = S.Rgba + static_cast<ptrdiff_t>(y) * w;
      if (bytes == 2) {
        web::ConvertRow16(src, dst, w, S.Lut, B.Format);
      } else if (bytes == 1) {
        for (int32_t x = 0; x < w; x++) dst[x] = S.Lut[src[x]];
      } else if (bytes == 4) {
        for (int32_t x = 0; x < w; x++) {
          uint32_t v;
          std::memcpy(&v, src + 4 * x, 4);
          dst[x] = RgbaOf(v, B.Format);
        }
      } else {
        std::memset(dst, 0, static_cast<size_t>(w) * 4);
      }
    }
    dm_page_present(S.Rgba, w, h, Top, Bottom);
  });
  S.Presents++;
  S.PresentMs += emscripten_get_now() - start;
}

void ReleaseDrawing() {
  S.Width = S.Height = 0;
}

// The page runs at the display's rate by itself (one pass an animation frame); the rate is not
// told.
int32_t RefreshRate() {
  return 0;
}

bool LockRefused() {
  return false;
}

}  // namespace backend::video

namespace backend::events {

bool PollEvent(Event& E) {
  if (S.PressesSeen != S.Inputs[0] || S.KeysSeen != S.Inputs[1]) {
    E.Kind = S.PressesSeen != S.Inputs[0] ? EventKind::ButtonDown : EventKind::KeyDown;
    S.PressesSeen = S.Inputs[0];
    S.KeysSeen = S.Inputs[1];
    return true;
  }
  if (S.Queue.empty()) return false;
  E = S.Queue.front();
  S.Queue.pop_front();
  return true;
}

// Nothing may block: the pass just ends, and the loop takes it easy until there is work.
void WaitEvent(uint32_t) {
  S.Waited = true;
}

uint32_t Milliseconds() {
  if (S.Mode == TMode::Step) return S.Clock;
  return static_cast<uint32_t>(static_cast<uint64_t>(emscripten_get_now()));
}

void RunLoop(bool (*Pass)(), void (*End)()) {
  S.Pass = Pass;
  S.End = End;
  S.Running = true;
  if (S.Mode == TMode::Step) {
    // The test steps the loop.
  } else if (S.Uncapped) {
    dm_page_run_uncapped();
  } else {
    emscripten_request_animation_frame_loop(AnimationFrame, nullptr);
  }
  // Back to the browser, leaving the program's caller behind for good: from here on only the
  // browser's callbacks run it, and End does the caller's work when the loop ends.
  emscripten_exit_with_live_runtime();
}

}  // namespace backend::events

namespace backend::input {

// The pointer is already in the canvas's coordinates: the origin is 0.
TPointerSample SamplePointer() {
  return TPointerSample{TPoint{S.Pointer[0], S.Pointer[1]}, TPoint{0, 0}};
}

uint16_t AsyncKeyState(int VirtualKey) {
  const int bit = VirtualKey == 1 ? 1 : VirtualKey == 2 ? 2 : 0;
  return (S.Buttons & bit) ? 0x8000 : 0;
}

}  // namespace backend::input

namespace backend::dialog {

// Shows the box in the page, or queues it behind the one that is up, and returns at once; the
// loop runs no pass until every box is dismissed.
void ShowMessageBox(const std::string& Caption, const std::string& Text, TMsgIcon Icon) {
  S.Boxes.push_back(TBox{Caption, Text, Icon});
  if (S.Boxes.size() == 1) ShowBox(S.Boxes.front());
}

}  // namespace backend::dialog
