// The dot field read as plain records, for tests that compare whole dots.
#pragma once

#include <string>
#include <vector>

#include "codepath/codepath.h"
#include "scene/scene.h"

inline TDot DotAt(int Row, int Col) {
  TDot d;
  d.StartX = Dots.StartX[Row][Col];
  d.StartY = Dots.StartY[Row][Col];
  d.TargetX = Dots.TargetX[Row][Col];
  d.TargetY = Dots.TargetY[Row][Col];
  d.X = Dots.X[Row][Col];
  d.Y = Dots.Y[Row][Col];
  d.StartColor = {Dots.StartColor.R[Row][Col], Dots.StartColor.G[Row][Col],
                  Dots.StartColor.B[Row][Col]};
  d.TargetColor = {Dots.TargetColor.R[Row][Col], Dots.TargetColor.G[Row][Col],
                   Dots.TargetColor.B[Row][Col]};
  d.Color = {Dots.Color.R[Row][Col], Dots.Color.G[Row][Col], Dots.Color.B[Row][Col]};
  d.Step = Dots.Step[Row][Col];
  d.Steps = Dots.Steps[Row][Col];
  return d;
}

// Every dot in row-major order.
inline std::vector<TDot> AllDots() {
  std::vector<TDot> all;
  all.reserve(DotCount);
  for (int i = 0; i < DotRows; i++) {
    for (int j = 0; j < DotCols; j++) all.push_back(DotAt(i, j));
  }
  return all;
}

// Sets one channel-wise colour field of dot (Row, Col).
inline void SetColor(TDotColors& Field, int Row, int Col, TDotColor C) {
  Field.R[Row][Col] = C.R;
  Field.G[Row][Col] = C.G;
  Field.B[Row][Col] = C.B;
}

// The frame's code paths that this build and processor run, the scalar one first.
inline std::vector<TFramePath> RunnablePaths() {
  std::vector<TFramePath> paths;
  for (int p = 0; p < FramePathCount; p++) {
    if (FramePathRuns(static_cast<TFramePath>(p))) paths.push_back(static_cast<TFramePath>(p));
  }
  return paths;
}

// Runs the frame on one code path while it lives and then puts back the path it found, so
// that a failed assertion cannot leave the tests after it on the wrong path.
class TFramePathGuard {
 public:
  explicit TFramePathGuard(TFramePath Path) : Saved(FramePath) { FramePath = Path; }
  ~TFramePathGuard() { FramePath = Saved; }
  TFramePathGuard(const TFramePathGuard&) = delete;
  TFramePathGuard& operator=(const TFramePathGuard&) = delete;

 private:
  TFramePath Saved;
};

inline std::string PathName(TFramePath Path) {
  return Path == fpScalar    ? "scalar"
         : Path == fpAVX2    ? "AVX2"
         : Path == fpAVX512  ? "AVX-512"
         : Path == fpSIMD128 ? "SIMD128"
                             : "path " + std::to_string(Path);
}
