// The frame's code paths on processors without wide ones here (the browser, 32-bit x86, others):
// always the scalar path.
#include "raster/plot.h"
#include "scene/motion_paths.h"
#include "scene/paths.h"

namespace {

const TFramePasses Scalar{SwarmDots, MorphDots, PlotDots};

}  // namespace

TFramePath FramePath = fpScalar;

bool FramePathRuns(TFramePath Path) {
  return Path == fpScalar;
}

const TFramePasses& FramePasses() {
  return Scalar;
}
