// The frame's code paths on x86-64: AVX2 (with BMI2) where the processor has it, and AVX-512
// (F and BW) beside it, decided once.
#include "codepath/codepath.h"
#include "raster/plot.h"
#include "scene/motion_passes.h"

namespace {

bool HasAVX2() {
  __builtin_cpu_init();  // this runs before the constructors that would otherwise do it
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
}

bool HasAVX512() {
  return HasAVX2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}

const bool AVX2Runs = HasAVX2();
const bool AVX512Runs = HasAVX512();

const TMotionPasses Motion[FramePathCount] = {
    {SwarmDots, MorphDots},
    {SwarmDotsAVX2, MorphDotsAVX2},
    {SwarmDotsAVX2, MorphDotsAVX512},
};
const TPlotPass Plot[FramePathCount] = {PlotDots, PlotDotsAVX2, PlotDotsAVX2};

TFramePath Taken() {
  return FramePathRuns(FramePath) ? FramePath : fpScalar;
}

}  // namespace

TFramePath FramePath = AVX512Runs ? fpAVX512 : AVX2Runs ? fpAVX2 : fpScalar;

bool FramePathRuns(TFramePath Path) {
  return Path == fpScalar || (Path == fpAVX2 && AVX2Runs) || (Path == fpAVX512 && AVX512Runs);
}

const TMotionPasses& MotionPasses() {
  return Motion[Taken()];
}

TPlotPass PlotPass() {
  return Plot[Taken()];
}
