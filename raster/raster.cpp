// Picture loading, the pixel layout and its colour tables, and dot plotting.
#include "raster/raster.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/main_form.h"
#include "platform/picture.h"
#include "raster/plot.h"
#include "scene/paths.h"
#include "util/fnc.h"

std::unique_ptr<TDirectDrawSurface> PictureSurfaces[PictureCount];

namespace {

// What has been drawn into the back buffer since it was last wholly 0: the rows that dots were
// drawn into, DotsTop to DotsBottom - 1 (a swarm gathered round the pointer or a picture
// covers a band of the buffer), and one box, all within the buffer described by Bits, Pitch,
// Width and Height. Clearing whole rows also clears outline pixels, which are drawn again.
struct TDrawn {
  bool Known = false;
  const uint8_t* Bits = nullptr;
  int32_t Pitch = 0;
  int32_t Width = 0, Height = 0;
  bool DotsNoted = false;
  int32_t DotsTop = 0, DotsBottom = 0;  // the rows that dots were drawn into
  TRect Box{};
};

TDrawn Drawn;

// Whether the lock describes the buffer that Drawn was noted in.
bool SameBuffer(const TSurfaceLock& Lock, const TDirectDrawSurface& Back) {
  return Drawn.Bits == Lock.Bits && Drawn.Pitch == Lock.Pitch && Drawn.Width == Back.Width() &&
         Drawn.Height == Back.Height();
}

}  // namespace

void ForgetDrawn() {
  Drawn.Known = false;
}

void ClearBackBuffer(TDXDraw& DXDraw) {
  TDirectDrawSurface& back = *DXDraw.Surface;
  TSurfaceLock lock;
  if (Drawn.Known && back.BitCount() == 16 && back.Lock(lock)) {
    const bool same = SameBuffer(lock, back);
    if (same) {
      const size_t rowBytes = static_cast<size_t>(Drawn.Width) * 2;
      if (Drawn.DotsNoted) {
        for (int32_t y = Drawn.DotsTop; y < Drawn.DotsBottom; y++) {
          std::memset(lock.Bits + static_cast<size_t>(y) * static_cast<size_t>(lock.Pitch), 0,
                      rowBytes);
        }
      }
      uint8_t* const bits = lock.Bits;
      const TRect b = Drawn.Box;
      for (int32_t y = b.Top; y < b.Bottom; y++) {
        std::memset(bits + static_cast<size_t>(y) * static_cast<size_t>(lock.Pitch) +
                        static_cast<size_t>(b.Left) * 2,
                    0, static_cast<size_t>(b.Right - b.Left) * 2);
      }
      Drawn.DotsNoted = false;
      Drawn.Box = TRect{};
    }
    back.Unlock();
    if (same) return;
  }
  // A fill that fails leaves the buffer as it was: what was noted is still there.
  if (!back.Fill(0)) return;
  Drawn.Known = false;
  Drawn.DotsNoted = false;
  Drawn.Box = TRect{};
  if (back.BitCount() == 16 && back.Lock(lock)) {
    Drawn.Known = true;
    Drawn.Bits = lock.Bits;
    Drawn.Pitch = lock.Pitch;
    Drawn.Width = back.Width();
    Drawn.Height = back.Height();
    back.Unlock();
  }
}

void NoteDrawnBox(TDXDraw& DXDraw, const TRect& Box) {
  const TDirectDrawSurface& back = *DXDraw.Surface;
  TRect b{std::max(Box.Left, 0), std::max(Box.Top, 0), std::min(Box.Right, back.Width()),
          std::min(Box.Bottom, back.Height())};
  if (b.Right <= b.Left || b.Bottom <= b.Top) return;
  const TRect& d = Drawn.Box;
  if (d.Right > d.Left && d.Bottom > d.Top) {
    b = TRect{std::min(b.Left, d.Left), std::min(b.Top, d.Top), std::max(b.Right, d.Right),
              std::max(b.Bottom, d.Bottom)};
  }
  Drawn.Box = b;
}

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

void TMain::DXDrawInitialize(TObject*) {
  // A new back buffer: what earlier frames drew is not in it, and the first frame fills it.
  ForgetDrawn();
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

  if (!UsableLayout(DXDraw)) {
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

void TMain::DXDrawPicture(TObject*, int32_t Slot, const TPicture& Picture) {
  // Without a usable layout, or after a picture failed to load at start, there are no
  // picture colours to replace: the masks are not derived then.
  if (Slot < 0 || Slot >= PictureCount || !UsableLayout(DXDraw)) return;
  // The picture takes the path of one read from a file: into a surface of the display's
  // format, whose pixels then fill the colour table. The table is read only when the dots
  // are next sent to this frame, so the new picture shows the next time they assemble there.
  TPicture fitted;
  CoverPicture(Picture, PictureSize, fitted);
  std::unique_ptr<TDirectDrawSurface>& surface = PictureSurfaces[Slot];
  if (!surface) surface = std::make_unique<TDirectDrawSurface>(DXDraw.DDraw.get());
  surface->LoadFromPicture(fitted);
  FillPictureColors(Slot, *surface);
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
    // The pixels written are noted for the next clear when this is the buffer whose drawing
    // is known, no dots are noted since the last clear, and the client rectangle lies inside
    // the buffer. Otherwise the next clear fills the whole buffer.
    const bool note = Drawn.Known && !Drawn.DotsNoted && bytesPerPixel == 2 &&
                      SameBuffer(lock, back) && client.Left >= 0 && client.Top >= 0 &&
                      client.Right <= back.Width() && client.Bottom <= back.Height();
    const TPlotRows rows = width == 0 || height == 0
                               ? TPlotRows{UINT32_MAX, 0}
                               // an empty client rectangle has no dot inside
                               : FramePasses().Plot(TPlotArea{lock.Bits, pitch, bytesPerPixel, left,
                                                              top, width, height});
    const uint32_t lowest = rows.Lowest, highest = rows.Highest;
    Drawn.DotsTop = static_cast<int32_t>(lowest == UINT32_MAX ? 0 : lowest);
    Drawn.DotsBottom = static_cast<int32_t>(highest);
    if (note) {
      Drawn.DotsNoted = true;
    } else {
      Drawn.Known = false;
    }
  }
  back.Unlock();
}
