// The drawing framework: surfaces with their canvas, the drawing area and the idle-driven timer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/bmp.h"
#include "platform/forms.h"
#include "platform/types.h"

class TDirectDrawSurface;

// What has been written into a surface since it was last wholly 0: boxes in the order they
// were written, each within the surface. A box noted Solid was written all in one Value (a
// line of the canvas), so that the same box written again later is known to give the same
// pixels. Known is false when anything may have been written anywhere.
struct TDrawnBox {
  TRect Box;
  uint32_t Value = 0;
  bool Solid = false;
};
struct TDrawn {
  static constexpr int Capacity = 32;
  bool Known = true;
  int Count = 0;
  TDrawnBox Boxes[Capacity];
};

// The rows in which two states of one surface may differ, each state given by what was drawn
// into it from 0: the boxes after the longest run of solid boxes that both begin with. The
// pixels outside those boxes were last written by the same boxes in both, or are 0 in both.
void ChangedRows(const TDrawn& Was, const TDrawn& Now, TChangedRows& Out);

struct TSurfaceLock {
  uint8_t* Bits = nullptr;
  int32_t Pitch = 0;
};

// The drawing objects of a drawing area; surfaces are made on it in its pixel format.
class TDirectDraw : public TObject {
 public:
  explicit TDirectDraw(const TPixelFormat& Format) : DisplayFormat(Format) {}
  const TPixelFormat DisplayFormat;
};

enum TBrushStyle { bsSolid, bsClear };

struct TPen {
  TColor Color = clBlack;
};
struct TBrush {
  TColor Color = 0xFFFFFF;
  TBrushStyle Style = bsSolid;
};
struct TFont {
  int32_t Size = 8;  // points at 96 pixels per inch
  TColor Color = clBlack;
};

// A surface's drawing canvas. Its first operation after a release takes the surface's device
// context, which holds the surface locked until Release.
class TDirectDrawSurfaceCanvas {
 public:
  TPen Pen;
  TBrush Brush;
  TFont Font;

  // A closed one-pixel outline through the points in the pen colour; filled only with bsSolid.
  void Polygon(const TPoint* Points, int Count);
  // The text with the top-left corner of its cell at (X, Y), glyph pixels in the font colour.
  void TextOut(int32_t X, int32_t Y, const std::string& Text);
  int32_t TextWidth(const std::string& Text);
  void Release();

 private:
  friend class TDirectDrawSurface;
  explicit TDirectDrawSurfaceCanvas(TDirectDrawSurface& S) : Surface(S) {}
  void Acquire();
  void Plot(int32_t X, int32_t Y, uint32_t Value);
  void Line(TPoint A, TPoint B, uint32_t Value);
  void Run(TPoint A, TPoint B, uint32_t Value);
  // Notes the box from A to B, both included, as written.
  void NoteBetween(TPoint A, TPoint B, bool Solid, uint32_t Value);
  TDirectDrawSurface& Surface;
  TSurfaceLock Held;
  bool Holding = false;
};

class TDirectDrawSurface {
 public:
  explicit TDirectDrawSurface(TDirectDraw* DDraw);
  ~TDirectDrawSurface();
  TDirectDrawSurface(const TDirectDrawSurface&) = delete;
  TDirectDrawSurface& operator=(const TDirectDrawSurface&) = delete;

  // Gives the surface storage of this size in its format, all pixels 0, with rows padded
  // by ExtraPitch bytes. Raises "Surface cannot be made" when the storage can't be had.
  void SetSize(int32_t W, int32_t H, int32_t ExtraPitch = 0);
  // Loads a bitmap file, converted to the surface's format, top-left pixel first. The surface
  // gets the picture's size, or only its top-left MaxWidth x MaxHeight pixels when it is
  // larger: the rest costs nothing, but a file is refused for a fault anywhere in it.
  void LoadFromFile(const std::string& FileName, int32_t MaxWidth = WholePicture,
                    int32_t MaxHeight = WholePicture);
  // The same from bytes in memory (the file's whole content).
  void LoadFromMemory(const uint8_t* Data, size_t Size, int32_t MaxWidth = WholePicture,
                      int32_t MaxHeight = WholePicture);
  // The same from a decoded picture (0x00RRGGBB, Width x Height of them).
  void LoadFromPicture(const TPicture& Picture);

  int32_t Width() const { return W; }
  int32_t Height() const { return H; }
  int BitCount() const { return Format.BitCount; }
  const TPixelFormat& PixelFormat() const { return Format; }

  // The raw pixel value a colour takes in this surface's format.
  uint32_t ColorMatch(TColor Color) const;
  // The raw pixel at (X, Y); 0 outside the surface or when it can't be locked.
  uint32_t Pixel(int32_t X, int32_t Y);
  // Sets every pixel to the raw value; false when the surface can't be locked. Filling with 0
  // clears only what was drawn since the surface was last wholly 0, when that is known.
  bool Fill(uint32_t Value);
  bool Lock(TSurfaceLock& Out);
  // Ends a lock. The holder names the box it wrote into (an empty one when it wrote nothing);
  // without one, the surface counts as written anywhere.
  void Unlock();
  void Unlock(const TRect& Written);
  const TDrawn& Drawn() const { return DrawnBoxes; }
  TDirectDrawSurfaceCanvas& Canvas();
  TSurfaceView View() const;

 private:
  friend class TDirectDrawSurfaceCanvas;
  // Notes a box written, clipped to the surface.
  void Note(const TRect& Box, bool Solid, uint32_t Value);
  TPixelFormat Format;
  int32_t W = 0, H = 0, PitchBytes = 0;
  std::vector<uint8_t> Storage;
  bool Locked = false;
  TDrawn DrawnBoxes;
  std::unique_ptr<TDirectDrawSurfaceCanvas> CanvasObj;
};

// Frees a surface; null does nothing.
inline void FreeSurface(std::unique_ptr<TDirectDrawSurface>& S) {
  S.reset();
}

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
  // pass. A recording keeps what this returns.
  TPoint CursorClientPos();
  // Presents the back buffer in the window: the rows that changed since the last present.
  void Flip();

  void OwnerShown() override;       // the first show sets the area up, once
  void OwnerRepaint() override;     // presents the back buffer again
  void OwnerDestroying() override;  // tears the area down
  bool OwnerPicture(int32_t Slot, const TPicture& Picture) override;  // raises OnPicture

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
