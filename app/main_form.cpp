// The main form's stored settings, its creation and one frame of the demonstration.
#include "app/main_form.h"

#include <charconv>

#include "raster/raster.h"
#include "scene/scene.h"
#include "util/dxfnc.h"
#include "util/fnc.h"

// Builds the main window and draws one frame for each timer tick. The constructor wires the
// events, FormCreate sizes the client area, works out the picture path and initialises the scene,
// and the drawing area's events pass on to the free functions of raster/. A tick clears the back
// buffer, samples the pointer, retargets the dots if the picture under it changed, moves and plots
// them, and flips. ActivePicture and the two pointer positions are globals, set before
// SetDotTargets and MoveDots run.
TMain* Main = nullptr;
std::string AppPath;  // released last: ImagePath is destroyed first
std::string ImagePath;
std::string OwnImagePath;

TMain::TMain() {
  Left = 192;
  Top = 107;
  BorderStyle = bsSingle;
  BorderIcons = biSystemMenu;
  Caption = "Vennaro 예제";
  // A provisional size: FormCreate replaces it with ClientW by ClientH.
  SetClientWidth(144);
  SetClientHeight(109);
  OnCreate = [this](TObject* Sender) { FormCreate(Sender); };

  DXDraw.Align = alClient;
  DXDraw.AutoInitialize = true;
  DXDraw.AutoSize = true;
  DXDraw.SurfaceWidth = 144;
  DXDraw.SurfaceHeight = 109;
  DXDraw.Color = clBlack;
  DXDraw.Display.BitCount = 16;
  DXDraw.Display.FixedBitCount = true;
  DXDraw.Display.FixedRatio = true;
  DXDraw.Display.FixedSize = false;
  DXDraw.Options = doAllowReboot | doCenter | doDirectX7Mode | doHardware | doSelectDriver;
  DXDraw.OnInitialize = [this](TObject* Sender) { DXDrawInitialize(Sender); };
  DXDraw.OnFinalize = [this](TObject* Sender) { DXDrawFinalize(Sender); };
  DXDraw.OnPicture = [this](TObject* Sender, int32_t Slot, const TPicture& Picture) {
    return DXDrawPicture(Sender, Slot, Picture);
  };
  DXDraw.OnPictureSlotAt = [this](const TObject* Sender, TPoint Client) {
    return DXDrawPictureSlotAt(Sender, Client);
  };

  DXTimer.ActiveOnly = true;
  DXTimer.Enabled = true;
  DXTimer.Interval = 0;
  DXTimer.OnTimer = [this](TObject* Sender, int32_t LagCount) { DXTimerTimer(Sender, LagCount); };
}

void TMain::FormCreate(TObject*) {
  DXDraw.SetCursor(crNone);
  if (DXDraw.Options & doFullScreen) BorderStyle = bsNone;
  SetClientWidth(ClientW);
  SetClientHeight(ClientH);
  AppPath = GetAppPath(Application);
  ImagePath = AppPath + "Img" + PathDelim();
  InitScene();
}

// The leading :: here and below reaches the free function; a bare name would find the member
// itself and not compile.
void TMain::DXDrawInitialize(TObject*) {
  ::DXDrawInitialize(*this, DXDraw, ImagePath, OwnImagePath);
}

void TMain::DXDrawFinalize(TObject*) {
  ::DXDrawFinalize();
}

bool TMain::DXDrawPicture(TObject*, int32_t Slot, const TPicture& Picture) {
  return ::DXDrawPicture(DXDraw, Slot, Picture);
}

// The lowest matching slot wins here, the highest in DXTimerTimer; they agree while the frames
// don't overlap.
int32_t TMain::DXDrawPictureSlotAt(const TObject*, TPoint Client) const {
  for (int32_t i = 0; i < PictureCount; i++) {
    if (PointInRect(Client, PictureRects[i])) return i;
  }
  return -1;
}

void TMain::DXTimerTimer(TObject*, int32_t) {
  // A drawing area whose set-up failed has no back buffer: nothing to draw or present.
  if (!DXDraw.Initialized() || !DXDraw.Surface) return;
  TDirectDrawSurface& back = *DXDraw.Surface;

  back.Fill(0);

  // Resetting to -1 makes leaving a frame a change too: from 1 to -1 retargets once, then -1
  // equals -1 and nothing is called.
  const int32_t old = ActivePicture;
  ActivePicture = -1;
  OldMousePos = MousePos;
  MousePos = DXDraw.CursorClientPos();
  for (int32_t i = 0; i < PictureCount; i++) {
    if (PointInRect(MousePos, PictureRects[i])) ActivePicture = i;
  }
  if (ActivePicture != old) SetDotTargets();

  TDirectDrawSurfaceCanvas& canvas = back.Canvas();
  for (const TRect& r : PictureRects) {
    // With Left 10 and Right 130, the corners lie at x 8 and 131; the fifth point repeats the
    // first to close the outline.
    const TPoint outline[5] = {{r.Left - 2, r.Top - 2},
                               {r.Right + 1, r.Top - 2},
                               {r.Right + 1, r.Bottom + 1},
                               {r.Left - 2, r.Bottom + 1},
                               {r.Left - 2, r.Top - 2}};
    canvas.Polygon(outline, 5);
    canvas.Release();
  }

  MoveDots();
  DrawDots(DXDraw);

  // Rates of up to nine digits keep the text inside the string's own buffer: no allocation.
  char digits[12];
  // to_chars writes no terminating zero, so the returned end marks where the digits stop.
  const auto end = std::to_chars(digits, digits + sizeof digits, DXTimer.FrameRate()).ptr;
  std::string text = "F/S : ";
  text.append(digits, end);
  DrawOutlineText(back, 10, 10, text, clSilver, clBlack, 10, false);

  DXDraw.Flip();
}
