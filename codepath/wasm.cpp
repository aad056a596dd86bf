// The frame's code paths in WebAssembly built with its 128-bit vector instructions: those
// passes, and the scalar ones beside them for the tests. A browser without the instructions
// never loads this build (the page picks the scalar one for it).
#include "codepath/codepath.h"
#include "raster/plot.h"
#include "scene/motion_passes.h"

namespace {

// No AVX2 or AVX-512 here: their rows give the scalar passes, as every path that cannot run
// does.
const TMotionPasses Motion[FramePathCount] = {
    {SwarmDots, MorphDots},
    {SwarmDots, MorphDots},
    {SwarmDots, MorphDots},
    {SwarmDotsSIMD128, MorphDotsSIMD128},
};
const TPlotPass Plot[FramePathCount] = {PlotDots, PlotDots, PlotDots, PlotDotsSIMD128};

TFramePath Taken() {
  return FramePathRuns(FramePath) ? FramePath : fpScalar;
}

}  // namespace

TFramePath FramePath = fpSIMD128;

bool FramePathRuns(TFramePath Path) {
  return Path == fpScalar || Path == fpSIMD128;
}

const TMotionPasses& MotionPasses() {
  return Motion[Taken()];
}

TPlotPass PlotPass() {
  return Plot[Taken()];
}
