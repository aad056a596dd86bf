// The wide plotting paths on processors without any: DrawDots takes the scalar path.
#include "raster/plot_wide.h"

const TWidePlot* WidePlot(TMotionPath) {
  return nullptr;
}
