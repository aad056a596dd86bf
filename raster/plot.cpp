// DrawDots' plotting loop in plain C++, for every processor.
#include <algorithm>
#include <cstring>

#include "raster/plot.h"
#include "raster/raster.h"

namespace {

// Bytes is the area's bytes per pixel, a constant for the 16-bit buffers of every start-up that
// checked the layout, so that the address is a shift and an add.
template <uint32_t Bytes>
TPlotRows Plot(const TPlotArea& A, const uint16_t (&Parts)[3][256]) {
  const int32_t* const xs = Flat(Dots.X);
  const int32_t* const ys = Flat(Dots.Y);
  const uint8_t* const rs = Flat(Dots.Color.R);
  const uint8_t* const gs = Flat(Dots.Color.G);
  const uint8_t* const bs = Flat(Dots.Color.B);
  // The area in locals: the stores into the buffer could otherwise alias it.
  uint8_t* const bits = A.Bits;
  const uint32_t bytes = Bytes ? Bytes : A.BytesPerPixel, pitch = A.Pitch;
  const uint32_t left = A.Left, top = A.Top, width = A.Width, height = A.Height;
  // A dot outside stores into a scratch pixel instead of branching, so that a swarm at an
  // edge costs no mispredictions; the rows of the dots inside are kept as a range.
  uint8_t scratch[2];
  uint32_t lowest = UINT32_MAX, highest = 0;
  for (int32_t i = 0; i < DotCount; i++) {
    const uint32_t x = static_cast<uint32_t>(xs[i]), y = static_cast<uint32_t>(ys[i]);
    const bool inside = (x - left < width) & (y - top < height);
    uint8_t* const to = inside ? bits + (bytes * x + pitch * y) : scratch;
    const uint16_t pixel =
        static_cast<uint16_t>(Parts[0][rs[i]] | Parts[1][gs[i]] | Parts[2][bs[i]]);
    std::memcpy(to, &pixel, sizeof pixel);
    lowest = std::min(lowest, inside ? y : UINT32_MAX);
    highest = std::max(highest, inside ? y + 1 : 0);
  }
  return TPlotRows{lowest, highest};
}

}  // namespace

TPlotRows PlotDots(const TPlotArea& A) {
  // Each channel's contribution to the pixel, looked up instead of shifted per dot.
  uint16_t parts[3][256];
  for (uint32_t v = 0; v < 256; v++) {
    parts[0][v] = ComposePixel(TDotColor{static_cast<uint8_t>(v), 0, 0});
    parts[1][v] = ComposePixel(TDotColor{0, static_cast<uint8_t>(v), 0});
    parts[2][v] = ComposePixel(TDotColor{0, 0, static_cast<uint8_t>(v)});
  }
  return A.BytesPerPixel == 2 ? Plot<2>(A, parts) : Plot<0>(A, parts);
}
