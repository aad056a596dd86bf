// The fast per-frame paths against the plain rules: division, seeds ahead, whole walks.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "platform/headless/headless.h"
#include "raster/raster.h"
#include "scene/fastpath.h"
#include "scene/reference.h"
#include "scene/scene.h"
#include "tests/demo_harness.h"
#include "tests/dot_records.h"
#include "util/dxfnc.h"
#include "util/fnc.h"

namespace {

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

TEST(Jump, IsThatManyStepsOfTheGenerator) {
  for (const uint32_t start : {0u, 1u, 0x80000000u, 0xFFFFFFFFu, 987654321u}) {
    uint32_t stepped = start;
    for (uint64_t n = 0; n <= 14400; n++) {
      if (n <= 70 || n % 1024 == 0 || n == 14400) {
        ASSERT_EQ(fastpath::Advance(start, fastpath::Jump(n)), stepped) << start << ", " << n;
      }
      stepped = stepped * 134775813u + 1u;
    }
  }
}

// A pointer walk: rests, small moves, jumps into and between the picture frames, trips outside
// the window, near, far and beyond +-65,536, and spells without focus, drawn from its own
// generator. The frame time goes round a cycle of its own, a second and more of each of a
// three-, a one- and a two-digit rate, so the counter loses and gains digits: a narrower text
// leaves pixels of the wider one behind unless they are cleared.
class TWalk {
 public:
  explicit TWalk(uint32_t Seed) : Rng(Seed) {}
  struct TStep {
    TPoint Pointer;
    bool Focused;
    uint32_t Ms;
  };
  TStep Next() {
    if (Left == 0) {
      Left = static_cast<int>(Rng() % 40) + 1;
      Kind = static_cast<int>(Rng() % 9);
      if (Kind == 2 || Kind == 7) {  // into a picture frame
        const TRect& r = PictureRects[Rng() % PictureCount];
        P = TPoint{r.Left + static_cast<int32_t>(Rng() % 120),
                   r.Top + static_cast<int32_t>(Rng() % 120)};
      } else if (Kind == 3) {  // off the window, possibly far
        P = TPoint{static_cast<int32_t>(Rng() % 6000) - 3000,
                   static_cast<int32_t>(Rng() % 6000) - 3000};
      } else if (Kind == 4) {  // the window's edges
        P = TPoint{static_cast<int32_t>(Rng() % 3) * 320 - 1,
                   static_cast<int32_t>(Rng() % 3) * 240 - 1};
      } else if (Kind == 6) {  // beyond the range where glides divide in floats, as far as
        // where float division would round wrongly (the sums pass 2^24)
        const int32_t far = 65536 + static_cast<int32_t>(Rng() % 2000000);
        P = TPoint{Rng() % 2 ? far : -far, static_cast<int32_t>(Rng() % 200000) - 100000};
      } else if (Kind == 8) {  // focus lost for a while, the pointer moving meanwhile
        Left = static_cast<int>(Rng() % 5) + 1;
      }
    }
    Left--;
    if (Kind == 1 || Kind == 2 || Kind == 4 || Kind == 6) {  // wander a little
      P.X += static_cast<int32_t>(Rng() % 7) - 3;
      P.Y += static_cast<int32_t>(Rng() % 7) - 3;
    } else if (Kind == 5 || Kind == 8) {  // sweep
      P.X += 9;
      P.Y -= 5;
    }
    const int cycle = Steps++ % 188;  // 150 frames at 125 a second, 8 at 3, 30 at 25
    const uint32_t ms = cycle < 150 ? 8 : cycle < 158 ? 300 : 40;
    return TStep{P, Kind != 8, ms};  // kind 0, 3 and 7: rest
  }

 private:
  std::mt19937 Rng;
  int Steps = 0;
  TPoint P{320, 240};
  int Left = 0;
  int Kind = 0;
};

const std::string& WalkPictures() {
  static const std::string dir = MakePictureDir("walk");
  return dir;
}

// The morph's glides on every path against the plain division, for every glide length, every
// step of it and every pair of channel values (the colours divide by a multiply and a shift,
// and positions within the float-exact range by a float reciprocal): the field is filled with
// the cases, fourteen thousand at a time, and each pass compared dot by dot.
TEST(FastPath, MorphGlidesMatchThePlainDivisionForEveryLengthStepAndChannelPair) {
  struct TCase {
    int32_t Step, Steps, Start, Target;
  };
  TCase field[DotCount];
  // Runs a pass over the first Count dots of the field and compares them with the plain rule.
  auto check = [&](int Count) {
    for (int i = 0; i < DotCount; i++) {
      const TCase& c = field[i < Count ? i : 0];
      Flat(Dots.Step)[i] = c.Step;
      Flat(Dots.Steps)[i] = c.Steps;
      // Positions near both ends of the guarded range, the channel values spread out.
      Flat(Dots.StartX)[i] = c.Start * 128 - 32767;
      Flat(Dots.TargetX)[i] = 32767 - c.Target * 128;
      Flat(Dots.StartColor.R)[i] = Flat(Dots.TargetColor.B)[i] = static_cast<uint8_t>(c.Start);
      Flat(Dots.TargetColor.R)[i] = Flat(Dots.StartColor.B)[i] = static_cast<uint8_t>(c.Target);
    }
    MorphSettled = false;
    MoveDots();
    for (int i = 0; i < Count; i++) {
      const TCase& c = field[i];
      auto glide = [&](int32_t a, int32_t b) {
        return (a * (c.Steps - c.Step) + b * c.Step) / c.Steps;
      };
      const bool same = Flat(Dots.X)[i] == glide(c.Start * 128 - 32767, 32767 - c.Target * 128) &&
                        Flat(Dots.Color.R)[i] == glide(c.Start, c.Target) &&
                        Flat(Dots.Color.B)[i] == glide(c.Target, c.Start) &&
                        Flat(Dots.Step)[i] == c.Step + 1;
      ASSERT_TRUE(same) << "k " << c.Step << ", n " << c.Steps << ", " << c.Start << " -> "
                        << c.Target << ": X " << Flat(Dots.X)[i] << ", R "
                        << int{Flat(Dots.Color.R)[i]} << ", B " << int{Flat(Dots.Color.B)[i]};
    }
  };
  for (const TFramePath path : RunnablePaths()) {
    SCOPED_TRACE(PathName(path));
    const TFramePathGuard guard(path);
    ResetScene();
    ActivePicture = 0;
    int used = 0;
    for (int32_t n = ShortestGlide; n <= LongestGlide; n++) {
      for (int32_t k = 0; k < n; k++) {
        for (int32_t s = 0; s < 256; s++) {
          for (int32_t d = 0; d < 256; d++) {
            field[used++] = TCase{k, n, s, d};
            if (used == DotCount) {
              check(used);
              if (HasFatalFailure()) return;
              used = 0;
            }
          }
        }
      }
    }
    check(used);
  }
}

// DrawDots on every path against the plain plotting, over dots at and past every edge of the
// area, far out, on the same pixel, with colours wider than their fields, and rows padded.
TEST(FastPath, PlottingMatchesThePlainRulesOnEveryPath) {
  std::mt19937 rng(99);
  const int32_t edges[] = {-1,  0,   1,   239,   319,    478,     479,     480,         638,
                           639, 640, 641, 65535, -65536, INT_MAX, INT_MIN, INT_MIN + 1, 1 << 20};
  for (const int32_t extraPitch : {0, 96}) {
    for (const TFramePath path : RunnablePaths()) {
      SCOPED_TRACE(PathName(path) + ", rows padded by " + std::to_string(extraPitch));
      const TFramePathGuard guard(path);
      Demo demo(WalkPictures());
      demo.Show();
      TDirectDrawSurface& back = demo.Back();
      back.SetSize(ClientW, ClientH, extraPitch);
      for (int i = 0; i < DotRows; i++) {
        for (int j = 0; j < DotCols; j++) {
          const uint32_t kind = rng() % 4;
          Dots.X[i][j] = kind == 0   ? edges[rng() % std::size(edges)]
                         : kind == 1 ? 320 + static_cast<int32_t>(rng() % 5)  // crowded
                                     : static_cast<int32_t>(rng() % 700) - 30;
          Dots.Y[i][j] = kind == 0   ? edges[rng() % std::size(edges)]
                         : kind == 1 ? 240 + static_cast<int32_t>(rng() % 5)
                                     : static_cast<int32_t>(rng() % 540) - 30;
          SetColor(Dots.Color, i, j,
                   TDotColor{static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                             static_cast<uint8_t>(rng())});
        }
      }
      TSurfaceLock lock;
      ASSERT_TRUE(back.Lock(lock));
      const size_t size = static_cast<size_t>(lock.Pitch) * ClientH;
      std::memset(lock.Bits, 0x5A, size);
      std::vector<uint8_t> expected(lock.Bits, lock.Bits + size);
      back.Unlock();
      reference::CopyScene();
      for (const auto& row : reference::Dots) {
        for (const TDot& d : row) {
          if (d.X < 0 || d.Y < 0 || d.X >= ClientW || d.Y >= ClientH) continue;
          const uint16_t v = ComposePixel(d.Color);
          std::memcpy(expected.data() + static_cast<size_t>(d.Y) * lock.Pitch + d.X * 2, &v, 2);
        }
      }
      DrawDots(Main->DXDraw);
      ASSERT_TRUE(back.Lock(lock));
      const bool same = std::memcmp(lock.Bits, expected.data(), size) == 0;
      back.Unlock();
      EXPECT_TRUE(same);
    }
  }
}

// Every frame of whole walks through the real main form, on every path this processor runs,
// against the plain rules: every dot, the generator, and every pixel that reached the window
// against a plain drawing of the same frame (cleared, outlined, dotted, the same counter).
TEST(FastPath, WholeWalksMatchThePlainRulesFrameByFrame) {
  struct {
    const char* Name;
    uint32_t WalkSeed;
    TPixelFormat Format;
    bool Pictures;  // without them there is no start-up targeting: every Steps starts 0
    int Frames;
  } cases[] = {
      {"5-6-5", 1, FormatRGB565, true, 700},
      {"5-5-5", 77, FormatRGB555, true, 700},
      {"5-6-5, no pictures", 5, FormatRGB565, false, 250},
  };
  for (const TFramePath path : RunnablePaths()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(PathName(path) + ", " + c.Name);
      const TFramePathGuard guard(path);
      Demo demo(c.Pictures ? WalkPictures() : "/nonexistent-dotmorph-pictures/", c.Format);
      demo.Show();
      // What lies in the buffer before the first frame, that frame clears.
      demo.Back().Fill(0xA5A5);
      reference::CopyScene();
      TDirectDrawSurface plain(Main->DXDraw.DDraw.get());
      plain.SetSize(ClientW, ClientH);
      plain.Canvas().Brush.Style = bsClear;  // as the program's back buffer has it
      plain.Canvas().Release();
      const uint16_t lime = static_cast<uint16_t>(demo.Back().ColorMatch(clLime));
      TWalk walk(c.WalkSeed);
      int framesInPictures = 0, framesFar = 0, framesUnfocused = 0, counterNarrower = 0;
      size_t counterWas = 0;
      bool focused = true;
      for (int f = 0; f < c.Frames; f++) {
        const TWalk::TStep step = walk.Next();
        if (step.Focused != focused) {
          focused = step.Focused;
          headless::Post(focused ? backend::EventKind::FocusGained : backend::EventKind::FocusLost);
          Application.HandleMessage();
        }
        const int presents = headless::Presents();
        demo.Frame(step.Pointer, step.Ms);
        ASSERT_EQ(headless::Presents() - presents, focused ? 1 : 0) << "frame " << f;
        if (!focused) {
          framesUnfocused++;
          continue;
        }
        reference::Frame(step.Pointer);
        framesInPictures += ActivePicture >= 0;
        framesFar += std::abs(MousePos.X) > 65536;
        ASSERT_EQ(RandSeed, reference::RandSeed) << "frame " << f;
        ASSERT_EQ(ActivePicture, reference::ActivePicture) << "frame " << f;
        for (int i = 0; i < DotRows; i++) {
          for (int j = 0; j < DotCols; j++) {
            const TDot d = DotAt(i, j), &r = reference::Dots[i][j];
            ASSERT_TRUE(d == r) << "frame " << f << ", dot (" << i << ", " << j << "): X " << d.X
                                << " vs " << r.X << ", Y " << d.Y << " vs " << r.Y << ", Step "
                                << d.Step << " vs " << r.Step << ", Steps " << d.Steps << " vs "
                                << r.Steps;
          }
        }
        TSurfaceLock lock;
        ASSERT_TRUE(plain.Lock(lock));
        reference::Draw(lock.Bits, lock.Pitch, lime);
        plain.Unlock();
        const std::string counter = "F/S : " + std::to_string(Main->DXTimer.FrameRate());
        counterNarrower += counter.size() < counterWas;
        counterWas = counter.size();
        DrawOutlineText(plain, 10, 10, counter, clSilver, clBlack, 10, false);
        const headless::TImage& shown = headless::Presented();
        ASSERT_TRUE(plain.Lock(lock));
        for (int y = 0; y < ClientH; y++) {
          const uint8_t* a = shown.Bits.data() + static_cast<size_t>(y) * shown.Pitch;
          const uint8_t* b = lock.Bits + static_cast<size_t>(y) * lock.Pitch;
          if (std::memcmp(a, b, ClientW * 2) == 0) continue;
          int x = 0;
          while (std::memcmp(a + x * 2, b + x * 2, 2) == 0) x++;
          plain.Unlock();
          FAIL() << "frame " << f << ", first different pixel (" << x << ", " << y
                 << "): " << demo.Pixel(x, y) << " vs " << plain.Pixel(x, y);
        }
        plain.Unlock();
      }
      if (c.Pictures) {
        EXPECT_GT(framesInPictures, c.Frames / 10) << "the walk should spend time in the frames";
        EXPECT_LT(framesInPictures, c.Frames * 9 / 10) << "and swarming";
        EXPECT_GT(framesFar, 0) << "and far out";
        EXPECT_GT(framesUnfocused, 0) << "and without focus";
      }
      EXPECT_GT(counterNarrower, 0) << "the counter should lose digits now and then";
    }
  }
}

}  // namespace
