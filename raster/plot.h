// DrawDots' plotting loop on each code path, and the one the frame's code path gives it.
#pragma once

#include <cstdint>

// The locked buffer and the client rectangle a plotting pass works in. A dot (x, y) is inside
// when x - Left < Width and y - Top < Height as unsigned 32-bit differences; its pixel is at
// Bits + BytesPerPixel * x + Pitch * y. Width and Height are not 0, BytesPerPixel is at least
// 2, and every offset fits in 32 bits.
struct TPlotArea {
  uint8_t* Bits;
  uint32_t Pitch, BytesPerPixel;
  uint32_t Left, Top, Width, Height;
};

// The rows that the dots inside fell in: Lowest to Highest - 1; Lowest is UINT32_MAX when none.
struct TPlotRows {
  uint32_t Lowest, Highest;
};

// Each plots every dot inside the area in row-major order with the current shifts, so that
// the later dot on a pixel wins.
TPlotRows PlotDots(const TPlotArea& Area);      // scalar (plot.cpp)
TPlotRows PlotDotsAVX2(const TPlotArea& Area);  // AVX2, eight dots at a time (plot_avx2.cpp)
// WebAssembly's 128-bit vectors, four dots at a time (plot_simd128.cpp)
TPlotRows PlotDotsSIMD128(const TPlotArea& Area);

// The plotting loop of the frame's code path, as the choice above scene/ and raster/ gives it
// (codepath/codepath.h).
using TPlotPass = TPlotRows (*)(const TPlotArea& Area);
TPlotPass PlotPass();
