// End-to-end tests of the SDL2 backend on a private Xvfb, through the probe programs: pointer
// and button sampling, focus and the frame timer, closing, and the message box.
#include <gtest/gtest.h>  // before Xlib, whose macros collide with gtest's names
#include <sys/wait.h>

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>

#include "tests/e2e/harness.h"

namespace {

using namespace e2e;

constexpr int ClientLeft = 192, ClientTop = 107;

class BackendE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XvfbAvailable()) GTEST_SKIP() << "Xvfb is not installed";
    std::string error;
    ASSERT_TRUE(X.Start(Depth(), error)) << error;
  }
  virtual int Depth() const { return 16; }

  // Starts a probe and waits for its window.
  Window Launch(const char* Path, const std::vector<std::string>& Args = {}) {
    std::string error;
    EXPECT_TRUE(P.Start(Path, Args, X.Name(), error)) << error;
    const Window w = FindWindowOfPid(X.Dpy(), P.Id(), 10000);
    EXPECT_NE(w, 0u) << "no window; stderr: " << P.Stderr();
    return w;
  }

  // The count of the last "frames N" line, and the number of lines seen so far.
  long LastFrames(size_t* LineCount = nullptr) {
    const auto& lines = P.Lines();
    if (LineCount) *LineCount = lines.size();
    for (size_t i = lines.size(); i-- > 0;) {
      long n;
      if (std::sscanf(lines[i].c_str(), "frames %ld", &n) == 1) return n;
    }
    return -1;
  }

  // Waits until no timer event has been reported for QuietMs; false if they go on.
  bool WaitTimerStopped(int QuietMs, int TimeoutMs) {
    const int64_t end = NowMs() + TimeoutMs;
    long last = LastFrames();
    int64_t since = NowMs();
    while (NowMs() < end) {
      SleepMs(20);
      const long now = LastFrames();
      if (now != last) {
        last = now;
        since = NowMs();
      } else if (NowMs() - since >= QuietMs) {
        return true;
      }
    }
    return false;
  }

  TXvfb X;
  TProcess P;  // declared after the server: ended first
};

TEST_F(BackendE2E, PointerIsSampledInsideAndOutsideTheWindow) {
  const Window w = Launch(POINTER_PROBE);
  ASSERT_NE(w, 0u);
  const TGeometry g = ClientGeometry(X.Dpy(), w);
  ASSERT_EQ(g.X, ClientLeft);
  ASSERT_EQ(g.Y, ClientTop);

  struct Case {
    int X, Y;
  };
  const Case cases[] = {
      {ClientLeft + 10, ClientTop + 20},    // inside
      {ClientLeft, ClientTop},              // the client area's first pixel
      {ClientLeft + 639, ClientTop + 479},  // its last pixel
      {ClientLeft + 640, ClientTop + 480},  // just outside, below right
      {100, 50},                            // above left: negative client coordinates
      {0, 0},                               // the screen's corner
      {1023, 767},                          // the screen's other corner
      {ClientLeft - 1, ClientTop + 300},    // just left of the window
  };
  for (const Case& c : cases) {
    const size_t from = P.Lines().size();
    MovePointer(X.Dpy(), c.X, c.Y);
    const std::string want = "pointer " + std::to_string(c.X) + " " + std::to_string(c.Y) + " " +
                             std::to_string(c.X - ClientLeft) + " " +
                             std::to_string(c.Y - ClientTop);
    const auto line = P.WaitLine(want, from, 3000);
    EXPECT_TRUE(line) << "no sample " << want
                      << "; last: " << (P.Lines().empty() ? "" : P.Lines().back());
  }
}

// Inside the window the pointer comes from the window's own events, outside it and while a
// button is held from a query of the server: across the edges, in and out, each position the
// frames see is one the pointer really took, in screen and client coordinates alike, each
// step's position is seen, and none after a later one (no reply older than the last position
// seen from the events).
TEST_F(BackendE2E, PointerIsTheSameAcrossTheWindowsEdges) {
  const Window w = Launch(POINTER_PROBE);
  ASSERT_NE(w, 0u);
  struct Step {
    int X, Y;
    bool Held;  // the left button is down
  };
  std::vector<Step> walk;
  for (int x = ClientLeft - 3; x <= ClientLeft + 3; x++) walk.push_back({x, ClientTop + 40, false});
  for (int y = ClientTop + 482; y >= ClientTop + 476; y--)
    walk.push_back({ClientLeft + 300, y, false});
  for (int x = ClientLeft + 643; x >= ClientLeft + 637; x--)
    walk.push_back({x, ClientTop + 10, false});
  for (int y = ClientTop - 2; y <= ClientTop + 2; y++) walk.push_back({ClientLeft + 5, y, false});
  // Dragged out of the window with the button held, and back in.
  for (int x = ClientLeft + 2; x >= ClientLeft - 4; x--) walk.push_back({x, ClientTop + 200, true});
  for (int x = ClientLeft - 4; x <= ClientLeft + 2; x++) walk.push_back({x, ClientTop + 201, true});
  walk.push_back({ClientLeft + 50, ClientTop + 50, false});
  const auto line = [](int X, int Y) {
    return "pointer " + std::to_string(X) + " " + std::to_string(Y) + " " +
           std::to_string(X - ClientLeft) + " " + std::to_string(Y - ClientTop);
  };
  std::map<std::string, size_t> taken;  // each position's step
  // The walk counts from the sample of its first position on: the probe may report where the
  // pointer was before the test took it.
  const std::string first = line(ClientLeft + 100, ClientTop + 100);
  MovePointer(X.Dpy(), ClientLeft + 100, ClientTop + 100);
  ASSERT_TRUE(P.WaitLine(first, 0, 3000));
  size_t start = 0;
  while (P.Lines()[start].rfind(first, 0) != 0) start++;
  taken[first] = 0;
  bool held = false;
  for (const Step& s : walk) {
    if (s.Held != held) {
      held = s.Held;
      XTestFakeButtonEvent(X.Dpy(), 1, held, CurrentTime);
      XSync(X.Dpy(), False);
    }
    const size_t from = P.Lines().size();
    MovePointer(X.Dpy(), s.X, s.Y);
    const size_t index = taken.size();
    taken[line(s.X, s.Y)] = index;
    EXPECT_TRUE(P.WaitLine(line(s.X, s.Y), from, 3000))
        << "no sample " << line(s.X, s.Y) << (s.Held ? " (held)" : "")
        << "; last: " << (P.Lines().empty() ? "" : P.Lines().back());
  }
  const auto& lines = P.Lines();
  size_t latest = 0;
  for (size_t i = start; i < lines.size(); i++) {
    if (lines[i].rfind("pointer ", 0) != 0) continue;
    const auto step = taken.find(lines[i]);
    if (step == taken.end()) {
      ADD_FAILURE() << "a position the pointer never took: " << lines[i];
      continue;
    }
    EXPECT_GE(step->second, latest) << "an older position after a newer one: " << lines[i];
    latest = std::max(latest, step->second);
  }
}

TEST_F(BackendE2E, ButtonStateFollowsTheDevice) {
  const Window w = Launch(POINTER_PROBE);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(P.WaitLine("buttons 0 0", 0, 3000));
  struct Case {
    unsigned Button;
    bool Down;
    const char* Want;
  };
  const Case cases[] = {
      {1, true, "buttons 1 0"},
      {3, true, "buttons 1 1"},
      {1, false, "buttons 0 1"},
      {3, false, "buttons 0 0"},
  };
  for (const Case& c : cases) {
    const size_t from = P.Lines().size();
    XTestFakeButtonEvent(X.Dpy(), c.Button, c.Down, CurrentTime);
    XSync(X.Dpy(), False);
    EXPECT_TRUE(P.WaitLine(c.Want, from, 3000)) << c.Want;
  }
}

TEST_F(BackendE2E, LosingTheFocusStopsTheTimerAndRegainingRestartsIt) {
  const Window w = Launch(POINTER_PROBE);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(P.WaitLine("frames", 0, 3000)) << "the timer never ran";
  const Window other = MakeFocusWindow(X.Dpy());

  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    XSetInputFocus(X.Dpy(), other, RevertToParent, CurrentTime);
    XSync(X.Dpy(), False);
    ASSERT_TRUE(WaitTimerStopped(300, 3000)) << "timer events go on without the focus";
    const long stopped = LastFrames();
    SleepMs(400);
    EXPECT_EQ(LastFrames(), stopped) << "a timer event ran while inactive";

    size_t seen = 0;
    LastFrames(&seen);
    XSetInputFocus(X.Dpy(), w, RevertToParent, CurrentTime);
    XSync(X.Dpy(), False);
    ASSERT_TRUE(P.WaitLine("frames", seen, 3000)) << "the timer did not restart";
    SleepMs(100);
    EXPECT_GT(LastFrames(), stopped);
  }
}

// True when the cursor the server shows now has at least one visible pixel.
bool CursorVisible(Display* D) {
  XFixesCursorImage* img = XFixesGetCursorImage(D);
  if (!img) return true;
  bool visible = false;
  for (int i = 0; i < img->width * img->height; i++) visible |= (img->pixels[i] >> 24) != 0;
  XFree(img);
  return visible;
}

TEST_F(BackendE2E, CursorIsHiddenOverTheClientAreaOnly) {
  const Window w = Launch(POINTER_PROBE);
  ASSERT_NE(w, 0u);
  int event, error;
  ASSERT_TRUE(XFixesQueryExtension(X.Dpy(), &event, &error));
  ASSERT_TRUE(P.WaitLine("frames", 0, 3000));
  struct Case {
    int X, Y;
    bool Visible;
  };
  const Case cases[] = {
      {ClientLeft + 300, ClientTop + 200, false},
      {ClientLeft - 5, ClientTop + 200, true},
      {ClientLeft, ClientTop, false},
      {ClientLeft + 640, ClientTop + 480, true},
  };
  for (const Case& c : cases) {
    MovePointer(X.Dpy(), c.X, c.Y);
    SleepMs(100);
    EXPECT_EQ(CursorVisible(X.Dpy()), c.Visible) << "pointer at " << c.X << ", " << c.Y;
  }
}

TEST_F(BackendE2E, ExposedWindowShowsTheLastFrameAgainWhileInactive) {
  const Window w = Launch(POINTER_PROBE);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(P.WaitLine("frames", 0, 3000));
  const Window other = MakeFocusWindow(X.Dpy());
  XSetInputFocus(X.Dpy(), other, RevertToParent, CurrentTime);
  XSync(X.Dpy(), False);
  ASSERT_TRUE(WaitTimerStopped(300, 3000));
  const TShot before = Screenshot(X.Dpy(), w, 0, 0, 640, 480);

  // A white window over part of ours, then gone again: only an expose repaints that part.
  XSetWindowAttributes a{};
  a.background_pixel = WhitePixel(X.Dpy(), DefaultScreen(X.Dpy()));
  a.override_redirect = True;
  const Window cover = XCreateWindow(X.Dpy(), DefaultRootWindow(X.Dpy()), ClientLeft + 100,
                                     ClientTop + 100, 200, 150, 0, CopyFromParent, InputOutput,
                                     CopyFromParent, CWBackPixel | CWOverrideRedirect, &a);
  XMapRaised(X.Dpy(), cover);
  XSync(X.Dpy(), False);
  SleepMs(100);
  EXPECT_NE(Screenshot(X.Dpy(), w, 150, 150, 1, 1).Pixels,
            std::vector<uint32_t>{before.At(150, 150)})
      << "the cover did not cover";
  XDestroyWindow(X.Dpy(), cover);
  XSync(X.Dpy(), False);
  const int64_t end = NowMs() + 2000;
  TShot after;
  do {
    SleepMs(50);
    after = Screenshot(X.Dpy(), w, 0, 0, 640, 480);
  } while (after.Pixels != before.Pixels && NowMs() < end);
  EXPECT_EQ(after.Pixels, before.Pixels) << "the uncovered part was not repainted";
  EXPECT_TRUE(WaitTimerStopped(300, 1000)) << "the repaint restarted the timer";
}

TEST_F(BackendE2E, DeleteWindowEndsTheProgramWithStatusZero) {
  const Window w = Launch(POINTER_PROBE);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(P.WaitLine("frames", 0, 3000));
  SendDeleteWindow(X.Dpy(), w);
  const auto status = P.WaitExit(1000);
  ASSERT_TRUE(status) << "still running a second after WM_DELETE_WINDOW";
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_TRUE(P.WaitLine("exit", 0, 100));
}

// The box's text pixel rows, grouped into bands of consecutive rows.
std::vector<std::pair<int, int>> TextBands(const TShot& Shot, uint32_t Background, int Bottom) {
  std::vector<std::pair<int, int>> bands;
  for (int y = 0; y < Bottom; y++) {
    int ink = 0;
    for (int x = 0; x < Shot.Width; x++) ink += Shot.At(x, y) != Background;
    if (!ink) continue;
    if (!bands.empty() && bands.back().second == y - 1) {
      bands.back().second = y;
    } else {
      bands.emplace_back(y, y);
    }
  }
  return bands;
}

// Unowned or owned by a shown main window, on a screen of each depth Xvfb offers: a pseudo-colour
// map at 8 bits, 5-5-5, 5-6-5, 8-8-8 and 10-10-10.
class MessageBoxE2E : public BackendE2E,
                      public ::testing::WithParamInterface<std::tuple<bool, int>> {
 protected:
  int Depth() const override { return std::get<1>(GetParam()); }
};

TEST_P(MessageBoxE2E, KoreanLayoutBoxShowsTwoLinesAndIsDismissedWithReturn) {
  const bool owned = std::get<0>(GetParam());
  std::string error;
  ASSERT_TRUE(P.Start(BOX_PROBE,
                      owned ? std::vector<std::string>{"--owned"} : std::vector<std::string>{},
                      X.Name(), error))
      << error;
  const Window main = owned ? FindWindowOfPid(X.Dpy(), P.Id(), 10000) : 0;
  const Window box = FindWindowByTitle(X.Dpy(), "오류", 10000);
  ASSERT_NE(box, 0u) << "no box titled 오류; stderr: " << P.Stderr();
  if (owned) {
    Window parent = 0;
    ASSERT_TRUE(XGetTransientForHint(X.Dpy(), box, &parent));
    EXPECT_EQ(parent, main);
  }
  SleepMs(300);  // let the box draw itself
  const TGeometry g = ClientGeometry(X.Dpy(), box);
  const TShot shot = Screenshot(X.Dpy(), box, 0, 0, g.Width, g.Height);
  ASSERT_EQ(shot.Width, g.Width);
  WritePng(shot,
           std::string(E2E_ARTIFACTS) + (owned ? "/box_owned_" : "/box_") +
               std::to_string(Depth()) + ".png",
           X.Dpy());

  // The text stands above the OK button as two lines: the CR became a line break. Core X
  // fonts without Hangul would draw nothing or a line of empty boxes for it.
  const uint32_t background = shot.At(0, 0);
  const auto bands = TextBands(shot, background, g.Height / 2);
  ASSERT_GE(bands.size(), 2u) << "expected two lines of text";
  std::map<uint32_t, int> luma;  // of each pixel value, from the screen's colour map
  for (uint32_t v : shot.Pixels) {
    if (!luma.count(v)) luma[v] = PixelColor(X.Dpy(), v).Luma();
  }
  int dark = 0;
  for (int y = bands[0].first; y <= bands[1].second; y++) {
    for (int x = 0; x < shot.Width; x++) dark += luma[shot.At(x, y)] < 64;
  }
  EXPECT_GT(dark, 300) << "too few dark text pixels for two lines of Hangul";
  EXPECT_GT(luma[background], 192) << "the box's face is not light";

  XSetInputFocus(X.Dpy(), box, RevertToParent, CurrentTime);
  PressKey(X.Dpy(), "Return");
  EXPECT_TRUE(P.WaitLine("dismissed", 0, 3000)) << "Return did not dismiss the box";
  const auto status = P.WaitExit(3000);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  // The box on standard error too, as one line: the CR written as \r.
  EXPECT_EQ(P.Stderr(),
            "오류: 마스크 설정에 실패했습니다.\\r화면설정을 16 bit 컬러로 맞춰주셔요...\n");
}

INSTANTIATE_TEST_SUITE_P(Box, MessageBoxE2E,
                         ::testing::Combine(::testing::Values(false, true),
                                            ::testing::Values(8, 15, 16, 24, 30)),
                         [](const auto& Info) {
                           return std::string(std::get<0>(Info.param) ? "Owned" : "Unowned") +
                                  std::to_string(std::get<1>(Info.param)) + "bit";
                         });

TEST(BackendE2ENoDisplay, InitFailsWithAReasonWhenNoDisplayCanBeOpened) {
  TProcess p;
  std::string error;
  // A display number that no server has.
  ASSERT_TRUE(p.Start(BOX_PROBE, {}, ":64999", error)) << error;
  const auto status = p.WaitExit(5000);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_NE(WEXITSTATUS(*status), 0);
  EXPECT_NE(p.Stderr().find("X display"), std::string::npos) << p.Stderr();
}

}  // namespace
