// Where the demo's picture stands in a window larger than it: a whole scale, every picture pixel
// an N x N block, and its top-left corner in the client area; the pointer mapped back from the
// client area to the picture; the scale a screen's resolution asks for. Plain functions for
// every backend (windowed, full screen, a screen saver's window).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/types.h"

// The picture at Scale, its top-left pixel at (Left, Top) of the client area; black around.
struct TPlacement {
  int32_t Scale = 1;
  int32_t Left = 0;
  int32_t Top = 0;
  friend bool operator==(const TPlacement&, const TPlacement&) = default;
};

// The scales --scale takes.
constexpr int32_t MinScale = 1;
constexpr int32_t MaxScale = 8;

// The largest whole scale at which a Width x Height picture fits in the area, at most Cap when
// Cap is above 0; 0 when it does not fit even at 1 (or a size is not above 0).
int32_t FitScale(int32_t AreaWidth, int32_t AreaHeight, int32_t Width, int32_t Height,
                 int32_t Cap = 0);

// The picture at the largest whole scale that fits (at most Cap when above 0), centred, the odd
// pixel of a margin to the right or below. When it does not fit even at 1, the picture at 1,
// centred all the same (its edges cut off).
TPlacement FitPlacement(int32_t AreaWidth, int32_t AreaHeight, int32_t Width, int32_t Height,
                        int32_t Cap = 0);

// A client position as a picture position: minus the picture's corner, divided by the scale
// and rounded down, so that every pixel of a block maps to its picture pixel and a position
// left of or above the picture (the margin, outside the window) stays outside it.
TPoint ClientToPicture(const TPoint& Client, const TPlacement& Placement);

// The scale of a screen of Dpi dots an inch: the nearest whole number to Dpi / 96, halves
// upwards, from MinScale to MaxScale.
int32_t ScaleOfDpi(int32_t Dpi);

// The scale an X desktop asks for: GDK_SCALE's value (GdkScale) when it is a whole number of 1
// or more; else the Xft.dpi resource's value (XftDpi, a number that may have a fraction) through
// ScaleOfDpi; else 1. Either may be null. At most MaxScale.
int32_t ScaleOfDesktop(const char* GdkScale, const char* XftDpi);

// Where the window's outer top-left corner goes at Scale: (Left * Scale, Top * Scale) when the
// window (Width x Height outside) lies wholly on the screen there; else moved the least
// distance that puts it there, to the screen's top-left where it is larger than the screen.
TPoint ScaledWindowPosition(int32_t Left, int32_t Top, int32_t Scale, int32_t Width, int32_t Height,
                            const TRect& Screen);

// Puts rows Top <= y < Bottom of a 16-bit picture (Src, SrcPitch bytes a row, Width pixels) into
// Dest, whose (0, 0) is the picture's top-left corner, each pixel an N x N block through
// Convert (a 16-bit pixel to a TDest pixel): row y fills Dest's rows y*N to y*N + N - 1.
template <class TDest, class TConvert>
void ScaleRows(const uint8_t* Src, int32_t SrcPitch, int32_t Width, int32_t Top, int32_t Bottom,
               int32_t N, uint8_t* Dest, int32_t DestPitch, TConvert Convert) {
  for (int32_t y = Top; y < Bottom; y++) {
    const uint8_t* s = Src + static_cast<intptr_t>(y) * SrcPitch;
    uint8_t* first = Dest + static_cast<intptr_t>(y) * N * DestPitch;
    TDest* d = reinterpret_cast<TDest*>(first);
    for (int32_t x = 0; x < Width; x++) {
      uint16_t v;
      std::memcpy(&v, s + 2 * x, 2);
      const TDest c = Convert(v);
      for (int32_t k = 0; k < N; k++) *d++ = c;
    }
    const size_t bytes = static_cast<size_t>(Width) * N * sizeof(TDest);
    for (int32_t k = 1; k < N; k++)
      std::memcpy(first + static_cast<intptr_t>(k) * DestPitch, first, bytes);
  }
}

// The same where the blocks may pass the destination's edges (a client area smaller than the
// picture at its placement): Dest is the whole DestWidth x DestHeight area, the picture's corner
// at (Left, Top) in it, and only the pixels of blocks within the area are written.
template <class TDest, class TConvert>
void ScaleRowsClipped(const uint8_t* Src, int32_t SrcPitch, int32_t Width, int32_t Top,
                      int32_t Bottom, int32_t N, int32_t Left, int32_t DestTop, uint8_t* Dest,
                      int32_t DestPitch, int32_t DestWidth, int32_t DestHeight, TConvert Convert) {
  for (int32_t y = Top; y < Bottom; y++) {
    const uint8_t* s = Src + static_cast<intptr_t>(y) * SrcPitch;
    for (int32_t k = 0; k < N; k++) {
      const int64_t dy = int64_t{DestTop} + int64_t{y} * N + k;
      if (dy < 0 || dy >= DestHeight) continue;
      TDest* d = reinterpret_cast<TDest*>(Dest + static_cast<intptr_t>(dy) * DestPitch);
      for (int32_t x = 0; x < Width; x++) {
        const int64_t dx = int64_t{Left} + int64_t{x} * N;
        if (dx + N <= 0 || dx >= DestWidth) continue;
        uint16_t v;
        std::memcpy(&v, s + 2 * x, 2);
        const TDest c = Convert(v);
        for (int64_t j = std::max<int64_t>(dx, 0); j < std::min<int64_t>(dx + N, DestWidth); j++)
          d[j] = c;
      }
    }
  }
}
