// The frame's code paths on processors without wide ones here (the browser, 32-bit x86, others):
// always the scalar path.
#include "codepath/codepath.h"
#include "raster/plot.h"
#include "scene/motion_passes.h"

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
