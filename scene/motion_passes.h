// MoveDots' passes on each code path, and the ones the frame's code path gives it.
#pragma once

// The scalar passes (motion.cpp), plain C++ for every processor.
void SwarmDots();
bool MorphDots();  // true when every dot was at the end of its glide

// With AVX2 and BMI2, eight dots at a time (motion_avx2.cpp); only for x86-64 processors
// that have both.
void SwarmDotsAVX2();
bool MorphDotsAVX2();

// The morph pass with AVX-512 F and BW, sixteen dots at a time (motion_avx512.cpp); the path
// that takes it runs the AVX2 swarm pass.
bool MorphDotsAVX512();

// With WebAssembly's 128-bit vector instructions, four dots at a time (motion_simd128.cpp);
// only in the build made with them.
void SwarmDotsSIMD128();
bool MorphDotsSIMD128();

// The passes of the frame's code path, as the choice above scene/ and raster/ gives them
// (codepath/codepath.h).
struct TMotionPasses {
  void (*Swarm)();  // one swarm-mode pass of MoveDots
  bool (*Morph)();  // one morph-mode pass; true when every dot was at the end of its glide
};
const TMotionPasses& MotionPasses();
