// MoveDots' passes on each code path (scene/paths.h chooses one).
#pragma once

// The scalar passes (motion.cpp), plain C++ for every processor.
void SwarmDots();
bool MorphDots();  // true when every dot was at the end of its glide

// With AVX2 and BMI2, eight dots at a time (motion_avx2.cpp); only for x86-64 processors
// that have both.
void SwarmDotsAVX2();
bool MorphDotsAVX2();
