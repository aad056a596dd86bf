// DrawDots' plotting loop in plain C++, for every processor.
#include <algorithm>
#include <cstring>

#include "raster/plot.h"
#include "raster/raster.h"

TPlotRows PlotDots(const TPlotArea& A) {
  // Each channel's contribution to the pixel, looked up instead of shifted per dot.
  uint16_t rPart[256], gPart[256], bPart[256];
  for (uint32_t v = 0; v < 256; v++) {
    rPart[v] = ComposePixel(TDotColor{static_cast<uint8_t>(v), 0, 0});
    gPart[v] = ComposePixel(TDotColor{0, static_cast<uint8_t>(v), 0});
    bPart[v] = ComposePixel(TDotColor{0, 0, static_cast<uint8_t>(v)});
  }
  const int32_t* const xs = &Dots.X[0][0];
  const int32_t* const ys = &Dots.Y[0][0];
  const uint8_t* const rs = &Dots.Color.R[0][0];
  const uint8_t* const gs = &Dots.Color.G[0][0];
  const uint8_t* const bs = &Dots.Color.B[0][0];
  uint8_t* const bits = A.Bits;
  // A dot outside stores into a scratch pixel instead of branching, so that a swarm at an
  // edge costs no mispredictions; the rows of the dots inside are kept as a range.
  uint8_t scratch[2];
  uint32_t lowest = UINT32_MAX, highest = 0;
  for (int32_t i = 0; i < DotCount; i++) {
    const uint32_t x = static_cast<uint32_t>(xs[i]), y = static_cast<uint32_t>(ys[i]);
    const bool inside = (x - A.Left < A.Width) & (y - A.Top < A.Height);
    uint8_t* const to = inside ? bits + (A.BytesPerPixel * x + A.Pitch * y) : scratch;
    const uint16_t pixel = static_cast<uint16_t>(rPart[rs[i]] | gPart[gs[i]] | bPart[bs[i]]);
    std::memcpy(to, &pixel, sizeof pixel);
    lowest = std::min(lowest, inside ? y : UINT32_MAX);
    highest = std::max(highest, inside ? y + 1 : 0);
  }
  return TPlotRows{lowest, highest};
}
