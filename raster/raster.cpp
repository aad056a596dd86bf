// Picture loading, the pixel layout and its colour tables, and dot plotting.
#include "raster/raster.h"

#include <cstdio>
#include <cstring>

#include "app/main_form.h"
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

void TMain::DXDrawInitialize(TObject*) {
  TDirectDrawSurface& back = *DXDraw.Surface;
  TDirectDrawSurfaceCanvas& canvas = back.Canvas();
  canvas.Pen.Color = clLime;
  canvas.Brush.Style = bsClear;

  for (int i = 0; i < PictureCount; i++) {
    PictureSurfaces[i] = std::make_unique<TDirectDrawSurface>(DXDraw.DDraw.get());
    char name[16];
    std::snprintf(name, sizeof name, "%.1d.bmp", i);
    PictureSurfaces[i]->LoadFromFile(ImagePath + name);
  }

  RMask = static_cast<uint16_t>(back.ColorMatch(0x0000FF));
  GMask = static_cast<uint16_t>(back.ColorMatch(0x00FF00));
  BMask = static_cast<uint16_t>(back.ColorMatch(0xFF0000));

  if (DXDraw.Display.BitCount != 16 || back.BitCount() != 16 || RMask == 0 || GMask == 0 ||
      BMask == 0) {
    MessageBox(LayoutErrorText, LayoutErrorCaption, TMsgIcon::None);
    Close();
    return;
  }

  RShift = MaskShift(RMask);
  GShift = MaskShift(GMask);
  BShift = MaskShift(BMask);

  for (int p = 0; p < PictureCount; p++) FillPictureColors(p, *PictureSurfaces[p]);

  SetDotTargets();
}

void TMain::DXDrawFinalize(TObject*) {
  for (auto& surface : PictureSurfaces) FreeSurface(surface);
}

void DrawDots(TDXDraw& DXDraw) {
  TDirectDrawSurface& back = *DXDraw.Surface;
  const uint8_t bytesPerPixel = static_cast<uint8_t>(back.BitCount() / 8);
  TSurfaceLock lock;
  if (!back.Lock(lock)) return;
  // A 16-bit store into a 1-byte pixel would overrun the buffer at its last pixel, and an
  // 8-bit layout only gets here after a failed start-up: plot nothing then.
  if (bytesPerPixel >= 2) {
    // The client rectangle cannot change while the buffer is locked: one fetch serves every
    // dot. A dot is inside when its offsets from Left and Top, taken unsigned in 64 bits, are
    // below the width and height, which is the half-open test of PointInRect. Dots outside
    // store into a scratch pixel instead of branching, so a swarm at the edge costs no
    // mispredictions.
    const TRect client = DXDraw.ClientRect();
    const uint64_t width =
        client.Right > client.Left ? static_cast<uint64_t>(int64_t{client.Right} - client.Left) : 0;
    const uint64_t height =
        client.Bottom > client.Top ? static_cast<uint64_t>(int64_t{client.Bottom} - client.Top) : 0;
    const size_t pitch = static_cast<size_t>(lock.Pitch);
    // Each channel's contribution to the pixel, looked up instead of shifted per dot.
    uint16_t rPart[256], gPart[256], bPart[256];
    for (uint32_t v = 0; v < 256; v++) {
      rPart[v] = ComposePixel(TDotColor{static_cast<uint8_t>(v), 0, 0});
      gPart[v] = ComposePixel(TDotColor{0, static_cast<uint8_t>(v), 0});
      bPart[v] = ComposePixel(TDotColor{0, 0, static_cast<uint8_t>(v)});
    }
    uint8_t scratch[2];
    for (const auto& row : Dots) {
      for (const TDot& d : row) {
        const uint64_t dx = static_cast<uint64_t>(int64_t{d.X} - client.Left);
        const uint64_t dy = static_cast<uint64_t>(int64_t{d.Y} - client.Top);
        const bool inside = (dx < width) & (dy < height);
        // The offset is worked out in unsigned integers and only used when inside, where
        // both coordinates are non-negative; outside, the store goes to the scratch pixel.
        const size_t offset = static_cast<size_t>(bytesPerPixel) * static_cast<uint32_t>(d.X) +
                              pitch * static_cast<uint32_t>(d.Y);
        uint8_t* const to = inside ? lock.Bits + offset : scratch;
        const uint16_t pixel =
            static_cast<uint16_t>(rPart[d.Color.R] | gPart[d.Color.G] | bPart[d.Color.B]);
        std::memcpy(to, &pixel, sizeof pixel);
      }
    }
  }
  back.Unlock();
}
