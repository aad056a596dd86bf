// Shared set-up of the benchmarks: pictures on disk and the pointer walk of a moving swarm.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/types.h"
#include "tests/bmp_fixture.h"

// A folder of three 120 x 120 pictures with position-dependent colours.
inline std::string BenchPictureDir() {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("dm-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  for (int p = 0; p < 3; p++) {
    WriteBmp24((dir / (std::to_string(p) + ".bmp")).string(), 120, 120, [p](int x, int y) {
      return static_cast<uint32_t>((x * 2) << 16 | (y * 2) << 8 | (p * 100 + 20));
    });
  }
  return dir.string() + "/";
}

inline void RemoveBenchPictureDir(const std::string& Dir) {
  std::error_code ignored;
  std::filesystem::remove_all(Dir, ignored);
}

// A pointer that moves every frame: 64 points on a ring of radius 40 around Centre, in client
// pixels; around (560, 100) it is clear of the three picture frames, around (710, 100) clear
// of the window.
inline TPoint SwarmWalk(uint64_t Frame, TPoint Centre = TPoint{560, 100}) {
  static const int8_t Ring[16][2] = {
      {40, 0},  {37, 15},   {28, 28},   {15, 37},   {0, 40},  {-15, 37}, {-28, 28}, {-37, 15},
      {-40, 0}, {-37, -15}, {-28, -28}, {-15, -37}, {0, -40}, {15, -37}, {28, -28}, {37, -15}};
  const int i = static_cast<int>(Frame % 16);
  const int jitter = static_cast<int>((Frame / 16) % 4);  // the ring drifts a little
  return TPoint{Centre.X + Ring[i][0] + jitter, Centre.Y + Ring[i][1] - jitter};
}
