// The frame's code paths: which implementation of the motion and the plotting a frame runs.
//
// Every path gives the same dots, draws and pixels; the wide ones need processor features.
// The path is decided once, at start-up, by the one unit that knows this build's processors
// (x86.cpp, wasm.cpp or portable.cpp); WebAssembly has no choice at run
// time: a build has the 128-bit vector unit or not, and the page loads the build that its
// browser runs. It sits above scene/ and raster/: it gives MoveDots its passes (MotionPasses,
// scene/motion_passes.h) and DrawDots its plotting loop (PlotPass, raster/plot.h), which name
// no path.
#pragma once

// AVX-512: the AVX2 path with the morph pass sixteen dots at a time. SIMD128: WebAssembly's
// 128-bit vector instructions, four dots at a time.
enum TFramePath { fpScalar, fpAVX2, fpAVX512, fpSIMD128, FramePathCount };

// The path the frame takes: at start-up the widest one that this processor runs. Tests switch
// it (with a scoped guard) to run every path; one that cannot run here gives the scalar passes.
extern TFramePath FramePath;

// Whether this build and processor can run a path.
bool FramePathRuns(TFramePath Path);
