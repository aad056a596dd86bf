// The dot scene: generator, seeding, targeting and motion, against known numbers.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "scene/reference.h"
#include "scene/scene.h"
#include "tests/demo_harness.h"
#include "tests/dot_records.h"
#include "util/fnc.h"

namespace {

// The directory is made on the first call and kept in a function-local static, so every test that
// opens a Demo on it reuses the same pictures.
const std::string& ScenePictures() {
  static const std::string dir = MakePictureDir("scene");
  return dir;
}

// Pins the recurrence seed = seed * 134775813 + 1, modulo 2^32. ResetScene leaves the seed at 0,
// so the first draw makes it 1 and the second 134775814. Every later known number in these tests
// rests on this sequence, so an extra or missing draw anywhere shifts them all.
TEST(Generator, FirstDrawsAndOneStepPerCall) {
  ResetScene();
  EXPECT_EQ(Random(1000), 0u);  // the seed becomes 1, whatever n is
  EXPECT_EQ(RandSeed, 1u);
  EXPECT_EQ(Random(1), 0u);  // Random(1) still advances
  EXPECT_EQ(RandSeed, 134775814u);
  ResetScene();
  EXPECT_EQ(SignedRandom(15), -15);
  const uint32_t before = RandSeed;
  EXPECT_EQ(SignedRandom(0), 0);
  // Even a range of 0 must consume exactly one draw, otherwise the draws after it would move one
  // place earlier. The unsigned arithmetic wraps just as the generator's does.
  EXPECT_EQ(RandSeed, before * 134775813u + 1u);
  int32_t lo = 0, hi = 0;
  // The outer limits must never be passed. The inner ones at 65000 show that the draws really
  // approach both ends, which a result squeezed into a signed 16-bit value could not do.
  for (int i = 0; i < 200000; i++) {
    const int32_t v = SignedRandom(65535);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  EXPECT_GE(lo, -65535);
  EXPECT_LE(hi, 65535);
  EXPECT_LT(lo, -65000);
  EXPECT_GT(hi, 65000);
}

struct SeededDot {
  int Row, Col;
  int32_t X, Y;
  TDotColor Color;
};

TEST(InitScene, SeedsKnownDotsAndLeavesGlidesZero) {
  ResetScene();
  InitScene();
  const SeededDot cases[] = {
      {0, 0, 0, 15, {220, 51, 69}},
      {0, 1, 429, 152, {41, 95, 108}},
      {119, 119, 180, 154, {230, 14, 68}},
  };
  for (const SeededDot& c : cases) {
    const TDot d = DotAt(c.Row, c.Col);
    EXPECT_EQ(d.X, c.X) << c.Row << "," << c.Col;
    EXPECT_EQ(d.Y, c.Y) << c.Row << "," << c.Col;
    EXPECT_EQ(d.Color, c.Color) << c.Row << "," << c.Col;
  }
  // Each frame is 120 by 120 with exclusive right and bottom edges, for example 190 - 70 = 120,
  // which matches one target pixel per dot.
  const TRect frames[] = {{70, 60, 190, 180}, {260, 180, 380, 300}, {450, 300, 570, 420}};
  for (int i = 0; i < PictureCount; i++) EXPECT_EQ(PictureRects[i], frames[i]);
  for (const TDot& d : AllDots()) {
    // Blanking the three seeded fields and comparing the rest with a default TDot catches a
    // non-zero value in any other field, including ones added later.
    TDot glide = d;
    glide.X = glide.Y = 0;
    glide.Color = TDotColor{};
    ASSERT_EQ(glide, TDot{});
    ASSERT_TRUE(d.X >= 0 && d.X < 640 && d.Y >= 0 && d.Y < 480);
  }
  EXPECT_EQ(ActivePicture, -1);
}

// With no picture active, targeting still restarts each glide from the dot's present position and
// draws its length. The lengths follow directly from the seed, so they also pin how many draws
// were made before them.
TEST(SetDotTargets, FirstTargetingGivesKnownSteps) {
  Demo demo(ScenePictures());
  demo.Show();
  const int32_t expected[] = {9, 28, 9, 30, 9};
  for (int j = 0; j < 5; j++) EXPECT_EQ(Dots.Steps[0][j], expected[j]) << j;
  EXPECT_EQ(Dots.Steps[119][119], 25);
  for (const TDot& d : AllDots()) {
    ASSERT_EQ(d.StartX, d.X);
    ASSERT_EQ(d.StartY, d.Y);
    ASSERT_EQ(d.TargetX, 0);  // the swarm branch writes no target
  }
}

TEST(SetDotTargets, FirstFrameInFrameZeroDrawsKnownOffsets) {
  Demo demo(ScenePictures());
  demo.Show();
  // The pointer lies inside frame 0, so this frame targets the picture. Dot (i, j) takes pixel
  // ((93 + i) % 120, (68 + j) % 120), offset by the frame's corner (70, 60). Dot (26, 51) gets
  // pixel (119, 119) and target (189, 179); one row and column further, both indices wrap to 0.
  demo.Frame({100, 100});  // a = 93, b = 68
  struct {
    int Row, Col;
    int32_t TargetX, TargetY;
  } cases[] = {
      {0, 0, 163, 128},    // pixel (93, 68)
      {26, 51, 189, 179},  // pixel (119, 119)
      {27, 52, 70, 60},    // wraps to pixel (0, 0)
      {26, 52, 189, 60},   // pixel (119, 0)
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Dots.TargetX[c.Row][c.Col], c.TargetX) << c.Row << "," << c.Col;
    EXPECT_EQ(Dots.TargetY[c.Row][c.Col], c.TargetY) << c.Row << "," << c.Col;
  }
  EXPECT_EQ(Dots.Steps[0][0], 15);
}

TEST(SetDotTargets, TargetsTakeTheirPixelColour) {
  Demo demo(ScenePictures());
  demo.Show();
  for (int x = 0; x < PictureSize; x++) {
    for (int y = 0; y < PictureSize; y++) {
      // Each pixel's colour encodes its own coordinates, which fit a byte because they stay below
      // 120. A target at (263, 185) in frame 1, whose corner is (260, 180), must therefore carry
      // colour {3, 5, 7}.
      PictureColors[1][x][y] = TDotColor{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 7};
    }
  }
  ActivePicture = 1;
  SetDotTargets();
  for (const TDot& d : AllDots()) {
    const int n = d.TargetX - PictureRects[1].Left;
    const int m = d.TargetY - PictureRects[1].Top;
    ASSERT_EQ(d.TargetColor, (TDotColor{static_cast<uint8_t>(n), static_cast<uint8_t>(m), 7}));
    ASSERT_EQ(d.StartColor, d.Color);
  }
}

// After any call every dot starts a glide; after a morph call the targets are the frame.
TEST(SetDotTargets, PropertyEveryCallRestartsAndMorphCoversTheFrameOnce) {
  Demo demo(ScenePictures());
  demo.Show();
  // The order covers a direct change between pictures, the same picture twice in a row, and
  // leaving for and returning from the swarm.
  const int32_t sequence[] = {0, 1, -1, 2, 2, 0, -1, 1};
  for (int32_t p : sequence) {
    ActivePicture = p;
    SetDotTargets();
    std::set<std::pair<int32_t, int32_t>> targets;
    for (const TDot& d : AllDots()) {
      ASSERT_EQ(d.Step, 0);
      ASSERT_TRUE(d.Steps >= 8 && d.Steps <= 31);
      if (p >= 0) {
        const TRect& r = PictureRects[p];
        ASSERT_TRUE(PointInRect({d.TargetX, d.TargetY}, r));
        targets.insert({d.TargetX, d.TargetY});
      }
    }
    // The set drops duplicates. 14400 distinct targets, all inside a 120 by 120 frame, mean that
    // each pixel is taken exactly once.
    if (p >= 0) {
      EXPECT_EQ(targets.size(), 14400u);
    }
    // Move a few frames so that the next call starts from half-way positions.
    for (int f = 0; f < 5; f++) {
      MousePos = TPoint{300 + f, 200};
      MoveDots();
    }
  }
}

// Follows one glide of 15 steps from (0, 15) to (163, 128). After one step x is 163 / 15,
// truncated to 10, and y is (15 * 14 + 128) / 15, truncated to 22. The repeated last entry checks
// that a finished dot stays put.
TEST(MoveDots, MorphGlideFromSeedToTarget) {
  Demo demo(ScenePictures());
  demo.Show();
  demo.Frame({100, 100});
  // Frame 1 was the targeting frame: dot (0, 0) is still at its start.
  const std::vector<std::pair<int32_t, int32_t>> path = {
      {0, 15},    {10, 22},   {21, 30},   {32, 37},   {43, 45},  {54, 52},
      {65, 60},   {76, 67},   {86, 75},   {97, 82},   {108, 90}, {119, 97},
      {130, 105}, {141, 112}, {152, 120}, {163, 128}, {163, 128}};
  for (size_t f = 0; f < path.size(); f++) {
    // The x coordinate reaches 116 at most, still inside frame 0, so no new targeting restarts the
    // glide.
    if (f > 0) demo.Frame({100 + static_cast<int32_t>(f), 100});  // motion inside changes nothing
    EXPECT_EQ(Dots.X[0][0], path[f].first) << "frame " << f + 1;
    EXPECT_EQ(Dots.Y[0][0], path[f].second) << "frame " << f + 1;
  }
  EXPECT_EQ(DotAt(0, 0).Color, DotAt(0, 0).TargetColor);
  EXPECT_EQ(Dots.Step[0][0], 15);
}

// Position and colour are both (start * (Steps - Step) + target * Step) / Steps, using Step as it
// was before the call. In the first case (-10 * 5 + -20 * 3) / 8 = -13.75 gives -13, where
// rounding down would give -14.
TEST(MoveDots, MorphArithmeticTruncatesTowardZero) {
  struct {
    int32_t StartX, TargetX, Step, Steps, X;
    uint8_t StartR, TargetR, R;
  } cases[] = {
      {-10, -20, 3, 8, -13, 0, 0, 0},                  // -110 / 8
      {0, 0, 5, 10, 0, 200, 10, 105},                  // colour blend
      {10, 20, 0, 8, 10, 30, 90, 30},                  // the first frame leaves the start
      {10, 20, 8, 8, 20, 30, 90, 90},                  // finished glides snap to the target
      {5, 5, 4, 9, 5, 0, 255, 113},                    // target on the start: position stays
      {40000, -50001, 5, 9, -10000, 0, 0, 0},          // past 16 bits, within the float range
      {-70000, 70000, 3, 8, -17500, 0, 0, 0},          // far out: the exact division too
      {2000000, -2000000, 16, 31, -64516, 0, 31, 16},  // 6e7 / 31 truncated
  };
  // Each frame path has to produce the same integers, so the whole table is repeated for every one
  // that can run here.
  for (const TFramePath path : RunnablePaths()) {
    const TFramePathGuard guard(path);
    for (const auto& c : cases) {
      ResetScene();
      ActivePicture = 0;
      Dots.StartX[0][0] = c.StartX;
      Dots.TargetX[0][0] = c.TargetX;
      Dots.Step[0][0] = c.Step;
      Dots.Steps[0][0] = c.Steps;
      Dots.StartColor.R[0][0] = c.StartR;
      Dots.TargetColor.R[0][0] = c.TargetR;
      const uint32_t seed = RandSeed;
      MoveDots();
      EXPECT_EQ(Dots.X[0][0], c.X) << PathName(path) << ": " << c.StartX << "->" << c.TargetX;
      // The braces turn the channel into an int because a uint8_t would be streamed as a character
      // in the failure message.
      EXPECT_EQ(Dots.Color.R[0][0], c.R)
          << PathName(path) << ": " << int{c.StartR} << "->" << int{c.TargetR};
      EXPECT_EQ(RandSeed, seed) << "morph mode draws nothing";
    }
  }
}

// The pointer at (600, 50) is outside all three frames, so the dots swarm. The exact positions
// depend on the order of the random draws as well as on the motion arithmetic.
TEST(MoveDots, SwarmHeldPointerFromTheFirstFrame) {
  Demo demo(ScenePictures());
  demo.Show();
  struct {
    int Frame, Row, Col;
    int32_t X, Y;
  } cases[] = {{1, 0, 0, 0, 15}, {2, 0, 0, 22, 16}, {2, 0, 1, 437, 147}, {5, 0, 0, 92, 20}};
  int frame = 0;
  for (const auto& c : cases) {
    // Frames accumulate over the table, so its rows must stay in ascending frame order; rows with
    // the same frame number share one frame.
    while (frame < c.Frame) {
      demo.Frame({600, 50});
      frame++;
      if (frame == 1) {
        // Step was advanced rather than reset, yet the length of 9 from the first targeting has
        // become 26: a pointer move redraws Steps in mid-glide.
        EXPECT_EQ(Dots.Step[0][0], 1);
        EXPECT_EQ(Dots.Steps[0][0], 26);
      }
    }
    EXPECT_EQ(Dots.X[c.Row][c.Col], c.X) << "frame " << c.Frame;
    EXPECT_EQ(Dots.Y[c.Row][c.Col], c.Y) << "frame " << c.Frame;
  }
}

TEST(MoveDots, SwarmPhaseARunsOnlyWhenThePointerMoves) {
  Demo demo(ScenePictures());
  demo.Show();
  demo.Frame({600, 50});
  // The second frame at the same point makes the pointer count as still before the snapshot is
  // taken.
  demo.Frame({600, 50});
  // Pointer still: StartX, StartY and Steps change only for dots restarted by phase B.
  const std::vector<TDot> before = AllDots();
  demo.Frame({600, 50});
  for (int i = 0; i < DotRows; i++) {
    for (int j = 0; j < DotCols; j++) {
      const TDot& a = before[static_cast<size_t>(i * DotCols + j)];
      const TDot b = DotAt(i, j);
      // Only a dot whose glide had ended may come back with Step 0 and new values; any other
      // change must fail the checks below.
      if (b.Step == 0 && a.Step >= a.Steps) continue;  // a new glide from phase B
      ASSERT_EQ(a.StartX, b.StartX);
      ASSERT_EQ(a.Steps, b.Steps);
      ASSERT_EQ(a.Color, b.Color);
    }
  }
}

TEST(MoveDots, SwarmDestinationOnTheDotAndIdleDots) {
  // Pointer far from every dot except dot (0, 0), which sits on this frame's destination: the
  // pointer itself, or a point scattered around it. It must then neither move nor advance,
  // and when its glide has ended it draws no new length, so every later dot draws from one
  // place earlier. The whole field is compared with the plain rules.
  struct {
    int32_t Step, Steps;
    bool Scattered;
  } cases[] = {{3, 10, false}, {10, 10, false}, {0, 0, false},
               {3, 10, true},  {10, 10, true},  {0, 0, true}};
  for (const TFramePath path : RunnablePaths()) {
    const TFramePathGuard guard(path);
    for (const auto& c : cases) {
      // Tries seeds until the first draw picks the wanted branch, pointer or scattered point, then
      // runs the case once and leaves the loop.
      for (int attempt = 0; attempt < 64; attempt++) {
        ResetScene();
        RandSeed = static_cast<uint32_t>(attempt * 7919);
        std::fill(&Dots.X[0][0], &Dots.X[0][0] + DotCount, -1000);
        std::fill(&Dots.Y[0][0], &Dots.Y[0][0] + DotCount, -1000);
        // Equal old and new positions mean no pointer move, so phase A stays out and phase B is
        // tested alone.
        MousePos = OldMousePos = {300, 200};
        const uint32_t seed = RandSeed;
        TPoint on = MousePos;
        // Predicts the destination by making the same draws in the same order as MoveDots: the
        // branch, then for x a radius and a signed offset within it, then the same for y. Changing
        // that order in MoveDots breaks this prediction.
        const bool scattered = Random(100) < 50;
        if (scattered) {
          on.X += SignedRandom(static_cast<uint16_t>(Random(16)));
          on.Y += SignedRandom(static_cast<uint16_t>(Random(16)));
        }
        // Rewinds the generator so that MoveDots repeats the draws just used for the prediction.
        RandSeed = seed;
        if (scattered != c.Scattered) continue;
        Dots.X[0][0] = Dots.StartX[0][0] = on.X;
        Dots.Y[0][0] = Dots.StartY[0][0] = on.Y;
        Dots.Step[0][0] = c.Step;
        Dots.Steps[0][0] = c.Steps;
        // The copy must follow the whole set-up and precede MoveDots, so that both versions start
        // from the same dots and seed.
        reference::CopyScene();
        MoveDots();
        reference::MoveDots();
        EXPECT_EQ(Dots.X[0][0], on.X);
        EXPECT_EQ(Dots.Y[0][0], on.Y);
        EXPECT_EQ(Dots.Step[0][0], c.Step);
        EXPECT_EQ(Dots.Steps[0][0], c.Steps) << "a dot on its destination draws no new length";
        // Equal seeds show that both versions made the same number of draws, which the positions
        // alone might not reveal.
        EXPECT_EQ(RandSeed, reference::RandSeed) << PathName(path);
        for (int i = 0; i < DotRows; i++) {
          for (int j = 0; j < DotCols; j++) {
            ASSERT_EQ(DotAt(i, j), reference::Dots[i][j])
                << PathName(path) << ": dot " << i << "," << j;
          }
        }
        break;
      }
    }
  }
}

TEST(MoveDots, ZeroStepsCountAsIdleAndStartGlides) {
  Demo demo("/nonexistent-dotmorph-pictures/");  // pictures fail to load: no start-up targeting
  demo.Show();
  // Confirms the premise: without targeting, the lengths are still zero when the first frame runs,
  // so the values checked below come from MoveDots.
  ASSERT_EQ(TargetingCount, 0u);
  demo.Frame({0, 0});  // pointer at the initial MousePos: phase A does not run
  for (const TDot& d : AllDots()) {
    ASSERT_EQ(d.Step, 0);
    ASSERT_TRUE(d.Steps >= 8 && d.Steps <= 31);
  }
}

TEST(MoveDots, PointerMoveReanchorsWithoutResettingStep) {
  Demo demo(ScenePictures());
  demo.Show();
  // The pointer cycles through x = 600, 601 and 602, so it moves on every frame and re-anchoring
  // happens each time. Forty frames exceed the longest glide of 31 steps, which leaves dots at
  // many different Step counts.
  for (int f = 0; f < 40; f++) demo.Frame({600 + f % 3, 50});
  // Every dot re-anchored at its position of the previous frame and kept its Step count.
  const std::vector<TDot> before = AllDots();
  demo.Frame({100, 400});
  for (int i = 0; i < DotRows; i++) {
    for (int j = 0; j < DotCols; j++) {
      const TDot& a = before[static_cast<size_t>(i * DotCols + j)];
      const TDot b = DotAt(i, j);
      ASSERT_TRUE(b.Steps >= 8 && b.Steps <= 31);
      if (b.Step == 0) continue;  // restarted by phase B
      ASSERT_EQ(b.StartX, a.X);
      ASSERT_EQ(b.StartY, a.Y);
      // Step stays the same for a dot that is idle or already on its destination, and otherwise
      // grows by one.
      ASSERT_TRUE(b.Step == a.Step || b.Step == a.Step + 1)
          << a.Step << " " << a.Steps << " " << b.Step << " " << b.Steps;
    }
  }
}

// Replays 200 frames and compares every field of every dot, so any state that survives from one
// Demo to the next shows up at the first frame it affects.
TEST(Scene, SamePointerSamplesGiveIdenticalDotsFrameByFrame) {
  auto pointer = [](int f) -> TPoint {
    const TPoint path[] = {{600, 50}, {100, 100}, {300, 240}, {-40, 700}, {500, 350}, {5, 5}};
    // Each point is held for 23 frames. The route alternates between the open field, all three
    // picture frames and a point outside the 640 by 480 area, then wraps to its start.
    return path[(f / 23) % 6];
  };
  std::vector<TDot> first;
  {
    // The inner scope ends the first Demo before the second begins, since both work on the same
    // global scene.
    Demo demo(ScenePictures());
    demo.Show();
    for (int f = 0; f < 200; f++) {
      demo.Frame(pointer(f));
      const std::vector<TDot> now = AllDots();
      first.insert(first.end(), now.begin(), now.end());
    }
  }
  Demo demo(ScenePictures());
  demo.Show();
  for (int f = 0; f < 200; f++) {
    demo.Frame(pointer(f));
    const std::vector<TDot> now = AllDots();
    ASSERT_TRUE(std::equal(now.begin(), now.end(),
                           first.begin() + static_cast<ptrdiff_t>(f) * DotRows * DotCols))
        << "frame " << f;
  }
}

TEST(Fnc, PointInRectIsHalfOpen) {
  const TRect r{70, 60, 190, 180};
  struct {
    TPoint P;
    bool Inside;
  } cases[] = {{{70, 60}, true},    {{189, 179}, true}, {{190, 100}, false},
               {{100, 180}, false}, {{69, 100}, false}, {{100, 59}, false}};
  for (const auto& c : cases) EXPECT_EQ(PointInRect(c.P, r), c.Inside) << c.P.X << "," << c.P.Y;
  // A rectangle of zero width holds no point, and one with swapped edges is not normalised, so it
  // is empty too.
  EXPECT_FALSE(PointInRect({5, 5}, TRect{5, 0, 5, 10}));
  EXPECT_FALSE(PointInRect({-5, -5}, TRect{0, 0, -10, -10}));
  EXPECT_TRUE(PointInRect({-5, -5}, TRect{-10, -10, 0, 0}));
}

// Everything up to and including the last delimiter is kept, in its original style. A name without
// one gives the current directory, and a bare drive such as "C:" gains a backslash. With "/" as
// the only delimiter, a backslash is an ordinary character, so "/a\b" gives "/".
TEST(Fnc, DirectoryOfKeepsTheLastSeparator) {
  struct {
    const char* Delimiters;  // POSIX or Windows
    const char* Name;
    const char* Dir;
  } cases[] = {
      {"/", "/opt/demo/demo", "/opt/demo/"},
      {"/", "/demo", "/"},
      {"/", "/a b/c.d/run.bin", "/a b/c.d/"},
      {"/", "/a\\b", "/"},
      {"/", "demo", "./"},
      {"\\/:", "C:\\Demo\\demo.exe", "C:\\Demo\\"},
      {"\\/:", "C:\\demo.exe", "C:\\"},
      {"\\/:", "C:demo.exe", "C:\\"},
      {"\\/:", "C:/Demo/demo.exe", "C:/Demo/"},
      {"\\/:", "\\\\server\\share\\demo.exe", "\\\\server\\share\\"},
      {"\\/:", "demo.exe", ".\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(DirectoryOf(c.Name, c.Delimiters), c.Dir) << c.Name;
}

}  // namespace
