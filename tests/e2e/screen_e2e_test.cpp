// End-to-end tests of the scaled and full-screen window on a private 1920 x 1080 Xvfb: --scale N
// and --scale auto (the Xft.dpi resource, GDK_SCALE), --fullscreen under openbox, the keys that
// go in and out of full screen, and no key doing anything without an option.
#include <gtest/gtest.h>  // before Xlib, whose macros collide with gtest's names
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/e2e/pictures.h"

namespace {

using namespace e2e;

constexpr int ScreenW = 1920, ScreenH = 1080;
constexpr uint32_t Lime565 = 0x07E0;
constexpr int Frame1Left = 260, Frame1Top = 180;  // picture 1's 120 x 120 area

// The program's window anywhere in the tree (a window manager reparents it into its frame).
Window FindOwnWindow(Display* D, Window Parent, pid_t Pid) {
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(D, Parent, &root, &parent, &children, &n)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < n && !found; i++) {
    const std::vector<long> pid = LongProperty(D, children[i], "_NET_WM_PID");
    XWindowAttributes a;
    if (!pid.empty() && pid[0] == Pid && XGetWindowAttributes(D, children[i], &a) &&
        a.map_state == IsViewable) {
      found = children[i];
    } else {
      found = FindOwnWindow(D, children[i], Pid);
    }
  }
  if (children) XFree(children);
  return found;
}

class ScreenE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XvfbAvailable()) GTEST_SKIP() << "Xvfb is not installed";
    std::string error;
    ASSERT_TRUE(X.Start(Depth, error, ScreenW, ScreenH)) << error;
    Screen = ScreenValues(Depth);
  }

  // The screen's resources, as xrdb would set them ("Xft.dpi:\t192\n").
  void SetResources(const std::string& Text) {
    XChangeProperty(X.Dpy(), DefaultRootWindow(X.Dpy()), XA_RESOURCE_MANAGER, XA_STRING, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(Text.data()),
                    static_cast<int>(Text.size()));
    XSync(X.Dpy(), False);
  }

  void StartWindowManager() {
    if (access("/usr/bin/openbox", X_OK) != 0) GTEST_SKIP() << "openbox is not installed";
    std::string error;
    ASSERT_TRUE(Wm.Start("/usr/bin/openbox", {"--sm-disable"}, X.Name(), error)) << error;
    SleepMs(300);
  }

  // Starts the program with the pointer far off its frames and waits for its first frame,
  // somewhere in its client area.
  void Launch(const std::vector<std::string>& Args) {
    MovePointer(X.Dpy(), ScreenW - 5, 5);
    std::string error;
    ASSERT_TRUE(P.Start(DOTMORPH, Args, X.Name(), error)) << error;
    const int64_t end = NowMs() + 10000;
    while (!(W = FindOwnWindow(X.Dpy(), DefaultRootWindow(X.Dpy()), P.Id()))) {
      ASSERT_LT(NowMs(), end) << "no window; stderr: " << P.Stderr();
      SleepMs(20);
    }
    for (;;) {
      const TGeometry g = ClientGeometry(X.Dpy(), W);
      const TShot s = Screenshot(X.Dpy(), W, 0, 0, g.Width, g.Height);
      bool lime = false;
      for (uint32_t v : s.Pixels) lime = lime || v == Screen[Lime565];
      if (lime) break;
      ASSERT_LT(NowMs(), end) << "no frame was presented; stderr: " << P.Stderr();
      ASSERT_TRUE(P.Running()) << "the program ended; stderr: " << P.Stderr();
      SleepMs(20);
    }
  }

  // Waits up to 5 s for the client area to have this size.
  TGeometry WaitSize(int Width, int Height) {
    const int64_t end = NowMs() + 5000;
    TGeometry g = ClientGeometry(X.Dpy(), W);
    while ((g.Width != Width || g.Height != Height) && NowMs() < end) {
      SleepMs(20);
      g = ClientGeometry(X.Dpy(), W);
    }
    return g;
  }

  // The pixels of picture 1's area, at Scale with the picture's corner at (Left, Top) of the
  // client area, that differ from the picture; every pixel of a block must be its pixel.
  int WrongPixels(int Scale, int Left, int Top, std::string& First) {
    std::string error;
    const std::vector<uint32_t> want = Expected565(IMG_DIR, 1, error);
    if (want.empty()) {
      First = error;
      return -1;
    }
    const TShot shot = Screenshot(X.Dpy(), W, Left + Frame1Left * Scale, Top + Frame1Top * Scale,
                                  120 * Scale, 120 * Scale);
    int wrong = 0;
    for (int y = 0; y < 120 * Scale; y++) {
      for (int x = 0; x < 120 * Scale; x++) {
        const uint32_t w = Screen[want[(y / Scale) * 120 + x / Scale]];
        if (shot.At(x, y) == w) continue;
        if (!wrong++) {
          char buf[96];
          std::snprintf(buf, sizeof buf, "(%d, %d): got %06X, want %06X", x, y, shot.At(x, y), w);
          First = buf;
        }
      }
    }
    return wrong;
  }

  // Puts the pointer over picture 1 (a client position of its centre at the placement) and
  // expects the picture to assemble exactly, allowing a loaded machine up to 5 s.
  void ExpectPictureOne(int Scale, int Left, int Top, const char* Shot) {
    const TGeometry g = ClientGeometry(X.Dpy(), W);
    MovePointer(X.Dpy(), g.X + Left + (Frame1Left + 60) * Scale,
                g.Y + Top + (Frame1Top + 60) * Scale);
    std::string first;
    int wrong = -1;
    const int64_t end = NowMs() + 5000;
    do {
      SleepMs(200);
      wrong = WrongPixels(Scale, Left, Top, first);
    } while (wrong != 0 && NowMs() < end);
    EXPECT_EQ(wrong, 0) << "pixels of picture 1 at " << Scale << "x differ, first at " << first;
    WritePng(Screenshot(X.Dpy(), W, 0, 0, g.Width, g.Height),
             std::string(E2E_ARTIFACTS) + "/" + Shot + ".png");
  }

  int Depth = 16;
  TXvfb X;
  TProcess Wm;  // declared after the server: ended first
  TProcess P;
  Window W = 0;
  std::vector<uint32_t> Screen;
};

// The scaled window: its client area N times 640 x 480, picture 1 exact in N x N blocks.
TEST_F(ScreenE2E, ScaledWindowShowsThePictureInBlocks) {
  struct {
    const char* Name;
    std::vector<std::string> Args;
    const char* Resources;  // the screen's, "" for none
    const char* GdkScale;   // nullptr: unset
    int Scale;
  } cases[] = {
      {"scale2", {"--scale", "2"}, "", nullptr, 2},
      {"auto192", {"--scale", "auto"}, "Xft.dpi:\t192\n", nullptr, 2},
      {"auto_none", {"--scale", "auto"}, "", nullptr, 1},
      {"auto_gdk", {"--scale", "auto"}, "Xft.dpi:\t192\n", "1", 1},  // GDK_SCALE wins
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    SetResources(c.Resources);
    if (c.GdkScale) {
      setenv("GDK_SCALE", c.GdkScale, 1);
    } else {
      unsetenv("GDK_SCALE");
    }
    Launch(c.Args);
    const TGeometry g = ClientGeometry(X.Dpy(), W);
    EXPECT_EQ(g.Width, 640 * c.Scale);
    EXPECT_EQ(g.Height, 480 * c.Scale);
    // (192, 107) times the scale, moved up where the window would leave the screen.
    EXPECT_EQ(g.X, 192 * c.Scale);
    EXPECT_EQ(g.Y, std::min(107 * c.Scale, ScreenH - 480 * c.Scale));
    ExpectPictureOne(c.Scale, 0, 0, (std::string("screen_") + c.Name).c_str());
    P.KillGroup();
    W = 0;
  }
  unsetenv("GDK_SCALE");
}

// On a 24-bit screen the scaled picture goes through SDL's window surface, converted there.
class ScreenE2E24 : public ScreenE2E {
 protected:
  ScreenE2E24() { Depth = 24; }
};
TEST_F(ScreenE2E24, ScaledWindowShowsThePictureInBlocks) {
  Launch({"--scale", "2"});
  const TGeometry g = ClientGeometry(X.Dpy(), W);
  EXPECT_EQ(g.Width, 1280);
  EXPECT_EQ(g.Height, 960);
  ExpectPictureOne(2, 0, 0, "screen_scale2_24");
}

// Full screen, with no window manager (the window covers the screen by itself) and under one
// (through _NET_WM_STATE): the whole screen, the picture at 2x centred at (320, 60), black
// around; the pointer over the margin counts as outside; Escape goes back to the window.
TEST_F(ScreenE2E, FullScreenCoversTheScreenAtTheLargestWholeScale) {
  for (const bool managed : {false, true}) {
    SCOPED_TRACE(managed ? "under openbox" : "without a window manager");
    if (managed) StartWindowManager();
    Launch({"--fullscreen"});
    const TGeometry g = WaitSize(ScreenW, ScreenH);
    EXPECT_EQ(g.X, 0);
    EXPECT_EQ(g.Y, 0);
    ASSERT_EQ(g.Width, ScreenW);
    ASSERT_EQ(g.Height, ScreenH);
    ExpectPictureOne(2, 320, 60, managed ? "screen_fullscreen" : "screen_fullscreen_nowm");

    // Over the left margin, level with picture 1: the demo sees x < 0, no picture assembles
    // and the margin stays black.
    MovePointer(X.Dpy(), 100, 60 + (Frame1Top + 60) * 2);
    SleepMs(500);
    const TShot margin = Screenshot(X.Dpy(), W, 0, 0, 320, ScreenH);
    int lit = 0;
    for (uint32_t v : margin.Pixels) lit += v != 0;
    EXPECT_EQ(lit, 0) << "the margin is not black";
    std::string first;
    EXPECT_GT(WrongPixels(2, 320, 60, first), 120 * 120) << "picture 1 still stands";

    PressKey(X.Dpy(), "Escape");
    const TGeometry back = WaitSize(640, 480);
    EXPECT_EQ(back.Width, 640);
    EXPECT_EQ(back.Height, 480);
    if (!managed) {
      EXPECT_EQ(back.X, 192);  // where it was
      EXPECT_EQ(back.Y, 107);
    }
    P.KillGroup();
    W = 0;
  }
}

// With a screen mode F11 goes in and out of full screen and Escape out of it; without one no
// key does anything.
TEST_F(ScreenE2E, KeysWorkOnlyWithAnOption) {
  StartWindowManager();
  struct {
    const char* Key;
    int Width, Height;  // the client area after it
  } withOption[] = {{"F11", ScreenW, ScreenH}, {"a", ScreenW, ScreenH},   {"F11", 640, 480},
                    {"Escape", 640, 480},      {"F11", ScreenW, ScreenH}, {"Escape", 640, 480}},
    without[] = {{"F11", 640, 480}, {"Escape", 640, 480}, {"Return", 640, 480}};
  Launch({"--scale", "1"});
  for (const auto& k : withOption) {
    SCOPED_TRACE(k.Key);
    PressKey(X.Dpy(), k.Key);
    SleepMs(300);
    const TGeometry g = WaitSize(k.Width, k.Height);
    EXPECT_EQ(g.Width, k.Width);
    EXPECT_EQ(g.Height, k.Height);
  }
  ExpectPictureOne(1, 0, 0, "screen_keys_back");
  P.KillGroup();

  Launch({});
  const TGeometry before = ClientGeometry(X.Dpy(), W);
  for (const auto& k : without) {
    SCOPED_TRACE(k.Key);
    PressKey(X.Dpy(), k.Key);
    SleepMs(400);
    const TGeometry g = ClientGeometry(X.Dpy(), W);
    EXPECT_EQ(g.Width, k.Width);
    EXPECT_EQ(g.Height, k.Height);
    EXPECT_EQ(g.X, before.X);
    EXPECT_EQ(g.Y, before.Y);
  }
}

}  // namespace
