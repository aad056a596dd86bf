// The frame's code paths on processors without wide ones here (the browser, 32-bit x86, others):
// always the scalar path.
#include "paths/paths.h"
#include "raster/plot.h"
#include "scene/motion_paths.h"

namespace {

const TMotionPasses Scalar{SwarmDots, MorphDots};

}  // namespace

TFramePath FramePath = fpScalar;

bool FramePathRuns(TFramePath Path) {
  return Path == fpScalar;
}

const TMotionPasses& MotionPasses() {
  return Scalar;
}

TPlotPass PlotPass() {
  return PlotDots;
}
