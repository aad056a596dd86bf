// End-to-end tests of the dotmorph binary on a private Xvfb of 16 and of 24 bits: its window,
// closing it, and what it draws while XTest moves the pointer (swarm, pictures, outlines,
// counter). The back buffer is 5-6-5 at any depth; a 24-bit screen shows it as SDL widens it.
#include <gtest/gtest.h>  // before Xlib, whose macros collide with gtest's names
#include <sys/wait.h>

#include <SDL.h>
#include <X11/Xutil.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/e2e/pictures.h"

namespace {

using namespace e2e;

constexpr int ClientLeft = 192, ClientTop = 107, ClientW = 640, ClientH = 480;
constexpr uint32_t Lime565 = 0x07E0, Silver565 = 0xC618;

struct TFrame {
  int Left, Top;  // 120 x 120 each
};
constexpr TFrame Frames[3] = {{70, 60}, {260, 180}, {450, 300}};

// On the one-pixel outline of a frame: the border of (Left - 2, Top - 2)-(Left + 121, Top + 121).
bool OnOutline(int X, int Y) {
  for (const TFrame& f : Frames) {
    const int l = f.Left - 2, t = f.Top - 2, r = f.Left + 121, b = f.Top + 121;
    if ((X == l || X == r) && Y >= t && Y <= b) return true;
    if ((Y == t || Y == b) && X >= l && X <= r) return true;
  }
  return false;
}

bool InCounterBox(int X, int Y) {
  return X < 110 && Y < 30;
}

// The lit pixels of the swarm: everything not black outside the outlines and the counter.
struct TLit {
  int X, Y;
  uint32_t Value;
};
std::vector<TLit> SwarmPixels(const TShot& Shot) {
  std::vector<TLit> lit;
  for (int y = 0; y < Shot.Height; y++) {
    for (int x = 0; x < Shot.Width; x++) {
      const uint32_t v = Shot.At(x, y);
      if (v && !OnOutline(x, y) && !InCounterBox(x, y)) lit.push_back({x, y, v});
    }
  }
  return lit;
}

// The share of lit pixels within Radius (Chebyshev distance) of (X, Y).
double ShareNear(const std::vector<TLit>& Lit, int X, int Y, int Radius) {
  if (Lit.empty()) return 0;
  size_t near = 0;
  for (const TLit& p : Lit) near += std::abs(p.X - X) <= Radius && std::abs(p.Y - Y) <= Radius;
  return static_cast<double>(near) / static_cast<double>(Lit.size());
}

class DemoE2E : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (!XvfbAvailable()) GTEST_SKIP() << "Xvfb is not installed";
    std::string error;
    ASSERT_TRUE(X.Start(GetParam(), error)) << error;
    Screen = ScreenValues(GetParam());
    Lime = Screen[Lime565];
    Silver = Screen[Silver565];
  }

  // Puts the pointer at a client position, starts the program and waits for its first frame.
  void Launch(int PointerX, int PointerY) {
    MoveTo(PointerX, PointerY);
    std::string error;
    ASSERT_TRUE(P.Start(DOTMORPH, {}, X.Name(), error)) << error;
    Started = NowMs();
    W = FindWindowOfPid(X.Dpy(), P.Id(), 10000);
    ASSERT_NE(W, 0u) << "no window; stderr: " << P.Stderr();
    const int64_t end = NowMs() + 10000;
    while (Screenshot(X.Dpy(), W, 68, 58, 1, 1).Pixels != std::vector<uint32_t>{Lime}) {
      ASSERT_LT(NowMs(), end) << "no frame was presented; windows: " << TopLevelTitles(X.Dpy())
                              << "; stderr: " << P.Stderr();
      ASSERT_TRUE(P.Running()) << "the program ended; stderr: " << P.Stderr();
      SleepMs(5);
    }
    FirstFrame = NowMs();
  }

  void MoveTo(int ClientX, int ClientY) {
    MovePointer(X.Dpy(), ClientLeft + ClientX, ClientTop + ClientY);
  }

  TShot Client() { return Screenshot(X.Dpy(), W, 0, 0, ClientW, ClientH); }

  void Save(const TShot& Shot, const char* Name) {
    WritePng(Shot,
             std::string(E2E_ARTIFACTS) + "/" + Name + "_" + std::to_string(GetParam()) + ".png");
  }

  // The pixels of the frame's 120 x 120 area that differ from the picture; the first of them
  // described in First. -1 when the picture cannot be read.
  int WrongPixels(const TShot& Shot, int N, std::string* First = nullptr) {
    std::string error;
    const std::vector<uint32_t> want = Expected565(IMG_DIR, N, error);
    if (want.empty()) {
      if (First) *First = error;
      return -1;
    }
    int wrong = 0;
    for (int y = 0; y < 120; y++) {
      for (int x = 0; x < 120; x++) {
        const uint32_t got = Shot.At(Frames[N].Left + x, Frames[N].Top + y);
        if (got == Screen[want[y * 120 + x]]) continue;
        if (!wrong++ && First) {
          char buf[96];
          std::snprintf(buf, sizeof buf, "(%d, %d): got %06X, want %06X", x, y, got,
                        Screen[want[y * 120 + x]]);
          *First = buf;
        }
      }
    }
    return wrong;
  }

  void ExpectPicture(const TShot& Shot, int N) {
    std::string first;
    const int wrong = WrongPixels(Shot, N, &first);
    ASSERT_GE(wrong, 0) << first;
    EXPECT_EQ(wrong, 0) << "pixels of picture " << N << " differ, first at " << first;
  }

  // The client area after about Ms milliseconds. A loaded machine may need more frames than it
  // can give in that time: then the area is taken again until Done holds, for up to 5 s more.
  template <class Pred>
  TShot After(int Ms, Pred Done) {
    const int64_t start = NowMs();
    SleepMs(Ms);
    TShot shot = Client();
    while (!Done(shot) && NowMs() - start < Ms + 5000) {
      SleepMs(100);
      shot = Client();
    }
    const int64_t took = NowMs() - start;
    if (took > Ms + 50)
      std::printf("note: settled only after %lld ms\n", static_cast<long long>(took));
    return shot;
  }

  // The outlines are lime all round, with a black gap between them and the pictures' areas.
  void ExpectOutlines(const TShot& Shot) {
    int notLime = 0;
    for (int y = 0; y < ClientH; y++) {
      for (int x = 0; x < ClientW; x++) notLime += OnOutline(x, y) && Shot.At(x, y) != Lime;
    }
    EXPECT_EQ(notLime, 0) << "outline pixels that are not lime";
    for (const TFrame& f : Frames) {
      EXPECT_EQ(Shot.At(f.Left - 2, f.Top - 2), Lime);
      EXPECT_EQ(Shot.At(f.Left + 121, f.Top + 121), Lime);
      EXPECT_EQ(Shot.At(f.Left - 1, f.Top - 1), 0u);
      EXPECT_EQ(Shot.At(f.Left + 120, f.Top + 120), 0u);
    }
  }

  TXvfb X;
  TProcess P;  // declared after the server: ended first
  Window W = 0;
  int64_t Started = 0, FirstFrame = 0;
  std::vector<uint32_t> Screen;  // screen pixel of each 5-6-5 value
  uint32_t Lime = 0, Silver = 0;
};

TEST_P(DemoE2E, WindowHasItsCaptionPlaceAndFixedSize) {
  ASSERT_NO_FATAL_FAILURE(Launch(600, 20));
  EXPECT_EQ(Utf8Title(X.Dpy(), W), "Vennaro 예제");
  const TGeometry g = ClientGeometry(X.Dpy(), W);
  EXPECT_EQ(g.X, ClientLeft);
  EXPECT_EQ(g.Y, ClientTop);
  EXPECT_EQ(g.Width, ClientW);
  EXPECT_EQ(g.Height, ClientH);

  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(X.Dpy(), W, &hints, &supplied));
  ASSERT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize)) << "size not pinned";
  EXPECT_EQ(hints.min_width, ClientW);
  EXPECT_EQ(hints.max_width, ClientW);
  EXPECT_EQ(hints.min_height, ClientH);
  EXPECT_EQ(hints.max_height, ClientH);

  // Motif hints: flags, functions, decorations, input mode, status.
  const std::vector<long> motif = LongProperty(X.Dpy(), W, "_MOTIF_WM_HINTS");
  ASSERT_GE(motif.size(), 3u) << "no _MOTIF_WM_HINTS";
  constexpr long FuncAll = 1, FuncResize = 2, FuncMove = 4, FuncMinimize = 8, FuncMaximize = 16,
                 FuncClose = 32;
  constexpr long DecorAll = 1, DecorResizeH = 4, DecorMenu = 16, DecorMinimize = 32,
                 DecorMaximize = 64;
  ASSERT_EQ(motif[0] & 3, 3) << "functions and decorations both given";
  EXPECT_EQ(motif[1] & (FuncAll | FuncResize | FuncMinimize | FuncMaximize), 0);
  EXPECT_EQ(motif[1] & (FuncMove | FuncClose), FuncMove | FuncClose);
  EXPECT_EQ(motif[2] & (DecorAll | DecorResizeH | DecorMinimize | DecorMaximize), 0);
  EXPECT_TRUE(motif[2] & DecorMenu);
}

TEST_P(DemoE2E, CloseBoxEndsTheProgramWithStatusZeroWithinASecond) {
  ASSERT_NO_FATAL_FAILURE(Launch(600, 20));
  SendDeleteWindow(X.Dpy(), W);
  const auto status = P.WaitExit(1000);
  ASSERT_TRUE(status) << "still running a second after WM_DELETE_WINDOW";
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0) << P.Stderr();
}

TEST_P(DemoE2E, SwarmGathersAroundThePointerAndFollowsIt) {
  struct Case {
    int X, Y;
  };
  const Case stops[] = {{520, 120}, {150, 400}, {600, 450}};
  ASSERT_NO_FATAL_FAILURE(Launch(stops[0].X, stops[0].Y));
  for (const Case& c : stops) {
    SCOPED_TRACE("pointer at client (" + std::to_string(c.X) + ", " + std::to_string(c.Y) + ")");
    MoveTo(c.X, c.Y);
    const TShot shot = After(1000, [&](const TShot& S) {
      const auto lit = SwarmPixels(S);
      return lit.size() > 100 && ShareNear(lit, c.X, c.Y, 20) >= 0.9;
    });
    const auto lit = SwarmPixels(shot);
    EXPECT_GT(lit.size(), 100u) << "too few lit pixels for a swarm";
    // Destinations lie within 15 pixels of the pointer.
    EXPECT_GE(ShareNear(lit, c.X, c.Y, 20), 0.9);
    ExpectOutlines(shot);
    if (HasFailure()) Save(shot, "swarm_failure");
  }

  // Outside the window, above and left of it: the swarm follows it out of the drawing area.
  MoveTo(-60, -40);
  const TShot shot = After(1000, [](const TShot& S) { return SwarmPixels(S).size() < 20; });
  EXPECT_LT(SwarmPixels(shot).size(), 20u) << "the swarm stayed in the window";
  ExpectOutlines(shot);
}

TEST_P(DemoE2E, FrameZeroAssemblesItsPictureInsideLimeOutlines) {
  ASSERT_NO_FATAL_FAILURE(Launch(600, 20));
  SleepMs(200);
  MoveTo(130, 120);
  const TShot shot = After(1000, [this](const TShot& S) { return WrongPixels(S, 0) == 0; });
  Save(shot, "picture0");
  ExpectPicture(shot, 0);
  ExpectOutlines(shot);
  // Every dot is in the picture: nothing is lit elsewhere but the counter.
  int stray = 0;
  for (int y = 0; y < ClientH; y++) {
    for (int x = 0; x < ClientW; x++) {
      const bool inPicture = x >= 70 && x < 190 && y >= 60 && y < 180;
      stray += shot.At(x, y) && !inPicture && !OnOutline(x, y) && !InCounterBox(x, y);
    }
  }
  EXPECT_EQ(stray, 0) << "lit pixels outside picture 0";
}

TEST_P(DemoE2E, FrameTwoAssemblesStraightFromTheSwarmAndTheSwarmKeepsItsColours) {
  ASSERT_NO_FATAL_FAILURE(Launch(600, 20));
  SleepMs(200);
  MoveTo(510, 360);
  TShot shot = After(1000, [this](const TShot& S) { return WrongPixels(S, 2) == 0; });
  Save(shot, "picture2");
  ExpectPicture(shot, 2);
  ExpectOutlines(shot);

  std::string error;
  const std::vector<uint32_t> picture = Expected565(IMG_DIR, 2, error);
  ASSERT_FALSE(picture.empty()) << error;
  std::set<uint32_t> colours;
  for (uint32_t v : picture) colours.insert(Screen[v]);

  MoveTo(250, 400);  // empty space
  shot = After(1000, [](const TShot& S) {
    const auto lit = SwarmPixels(S);
    return lit.size() > 50 && ShareNear(lit, 250, 400, 20) >= 0.9;
  });
  Save(shot, "swarm_after_picture2");
  const auto lit = SwarmPixels(shot);
  ASSERT_GT(lit.size(), 50u);
  EXPECT_GE(ShareNear(lit, 250, 400, 20), 0.9);
  size_t fromPicture = 0;
  for (const TLit& p : lit) fromPicture += colours.count(p.Value);
  EXPECT_GE(static_cast<double>(fromPicture) / static_cast<double>(lit.size()), 0.95)
      << "the swarm's colours are not picture 2's";
}

// The right-most column of counter-silver pixels in the counter's box, or -1.
int SilverRight(const TShot& Shot, uint32_t Silver) {
  int right = -1;
  for (int y = 8; y < 28; y++) {
    for (int x = 8; x < 110; x++) {
      if (Shot.At(x, y) == Silver) right = std::max(right, x);
    }
  }
  return right;
}

TEST_P(DemoE2E, CounterShowsTheFrameRateAfterASecond) {
  ASSERT_NO_FATAL_FAILURE(Launch(600, 20));
  const TShot early = Screenshot(X.Dpy(), W, 0, 0, 110, 30);
  const bool earlyIsZero = NowMs() - Started < 700;  // the first measuring window is still open
  SleepMs(1500);
  const TShot late = Screenshot(X.Dpy(), W, 0, 0, 110, 30);
  Save(late, "counter");
  const int earlyRight = SilverRight(early, Silver), lateRight = SilverRight(late, Silver);
  EXPECT_GE(earlyRight, 10) << "no counter in the first frames";
  EXPECT_GE(lateRight, 10) << "no counter";
  // "F/S : 0" first; after a second the rate has at least two digits on this server.
  if (earlyIsZero) {
    EXPECT_GT(lateRight, earlyRight) << "the counter still shows one digit";
  }
  bool silverOk = true;
  for (int y = 0; y < 30; y++) {
    for (int x = 0; x < 110; x++) {
      const uint32_t v = late.At(x, y);
      // Inside the counter's box only silver text, its black outline and swarm dots appear.
      if (v == Silver && (x < 10 || y < 10 || y > 27)) silverOk = false;
    }
  }
  EXPECT_TRUE(silverOk) << "silver text outside the counter's place";
}

INSTANTIATE_TEST_SUITE_P(Depth, DemoE2E, ::testing::Values(16, 24),
                         [](const auto& Info) { return std::to_string(Info.param) + "bit"; });

}  // namespace
