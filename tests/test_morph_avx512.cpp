// The AVX-512 morph pass against the scalar pass, dot for dot: built over an emulation of
// AVX-512, so that it is checked on every x86-64 processor, and run as built for the processor
// where it has AVX-512.
#include "tests/avx512_emulation.h"
// The pass itself, over the emulation (after it: the pass takes the intrinsics it finds).
#include "scene/morph_avx512.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "codepath/codepath.h"
#include "scene/motion_passes.h"
#include "scene/scene.h"
#include "tests/processor.h"

namespace {

// Where two stores differ: the first field and dot, or "" when they are the same.
std::string Difference(const TDots& A, const TDots& B) {
  struct TField {
    const char* Name;
    const void* A;
    const void* B;
    size_t Size;  // bytes a dot
  } fields[] = {
      {"StartX", A.StartX, B.StartX, 4},
      {"StartY", A.StartY, B.StartY, 4},
      {"TargetX", A.TargetX, B.TargetX, 4},
      {"TargetY", A.TargetY, B.TargetY, 4},
      {"X", A.X, B.X, 4},
      {"Y", A.Y, B.Y, 4},
      {"StartColor", &A.StartColor, &B.StartColor, 3},
      {"TargetColor", &A.TargetColor, &B.TargetColor, 3},
      {"Color", &A.Color, &B.Color, 3},
      {"Step", A.Step, B.Step, 4},
      {"Steps", A.Steps, B.Steps, 4},
  };
  for (const TField& f : fields) {
    const auto* a = static_cast<const uint8_t*>(f.A);
    const auto* b = static_cast<const uint8_t*>(f.B);
    for (size_t i = 0; i < f.Size * DotCount; i++) {
      if (a[i] == b[i]) continue;
      // Four bytes a dot, or a colour's three channels one array each.
      const size_t dot = f.Size == 4 ? i / 4 : i % DotCount;
      const std::string channel = f.Size == 4 ? "" : std::string(".") + "RGB"[i / DotCount];
      return std::string(f.Name) + channel + " of dot " + std::to_string(dot);
    }
  }
  return "";
}

TDots Before, Scalar;

// One morph pass of Pass against the scalar pass from the same store; the store is left as the
// scalar pass leaves it. Empty when they agree.
std::string ComparePass(bool (*Pass)()) {
  Before = Dots;
  const bool scalarSettled = MorphDots();
  Scalar = Dots;
  Dots = Before;
  const bool settled = Pass();
  std::string difference = Difference(Dots, Scalar);
  if (difference.empty() && settled != scalarSettled) difference = "the pass's settled flag";
  Dots = Scalar;
  return difference;
}

bool EmulatedMorph() {
  return avx512::Morph();
}

// Random stores: glides of every length at every step, dots at their end, fields never
// targeted (Steps 0), whole groups of sixteen standing still, coordinates within the guard,
// at its edges and far beyond it, and random colours; each morphed until it settles.
void RandomStores(bool (*Pass)(), int Stores) {
  std::mt19937 rng(2027);
  const int32_t edges[] = {32767, -32767, 32768, -32768, 65535, -65536, 1 << 23, -(1 << 24)};
  auto coordinate = [&]() {
    const uint32_t kind = rng() % 10;
    if (kind == 0) return edges[rng() % 8];
    if (kind == 1) return static_cast<int32_t>(rng() % (1u << 25)) - (1 << 24);
    return static_cast<int32_t>(rng() % 65535) - 32767;
  };
  for (int s = 0; s < Stores; s++) {
    for (int i = 0; i < DotCount; i++) {
      const bool stillGroup = (i / 16) % 7 == 3;
      const uint32_t kind = rng() % 8;
      const int32_t n = kind == 0 ? 0 : ShortestGlide + static_cast<int32_t>(rng() % GlideLengths);
      const int32_t k = stillGroup || kind == 1 ? n + static_cast<int32_t>(rng() % 3)
                                                : static_cast<int32_t>(rng() % (n + 1));
      Flat(Dots.Steps)[i] = n;
      Flat(Dots.Step)[i] = k;
      // Most groups near the window, so that the whole group is within the guard.
      const bool near = (i / 16) % 3 != 0;
      for (int32_t* field : {Flat(Dots.StartX), Flat(Dots.StartY), Flat(Dots.TargetX),
                             Flat(Dots.TargetY), Flat(Dots.X), Flat(Dots.Y)}) {
        field[i] = near ? static_cast<int32_t>(rng() % 1400) - 400 : coordinate();
      }
      for (TDotColors* c : {&Dots.StartColor, &Dots.TargetColor, &Dots.Color}) {
        Flat(c->R)[i] = static_cast<uint8_t>(rng());
        Flat(c->G)[i] = static_cast<uint8_t>(rng());
        Flat(c->B)[i] = static_cast<uint8_t>(rng());
      }
    }
    for (int pass = 0; pass < LongestGlide + 4; pass++) {
      const std::string difference = ComparePass(Pass);
      ASSERT_EQ(difference, "") << "store " << s << ", pass " << pass;
    }
  }
}

TEST(MorphAVX512, EmulatedMatchesTheScalarPassForEveryLengthStepAndChannelPair) {
  ResetScene();
  int used = 0;
  auto run = [&]() {
    for (int i = used; i < DotCount; i++) {  // the rest of the store repeats the first dot
      Flat(Dots.Step)[i] = Flat(Dots.Step)[0];
      Flat(Dots.Steps)[i] = Flat(Dots.Steps)[0];
    }
    const std::string difference = ComparePass(EmulatedMorph);
    used = 0;
    return difference;
  };
  for (int32_t n = ShortestGlide; n <= LongestGlide; n++) {
    for (int32_t k = 0; k < n; k++) {
      for (int32_t s = 0; s < 256; s += 5) {
        for (int32_t d = 0; d < 256; d += 5) {
          const int i = used++;
          Flat(Dots.Step)[i] = k;
          Flat(Dots.Steps)[i] = n;
          // Positions near both ends of the guarded range, the channels spread out.
          Flat(Dots.StartX)[i] = s * 128 - 32767;
          Flat(Dots.TargetX)[i] = 32767 - d * 128;
          Flat(Dots.StartY)[i] = 32767 - s * 128;
          Flat(Dots.TargetY)[i] = d * 128 - 32767;
          Flat(Dots.StartColor.R)[i] = Flat(Dots.TargetColor.B)[i] = static_cast<uint8_t>(s);
          Flat(Dots.TargetColor.R)[i] = Flat(Dots.StartColor.B)[i] = static_cast<uint8_t>(d);
          Flat(Dots.StartColor.G)[i] = static_cast<uint8_t>(s ^ d);
          Flat(Dots.TargetColor.G)[i] = static_cast<uint8_t>(255 - s);
          if (used == DotCount) {
            ASSERT_EQ(run(), "") << "n " << n << ", k " << k;
          }
        }
      }
    }
  }
  ASSERT_EQ(run(), "");
}

TEST(MorphAVX512, EmulatedMatchesTheScalarPassOnRandomStoresUntilTheySettle) {
  ResetScene();
  RandomStores(EmulatedMorph, 6);
}

// The pass as built for the processor, where it runs; elsewhere the test says so, naming the
// processor, rather than passing without having run.
TEST(MorphAVX512, NativeMatchesTheScalarPassOnRandomStores) {
  if (!FramePathRuns(fpAVX512)) {
    GTEST_SKIP() << "SKIPPED: no AVX-512 (F and BW) on " << ProcessorName()
                 << "; the AVX-512 pass was checked under emulation only";
  }
  ResetScene();
  RandomStores(MorphDotsAVX512, 6);
}

}  // namespace
