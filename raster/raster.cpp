// Picture loading, the pixel layout and its colour tables, and dot plotting.
#include "raster/raster.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/picture.h"
#include "raster/plot.h"
#include "util/fnc.h"

std::unique_ptr<TDirectDrawSurface> PictureSurfaces[PictureCount];

const char* const LayoutErrorCaption = "오류";
const char* const LayoutErrorText =
    "마스크 설정에 실패했습니다.\r화면설정을 16 bit 컬러로 맞춰주셔요...";

uint8_t MaskShift(uint16_t Mask) {
  uint8_t shift = 0;
  while (((Mask >> shift) & 1u) == 0) shift++;
  return shift;
}

void FillPictureColors(int P, TDirectDrawSurface& Picture) {
  for (int32_t x = 0; x < PictureSize; x++) {
    for (int32_t y = 0; y < PictureSize; y++) {
      const uint32_t v = Picture.Pixel(x, y);
      TDotColor& c = PictureColors[P][x][y];
      c.R = static_cast<uint8_t>((v & uint32_t{RMask}) >> RShift);
      c.G = static_cast<uint8_t>((v & uint32_t{GMask}) >> GShift);
      c.B = static_cast<uint8_t>((v & uint32_t{BMask}) >> BShift);
    }
  }
}

namespace {

// Whether the drawing area's layout is one the colour tables can be filled in: 16 bits per
// pixel, configured and actual, and a field for every channel.
bool UsableLayout(TDXDraw& DXDraw) {
  return DXDraw.Display.BitCount == 16 && DXDraw.Surface->BitCount() == 16 && RMask != 0 &&
         GMask != 0 && BMask != 0;
}

}  // namespace

void DXDrawInitialize(TForm& Form, TDXDraw& DXDraw, const std::string& ImagePath,
                      const std::string& OwnImagePath) {
  TDirectDrawSurface& back = *DXDraw.Surface;
  TDirectDrawSurfaceCanvas& canvas = back.Canvas();
  canvas.Pen.Color = clLime;
  canvas.Brush.Style = bsClear;

  for (int i = 0; i < PictureCount; i++) {
    PictureSurfaces[i] = std::make_unique<TDirectDrawSurface>(DXDraw.DDraw.get());
    char name[16];
    std::snprintf(name, sizeof name, "%.1d.bmp", i);
    if (!OwnImagePath.empty() &&
        LoadOwnPicture(*PictureSurfaces[i], OwnImagePath, i, PictureSize, ImagePath + name)) {
      continue;
    }
    // Only the top-left PictureSize x PictureSize pixels become colours: a larger picture's
    // surface holds no more than those.
    PictureSurfaces[i]->LoadFromFile(ImagePath + name, PictureSize, PictureSize);
  }

  RMask = static_cast<uint16_t>(back.ColorMatch(0x0000FF));
  GMask = static_cast<uint16_t>(back.ColorMatch(0x00FF00));
  BMask = static_cast<uint16_t>(back.ColorMatch(0xFF0000));

  if (!UsableLayout(DXDraw)) {
    MessageBox(LayoutErrorText, LayoutErrorCaption, TMsgIcon::None);
    Form.Close();
    return;
  }

  RShift = MaskShift(RMask);
  GShift = MaskShift(GMask);
  BShift = MaskShift(BMask);

  for (int p = 0; p < PictureCount; p++) FillPictureColors(p, *PictureSurfaces[p]);

  SetDotTargets();
}

bool DXDrawPicture(TDXDraw& DXDraw, int32_t Slot, const TPicture& Picture) {
  // Without a usable layout, or after a picture failed to load at start, there are no
  // picture colours to replace: the masks are not derived then.
  if (Slot < 0 || Slot >= PictureCount || !UsableLayout(DXDraw)) return false;
  // The picture takes the path of one read from a file: into a surface of the display's
  // format, whose pixels then fill the colour table. The table is read only when the dots
  // are next sent to this frame, so the new picture shows the next time they assemble there.
  TPicture fitted;
  CoverPicture(Picture, PictureSize, fitted);
  std::unique_ptr<TDirectDrawSurface>& surface = PictureSurfaces[Slot];
  if (!surface) surface = std::make_unique<TDirectDrawSurface>(DXDraw.DDraw.get());
  surface->LoadFromPicture(fitted);
  FillPictureColors(Slot, *surface);
  return true;
}

// The seed program's release of the pictures' surfaces, when the drawing area finalises (at the
// end of the run).
void DXDrawFinalize() {
  for (auto& surface : PictureSurfaces) FreeSurface(surface);
}

void DrawDots(TDXDraw& DXDraw) {
  TDirectDrawSurface& back = *DXDraw.Surface;
  const uint8_t bytesPerPixel = static_cast<uint8_t>(back.BitCount() / 8);
  TSurfaceLock lock;
  if (!back.Lock(lock)) return;
  // A 16-bit store into a 1-byte pixel would overrun the buffer at its last pixel, and an
  // 8-bit layout only gets here after a failed start-up: plot nothing then. Offsets are
  // worked out in 32 bits, which the back buffer's few hundred kilobytes leave far behind.
  const uint64_t extent = static_cast<uint64_t>(lock.Pitch) * static_cast<uint64_t>(back.Height());
  if (bytesPerPixel >= 2 && lock.Pitch > 0 && extent < (uint64_t{1} << 32)) {
    // The client rectangle cannot change while the buffer is locked: one fetch serves every
    // dot. A dot is inside when its offsets from Left and Top, taken as unsigned 32-bit
    // differences, are below the width and height, which is the half-open test of
    // PointInRect.
    const TRect client = DXDraw.ClientRect();
    const uint32_t left = static_cast<uint32_t>(client.Left);
    const uint32_t top = static_cast<uint32_t>(client.Top);
    const uint32_t width =
        client.Right > client.Left ? static_cast<uint32_t>(int64_t{client.Right} - client.Left) : 0;
    const uint32_t height =
        client.Bottom > client.Top ? static_cast<uint32_t>(int64_t{client.Bottom} - client.Top) : 0;
    const uint32_t pitch = static_cast<uint32_t>(lock.Pitch);
    const TPlotRows rows =
        width == 0 || height == 0
            ? TPlotRows{UINT32_MAX, 0}  // an empty client rectangle has no dot inside
            : PlotPass()(TPlotArea{lock.Bits, pitch, bytesPerPixel, left, top, width, height});
    // The back buffer is told the rows that dots went into, across the client rectangle.
    if (rows.Lowest != UINT32_MAX) {
      back.Unlock(TRect{client.Left, static_cast<int32_t>(rows.Lowest), client.Right,
                        static_cast<int32_t>(rows.Highest)});
      return;
    }
  }
  back.Unlock(TRect{});
}
