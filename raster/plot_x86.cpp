// The wide plotting paths on x86 processors: AVX2 where the processor has it.
#include "raster/plot_avx2.h"
#include "raster/plot_wide.h"

const TWidePlot* WidePlot(TMotionPath Path) {
  static const TWidePlot avx2{PlotDotsAVX2};
  __builtin_cpu_init();
  if (Path == mpAVX2 && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2")) {
    return &avx2;
  }
  return nullptr;
}
