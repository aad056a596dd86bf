// The wide code paths of DrawDots' plotting loop, built in units of their own for the processors
// that have them.
#pragma once

#include <cstdint>

#include "scene/scene.h"

// The locked buffer and the client rectangle a plotting pass works in. A dot (x, y) is inside
// when x - Left < Width and y - Top < Height as unsigned 32-bit differences; its pixel is at
// Bits + BytesPerPixel * x + Pitch * y. Width and Height are not 0.
struct TPlotArea {
  uint8_t* Bits;
  uint32_t Pitch, BytesPerPixel;
  uint32_t Left, Top, Width, Height;
};

// The rows that the dots inside fell in: Lowest to Highest - 1; Lowest is UINT32_MAX when none.
struct TPlotRows {
  uint32_t Lowest, Highest;
};

struct TWidePlot {
  // Plots every dot inside the area in row-major order with the current shifts.
  TPlotRows (*Plot)(const TPlotArea& Area);
};

// The path's plotting pass, or null when this build or this processor cannot run it (the
// scalar path is raster.cpp's own). DrawDots follows MotionPath.
const TWidePlot* WidePlot(TMotionPath Path);
