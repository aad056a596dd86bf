// The drawing framework: the drawing area and the idle-driven timer (surfaces: surface.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/bmp.h"
#include "platform/forms.h"
#include "platform/surface.h"
#include "platform/types.h"

enum TDXDrawOption {
  doFullScreen = 1 << 0,
  doAllowReboot = 1 << 1,
  doCenter = 1 << 2,
  doWaitVBlank = 1 << 3,
  doFlip = 1 << 4,
  doDirectX7Mode = 1 << 5,
  doHardware = 1 << 6,
  doSelectDriver = 1 << 7,
};

enum TAlign { alNone, alClient };
constexpr int crDefault = 0;
constexpr int crNone = -1;

// The drawing area: aligned to its form's client area, set up on the form's first show.
class TDXDraw : public TComponent {
 public:
  explicit TDXDraw(TForm& Owner) : TComponent(Owner), Form(Owner) {}
  ~TDXDraw() override;

  TAlign Align = alNone;
  bool AutoInitialize = true;
  bool AutoSize = true;
  int32_t SurfaceWidth = 640, SurfaceHeight = 480;
  TColor Color = clBlack;
  // The pointer image over the area; crNone shows no pointer there.
  void SetCursor(int C);
  int Cursor() const { return CursorImage; }
  // The seed program's stored settings of the area, kept as it sets them: none changes what is
  // drawn or shown (the window is never full screen, so doFullScreen is never set).
  struct {
    int BitCount = 16;
    bool FixedBitCount = true, FixedRatio = true, FixedSize = false;
  } Display;
  int Options = doAllowReboot | doCenter | doWaitVBlank | doDirectX7Mode;
  TNotifyEvent OnInitialize;
  TNotifyEvent OnFinalize;
  // A picture the user handed in for one of the program's picture slots (see
  // TApplication::HandPicture); raised only while the area is initialised. True when the
  // handler took it.
  std::function<bool(TObject* Sender, int32_t Slot, const TPicture& Picture)> OnPicture;
  // The picture slot that shows at a point of the client area, or -1 (see
  // TApplication::PictureSlotAt).
  std::function<int32_t(const TObject* Sender, TPoint Client)> OnPictureSlotAt;

  std::unique_ptr<TDirectDraw> DDraw;
  std::unique_ptr<TDirectDrawSurface> Surface;  // the back buffer
  bool Initialized() const { return Init; }
  bool CanDraw() const override { return Init; }

  TRect ClientRect() const;
  // The point minus the client area's origin, as sampled with the pointer's last position, and
  // mapped back to the back buffer's pixels where the window shows it scaled or moved
  // (ClientToPicture).
  TPoint ScreenToClient(const TPoint& P) const;
  // The pointer as a frame sees it, in client coordinates: the pointer's screen position minus
  // the client area's origin, or, while a pointer script plays, the script's position for this
  // pass, or, while the tour runs, the tour's. A recording keeps what this returns.
  TPoint CursorClientPos();
  // Presents the back buffer in the window. Not a page flip: the rows that changed since the
  // last present are copied to the window (all of them when what it shows is not known).
  void Flip();

  void OwnerShown() override;       // the first show sets the area up, once
  void OwnerRepaint() override;     // presents the back buffer again
  void OwnerDestroying() override;  // tears the area down
  bool OwnerPicture(int32_t Slot, const TPicture& Picture) override;  // raises OnPicture
  int32_t OwnerPictureSlotAt(TPoint Client) const override;           // asks OnPictureSlotAt

 private:
  void Finalize();
  TForm& Form;
  int CursorImage = 0;
  bool SetUpTried = false;
  bool Init = false;
  bool InitializeRaised = false;
  // What was drawn into the back buffer as the window last showed it.
  TDrawn Shown;
  bool ShownKnown = false;
};

using TDXTimerEvent = std::function<void(TObject* Sender, int32_t LagCount)>;

// Fires on every idle pass of the message loop while enabled (and, with ActiveOnly, while
// the application is active), keeping a frame-rate measure over windows of at least 1000 ms.
// While a drawing area of its form is not initialised (its set-up failed) a frame could draw
// nothing: the timer does not fire, and the loop waits for messages instead of spinning.
class TDXTimer : public TComponent {
 public:
  explicit TDXTimer(TForm& Owner) : TComponent(Owner), Form(Owner) {}
  ~TDXTimer() override;

  bool ActiveOnly = true;
  bool Enabled = true;
  // The seed program's interval, stored as it sets it (0): events come on idle passes.
  int32_t Interval = 0;
  // A pace of so many events a second, the loop waiting for messages in between; 0 for none
  // (an event on every idle pass), FollowDisplay for the display's refresh rate (60 where the
  // backend can't tell it).
  int32_t FramesPerSecond = 0;
  static constexpr int32_t FollowDisplay = -1;
  TDXTimerEvent OnTimer;

  int32_t FrameRate() const { return Rate; }
  void Loaded() override;  // attaches to the idle passes when enabled
  void Attach();
  void Detach();

 private:
  void Idle(bool& Done);
  bool FormCanDraw() const;
  uint32_t PaceHold();
  TForm& Form;
  bool Attached = false;
  uint32_t OldTime = 0;
  uint32_t WindowStart = 0;
  int32_t EventCount = 0;
  int32_t Rate = 0;
  int32_t Pace = 0;  // the pace in force, once FramesPerSecond has been resolved
  uint32_t PaceStart = 0;
  uint64_t PaceEvents = 0;  // events since PaceStart
};

// The frame rate of Count events over Elapsed ms, rounded to the nearest, ties to even.
int32_t FrameRateOf(int32_t Count, int32_t Elapsed);
