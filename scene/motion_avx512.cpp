// MoveDots' morph pass with AVX-512 (F and BW), sixteen dots at a time (scene/morph_avx512.h);
// codepath/x86.cpp calls it where the processor has them.
#include <immintrin.h>

#define DM_AVX512 gnu::target("avx512f,avx512bw")

#include "scene/morph_avx512.h"
#include "scene/motion_passes.h"

[[DM_AVX512]] bool MorphDotsAVX512() {
  return avx512::Morph();
}
