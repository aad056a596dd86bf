// The dot field: scene state in static storage, the generator, seeding, targeting and motion.
#pragma once

#include <cstdint>

#include "platform/types.h"

constexpr int PictureCount = 3;
constexpr int DotRows = 120;
constexpr int DotCols = 120;
constexpr int PictureSize = 120;
constexpr int ClientW = 640;
constexpr int ClientH = 480;

struct TDotColor {
  uint8_t R = 0;
  uint8_t G = 0;
  uint8_t B = 0;
  friend bool operator==(const TDotColor&, const TDotColor&) = default;
};

struct TDot {
  int32_t StartX = 0, StartY = 0;
  int32_t TargetX = 0, TargetY = 0;
  int32_t X = 0, Y = 0;
  TDotColor StartColor;
  TDotColor TargetColor;
  TDotColor Color;
  int32_t Step = 0;
  int32_t Steps = 0;
  friend bool operator==(const TDot&, const TDot&) = default;
};

// Scene state: zero at process start except ActivePicture.
extern TDot Dots[DotRows][DotCols];
extern TRect PictureRects[PictureCount];
extern int32_t ActivePicture;
extern TPoint MousePos;
extern TPoint OldMousePos;
extern TDotColor PictureColors[PictureCount][PictureSize][PictureSize];  // [p][x][y]
extern uint16_t RMask, GMask, BMask;
extern uint8_t RShift, GShift, BShift;
extern uint32_t RandSeed;
extern uint32_t TargetingCount;  // calls of SetDotTargets so far, for diagnostics

// The one generator: a 32-bit LCG, seed 0 at start, never reseeded.
// Returns floor(seed * n / 2^32) after advancing the seed; every call advances it.
inline uint32_t Random(uint32_t n) {
  RandSeed = RandSeed * 134775813u + 1u;
  return static_cast<uint32_t>((static_cast<uint64_t>(RandSeed) * n) >> 32);
}

// Frames and seeded positions and colours, five draws per dot in row-major order.
void InitScene();
// Starts a new glide for every dot: into the active picture, or a restart for the swarm.
void SetDotTargets();
// Advances every dot by one frame, in morph or in swarm mode.
void MoveDots();

// Puts every scene variable and the generator back to their process-start values.
// The program never needs it; tests and tools that run several scenes in one process do.
void ResetScene();
