// The fast per-frame loops against plain reference versions: division, seeds ahead, whole walks.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>

#include "scene/fastpath.h"
#include "scene/scene.h"
#include "tests/scene_driver.h"
#include "util/fnc.h"

namespace {

// The straightforward rules, one draw at a time, on a scene of their own.
struct TRefScene {
  TDot Dots[DotRows][DotCols];
  uint32_t Seed = 0;
  int32_t ActivePicture = -1;
  TPoint MousePos, OldMousePos;

  uint32_t Random(uint32_t n) {
    Seed = Seed * 134775813u + 1u;
    return static_cast<uint32_t>((static_cast<uint64_t>(Seed) * n) >> 32);
  }
  int32_t SignedRandom(uint16_t Range) {
    return static_cast<int32_t>(Random(2u * Range + 1u)) - static_cast<int32_t>(Range);
  }
  static int32_t Glide(int32_t s, int32_t d, int32_t k, int32_t n) {
    return (s * (n - k) + d * k) / n;
  }

  void SetDotTargets() {
    if (ActivePicture < 0) {
      for (auto& row : Dots) {
        for (TDot& d : row) {
          d.StartX = d.X;
          d.StartY = d.Y;
          d.Step = 0;
          d.Steps = static_cast<int32_t>(Random(24)) + 8;
        }
      }
      return;
    }
    const int32_t p = ActivePicture;
    const int32_t a = static_cast<int32_t>(Random(PictureSize));
    const int32_t b = static_cast<int32_t>(Random(PictureSize));
    for (int32_t i = 0; i < DotRows; i++) {
      const int32_t n = (i + a) % PictureSize;
      for (int32_t j = 0; j < DotCols; j++) {
        const int32_t m = (j + b) % PictureSize;
        TDot& d = Dots[i][j];
        d.StartX = d.X;
        d.StartY = d.Y;
        d.TargetX = PictureRects[p].Left + n;
        d.TargetY = PictureRects[p].Top + m;
        d.StartColor = d.Color;
        d.TargetColor = PictureColors[p][n][m];
        d.Step = 0;
        d.Steps = static_cast<int32_t>(Random(24)) + 8;
      }
    }
  }

  void MoveDots() {
    if (ActivePicture >= 0) {
      for (auto& row : Dots) {
        for (TDot& d : row) {
          if (d.Step < d.Steps) {
            const int32_t k = d.Step, n = d.Steps;
            d.X = Glide(d.StartX, d.TargetX, k, n);
            d.Y = Glide(d.StartY, d.TargetY, k, n);
            d.Color.R = static_cast<uint8_t>(Glide(d.StartColor.R, d.TargetColor.R, k, n));
            d.Color.G = static_cast<uint8_t>(Glide(d.StartColor.G, d.TargetColor.G, k, n));
            d.Color.B = static_cast<uint8_t>(Glide(d.StartColor.B, d.TargetColor.B, k, n));
            d.Step++;
          } else {
            d.X = d.TargetX;
            d.Y = d.TargetY;
            d.Color = d.TargetColor;
          }
        }
      }
      return;
    }
    if (MousePos.X != OldMousePos.X || MousePos.Y != OldMousePos.Y) {
      for (auto& row : Dots) {
        for (TDot& d : row) {
          d.StartX = d.X;
          d.StartY = d.Y;
          d.Steps = static_cast<int32_t>(Random(24)) + 8;
        }
      }
    }
    for (auto& row : Dots) {
      for (TDot& d : row) {
        int32_t tx = MousePos.X, ty = MousePos.Y;
        if (Random(100) < 50) {
          tx = SignedRandom(static_cast<uint16_t>(Random(16))) + MousePos.X;
          ty = SignedRandom(static_cast<uint16_t>(Random(16))) + MousePos.Y;
        }
        if (d.Step < d.Steps) {
          if (tx != d.X || ty != d.Y) {
            d.X = Glide(d.StartX, tx, d.Step, d.Steps);
            d.Y = Glide(d.StartY, ty, d.Step, d.Steps);
            d.Step++;
          }
        } else if (d.X != tx || d.Y != ty) {
          d.StartX = d.X;
          d.StartY = d.Y;
          d.Step = 0;
          d.Steps = static_cast<int32_t>(Random(24)) + 8;
        }
      }
    }
  }

  void Frame(TPoint Pointer) {
    const int32_t old = ActivePicture;
    ActivePicture = -1;
    OldMousePos = MousePos;
    MousePos = Pointer;
    for (int32_t i = 0; i < PictureCount; i++) {
      if (PointInRect(MousePos, PictureRects[i])) ActivePicture = i;
    }
    if (ActivePicture != old) SetDotTargets();
    MoveDots();
  }
};

TEST(FastDivide, MatchesTheDivideOverTheReachableRangeAndItsEdges) {
  // Glide sums are at most 31 times a coordinate, and X coordinates are 16-bit: every sum
  // that a pointer can produce lies within +-2^21, checked exhaustively for every length.
  constexpr int32_t Reach = 1 << 21;
  for (int32_t n = 1; n < 32; n++) {
    int bad = 0;
    for (int32_t x = -Reach; x <= Reach && bad < 5; x++) {
      if (fastpath::Divide(x, n) != x / n) {
        ADD_FAILURE() << x << " / " << n << " gives " << fastpath::Divide(x, n);
        bad++;
      }
    }
  }
  // Beyond that, the bound that makes it exact holds for the whole 32-bit range.
  for (uint32_t n = 1; n < 32; n++) {
    const fastpath::TReciprocal r = fastpath::ReciprocalOf(n);
    const uint64_t e = static_cast<uint64_t>(r.Mul) * n - (uint64_t{1} << r.Shift);
    EXPECT_GE(e, 1u) << n;
    EXPECT_LE(e, n) << n;
    EXPECT_LT(static_cast<uint64_t>(r.Mul), uint64_t{1} << 32) << n;
    const bool powerOfTwo = (n & (n - 1)) == 0;
    const uint64_t largest = powerOfTwo ? uint64_t{1} << 31 : (uint64_t{1} << 31) + 1;
    EXPECT_LT((largest - 1) * e, uint64_t{1} << r.Shift) << n;
  }
  std::mt19937 rng(12345);
  const int32_t edges[] = {INT_MAX, INT_MAX - 1, INT_MIN + 1, INT_MIN + 7, -Reach - 1, Reach + 1};
  for (int32_t n = 1; n < 40; n++) {
    for (int32_t x : edges) EXPECT_EQ(fastpath::Divide(x, n), x / n) << x << " / " << n;
    for (int i = 0; i < 20000; i++) {
      const int32_t x = static_cast<int32_t>(rng());
      if (x == INT_MIN) continue;
      ASSERT_EQ(fastpath::Divide(x, n), x / n) << x << " / " << n;
    }
  }
  for (int32_t n : {3, 5, 31, 32, 40, 1000}) EXPECT_EQ(fastpath::Divide(INT_MIN, n), INT_MIN / n);
}

TEST(SeedStream, GivesTheGeneratorsSeedsAcrossRefillsAndJumps) {
  for (const uint32_t start : {0u, 1u, 0x80000000u, 0xFFFFFFFFu, 987654321u}) {
    fastpath::TSeedStream stream(start);
    uint32_t seed = start;
    std::mt19937 rng(start);
    for (int step = 0; step < 5000; step++) {
      stream.Reserve();
      uint32_t ahead = seed;
      for (int i = 1; i <= fastpath::TSeedStream::MaxAhead; i++) {
        ahead = ahead * 134775813u + 1u;
        ASSERT_EQ(stream.Seed(i), ahead) << "start " << start << ", step " << step << ", " << i;
      }
      const int skip = static_cast<int>(rng() % fastpath::TSeedStream::MaxAhead) + 1;
      stream.Skip(skip);
      for (int i = 0; i < skip; i++) seed = seed * 134775813u + 1u;
      ASSERT_EQ(stream.Current(), seed);
    }
    uint32_t stepped = start;
    for (int i = 0; i < 14400; i++) stepped = stepped * 134775813u + 1u;
    EXPECT_EQ(fastpath::Advance(start, fastpath::Jump(14400)), stepped);
    EXPECT_EQ(fastpath::Advance(start, fastpath::Jump(0)), start);
  }
}

// A pointer walk: rests, small moves, jumps into and between the picture frames, and trips
// outside the window, far and negative, drawn from its own generator.
class TWalk {
 public:
  explicit TWalk(uint32_t Seed) : Rng(Seed) {}
  TPoint Next() {
    if (Left == 0) {
      Left = static_cast<int>(Rng() % 40) + 1;
      Kind = static_cast<int>(Rng() % 6);
      if (Kind == 2) {  // into a picture frame
        const TRect& r = PictureRects[Rng() % PictureCount];
        P = TPoint{r.Left + static_cast<int32_t>(Rng() % 120),
                   r.Top + static_cast<int32_t>(Rng() % 120)};
      } else if (Kind == 3) {  // off the window, possibly far
        P = TPoint{static_cast<int32_t>(Rng() % 6000) - 3000,
                   static_cast<int32_t>(Rng() % 6000) - 3000};
      } else if (Kind == 4) {  // the window's edges
        P = TPoint{static_cast<int32_t>(Rng() % 3) * 320 - 1,
                   static_cast<int32_t>(Rng() % 3) * 240 - 1};
      }
    }
    Left--;
    if (Kind == 1 || Kind == 2 || Kind == 4) {  // wander a little
      P.X += static_cast<int32_t>(Rng() % 7) - 3;
      P.Y += static_cast<int32_t>(Rng() % 7) - 3;
    } else if (Kind == 5) {  // sweep
      P.X += 9;
      P.Y -= 5;
    }
    return P;  // kind 0 and 3: rest
  }

 private:
  std::mt19937 Rng;
  TPoint P{320, 240};
  int Left = 0;
  int Kind = 0;
};

TEST(FastPath, WholeWalksMatchThePlainRulesFrameByFrame) {
  struct {
    const char* Name;
    uint32_t WalkSeed;
    bool StartUpTargeting;  // without it every dot starts with Steps = 0
    int Frames;
  } cases[] = {
      {"usual start", 1, true, 700},
      {"another walk", 77, true, 700},
      {"no start-up targeting", 5, false, 300},
  };
  static TRefScene ref;  // large: static storage
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ResetScene();
    InitScene();
    for (int p = 0; p < PictureCount; p++) {
      for (int x = 0; x < PictureSize; x++) {
        for (int y = 0; y < PictureSize; y++) {
          PictureColors[p][x][y] =
              TDotColor{static_cast<uint8_t>(x / 4), static_cast<uint8_t>(y / 2),
                        static_cast<uint8_t>(p * 10 + (x + y) % 20)};
        }
      }
    }
    if (c.StartUpTargeting) SetDotTargets();
    std::memcpy(ref.Dots, Dots, sizeof Dots);
    ref.Seed = RandSeed;
    ref.ActivePicture = ActivePicture;
    ref.MousePos = MousePos;
    ref.OldMousePos = OldMousePos;
    TWalk walk(c.WalkSeed);
    int framesInPictures = 0;
    for (int f = 0; f < c.Frames; f++) {
      const TPoint p = walk.Next();
      SceneFrame(p);
      ref.Frame(p);
      framesInPictures += ActivePicture >= 0;
      ASSERT_EQ(RandSeed, ref.Seed) << "frame " << f;
      for (int i = 0; i < DotRows; i++) {
        for (int j = 0; j < DotCols; j++) {
          ASSERT_TRUE(Dots[i][j] == ref.Dots[i][j])
              << "frame " << f << ", dot (" << i << ", " << j << "): X " << Dots[i][j].X << " vs "
              << ref.Dots[i][j].X << ", Y " << Dots[i][j].Y << " vs " << ref.Dots[i][j].Y
              << ", Step " << Dots[i][j].Step << " vs " << ref.Dots[i][j].Step;
        }
      }
    }
    EXPECT_GT(framesInPictures, c.Frames / 10) << "the walk should spend time in the frames";
    EXPECT_LT(framesInPictures, c.Frames * 9 / 10) << "and swarming";
  }
}

}  // namespace
