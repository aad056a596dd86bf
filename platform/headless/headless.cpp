// The headless backend: no display; pointer, clock, focus, format and failures are set by the
// caller, boxes are recorded and count as dismissed at once.
//
// Implements: all six groups of platform/backend.h, for the tests and the tools; sys and text
// are the platform's own backend's (platform/headless/headless.cmake says why).
// Does not: show anything, wait (WaitEvent returns at once; the clock moves only when the
// caller moves it).
// Presents: keeps a copy of what reached the "window", the changed rows into storage reused
// from frame to frame (headless::Presented), and counts the presents; LockRefused is what the
// caller sets.
#include "platform/headless/headless.h"

#include <algorithm>
#include <cstring>
#include <deque>

namespace {

struct TState {
  TPixelFormat Format = FormatRGB565;
  TPoint Pointer;
  uint32_t Clock = 0;
  uint16_t Keys[8] = {};
  std::string SetupFailure;
  bool RefuseLocks = false;
  std::deque<backend::Event> Queue;
  std::vector<headless::TBox> Boxes;
  void (*BoxHook)(const headless::TBox&) = nullptr;
  int Presents = 0;
  int PointerSamples = 0;
  int Waits = 0;
  uint32_t LastWaitMs = 0;
  int32_t RefreshRate = 0;
  headless::TImage Presented;
  bool KeepPresented = true;
  bool PresentedKnown = false;  // Presented holds a whole frame
  int PresentedRows = 0;
  bool Created = false;
  bool Visible = false;
  bool CursorHidden = false;
  std::string Caption;
  TPoint Origin;  // screen position of the client area
  TPlacement Placement;
  std::vector<TScreenMode> ScreenModes;
};

TState S;

}  // namespace

namespace headless {

void Reset() {
  S = TState{};
}
void SetFormat(const TPixelFormat& Format) {
  S.Format = Format;
}
void SetClientPointer(TPoint Client) {
  S.Pointer = TPoint{Client.X + S.Origin.X, Client.Y + S.Origin.Y};
}
void SetPlacement(const TPlacement& Placement) {
  S.Placement = Placement;
}
const std::vector<TScreenMode>& ScreenModes() {
  return S.ScreenModes;
}
void AdvanceClock(uint32_t Ms) {
  S.Clock += Ms;
}
void SetKeyDown(int VirtualKey, bool Down) {
  if (VirtualKey >= 0 && VirtualKey < 8) S.Keys[VirtualKey] = Down ? 0x8000 : 0;
}
void FailSetup(const std::string& Text) {
  S.SetupFailure = Text;
}
void RefuseLocks(bool Refuse) {
  S.RefuseLocks = Refuse;
}
void Post(backend::EventKind Kind) {
  S.Queue.push_back(backend::Event{Kind});
}
const std::vector<TBox>& Boxes() {
  return S.Boxes;
}
void OnBox(void (*Hook)(const TBox&)) {
  S.BoxHook = Hook;
}
int Presents() {
  return S.Presents;
}
int PointerSamples() {
  return S.PointerSamples;
}
int Waits() {
  return S.Waits;
}
uint32_t LastWaitMs() {
  return S.LastWaitMs;
}
void SetRefreshRate(int32_t Hz) {
  S.RefreshRate = Hz;
}
const TImage& Presented() {
  return S.Presented;
}
int PresentedRows() {
  return S.PresentedRows;
}
void KeepPresented(bool Keep) {
  S.KeepPresented = Keep;
  S.PresentedKnown = false;
}
bool WindowVisible() {
  return S.Visible;
}
std::string WindowCaption() {
  return S.Caption;
}
bool CursorHidden() {
  return S.CursorHidden;
}

}  // namespace headless

namespace backend::video {

bool Init(std::string&) {
  return true;
}
void Shutdown() {}

void CreateMainWindow(const TWindowStyle& Style) {
  S.Created = true;
  S.Caption = Style.Caption;
  S.Origin = TPoint{Style.Left, Style.Top};  // no window manager frame
}
void SetClientSize(int32_t, int32_t) {}
void SetScreenMode(const TScreenMode& Mode) {
  S.ScreenModes.push_back(Mode);
}
TPlacement Placement() {
  return S.Placement;
}
void ShowMainWindow() {
  S.Visible = S.Created;
}
void HideCursorOverClient(bool Hidden) {
  S.CursorHidden = Hidden;
}
void DestroyMainWindow() {
  S.Created = false;
  S.Visible = false;
}

TPixelFormat BackBufferFormat() {
  return S.Format;
}
bool InitDrawing(int32_t, int32_t, std::string& Error) {
  Error = S.SetupFailure;
  return Error.empty();
}
// Keeps a copy of what reached the window, its storage reused from frame to frame: the
// changed rows, or all of them for another buffer's size or format.
void Present(const TSurfaceView& B, const TChangedRows& Changed) {
  S.Presents++;
  if (!S.KeepPresented) return;
  headless::TImage& p = S.Presented;
  const bool whole = Changed.Whole || !S.PresentedKnown || p.Width != B.Width ||
                     p.Height != B.Height || !(p.Format == B.Format);
  p.Width = B.Width;
  p.Height = B.Height;
  p.Format = B.Format;
  p.Pitch = B.Width * (B.Format.BitCount / 8);
  p.Bits.resize(static_cast<size_t>(p.Pitch) * static_cast<size_t>(std::max(p.Height, 0)));
  S.PresentedKnown = B.Bits != nullptr;
  S.PresentedRows = 0;
  if (!B.Bits) return;
  (whole ? TChangedRows{} : Changed).ForEachRun(B.Height, [&](int32_t Top, int32_t Bottom) {
    for (int32_t y = Top; y < Bottom; y++) {
      S.PresentedRows++;
      std::memcpy(p.Bits.data() + static_cast<size_t>(y) * p.Pitch,
                  B.Bits + static_cast<size_t>(y) * B.Pitch, static_cast<size_t>(p.Pitch));
    }
  });
}
void ReleaseDrawing() {}
bool LockRefused() {
  return S.RefuseLocks;
}
int32_t RefreshRate() {
  return S.RefreshRate;
}

}  // namespace backend::video

namespace backend::events {

bool PollEvent(Event& E) {
  if (S.Queue.empty()) return false;
  E = S.Queue.front();
  S.Queue.pop_front();
  return true;
}
void WaitEvent(uint32_t TimeoutMs) {
  // The clock stands still during a wait, so a pass held back by time stays held until the driver
  // calls AdvanceClock.
  S.Waits++;  // returns at once: the driver's next line is the next event
  S.LastWaitMs = TimeoutMs;
}
uint32_t Milliseconds() {
  return S.Clock;
}
void RunLoop(bool (*Pass)(), void (*)()) {
  // The second function is not called: the loop returns to Run, and Run's caller destroys the main
  // form. With waits returning at once, only a quit request ends this loop.
  while (Pass()) {
  }
}

}  // namespace backend::events

namespace backend::input {

TPointerSample SamplePointer() {
  S.PointerSamples++;
  return TPointerSample{S.Pointer, S.Origin};
}
uint16_t AsyncKeyState(int VirtualKey) {
  return VirtualKey >= 0 && VirtualKey < 8 ? S.Keys[VirtualKey] : 0;
}

}  // namespace backend::input

namespace backend::dialog {

void ShowMessageBox(const std::string& Caption, const std::string& Text, TMsgIcon Icon) {
  S.Boxes.push_back(headless::TBox{Caption, Text, Icon});
  // The hook runs inside the call, after the box is recorded, so it can act while the program is
  // still showing the box. Its reference points into the list and holds only until another box is
  // added or the state is reset.
  if (S.BoxHook) S.BoxHook(S.Boxes.back());
}

}  // namespace backend::dialog
