// The wide paths on x86 processors: AVX2 (with BMI2) where the processor has it.
#include "scene/motion_avx2.h"
#include "scene/motion_wide.h"

const TWideMotion* WideMotion(TMotionPath Path) {
  static const TWideMotion avx2{SwarmDotsAVX2, MorphDotsAVX2};
  __builtin_cpu_init();
  if (Path == mpAVX2 && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2")) {
    return &avx2;
  }
  return nullptr;
}
