// End-to-end tests of dotmorph as an XScreenSaver hack on a private 16-bit Xvfb: the tour in a
// window given by its number, centred at the largest whole scale, black around, a pointer that
// moves not ending it, SIGTERM ending it with status 0; and Debian's real XScreenSaver running
// the installed hack in its own window when activated and ending it when deactivated.
#include <gtest/gtest.h>  // before Xlib, whose macros collide with gtest's names
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/e2e/pictures.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

constexpr uint32_t Lime565 = 0x07E0;
// The frames' top-left pixels in the picture.
constexpr int FrameLeft[3] = {70, 260, 450}, FrameTop[3] = {60, 180, 300};

// The pixels of picture N's area in a shot, the picture's top-left at (Left, Top), that are not
// the picture's.
int PictureDiffers(const TShot& Shot, const std::vector<uint32_t>& Picture, int N, int Left,
                   int Top) {
  int wrong = 0;
  for (int y = 0; y < 120; y++) {
    for (int x = 0; x < 120; x++) {
      if (Shot.At(Left + FrameLeft[N] + x, Top + FrameTop[N] + y) != Picture[y * 120 + x]) wrong++;
    }
  }
  return wrong;
}

std::string Output(const std::string& Command) {
  std::string out;
  if (FILE* p = popen(Command.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

class SaverE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XvfbAvailable()) GTEST_SKIP() << "Xvfb is not installed";
    std::string error;
    ASSERT_TRUE(X.Start(16, error)) << error;
    for (int i = 0; i < 3; i++) {
      Pictures[i] = Expected565(IMG_DIR, i, error);
      ASSERT_FALSE(Pictures[i].empty()) << error;
    }
  }
  void TearDown() override { P->KillGroup(); }

  // Waits up to TimeoutMs for picture N to stand complete in window W, the picture's corner at
  // (Left, Top).
  bool WaitPicture(Window W, int N, int Left, int Top, int TimeoutMs, TShot& Shot) {
    for (const int64_t end = NowMs() + TimeoutMs; NowMs() < end; SleepMs(50)) {
      Shot = Screenshot(X.Dpy(), W, 0, 0, Left * 2 + 640, Top * 2 + 480);
      if (PictureDiffers(Shot, Pictures[N], N, Left, Top) == 0) return true;
    }
    return false;
  }

  TXvfb X;
  std::unique_ptr<TProcess> P = std::make_unique<TProcess>();  // after the server: ended first
  std::vector<uint32_t> Pictures[3];
};

// Given a window by its number (XScreenSaver's own spelling, -window-id, and a hexadecimal
// number), the tour runs in it at 1 x, centred, black around; the pointer moving over it does
// not end it; SIGTERM ends the program with status 0. A number that names no window ends it
// with status 1 and a line that says so.
TEST_F(SaverE2E, WindowIdToursThereUntilSigterm) {
  Display* d = X.Dpy();
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 20, 10, 800, 600, 0, 0,
                                       WhitePixel(d, DefaultScreen(d)));
  XMapWindow(d, w);
  XSync(d, False);
  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", w);
  MovePointer(d, 400, 300);
  std::string error;
  ASSERT_TRUE(P->Start(DOTMORPH, {"-window-id", id}, X.Name(), error)) << error;
  SleepMs(1500);
  MovePointer(d, 460, 340);  // a user over the window: the screen saver's to judge, not ours
  TShot shot;
  EXPECT_TRUE(WaitPicture(w, 0, 80, 60, 12000, shot)) << "stderr: " << P->Stderr();
  ASSERT_EQ(shot.Width, 800);
  EXPECT_EQ(shot.At(80 + 68, 60 + 58), Lime565);
  int lit = 0;  // the margin is black
  for (int y = 0; y < 600; y++) {
    for (int x = 0; x < 800; x++) {
      if ((x < 80 || x >= 720 || y < 60 || y >= 540) && shot.At(x, y) != 0) lit++;
    }
  }
  EXPECT_EQ(lit, 0);
  WritePng(shot, std::string(E2E_ARTIFACTS) + "/saver_window_id.png");
  ASSERT_TRUE(P->Running());
  kill(P->Id(), SIGTERM);
  const std::optional<int> status = P->WaitExit(5000);
  ASSERT_TRUE(status) << "still running after SIGTERM";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;

  ASSERT_TRUE(P->Start(DOTMORPH, {"--window-id", "0x7ffff0"}, X.Name(), error)) << error;
  const std::optional<int> refused = P->WaitExit(5000);
  ASSERT_TRUE(refused);
  EXPECT_TRUE(WIFEXITED(*refused) && WEXITSTATUS(*refused) == 1) << *refused;
  EXPECT_EQ(P->Stderr(), "dotmorph: no window 0x7ffff0 to draw into\n");
}

// Debian's XScreenSaver 6, run as an unprivileged user (it runs no hack as root) with the
// installed hack as its one program: activated, it runs the hack, which tours inside the window
// XSCREENSAVER_WINDOW names, its picture centred on the 1024 x 768 screen; deactivated, it ends
// the hack.
TEST_F(SaverE2E, XScreenSaverRunsTheInstalledHackInItsWindow) {
  if (access("/usr/bin/xscreensaver", X_OK) != 0) GTEST_SKIP() << "XScreenSaver is not installed";
  std::string user;
  if (geteuid() == 0) {
    user = "dotmorph-saver";
    if (!getpwnam(user.c_str())) {
      ASSERT_EQ(std::system(("useradd --system --no-create-home --shell /usr/sbin/nologin " + user +
                             " 2>/dev/null")
                                .c_str()),
                0);
    }
  } else if (const passwd* me = getpwuid(geteuid())) {
    user = me->pw_name;
  }
  char dirTemplate[] = "/tmp/dm-saver-XXXXXX";
  ASSERT_NE(mkdtemp(dirTemplate), nullptr);
  const std::string dir = dirTemplate, prefix = dir + "/prefix", home = dir + "/home";
  chmod(dir.c_str(), 0755);
  ASSERT_EQ(
      std::system(("cmake --install " BUILD_DIR " --prefix " + prefix + " >/dev/null").c_str()), 0);
  fs::create_directories(home);
  std::ofstream(home + "/.xscreensaver")
      << "mode:\tone\nselected:\t0\nlock:\tFalse\nsplash:\tFalse\nfade:\tFalse\n"
         "unfade:\tFalse\ntimeout:\t1:00:00\ncycle:\t0\nprograms:\t"
      << prefix << "/libexec/xscreensaver/dotmorph --root\n";
  ASSERT_EQ(std::system(("chown -R " + user + " " + home).c_str()), 0);
  // The commands run as the user, XScreenSaver itself among them.
  const std::string env = "env HOME=" + home + " DISPLAY=" + X.Name() + " ";
  const std::string me = (geteuid() == 0 ? "runuser -u " + user + " -- " : "") + env;
  std::string error;
  ASSERT_TRUE(
      P->Start("/bin/sh", {"-c", "exec " + me + "xscreensaver -no-splash"}, X.Name(), error))
      << error;
  bool up = false;
  for (const int64_t end = NowMs() + 10000; !up && NowMs() < end; SleepMs(100)) {
    up = std::system((me + "xscreensaver-command -time >/dev/null 2>&1").c_str()) == 0;
  }
  ASSERT_TRUE(up) << "XScreenSaver did not start: " << P->Stderr();
  ASSERT_EQ(std::system((me + "xscreensaver-command -activate >/dev/null 2>&1").c_str()), 0);

  std::string pid;
  for (const int64_t end = NowMs() + 10000; pid.empty() && NowMs() < end; SleepMs(100)) {
    pid = Output("pgrep -u " + user + " -x dotmorph");
  }
  ASSERT_FALSE(pid.empty()) << "no hack ran: " << P->Stderr();
  pid = pid.substr(0, pid.find('\n'));
  std::ifstream environ("/proc/" + pid + "/environ", std::ios::binary);
  std::string entry, named;
  while (std::getline(environ, entry, '\0')) {
    if (entry.rfind("XSCREENSAVER_WINDOW=", 0) == 0) named = entry.substr(20);
  }
  ASSERT_FALSE(named.empty()) << "the hack has no XSCREENSAVER_WINDOW";
  const Window saver = std::strtoul(named.c_str(), nullptr, 0);
  TShot shot;
  EXPECT_TRUE(WaitPicture(saver, 0, 192, 144, 15000, shot)) << P->Stderr();
  WritePng(shot, std::string(E2E_ARTIFACTS) + "/saver_xscreensaver.png");
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  ASSERT_TRUE(XQueryTree(X.Dpy(), saver, &root, &parent, &children, &count));
  EXPECT_EQ(count, 1u) << "the hack's window inside XScreenSaver's";
  if (children) XFree(children);

  ASSERT_EQ(std::system((me + "xscreensaver-command -deactivate >/dev/null 2>&1").c_str()), 0);
  bool ended = false;
  for (const int64_t end = NowMs() + 10000; !ended && NowMs() < end; SleepMs(100)) {
    ended = access(("/proc/" + pid).c_str(), F_OK) != 0;
  }
  EXPECT_TRUE(ended) << "the hack runs on after the deactivation";
  std::system((me + "xscreensaver-command -exit >/dev/null 2>&1").c_str());
  P->WaitExit(5000);
  fs::remove_all(dir);
}

}  // namespace
