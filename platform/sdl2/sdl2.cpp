// The window-system backend over SDL2 and Xlib: the main window, presenting, input and boxes.
//
// Implements: all six groups of platform/backend.h: sys from platform/posix/, text through
// SDL2_ttf (text.cpp), dialog as boxes drawn with Xlib (msgbox.cpp), and the ending on signals,
// a lost display and a silent server (ending.cpp); the scaled window and full screen
// (SetScreenMode); the display's refresh rate as RandR reports it through SDL.
// Does not: refuse a lock (LockRefused is always false: the back buffer is the framework's own
// memory); tell a refresh rate where RandR has none (Xvfb: 0).
// Presents: the changed rows through an MIT-SHM shared image (XShmPutImage, one put a run),
// else by blitting them into SDL's window surface, kept off OpenGL, and updating those rects.
#include "platform/backend.h"
#include "platform/box_line.h"
#include "platform/script.h"
#include "platform/sdl2/ending.h"
#include "platform/sdl2/icon.h"
#include "platform/sdl2/msgbox.h"
#include "platform/types.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>  // xcb_poll_for_reply
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

// Xlib's macros that collide with our names.
#undef None
#undef Expose
#undef Status

namespace {

// Our own present on a 16-bit RGB565 window of a server with MIT-SHM: the back buffer is
// copied into one of two shared images and put at once without waiting for the server, so
// that its copy overlaps the next frames' work. An image is written again only once the server
// is done with it. No frame waits for a reply of the server (the pointer's included, below),
// so nothing is gained by holding a put back. Elsewhere the SDL window surface presents.
struct TShmImage {
  XShmSegmentInfo Segment{};
  XImage* Image = nullptr;
  bool Attached = false;
  bool Busy = false;             // put, and the server may still be reading it
  unsigned long PutRequest = 0;  // the last put's request number
};

// Everything the backend keeps, in one place.
struct TState {
  SDL_Window* SdlWindow = nullptr;
  Display* XDisplay = nullptr;  // SDL's connection, valid while the window exists
  ::Window XWindow = 0;
  ::Window XRoot = 0;
  int32_t WantLeft = 0, WantTop = 0;  // the outer top-left corner asked for
  bool Sizeable = false;

  // Presenting: the window surface and a wrapper around the caller's back buffer.
  bool Drawing = false;
  SDL_Surface* Wrapper = nullptr;
  const uint8_t* WrappedBits = nullptr;
  int32_t WrappedPitch = 0, WrappedW = 0, WrappedH = 0;
  TPixelFormat WrappedFormat;

  // Our own present through shared images (above).
  TShmImage ShmImages[2];
  int ShmNext = 0;
  GC ShmGc = nullptr;
  int ShmCompletionType = -1;
  int32_t ShmW = 0, ShmH = 0;
  bool ShmPresent = false;
  bool AttachFailed = false;  // set by the error handler while a segment is attached

  // The pointer asked of the server (below): the query in flight, and what the last reply said.
  xcb_connection_t* Xcb = nullptr;  // the connection under SDL's Xlib display
  bool QueryInFlight = false;
  unsigned QuerySequence = 0;
  bool Answered = false;  // a reply has come since the pointer was last taken from SDL's state
  TPoint RootPointer, WindowPointer;

  // When SDL's event pump last ran: it runs on a pass when an event is waiting, and at the
  // latest this long after the last run for SDL's own timed work (focus changes it holds back).
  std::chrono::steady_clock::time_point LastPump;

  // The next present shows the whole buffer: nothing presented yet, a focus change, or a path
  // that kept no account of what the window shows.
  bool PresentWhole = true;
  SDL_Surface* LastScreen = nullptr;  // the window surface the last SDL present went to

  // A scaled or full-screen window (SetScreenMode); without one none of this is used.
  bool ModeSet = false;
  int32_t Scale = 1;                      // of the window
  bool FullScreen = false;                // asked for and in force
  bool WantFullScreen = false;            // full screen once shown
  bool ByItself = false;                  // full screen without the window manager's help
  int WindowedLeft = 0, WindowedTop = 0;  // the client area's place to go back to from it
  int32_t FormW = 0, FormH = 0;           // the form's client size: the back buffer's
  TPlacement Shown;                       // where the last present put the back buffer
  int32_t ShownW = 0, ShownH = 0;         // in a client area of this size
  SDL_Surface* Scaled = nullptr;          // the back buffer at the scale, for SDL's present
  bool ShmUsable = false;                 // our own present could be set up at the first size
  int32_t ShmTriedW = 0, ShmTriedH = 0;   // the size it was last set up for
  // A screen saver's window (SetScreenMode's Into), ours a child of it that covers it.
  ::Window Into = 0;
  int32_t IntoW = 0, IntoH = 0;
};

TState S;

bool Utf8Codeset() {
  const char* cs = nl_langinfo(CODESET);
  return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

// The message box draws with core X fonts, which show Hangul only in a UTF-8 locale: make sure
// the environment names one.
void EnsureUtf8Locale() {
  std::setlocale(LC_CTYPE, "");
  if (Utf8Codeset()) return;
  const char* all = std::getenv("LC_ALL");
  setenv((all && *all) ? "LC_ALL" : "LC_CTYPE", "C.UTF-8", 1);
  std::setlocale(LC_CTYPE, "");
}

// Motif window-manager hints: functions and decorations offered by the frame.
constexpr unsigned long MwmHintsFunctions = 1L << 0;
constexpr unsigned long MwmHintsDecorations = 1L << 1;
constexpr unsigned long MwmFuncMove = 1L << 2;
constexpr unsigned long MwmFuncMinimize = 1L << 3;
constexpr unsigned long MwmFuncMaximize = 1L << 4;
constexpr unsigned long MwmFuncClose = 1L << 5;
constexpr unsigned long MwmDecorBorder = 1L << 1;
constexpr unsigned long MwmDecorTitle = 1L << 3;
constexpr unsigned long MwmDecorMenu = 1L << 4;
constexpr unsigned long MwmDecorMinimize = 1L << 5;
constexpr unsigned long MwmDecorMaximize = 1L << 6;

// A fixed single border: the frame offers moving, closing and the icons asked for.
void SetMotifHints(int BorderIcons) {
  struct {
    unsigned long Flags, Functions, Decorations;
    long InputMode;
    unsigned long State;
  } hints{MwmHintsFunctions | MwmHintsDecorations, MwmFuncMove | MwmFuncClose, MwmDecorBorder, 0,
          0};
  if (BorderIcons & biSystemMenu) hints.Decorations |= MwmDecorTitle | MwmDecorMenu;
  if (BorderIcons & biMinimize) {
    hints.Functions |= MwmFuncMinimize;
    hints.Decorations |= MwmDecorMinimize;
  }
  if (BorderIcons & biMaximize) {
    hints.Functions |= MwmFuncMaximize;
    hints.Decorations |= MwmDecorMaximize;
  }
  Atom motif = XInternAtom(S.XDisplay, "_MOTIF_WM_HINTS", False);
  XChangeProperty(S.XDisplay, S.XWindow, motif, motif, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&hints), 5);
}

// What window managers read off a main window, beyond SDL's own: the program's icon at every
// size it is drawn at, the caption also in compound text for those that do not read UTF-8
// names (WM_NAME, WM_ICON_NAME), and no WM_TRANSIENT_FOR, which SDL sets to the root window and
// which makes some take the main window for a dialog.
void SetMainWindowProperties(const std::string& Caption) {
  std::vector<unsigned long> icon(std::begin(IconImages), std::end(IconImages));  // 32-bit items
  XChangeProperty(S.XDisplay, S.XWindow, XInternAtom(S.XDisplay, "_NET_WM_ICON", False),
                  XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(icon.data()),
                  static_cast<int>(icon.size()));
  XTextProperty name{};
  char* list[1] = {const_cast<char*>(Caption.c_str())};
  if (Xutf8TextListToTextProperty(S.XDisplay, list, 1, XCompoundTextStyle, &name) == Success) {
    XSetWMName(S.XDisplay, S.XWindow, &name);
    XSetWMIconName(S.XDisplay, S.XWindow, &name);
    XFree(name.value);
  }
  XDeleteProperty(S.XDisplay, S.XWindow, XA_WM_TRANSIENT_FOR);
}

// Pins the window's size in its normal hints (min = max) so that no frame offers resizing.
void PinSize(int32_t W, int32_t H) {
  XSizeHints* hints = XAllocSizeHints();
  if (!hints) return;
  long supplied = 0;
  XGetWMNormalHints(S.XDisplay, S.XWindow, hints, &supplied);
  hints->flags |= PMinSize | PMaxSize;
  hints->min_width = hints->max_width = W;
  hints->min_height = hints->max_height = H;
  XSetWMNormalHints(S.XDisplay, S.XWindow, hints);
  XFree(hints);
  XFlush(S.XDisplay);
}

void FreeWrapper() {
  SDL_FreeSurface(S.Wrapper);
  S.Wrapper = nullptr;
  S.WrappedBits = nullptr;
  S.WrappedPitch = S.WrappedW = S.WrappedH = 0;
  S.WrappedFormat = {};
}

int NoteAttachError(Display*, XErrorEvent*) {
  S.AttachFailed = true;
  return 0;
}

void FreeShmImage(TShmImage& Shm) {
  if (Shm.Attached) XShmDetach(S.XDisplay, &Shm.Segment);
  if (Shm.Image) {
    Shm.Image->data = nullptr;  // the segment's memory, not Xlib's
    XDestroyImage(Shm.Image);
  }
  if (Shm.Segment.shmaddr && Shm.Segment.shmaddr != reinterpret_cast<char*>(-1))
    shmdt(Shm.Segment.shmaddr);
  Shm = TShmImage{};
}

void FreeShmPresent() {
  if (!S.XDisplay) return;
  const bool any = S.ShmImages[0].Attached || S.ShmImages[1].Attached;
  for (TShmImage& s : S.ShmImages) FreeShmImage(s);
  if (S.ShmGc) XFreeGC(S.XDisplay, S.ShmGc);
  if (any) XSync(S.XDisplay, False);  // the server lets go of the segments now
  S.ShmGc = nullptr;
  S.ShmPresent = false;
  S.ShmW = S.ShmH = 0;
  S.ShmNext = 0;
}

// One shared image of W x H in the window's visual; false, with nothing left over, on failure.
bool MakeShmImage(TShmImage& Shm, Visual* V, int Depth, int32_t W, int32_t H) {
  Shm.Image = XShmCreateImage(S.XDisplay, V, Depth, ZPixmap, nullptr, &Shm.Segment, W, H);
  if (!Shm.Image) return false;
  const bool hostLsb = [] {
    const uint16_t one = 1;
    uint8_t first;
    std::memcpy(&first, &one, 1);
    return first == 1;
  }();
  if (Shm.Image->bits_per_pixel != 16 || Shm.Image->byte_order != (hostLsb ? LSBFirst : MSBFirst)) {
    FreeShmImage(Shm);
    return false;
  }
  Shm.Segment.shmid =
      shmget(IPC_PRIVATE, static_cast<size_t>(Shm.Image->bytes_per_line) * H, IPC_CREAT | 0600);
  if (Shm.Segment.shmid < 0) {
    FreeShmImage(Shm);
    return false;
  }
  Shm.Segment.shmaddr = static_cast<char*>(shmat(Shm.Segment.shmid, nullptr, 0));
  if (Shm.Segment.shmaddr == reinterpret_cast<char*>(-1)) {
    shmctl(Shm.Segment.shmid, IPC_RMID, nullptr);
    FreeShmImage(Shm);
    return false;
  }
  Shm.Image->data = Shm.Segment.shmaddr;
  Shm.Segment.readOnly = False;
  XSync(S.XDisplay, False);  // errors of earlier requests are not the attach's
  S.AttachFailed = false;
  XErrorHandler old = XSetErrorHandler(NoteAttachError);
  const bool sent = XShmAttach(S.XDisplay, &Shm.Segment);
  XSync(S.XDisplay, False);
  XSetErrorHandler(old);
  // Marked for removal at once: the segment goes away with the last detach, even if we die.
  shmctl(Shm.Segment.shmid, IPC_RMID, nullptr);
  Shm.Attached = sent && !S.AttachFailed;
  if (!Shm.Attached) {
    FreeShmImage(Shm);
    return false;
  }
  return true;
}

// Sets up our own present when the server and the window allow it, with images of W x H: the
// back buffer's size, or a scaled window's client area.
void SetUpShmPresent(int32_t W, int32_t H) {
  FreeShmPresent();
  if (!S.XDisplay || W <= 0 || H <= 0 || !XShmQueryExtension(S.XDisplay)) return;
  XWindowAttributes attr;
  if (!XGetWindowAttributes(S.XDisplay, S.XWindow, &attr) || !attr.visual) return;
  const Visual* v = attr.visual;
  // SDL takes a DirectColor visual where the server has one; its pixel values are the same as
  // TrueColor's, and SDL's own path puts the same bytes into the window.
  if (attr.depth != 16 || (v->c_class != TrueColor && v->c_class != DirectColor) ||
      v->red_mask != FormatRGB565.RMask || v->green_mask != FormatRGB565.GMask ||
      v->blue_mask != FormatRGB565.BMask)
    return;
  for (TShmImage& s : S.ShmImages) {
    if (!MakeShmImage(s, attr.visual, attr.depth, W, H)) {
      FreeShmPresent();
      return;
    }
  }
  S.ShmGc = XCreateGC(S.XDisplay, S.XWindow, 0, nullptr);
  if (!S.ShmGc) {
    FreeShmPresent();
    return;
  }
  S.ShmCompletionType = XShmGetEventBase(S.XDisplay) + ShmCompletion;
  S.ShmW = W;
  S.ShmH = H;
  S.ShmPresent = true;
}

Bool IsOurCompletion(Display*, XEvent* E, XPointer) {
  return E->type == S.ShmCompletionType &&
         reinterpret_cast<XShmCompletionEvent*>(E)->drawable == S.XWindow;
}

// Takes the completions that have arrived off the queue; only those, so SDL misses nothing.
void TakeCompletions() {
  XEvent e;
  while (XCheckIfEvent(S.XDisplay, &e, IsOurCompletion, nullptr)) {
    const ShmSeg seg = reinterpret_cast<XShmCompletionEvent*>(&e)->shmseg;
    for (TShmImage& s : S.ShmImages) {
      if (s.Segment.shmseg == seg) s.Busy = false;
    }
  }
}

// Takes our completions off the head of Xlib's queue, reading nothing: the queue is left
// empty when they were all it held.
void TakeHeadCompletions() {
  XEvent e;
  while (QLength(S.XDisplay) > 0) {
    XPeekEvent(S.XDisplay, &e);  // the queue is not empty: no read, no wait
    if (!IsOurCompletion(S.XDisplay, &e, nullptr)) return;
    XNextEvent(S.XDisplay, &e);
    const ShmSeg seg = reinterpret_cast<XShmCompletionEvent*>(&e)->shmseg;
    for (TShmImage& s : S.ShmImages) {
      if (s.Segment.shmseg == seg) s.Busy = false;
    }
  }
}

// Whether a pass runs SDL's event pump. The pump reads the connection more than once, flushes
// it and does SDL's own rounds, which on a pass with nothing waiting (most passes: the one
// event a frame is the completion of a put) costs more than the rest of the present. One read
// tells whether anything but our completions is waiting.
bool PumpDue() {
  if (!S.XDisplay) return true;
  const auto now = std::chrono::steady_clock::now();
  if (now - S.LastPump >= std::chrono::milliseconds(2)) return true;
  if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return true;
  if (XEventsQueued(S.XDisplay, QueuedAfterReading) == 0) return false;
  TakeHeadCompletions();
  return QLength(S.XDisplay) > 0;
}

// Returns once the server is done with the image. A reply or event to the put or a later
// request shows that it was handled, since the server handles a client's requests in order; the
// completion event, read on the passes since, is such an event, so this costs nothing in the
// steady state. The completion may also have been read by SDL's event pump already, which
// ignores it.
void AwaitShmImage(TShmImage& Shm) {
  if (!Shm.Busy) return;
  if (static_cast<long>(LastKnownRequestProcessed(S.XDisplay) - Shm.PutRequest) >= 0) {
    Shm.Busy = false;
    return;
  }
  TakeCompletions();
  if (!Shm.Busy) return;
  XSync(S.XDisplay, False);  // the last resort: everything sent so far has been handled after it
  TakeCompletions();
  Shm.Busy = false;
}

// Copies rows of the back buffer into a shared image. The image's lines were last read by the
// X server on another core: plain stores would fetch every line back first, so where there are
// streaming stores the rows go past the cache, which takes about half the time here.
void CopyRows(char* Dest, int32_t Stride, const TSurfaceView& B, int32_t Top, int32_t Bottom) {
  const size_t row = static_cast<size_t>(B.Width) * 2;
  for (int32_t y = Top; y < Bottom; y++) {
    char* d = Dest + static_cast<size_t>(y) * Stride;
    const uint8_t* src = B.Bits + static_cast<size_t>(y) * B.Pitch;
    size_t i = 0;
#if defined(__SSE2__)
    // Shared images start on a page and X pads their lines to 32 bits: align to 16 bytes first.
    const size_t lead = std::min(row, (16 - reinterpret_cast<uintptr_t>(d) % 16) % 16);
    std::memcpy(d, src, lead);
    for (i = lead; i + 16 <= row; i += 16)
      _mm_stream_si128(reinterpret_cast<__m128i*>(d + i),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
#endif
    std::memcpy(d + i, src + i, row - i);
  }
}

// Sends the puts of an image: one a run of its rows (of their columns from Left, Width of them
// when given), the last of them asking for the completion event.
void PutRows(TShmImage& s, const TChangedRows& Rows, int32_t Left = 0, int32_t Width = -1) {
  if (Width < 0) Width = S.ShmW;
  int runs = 0;
  Rows.ForEachRun(S.ShmH, [&](int32_t, int32_t) { runs++; });
  Rows.ForEachRun(S.ShmH, [&](int32_t Top, int32_t Bottom) {
    XShmPutImage(S.XDisplay, S.XWindow, S.ShmGc, s.Image, Left, Top, Left, Top,
                 static_cast<unsigned>(Width), static_cast<unsigned>(Bottom - Top),
                 --runs == 0 ? True : False);
    // Read after the put: Xlib learns of the pointer queries sent through XCB only when it
    // makes its next request, so its next number before the put may be one short.
    s.PutRequest = NextRequest(S.XDisplay) - 1;
  });
  s.Busy = true;
  XFlush(S.XDisplay);
}

bool ShmPut(const TSurfaceView& B, const TChangedRows& Changed) {
  if (!S.ShmPresent || B.Width != S.ShmW || B.Height != S.ShmH || !(B.Format == FormatRGB565))
    return false;
  if (!Changed.Whole && Changed.Count == 0) return true;  // the window shows it already
  // Only the rows copied are put: the image's other rows, older, never reach the window.
  TShmImage& s = S.ShmImages[S.ShmNext];
  AwaitShmImage(s);
  Changed.ForEachRun(S.ShmH, [&](int32_t Top, int32_t Bottom) {
    CopyRows(s.Image->data, s.Image->bytes_per_line, B, Top, Bottom);
  });
#if defined(__SSE2__)
  _mm_sfence();  // the streamed rows are out before the server is told to read them
#endif
  PutRows(s, Changed);
  S.ShmNext ^= 1;
  return true;
}

// The scale --scale auto takes on X: GDK_SCALE, else the Xft.dpi resource of the screen,
// read only for it; at most what lets the window's client area fit the screen.
int32_t DesktopScale() {
  std::string dpi;
  if (S.XDisplay) {
    if (const char* resources = XResourceManagerString(S.XDisplay)) {
      XrmInitialize();
      if (XrmDatabase db = XrmGetStringDatabase(resources)) {
        char* type = nullptr;
        XrmValue value{};
        if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr)
          dpi.assign(value.addr, strnlen(value.addr, value.size));
        XrmDestroyDatabase(db);
      }
    }
  }
  const int32_t n = ScaleOfDesktop(std::getenv("GDK_SCALE"), dpi.empty() ? nullptr : dpi.c_str());
  SDL_Rect screen{};
  if (SDL_GetDisplayBounds(0, &screen) != 0) return n;
  return std::max(FitScale(screen.w, screen.h, S.FormW, S.FormH, n), 1);
}

// The client area's size now, and where the back buffer stands in it: in a window, at its
// scale; full screen, at the largest whole scale that fits, centred.
TPlacement CurrentPlacement(int32_t& W, int32_t& H) {
  if (S.Into) {
    W = S.IntoW;
    H = S.IntoH;
    return FitPlacement(W, H, S.FormW, S.FormH);
  }
  W = S.FormW * S.Scale;
  H = S.FormH * S.Scale;
  if (S.SdlWindow) SDL_GetWindowSize(S.SdlWindow, &W, &H);
  return FitPlacement(W, H, S.FormW, S.FormH, S.FullScreen ? 0 : S.Scale);
}

// The client area of a scaled window: the form's size times the scale, pinned.
void SizeScaledWindow() {
  if (S.Into) {
    SDL_SetWindowSize(S.SdlWindow, S.IntoW, S.IntoH);
    return;
  }
  const int32_t w = S.FormW * S.Scale, h = S.FormH * S.Scale;
  SDL_SetWindowSize(S.SdlWindow, w, h);
  if (!S.Sizeable) PinSize(w, h);
}

// Whether a window manager that takes _NET_WM_STATE runs: it names its check window on the root.
bool StateWindowManager() {
  const Atom check = XInternAtom(S.XDisplay, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == 0) return false;
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  const bool found = XGetWindowProperty(S.XDisplay, S.XRoot, check, 0, 1, False, XA_WINDOW, &type,
                                        &format, &n, &after, &data) == Success &&
                     data && n == 1;
  if (data) XFree(data);
  return found;
}

// Full screen as the window manager gives it (SDL asks through _NET_WM_STATE and lifts the
// pinned size meanwhile), or, with none that would, the window moved over the whole screen by
// itself; back in the window at its scale and place.
void SetFullScreen(bool On) {
  if (!S.SdlWindow || On == S.FullScreen) return;
  S.FullScreen = On;
  S.PresentWhole = true;
  if (On) {
    S.ByItself = !StateWindowManager();
    if (!S.ByItself) {
      SDL_SetWindowFullscreen(S.SdlWindow, SDL_WINDOW_FULLSCREEN_DESKTOP);
      return;
    }
    SDL_Rect screen{};
    const int display = std::max(SDL_GetWindowDisplayIndex(S.SdlWindow), 0);
    if (SDL_GetDisplayBounds(display, &screen) != 0) return;
    SDL_GetWindowPosition(S.SdlWindow, &S.WindowedLeft, &S.WindowedTop);
    PinSize(screen.w, screen.h);
    SDL_SetWindowSize(S.SdlWindow, screen.w, screen.h);
    SDL_SetWindowPosition(S.SdlWindow, screen.x, screen.y);
    SDL_RaiseWindow(S.SdlWindow);
    return;
  }
  if (!S.ByItself) SDL_SetWindowFullscreen(S.SdlWindow, 0);
  SizeScaledWindow();
  if (S.ByItself) SDL_SetWindowPosition(S.SdlWindow, S.WindowedLeft, S.WindowedTop);
}

// The keys of a window with a screen mode: F11 in and out of full screen, Escape out of it.
bool ScreenKey(const SDL_KeyboardEvent& Key) {
  if (!S.ModeSet || S.Into || Key.repeat) return false;
  if (Key.keysym.sym == SDLK_F11) {
    SetFullScreen(!S.FullScreen);
    return true;
  }
  if (Key.keysym.sym == SDLK_ESCAPE && S.FullScreen) {
    SetFullScreen(false);
    return true;
  }
  return false;
}

// A scaled or full-screen window through our shared images, which have the client area's size:
// the changed rows as blocks at the placement, the image cleared first when the whole area is
// put, so that the margin is black. The margin is never written otherwise, so a partial put of
// whole image lines shows black there too.
bool ShmPutPlaced(const TSurfaceView& B, const TChangedRows& Changed, const TPlacement& P) {
  if (!S.ShmPresent || !(B.Format == FormatRGB565)) return false;
  if (!Changed.Whole && Changed.Count == 0) return true;
  TShmImage& s = S.ShmImages[S.ShmNext];
  AwaitShmImage(s);
  const int32_t n = P.Scale, pitch = s.Image->bytes_per_line;
  uint8_t* corner = reinterpret_cast<uint8_t*>(s.Image->data) +
                    static_cast<intptr_t>(P.Top) * pitch + static_cast<intptr_t>(P.Left) * 2;
  TChangedRows put;  // in the image's lines
  if (Changed.Whole) std::memset(s.Image->data, 0, static_cast<size_t>(pitch) * S.ShmH);
  put.Whole = Changed.Whole;
  put.Count = 0;
  Changed.ForEachRun(B.Height, [&](int32_t Top, int32_t Bottom) {
    ScaleRows<uint16_t>(B.Bits, B.Pitch, B.Width, Top, Bottom, n, corner, pitch,
                        [](uint16_t V) { return V; });
    if (!Changed.Whole)
      put.Runs[put.Count++] = TChangedRows::TRun{P.Top + Top * n, P.Top + Bottom * n};
  });
  // The changed rows' picture columns; the margin beside them is black on the screen already.
  if (Changed.Whole) {
    PutRows(s, put);
  } else {
    PutRows(s, put, P.Left, B.Width * n);
  }
  S.ShmNext ^= 1;
  return true;
}

// The same through SDL's window surface, by way of a scaled copy of the back buffer; SDL clips
// what does not fit (a client area smaller than the picture) and converts to the window's format.
void SdlPresentPlaced(const TSurfaceView& B, TChangedRows Changed, const TPlacement& P) {
  const int32_t n = P.Scale, w = B.Width * n, h = B.Height * n;
  if (!(B.Format == FormatRGB565)) return;
  if (!S.Scaled || S.Scaled->w != w || S.Scaled->h != h) {
    SDL_FreeSurface(S.Scaled);
    S.Scaled = SDL_CreateRGBSurfaceWithFormat(0, w, h, 16, SDL_PIXELFORMAT_RGB565);
    if (!S.Scaled) return;
    SDL_SetSurfaceBlendMode(S.Scaled, SDL_BLENDMODE_NONE);
    Changed = TChangedRows{};
  }
  SDL_Surface* screen = SDL_GetWindowSurface(S.SdlWindow);
  if (!screen) return;
  if (screen != S.LastScreen) Changed = TChangedRows{};
  S.LastScreen = screen;
  if (Changed.Whole) SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
  SDL_Rect rects[TChangedRows::MaxRuns];
  int count = 0;
  Changed.ForEachRun(B.Height, [&](int32_t Top, int32_t Bottom) {
    ScaleRows<uint16_t>(B.Bits, B.Pitch, B.Width, Top, Bottom, n,
                        static_cast<uint8_t*>(S.Scaled->pixels), S.Scaled->pitch,
                        [](uint16_t V) { return V; });
    SDL_Rect src{0, Top * n, w, (Bottom - Top) * n};
    SDL_Rect dst{P.Left, P.Top + Top * n, w, (Bottom - Top) * n};
    SDL_BlitSurface(S.Scaled, &src, screen, &dst);  // dst becomes what was drawn
    if (dst.w > 0 && dst.h > 0) rects[count++] = dst;
  });
  if (Changed.Whole) {
    SDL_UpdateWindowSurface(S.SdlWindow);
  } else if (count > 0) {
    SDL_UpdateWindowSurfaceRects(S.SdlWindow, rects, count);
  }
}

// A scaled or full-screen window: the back buffer as blocks at the placement, black around; the
// whole client area after a change of its size or of the placement.
void PresentPlaced(const TSurfaceView& B, const TChangedRows& Rows) {
  int32_t w, h;
  const TPlacement p = CurrentPlacement(w, h);
  TChangedRows changed = Rows;
  if (S.PresentWhole || !(p == S.Shown) || w != S.ShownW || h != S.ShownH) changed = TChangedRows{};
  S.PresentWhole = false;
  S.Shown = p;
  S.ShownW = w;
  S.ShownH = h;
  if (S.ShmUsable && (w != S.ShmTriedW || h != S.ShmTriedH)) {
    S.ShmTriedW = w;
    S.ShmTriedH = h;
    SetUpShmPresent(w, h);
    changed = TChangedRows{};
  }
  const bool inside = p.Left >= 0 && p.Top >= 0 &&
                      int64_t{p.Left} + int64_t{B.Width} * p.Scale <= w &&
                      int64_t{p.Top} + int64_t{B.Height} * p.Scale <= h;
  if (S.ShmPresent && inside && B.Pitch >= B.Width * 2) {
    // At 1 filling the client area the plain window's copy does, rows straight to the image.
    if (p == TPlacement{} && w == B.Width && h == B.Height && ShmPut(B, changed)) return;
    if (ShmPutPlaced(B, changed, p)) return;
  }
  SdlPresentPlaced(B, changed, p);
}

bool WindowFailed = false;

int NoteWindowError(Display*, XErrorEvent*) {
  WindowFailed = true;
  return 0;
}

// The window a screen saver gives: XSCREENSAVER_WINDOW's (decimal or 0x hexadecimal), else the
// root window.
::Window SaverWindow(uint64_t Into) {
  if (Into != TScreenMode::IntoSaverWindow) return static_cast<::Window>(Into);
  if (const char* v = std::getenv("XSCREENSAVER_WINDOW"); v && *v) {
    char* end = nullptr;
    const unsigned long long id = std::strtoull(v, &end, 0);
    if (*end == 0 && id != 0) return static_cast<::Window>(id);
  }
  return S.XRoot;
}

// Ours becomes a child of the screen saver's window that covers it: out of any window
// manager's hands, at the window's size, the picture at the largest whole scale that fits. A
// window that isn't there ends the program, as a lost display does.
void CoverSaverWindow(uint64_t Into) {
  const ::Window target = SaverWindow(Into);
  XSync(S.XDisplay, False);
  WindowFailed = false;
  XErrorHandler old = XSetErrorHandler(NoteWindowError);
  XWindowAttributes a{};
  const bool found = XGetWindowAttributes(S.XDisplay, target, &a) != 0;
  if (found) {
    XSetWindowAttributes set{};
    set.override_redirect = True;
    set.background_pixel = BlackPixel(S.XDisplay, DefaultScreen(S.XDisplay));
    XChangeWindowAttributes(S.XDisplay, S.XWindow, CWOverrideRedirect | CWBackPixel, &set);
    XReparentWindow(S.XDisplay, S.XWindow, target, 0, 0);
  }
  XSync(S.XDisplay, False);
  XSetErrorHandler(old);
  if (!found || WindowFailed || a.width < 1 || a.height < 1) {
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(target));
    backend::sys::Fatal(ending::Name() + ": no window " + id + " to draw into");
  }
  S.ModeSet = true;
  S.Into = target;
  S.IntoW = a.width;
  S.IntoH = a.height;
  S.Scale = 1;
  S.FullScreen = S.WantFullScreen = false;
  SizeScaledWindow();
}

int FilterEvent(void*, SDL_Event* E) {
  if (E->type != SDL_SYSWMEVENT) return 1;
  const SDL_SysWMmsg* m = E->syswm.msg;
  if (m && m->subsystem == SDL_SYSWM_X11 && m->msg.x11.event.type == DestroyNotify)
    ending::NoteDestroyed(m->msg.x11.event.xdestroywindow.window);
  return 0;
}

// The pointer from the X server without waiting for it: a reply is 50-90 us away, more than a
// whole frame at thousands of frames a second. One query is kept in flight; each sample takes
// the latest reply that has come (the position a frame or two late at such rates, and current
// at a display's) and sends the next query. Only the first sample after the pointer was last
// in SDL's state waits for its reply, so that no frame sees a position older than that. False
// when the pointer is on another screen.
void DropQuery() {
  if (S.QueryInFlight) xcb_discard_reply(S.Xcb, S.QuerySequence);
  S.QueryInFlight = false;
  S.Answered = false;
}

bool TakeReply(xcb_query_pointer_reply_t* Reply) {
  S.QueryInFlight = false;
  if (!Reply) return false;  // an error, as when the window is gone
  const bool same = Reply->same_screen != 0;
  S.RootPointer = TPoint{Reply->root_x, Reply->root_y};
  S.WindowPointer = TPoint{Reply->win_x, Reply->win_y};
  std::free(Reply);
  S.Answered = same;
  return same;
}

bool PointerFromServer(backend::input::TPointerSample& Sample) {
  if (!S.Xcb) S.Xcb = XGetXCBConnection(S.XDisplay);
  if (!S.QueryInFlight) {
    S.QuerySequence = xcb_query_pointer(S.Xcb, S.XWindow).sequence;
    S.QueryInFlight = true;
  }
  if (!S.Answered) {
    // The first query since the pointer was in SDL's state, or on another screen.
    xcb_query_pointer_cookie_t cookie{S.QuerySequence};
    if (!TakeReply(xcb_query_pointer_reply(S.Xcb, cookie, nullptr))) return false;
  } else {
    void* reply = nullptr;
    if (xcb_poll_for_reply(S.Xcb, S.QuerySequence, &reply, nullptr) &&
        !TakeReply(static_cast<xcb_query_pointer_reply_t*>(reply)))
      return false;
  }
  if (!S.QueryInFlight) {
    S.QuerySequence = xcb_query_pointer(S.Xcb, S.XWindow).sequence;
    S.QueryInFlight = true;
    xcb_flush(S.Xcb);
  }
  Sample.Pointer = S.RootPointer;
  Sample.ClientOrigin =
      TPoint{S.RootPointer.X - S.WindowPointer.X, S.RootPointer.Y - S.WindowPointer.Y};
  return true;
}

bool QueryPointer(int& RootX, int& RootY, unsigned& Mask) {
  if (!S.XDisplay) return false;
  ::Window root, child;
  int wx, wy;
  return XQueryPointer(S.XDisplay, S.XRoot, &root, &child, &RootX, &RootY, &wx, &wy, &Mask);
}

// Waits until the window system reports the window visible; the events stay queued for the loop.
void WaitShown() {
  uint32_t start = SDL_GetTicks();
  while (SDL_GetTicks() - start < 2000 && !ending::StopRequested() && !ending::WindowGone()) {
    SDL_PumpEvents();
    SDL_Event events[32];
    int n = SDL_PeepEvents(events, 32, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int i = 0; i < n; i++) {
      if (events[i].window.event == SDL_WINDOWEVENT_EXPOSED) return;
    }
    SDL_Delay(1);
  }
}

}  // namespace

namespace {

// What the user of a Wayland session without XWayland is to know.
std::string WaylandSessionText(const std::string& WaylandDisplay) {
  return "; this is a Wayland session (WAYLAND_DISPLAY is " +
         EscapeControls(QuoteWord(WaylandDisplay)) +
         ") without an X server, and dotmorph needs XWayland, which GNOME and KDE start by "
         "themselves: when \"echo $DISPLAY\" in a terminal of the session prints a display "
         "such as :0, start dotmorph from that terminal; when it prints nothing, install "
         "XWayland (Debian's xwayland) or turn it on in the compositor (weston --xwayland)";
}

}  // namespace

namespace backend::video {

bool Init(std::string& Error) {
  EnsureUtf8Locale();
  // Termination signals close the window as its close box would, also while a box is up.
  ending::Install();
  SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
  // Our pointer and window queries are Xlib's: the real X11 driver or nothing.
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
  // The plain X11 window surface (MIT-SHM images in the display's own format) presents fastest.
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
  ending::WatchOpening();
  const int failed = SDL_Init(SDL_INIT_VIDEO);
  ending::EndWatch();
  if (failed != 0) {
    const char* display = std::getenv("DISPLAY");
    Error = std::string("Cannot open the X display") +
            (display && *display ? " \"" + EscapeControls(QuoteWord(display)) + "\""
                                 : std::string(" (DISPLAY is not set)")) +
            ": " + SDL_GetError();
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!display || !*display) && wayland && *wayland) Error += WaylandSessionText(wayland);
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) {
    Error = std::string("The X11 video driver is not in use (") + (driver ? driver : "none") + ")";
    SDL_Quit();
    return false;
  }
  ending::HandleXErrors();
  // Another client may destroy the main window: SDL passes its X events through, and the
  // filter notes the destruction and lets none of them into the queue.
  SDL_SetEventFilter(FilterEvent, nullptr);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  return true;
}

void Shutdown() {
  SDL_Quit();
}

void CreateMainWindow(const TWindowStyle& Style) {
  S.WantLeft = Style.Left;
  S.WantTop = Style.Top;
  const Uint32 flags = SDL_WINDOW_HIDDEN |
                       (Style.BorderStyle == bsSizeable ? SDL_WINDOW_RESIZABLE : 0) |
                       (Style.BorderStyle == bsNone ? SDL_WINDOW_BORDERLESS : 0);
  S.SdlWindow = SDL_CreateWindow(Style.Caption.c_str(), Style.Left, Style.Top, Style.ClientWidth,
                                 Style.ClientHeight, flags);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!S.SdlWindow || !SDL_GetWindowWMInfo(S.SdlWindow, &info) || info.subsystem != SDL_SYSWM_X11) {
    const std::string why = SDL_GetError();
    if (S.SdlWindow) SDL_DestroyWindow(S.SdlWindow);
    S.SdlWindow = nullptr;
    throw EPlatformError("The main window cannot be made: " + why);
  }
  S.XDisplay = info.info.x11.display;
  S.XWindow = info.info.x11.window;
  S.XRoot = DefaultRootWindow(S.XDisplay);
  ending::WatchMainWindow(S.XWindow);
  S.Sizeable = Style.BorderStyle == bsSizeable;
  SetMainWindowProperties(Style.Caption);
  if (Style.BorderStyle == bsSingle) SetMotifHints(Style.BorderIcons);
  if (!S.Sizeable) PinSize(Style.ClientWidth, Style.ClientHeight);
}

void SetClientSize(int32_t ClientWidth, int32_t ClientHeight) {
  S.FormW = ClientWidth;
  S.FormH = ClientHeight;
  if (!S.SdlWindow) return;
  if (S.ModeSet) {
    SizeScaledWindow();
    return;
  }
  SDL_SetWindowSize(S.SdlWindow, ClientWidth, ClientHeight);
  if (!S.Sizeable) PinSize(ClientWidth, ClientHeight);
}

void SetScreenMode(const TScreenMode& Mode) {
  if (!S.SdlWindow) return;
  if (Mode.Into) {
    CoverSaverWindow(Mode.Into);
    return;
  }
  S.ModeSet = true;
  S.Scale = Mode.Scale == TScreenMode::AutoScale ? DesktopScale()
                                                 : std::clamp(Mode.Scale, MinScale, MaxScale);
  SizeScaledWindow();
  // Where the window goes at this scale; moved again once its frame is known (ShowMainWindow).
  SDL_Rect screen{};
  if (SDL_GetDisplayBounds(0, &screen) == 0) {
    const TPoint at =
        ScaledWindowPosition(S.WantLeft, S.WantTop, S.Scale, S.FormW * S.Scale, S.FormH * S.Scale,
                             TRect{screen.x, screen.y, screen.x + screen.w, screen.y + screen.h});
    S.WantLeft = at.X;
    S.WantTop = at.Y;
    SDL_SetWindowPosition(S.SdlWindow, at.X, at.Y);
  }
  S.FullScreen = false;
  S.WantFullScreen = Mode.FullScreen;
}

TPlacement Placement() {
  if (!S.ModeSet) return TPlacement{};
  int32_t w, h;
  return CurrentPlacement(w, h);
}

void ShowMainWindow() {
  if (!S.SdlWindow) return;
  SDL_ShowWindow(S.SdlWindow);  // maps the window and waits for its MapNotify
  if (S.Into) {
    XMoveWindow(S.XDisplay, S.XWindow, 0, 0);  // SDL puts it where the form has it
    WaitShown();
    return;
  }
  // A window manager adds its frame around the client area: move the frame's outer corner to
  // the asked-for place. Without one the client area stays where it was created.
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(S.SdlWindow, &top, &left, &bottom, &right) == 0 && (top || left)) {
    SDL_Rect screen{};
    if (S.ModeSet && SDL_GetDisplayBounds(0, &screen) == 0) {
      // The frame counts: the scaled window's outside stays on the screen.
      const TPoint at =
          ScaledWindowPosition(S.WantLeft, S.WantTop, 1, S.FormW * S.Scale + left + right,
                               S.FormH * S.Scale + top + bottom,
                               TRect{screen.x, screen.y, screen.x + screen.w, screen.y + screen.h});
      S.WantLeft = at.X;
      S.WantTop = at.Y;
    }
    SDL_SetWindowPosition(S.SdlWindow, S.WantLeft + left, S.WantTop + top);
  }
  if (S.WantFullScreen) SetFullScreen(true);
  SDL_RaiseWindow(S.SdlWindow);
  SDL_SetWindowInputFocus(S.SdlWindow);
  WaitShown();
}

void HideCursorOverClient(bool Hidden) {
  SDL_ShowCursor(Hidden ? SDL_DISABLE : SDL_ENABLE);
}

void DestroyMainWindow() {
  if (S.Xcb) DropQuery();
  S.Xcb = nullptr;
  if (S.SdlWindow) {
    SDL_DestroyWindow(S.SdlWindow);
    // Errors about a window that another client destroyed come now, to our handler, and not
    // when SDL closes the display after putting its predecessor back.
    if (S.XDisplay) XSync(S.XDisplay, False);
  }
  S.SdlWindow = nullptr;
  S.ModeSet = S.FullScreen = S.WantFullScreen = false;
  S.Scale = 1;
  ending::WatchMainWindow(0);
  S.XDisplay = nullptr;
  S.XWindow = S.XRoot = 0;
}

TPixelFormat BackBufferFormat() {
  return FormatRGB565;
}

bool InitDrawing(int32_t Width, int32_t Height, std::string& Error) {
  if (!S.SdlWindow || !SDL_GetWindowSurface(S.SdlWindow)) {
    Error = "Primary Surface cannot be made";
    // Why, in the user's terms: SDL has no window surface for some of X's visuals (8-bit
    // colour maps, 10 bits a channel).
    const std::string why = SDL_GetError();
    XWindowAttributes attr;
    if (S.XDisplay && XGetWindowAttributes(S.XDisplay, S.XWindow, &attr)) {
      Error += ".\rThe X display's " + std::to_string(attr.depth) +
               "-bit colour cannot be shown in a window here" +
               (why.empty() ? "" : " (" + why + ")") + ". Displays of 15, 16 or 24 bits can";
    } else if (!why.empty()) {
      Error += ".\r" + why;
    }
    return false;
  }
  if (S.ModeSet) {
    // Our own present is set up at the client area's size, at each present that finds it new.
    SetUpShmPresent(Width, Height);
    S.ShmUsable = S.ShmPresent;
    S.ShmTriedW = S.ShmTriedH = 0;
  } else {
    SetUpShmPresent(Width, Height);
  }
  S.Drawing = true;
  return true;
}

void Present(const TSurfaceView& BackBuffer, const TChangedRows& Rows) {
  if (!S.Drawing || !BackBuffer.Bits) return;
  if (S.ModeSet) {
    PresentPlaced(BackBuffer, Rows);
    return;
  }
  TChangedRows changed = Rows;
  if (S.PresentWhole) changed = TChangedRows{};
  S.PresentWhole = false;
  if (S.ShmPresent) {
    if (BackBuffer.Pitch >= BackBuffer.Width * 2 && ShmPut(BackBuffer, changed)) return;
  }
  if (BackBuffer.Bits != S.WrappedBits || BackBuffer.Pitch != S.WrappedPitch ||
      BackBuffer.Width != S.WrappedW || BackBuffer.Height != S.WrappedH ||
      !(BackBuffer.Format == S.WrappedFormat)) {
    FreeWrapper();
    changed = TChangedRows{};
    const TPixelFormat& f = BackBuffer.Format;
    const Uint32 format = SDL_MasksToPixelFormatEnum(f.BitCount, f.RMask, f.GMask, f.BMask, 0);
    if (format == SDL_PIXELFORMAT_UNKNOWN) return;
    // SDL only reads from the source of a blit.
    S.Wrapper =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(BackBuffer.Bits), BackBuffer.Width,
                                           BackBuffer.Height, f.BitCount, BackBuffer.Pitch, format);
    if (!S.Wrapper) return;
    SDL_SetSurfaceBlendMode(S.Wrapper, SDL_BLENDMODE_NONE);
    S.WrappedBits = BackBuffer.Bits;
    S.WrappedPitch = BackBuffer.Pitch;
    S.WrappedW = BackBuffer.Width;
    S.WrappedH = BackBuffer.Height;
    S.WrappedFormat = f;
  }
  // The window surface is remade by SDL after a size change; asking again revalidates it. A
  // new one holds nothing of the last frame.
  SDL_Surface* screen = SDL_GetWindowSurface(S.SdlWindow);
  if (!screen) return;
  if (screen != S.LastScreen) changed = TChangedRows{};
  S.LastScreen = screen;
  SDL_Rect rects[TChangedRows::MaxRuns];
  int n = 0;
  changed.ForEachRun(S.WrappedH, [&](int32_t Top, int32_t Bottom) {
    SDL_Rect r{0, Top, S.WrappedW, Bottom - Top};
    SDL_Rect dst = r;
    SDL_BlitSurface(S.Wrapper, &r, screen, &dst);
    rects[n++] = r;
  });
  if (n > 0) SDL_UpdateWindowSurfaceRects(S.SdlWindow, rects, n);
}

void ReleaseDrawing() {
  FreeShmPresent();
  FreeWrapper();
  SDL_FreeSurface(S.Scaled);
  S.Scaled = nullptr;
  S.ShmUsable = false;
  S.Drawing = false;
  S.PresentWhole = true;
  S.LastScreen = nullptr;
}

bool LockRefused() {
  return false;
}

// What the X server's RandR reports for the window's screen; Xvfb and servers without it
// report nothing.
int32_t RefreshRate() {
  SDL_DisplayMode mode{};
  const int display = S.SdlWindow ? std::max(SDL_GetWindowDisplayIndex(S.SdlWindow), 0) : 0;
  return SDL_GetCurrentDisplayMode(display, &mode) == 0 ? std::max(mode.refresh_rate, 0) : 0;
}

}  // namespace backend::video

namespace backend::events {

bool PollEvent(Event& E) {
  // A termination signal, or the window destroyed by another client, closes the window.
  if (ending::StopRequested() || ending::WindowGone()) {
    E.Kind = EventKind::Close;
    return true;
  }
  if (!PumpDue()) return false;
  S.LastPump = std::chrono::steady_clock::now();
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    if (ev.type == SDL_QUIT) {
      E.Kind = EventKind::Close;
      return true;
    }
    if (ev.type == SDL_KEYDOWN && ScreenKey(ev.key)) {
      E.Kind = EventKind::Expose;  // shown afresh at the new size
      return true;
    }
    if (ev.type == SDL_KEYDOWN) {
      E.Kind = EventKind::KeyDown;
      return true;
    }
    if (ev.type == SDL_MOUSEBUTTONDOWN || ev.type == SDL_FINGERDOWN) {
      E.Kind = EventKind::ButtonDown;
      return true;
    }
    if (ev.type != SDL_WINDOWEVENT) continue;
    switch (ev.window.event) {
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        if (!S.ModeSet) break;
        S.PresentWhole = true;
        E.Kind = EventKind::Expose;
        return true;
      case SDL_WINDOWEVENT_CLOSE:
        E.Kind = EventKind::Close;
        return true;
      case SDL_WINDOWEVENT_EXPOSED:
        E.Kind = EventKind::Expose;
        return true;
      case SDL_WINDOWEVENT_FOCUS_GAINED:
        if (S.Into) break;  // a screen saver's window: its frames run whatever the focus
        S.PresentWhole = true;
        E.Kind = EventKind::FocusGained;
        return true;
      case SDL_WINDOWEVENT_FOCUS_LOST:
        if (S.Into) break;
        S.PresentWhole = true;
        E.Kind = EventKind::FocusLost;
        return true;
      default:
        break;
    }
  }
  return false;
}

void WaitEvent(uint32_t TimeoutMs) {
  const uint32_t start = SDL_GetTicks();
  // We wait on the X connection ourselves, and on the signals' wake-up, which SDL's own wait
  // knows nothing of (and its wake-up of a waiting loop would be sent to a window that may be
  // gone). SDL turns an X focus change into its focus event only on a later pump: wake
  // regularly so that a focus change that arrives alone is not held back until the next event.
  for (;;) {
    if (ending::StopRequested() || ending::WindowGone()) return;
    SDL_PumpEvents();
    S.LastPump = std::chrono::steady_clock::now();
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return;
    const uint32_t waited = SDL_GetTicks() - start;
    if (waited >= TimeoutMs) return;
    const int slice = static_cast<int>(std::min<uint32_t>(50, TimeoutMs - waited));
    if (!S.XDisplay) {
      SDL_WaitEventTimeout(nullptr, slice);
      return;
    }
    XFlush(S.XDisplay);
    if (QLength(S.XDisplay) > 0) continue;  // read already, not yet taken by SDL
    pollfd p[2] = {{ConnectionNumber(S.XDisplay), POLLIN, 0}, {ending::WakeFd(), POLLIN, 0}};
    poll(p, p[1].fd >= 0 ? 2 : 1, slice);
  }
}

void RunLoop(bool (*Pass)(), void (*)()) {
  while (Pass()) {
  }
}

uint32_t Milliseconds() {
  return SDL_GetTicks();
}

}  // namespace backend::events

namespace backend::input {

// While the pointer is inside the window with no button down, SDL's state from the window's
// own events is current and costs no round trip: its position in the window, and the window's
// place as SDL follows it. Outside the window, or with a button down (the window may hold a
// grab, and SDL clamps to the window), a query on our own window gives the pointer both on the
// screen and in the window, and so the window's origin as well; its reply is not waited for
// (PointerFromServer).
TPointerSample SamplePointer() {
  if (!S.XDisplay) {
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    return TPointerSample{TPoint{x, y}, TPoint{}};
  }
  int x = 0, y = 0;
  if (SDL_GetMouseFocus() == S.SdlWindow && SDL_GetMouseState(&x, &y) == 0) {
    DropQuery();
    int left = 0, top = 0;
    SDL_GetWindowPosition(S.SdlWindow, &left, &top);
    return TPointerSample{TPoint{left + x, top + y}, TPoint{left, top}};
  }
  TPointerSample sample;
  if (PointerFromServer(sample)) return sample;
  DropQuery();
  // On another screen: the global position, and the origin asked apart.
  ::Window child;
  SDL_GetGlobalMouseState(&x, &y);
  TPoint origin;
  XTranslateCoordinates(S.XDisplay, S.XWindow, S.XRoot, 0, 0, &origin.X, &origin.Y, &child);
  return TPointerSample{TPoint{x, y}, origin};
}

uint16_t AsyncKeyState(int VirtualKey) {
  unsigned button = VirtualKey == 1 ? Button1Mask : VirtualKey == 2 ? Button3Mask : 0;
  if (!button) return 0;
  int x, y;
  unsigned mask = 0;
  if (!QueryPointer(x, y, mask)) return 0;
  return (mask & button) ? 0x8000 : 0;
}

}  // namespace backend::input

namespace backend::dialog {

void ShowMessageBox(const std::string& Caption, const std::string& Text, TMsgIcon Icon) {
  // Whoever started the program from a terminal sees why, also when no box can be shown: one
  // line, its line breaks written as \r and \n.
  const std::string line = BoxLine(Caption, Text) + '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  if (ending::StopRequested()) return;
  if (S.XDisplay && S.XWindow) {
    msgbox::Show(S.XDisplay, S.XWindow, Caption, BoxTextWithLineFeeds(Text),
                 Icon == TMsgIcon::Stop);
    return;
  }
  // No main window yet: a connection of the box's own.
  ending::WatchOpening();
  Display* d = XOpenDisplay(nullptr);
  ending::EndWatch();
  if (!d) return;
  msgbox::Show(d, 0, Caption, BoxTextWithLineFeeds(Text), Icon == TMsgIcon::Stop);
  XCloseDisplay(d);
}

}  // namespace backend::dialog
