// The drawing area's set-up, present and teardown, and the idle-driven frame timer.
#include "platform/dx.h"

#include <algorithm>
#include <cmath>

#include "platform/pointer.h"
#include "platform/tour.h"

TDXDraw::~TDXDraw() {
  Finalize();
}

void TDXDraw::SetCursor(int C) {
  CursorImage = C;
  backend::video::HideCursorOverClient(C == crNone);
}

TRect TDXDraw::ClientRect() const {
  return TRect{0, 0, Form.ClientWidth(), Form.ClientHeight()};
}

TPoint TDXDraw::ScreenToClient(const TPoint& P) const {
  const TPoint origin = Mouse.SampledOrigin();
  return ClientToPicture(TPoint{P.X - origin.X, P.Y - origin.Y}, Mouse.SampledPlacement());
}

TPoint TDXDraw::CursorClientPos() {
  // A script being played is the pointer: the live one is not read at all then, which on a
  // window system may be a round trip to its server. The tour's pointer is, for the user's
  // motion that ends it.
  TPoint p;
  if (!PointerPlayer.Take(p)) {
    const TPoint screen = Mouse.CursorPos();
    p = ScreenToClient(screen);
    PointerTour.Take(p, screen, ClientRect());
  }
  PointerRecorder.Frame(p);
  return p;
}

void TDXDraw::OwnerShown() {
  if (!AutoInitialize || SetUpTried) return;
  SetUpTried = true;
  const int32_t w = AutoSize ? std::max(Form.ClientWidth(), 1) : SurfaceWidth;
  const int32_t h = AutoSize ? std::max(Form.ClientHeight(), 1) : SurfaceHeight;
  std::string error;
  if (!backend::video::InitDrawing(w, h, error)) throw EPlatformError(error);
  try {
    DDraw = std::make_unique<TDirectDraw>(backend::video::BackBufferFormat());
    Surface = std::make_unique<TDirectDrawSurface>(DDraw.get());
    Surface->SetSize(w, h);
  } catch (...) {
    Surface.reset();
    DDraw.reset();
    backend::video::ReleaseDrawing();
    throw;
  }
  Init = true;
  InitializeRaised = true;
  PointerRecorder.DrawingReady();
  ShownKnown = false;
  if (OnInitialize) OnInitialize(this);
  Surface->Fill(0);
  Flip();
}

void TDXDraw::Flip() {
  if (!Init || !Surface) return;
  TChangedRows changed;  // the whole buffer, unless what the window shows is known
  if (ShownKnown) ChangedRows(Shown, Surface->Drawn(), changed);
  backend::video::Present(Surface->View(), changed);
  Shown = Surface->Drawn();
  ShownKnown = true;
}

void TDXDraw::OwnerRepaint() {
  ShownKnown = false;
  Flip();
}

void TDXDraw::OwnerDestroying() {
  Finalize();
}

int32_t TDXDraw::OwnerPictureSlotAt(TPoint Client) const {
  return OnPictureSlotAt ? OnPictureSlotAt(this, Client) : -1;
}

bool TDXDraw::OwnerPicture(int32_t Slot, const TPicture& Picture) {
  return Init && OnPicture && OnPicture(this, Slot, Picture);
}

void TDXDraw::Finalize() {
  if (InitializeRaised) {
    InitializeRaised = false;
    if (OnFinalize) OnFinalize(this);
  }
  if (Init) {
    Init = false;
    Surface.reset();
    DDraw.reset();
    backend::video::ReleaseDrawing();
  }
}

int32_t FrameRateOf(int32_t Count, int32_t Elapsed) {
  return static_cast<int32_t>(std::nearbyint(static_cast<double>(Count) * 1000.0 / Elapsed));
}

TDXTimer::~TDXTimer() {
  Detach();
}

void TDXTimer::Loaded() {
  Application.OnActivate = [this] {
    if (Enabled && ActiveOnly) Attach();
  };
  Application.OnDeactivate = [this] {
    if (ActiveOnly) Detach();
  };
  if (Enabled && (!ActiveOnly || Application.Active)) Attach();
}

void TDXTimer::Attach() {
  if (Attached) return;
  Attached = true;
  // A new measuring window: events from before a pause would otherwise count in it.
  OldTime = WindowStart = PaceStart = backend::events::Milliseconds();
  EventCount = 0;
  PaceEvents = 0;
  Application.OnIdle = [this](bool& Done) { Idle(Done); };
  Application.OnIdleHold = [this] { return FramesPerSecond ? PaceHold() : 0; };
}

void TDXTimer::Detach() {
  if (!Attached) return;
  Attached = false;
  Application.OnIdle = nullptr;
  Application.OnIdleHold = nullptr;
}

bool TDXTimer::FormCanDraw() const {
  for (const TComponent* c : Form.Components) {
    if (!c->CanDraw()) return false;
  }
  return true;
}

// 0 when a paced event is due now, and then it counts as made; else the milliseconds until it
// is, which the loop waits before its next idle pass. The events keep to a schedule from PaceStart,
// event k at k * 1000 / Pace ms, so that the rate comes out exact in whole milliseconds. A pass a
// little late (the system ran something else) catches up with the events it missed, back to back;
// one more than four periods or 100 ms late (a pause, a stall) skips them rather than make a burst
// of them. The schedule's start moves on a second at a time.
uint32_t TDXTimer::PaceHold() {
  const uint32_t now = backend::events::Milliseconds();
  if (!Pace) {
    Pace = FramesPerSecond > 0 ? FramesPerSecond : backend::video::RefreshRate();
    if (Pace <= 0) {
      Pace = 60;
      backend::sys::ErrorLine(
          Application.Title() +
          ": the display's refresh rate can't be told here: 60 frames a second");
    }
  }
  const uint32_t due = PaceStart + static_cast<uint32_t>(PaceEvents * 1000 / Pace);
  const int32_t early = static_cast<int32_t>(due - now);
  if (early > 0) return static_cast<uint32_t>(early);
  if (-early > std::min(4 * 1000 / Pace, 100)) PaceEvents = uint64_t{now - PaceStart} * Pace / 1000;
  if (++PaceEvents >= static_cast<uint64_t>(Pace)) {
    PaceStart += 1000;
    PaceEvents -= static_cast<uint64_t>(Pace);
  }
  return 0;
}

void TDXTimer::Idle(bool& Done) {
  if (!FormCanDraw()) return;  // Done stays true: the loop waits
  Done = false;
  const uint32_t now = backend::events::Milliseconds();
  const uint32_t since = now - OldTime;
  const uint32_t interval = static_cast<uint32_t>(std::max(Interval, 0));
  if (since < interval) return;
  const int32_t lag = std::max(static_cast<int32_t>(since / std::max(interval, 1u)), 1);
  OldTime = now;
  EventCount++;
  const int32_t elapsed = std::max(static_cast<int32_t>(now - WindowStart), 1);
  if (elapsed >= 1000) {
    Rate = FrameRateOf(EventCount, elapsed);
    EventCount = 0;
    WindowStart = now;
  }
  if (OnTimer) OnTimer(this, lag);
}
