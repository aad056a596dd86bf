// End-to-end tests of how the dotmorph binary ends on a private Xvfb: termination signals with
// and without a box up and with the server stopped, a killed program leaving nothing on the
// display, a killed server, a window destroyed by another client, a server that never answers,
// and the error box without a window manager.
#include <gtest/gtest.h>  // before Xlib, whose macros collide with gtest's names
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "tests/e2e/harness.h"

namespace {

using namespace e2e;

constexpr uint32_t Lime565 = 0x07E0;

// A copy of the program in a folder of its own, without pictures: its start shows an error box
// ("Cannot open file .../Img/0.bmp.") over the window before the first frame.
class TBareCopy {
 public:
  const std::string& Path() {
    if (Exe.empty()) {
      char tmpl[] = "/tmp/dotmorph-e2e-bare-XXXXXX";
      if (!mkdtemp(tmpl)) return Exe;
      Dir = tmpl;
      std::error_code ec;
      std::filesystem::copy_file(DOTMORPH, Dir + "/dotmorph", ec);
      if (!ec) Exe = Dir + "/dotmorph";
    }
    return Exe;
  }
  const std::string& Folder() const { return Dir; }
  ~TBareCopy() {
    std::error_code ec;
    if (!Dir.empty()) std::filesystem::remove_all(Dir, ec);
  }

 private:
  std::string Dir, Exe;
};
TBareCopy Bare;

// What the program is doing when the test acts.
// Inactive: another window has the focus, and the program waits for events without frames.
enum class TState { Running, Inactive, BoxUp, ServerStopped, BoxUpServerStopped };

const char* StateName(TState S) {
  switch (S) {
    case TState::Running:
      return "Running";
    case TState::Inactive:
      return "Inactive";
    case TState::BoxUp:
      return "BoxUp";
    case TState::ServerStopped:
      return "ServerStopped";
    case TState::BoxUpServerStopped:
      return "BoxUpServerStopped";
  }
  return "";
}

bool WithBox(TState S) {
  return S == TState::BoxUp || S == TState::BoxUpServerStopped;
}

bool Stopped(TState S) {
  return S == TState::ServerStopped || S == TState::BoxUpServerStopped;
}

std::string SignalName(int Sig) {
  switch (Sig) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    case SIGQUIT:
      return "SIGQUIT";
    case SIGKILL:
      return "SIGKILL";
  }
  return std::to_string(Sig);
}

class EndingE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XvfbAvailable()) GTEST_SKIP() << "Xvfb is not installed";
    // A SIGQUIT must not leave a core file behind.
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    std::string error;
    ASSERT_TRUE(X.Start(Depth(), error)) << error;
  }
  virtual int Depth() const { return 16; }

  void TearDown() override {
    if (ServerStopped) kill(X.Id(), SIGCONT);
  }

  // Starts the program and waits for its first frame, or, with a box, for its error box.
  void Launch(bool Box) {
    const std::string exe = Box ? Bare.Path() : std::string(DOTMORPH);
    ASSERT_FALSE(exe.empty()) << "cannot copy the program";
    std::string error;
    ASSERT_TRUE(P.Start(exe, {}, X.Name(), error)) << error;
    Main = FindWindowOfPid(X.Dpy(), P.Id(), 10000);
    ASSERT_NE(Main, 0u) << "no window; stderr: " << P.Stderr();
    if (Box) {
      BoxWindow = FindWindowByTitle(X.Dpy(), "dotmorph", 10000);
      ASSERT_NE(BoxWindow, 0u) << "no box; windows: " << TopLevelTitles(X.Dpy());
      return;
    }
    const int64_t end = NowMs() + 10000;
    while (Screenshot(X.Dpy(), Main, 68, 58, 1, 1).Pixels != std::vector<uint32_t>{Lime565}) {
      ASSERT_LT(NowMs(), end) << "no frame; stderr: " << P.Stderr();
      ASSERT_TRUE(P.Running()) << "the program ended; stderr: " << P.Stderr();
      SleepMs(5);
    }
  }

  void Enter(TState S) {
    ASSERT_NO_FATAL_FAILURE(Launch(WithBox(S)));
    if (S == TState::Inactive) {
      FocusWindow = MakeFocusWindow(X.Dpy());
      XSetInputFocus(X.Dpy(), FocusWindow, RevertToParent, CurrentTime);
      XSync(X.Dpy(), False);
      SleepMs(300);  // the focus change has reached the program, and its frames stop
    }
    if (Stopped(S)) {
      XSync(X.Dpy(), False);
      ASSERT_EQ(kill(X.Id(), SIGSTOP), 0);
      ServerStopped = true;
      SleepMs(150);  // the program is now held in a request to the server
    }
  }

  void Resume() {
    if (ServerStopped) kill(X.Id(), SIGCONT);
    ServerStopped = false;
  }

  // Waits up to TimeoutMs for the program to end with this exit status.
  void ExpectExit(int Want, int TimeoutMs) {
    const int64_t start = NowMs();
    const auto status = P.WaitExit(TimeoutMs);
    ASSERT_TRUE(status) << "still running " << TimeoutMs << " ms later; stderr: " << P.Stderr();
    EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), Want) << P.Stderr();
    std::printf("ended after %lld ms\n", static_cast<long long>(NowMs() - start));
  }

  // Nothing of the program is left: no process of its group, no window on the display.
  void ExpectNothingLeft() {
    if (FocusWindow) XDestroyWindow(X.Dpy(), FocusWindow);  // the test's own
    FocusWindow = 0;
    XSync(X.Dpy(), False);
    const pid_t group = P.Id();
    const int64_t end = NowMs() + 2000;
    while (kill(-group, 0) == 0 && NowMs() < end) SleepMs(10);
    EXPECT_EQ(kill(-group, 0), -1) << "a process of the program's group is still running";
    EXPECT_TRUE(WaitNoTopLevels(X.Dpy(), 2000))
        << "left on the display: " << TopLevelTitles(X.Dpy());
  }

  void ExpectNoXDump() {
    const std::string err = P.Stderr();
    EXPECT_EQ(err.find("X Error"), std::string::npos) << err;
    EXPECT_EQ(err.find("XIO"), std::string::npos) << err;
  }

  std::string BoxLine() { return "dotmorph: Cannot open file " + Bare.Folder() + "/Img/0.bmp.\n"; }

  TXvfb X;
  TProcess P;  // declared after the server: ended first
  Window Main = 0, BoxWindow = 0, FocusWindow = 0;
  bool ServerStopped = false;
};

// SIGTERM, SIGINT and SIGHUP close the program as its close box would, also while a box is up
// and while the server does not answer.
class SignalE2E : public EndingE2E,
                  public ::testing::WithParamInterface<std::tuple<int, TState>> {};

TEST_P(SignalE2E, EndsWithStatusZeroWithinASecond) {
  const auto [sig, state] = GetParam();
  ASSERT_NO_FATAL_FAILURE(Enter(state));
  ASSERT_EQ(kill(P.Id(), sig), 0);
  ExpectExit(0, 1000);
  Resume();
  ExpectNothingLeft();
  ExpectNoXDump();
  if (WithBox(state)) {
    EXPECT_NE(P.Stderr().find(BoxLine()), std::string::npos) << P.Stderr();
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalE2E,
                         ::testing::Combine(::testing::Values(SIGTERM, SIGINT, SIGHUP),
                                            ::testing::Values(TState::Running, TState::Inactive,
                                                              TState::BoxUp, TState::ServerStopped,
                                                              TState::BoxUpServerStopped)),
                         [](const auto& Info) {
                           return SignalName(std::get<0>(Info.param)).substr(3) +
                                  StateName(std::get<1>(Info.param));
                         });

// However the program dies while its box is up, neither the box nor the window stays.
class KilledWithBoxE2E : public EndingE2E, public ::testing::WithParamInterface<int> {};

TEST_P(KilledWithBoxE2E, LeavesNothingOnTheDisplay) {
  ASSERT_NO_FATAL_FAILURE(Enter(TState::BoxUp));
  ASSERT_EQ(kill(P.Id(), GetParam()), 0);
  ASSERT_TRUE(P.WaitExit(1000)) << "still running";
  ExpectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(Signals, KilledWithBoxE2E, ::testing::Values(SIGHUP, SIGQUIT, SIGKILL),
                         [](const auto& Info) { return SignalName(Info.param).substr(3); });

// The server is killed: status 1 at once, with one line that names the display.
class LostServerE2E : public EndingE2E, public ::testing::WithParamInterface<TState> {};

TEST_P(LostServerE2E, EndsWithStatusOneAndOneLine) {
  ASSERT_NO_FATAL_FAILURE(Enter(GetParam()));
  const std::string name = X.Name();
  X.Kill();
  ExpectExit(1, 1000);
  std::string err = P.Stderr();
  if (WithBox(GetParam())) {
    const size_t box = err.find(BoxLine());
    ASSERT_NE(box, std::string::npos) << err;
    err.erase(box, BoxLine().size());
  }
  EXPECT_EQ(err, "dotmorph: lost the connection to the X display \"" + name + "\"\n");
}

INSTANTIATE_TEST_SUITE_P(States, LostServerE2E, ::testing::Values(TState::Running, TState::BoxUp),
                         [](const auto& Info) { return StateName(Info.param); });

// Another client destroys the main window (xdotool windowclose): the program ends as if
// closed, without an X error.
class WindowDestroyedE2E : public EndingE2E, public ::testing::WithParamInterface<TState> {};

TEST_P(WindowDestroyedE2E, EndsAsIfClosed) {
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xdotool is not installed";
  ASSERT_NO_FATAL_FAILURE(Enter(GetParam()));
  const std::string command =
      "DISPLAY=" + X.Name() + " xdotool windowclose " + std::to_string(Main) + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  ExpectExit(0, 1000);
  ExpectNothingLeft();
  ExpectNoXDump();
}

INSTANTIATE_TEST_SUITE_P(States, WindowDestroyedE2E,
                         ::testing::Values(TState::Running, TState::Inactive, TState::BoxUp),
                         [](const auto& Info) { return StateName(Info.param); });

// Xvfb runs no window manager: dismissing the box gives the window the focus back, and the
// frames that the box held back start.
TEST_F(EndingE2E, AfterTheErrorBoxTheWindowHasTheFocusAndFramesRun) {
  ASSERT_NO_FATAL_FAILURE(Launch(true));
  SleepMs(200);
  EXPECT_NE(Screenshot(X.Dpy(), Main, 68, 58, 1, 1).Pixels, std::vector<uint32_t>{Lime565})
      << "a frame ran while the box was up";
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(X.Dpy(), &focus, &revert);
  EXPECT_EQ(focus, BoxWindow) << "the box does not have the focus";
  PressKey(X.Dpy(), "Return");
  const int64_t gone = NowMs() + 3000;
  while (FindWindowByTitle(X.Dpy(), "dotmorph", 0)) {
    ASSERT_LT(NowMs(), gone) << "Return did not dismiss the box";
    SleepMs(10);
  }
  const int64_t end = NowMs() + 3000;
  while (Screenshot(X.Dpy(), Main, 68, 58, 1, 1).Pixels != std::vector<uint32_t>{Lime565}) {
    ASSERT_LT(NowMs(), end) << "no frame after the box; stderr: " << P.Stderr();
    SleepMs(10);
  }
  XGetInputFocus(X.Dpy(), &focus, &revert);
  EXPECT_EQ(focus, Main);
  // Frames go on: without pictures the dots are black, but the counter's first reading after
  // a second replaces its "F/S : 0".
  const TShot counter = Screenshot(X.Dpy(), Main, 0, 0, 110, 30);
  const int64_t reading = NowMs() + 3000;
  while (Screenshot(X.Dpy(), Main, 0, 0, 110, 30).Pixels == counter.Pixels) {
    ASSERT_LT(NowMs(), reading) << "the counter did not change: the frames stopped";
    SleepMs(20);
  }
  EXPECT_EQ(P.Stderr(), BoxLine());
}

// At 8 and at 30 bits SDL has no window surface for the program: the box that says so can be
// read there too, and the same line goes to standard error. (Skipped should the program run
// at that depth one day.)
class StartFailureBoxE2E : public EndingE2E, public ::testing::WithParamInterface<int> {
 protected:
  int Depth() const override { return GetParam(); }
};

TEST_P(StartFailureBoxE2E, IsLegibleAndOnStandardError) {
  std::string error;
  ASSERT_TRUE(P.Start(DOTMORPH, {}, X.Name(), error)) << error;
  const Window box = FindWindowByTitle(X.Dpy(), "dotmorph", 5000);
  if (!box && P.Running() && P.Stderr().empty())
    GTEST_SKIP() << "no start-up box at " << Depth() << " bits: the program runs there";
  ASSERT_NE(box, 0u) << "no box; windows: " << TopLevelTitles(X.Dpy()) << "; " << P.Stderr();
  SleepMs(200);
  const TGeometry g = ClientGeometry(X.Dpy(), box);
  const TShot shot = Screenshot(X.Dpy(), box, 0, 0, g.Width, g.Height);
  ASSERT_EQ(shot.Width, g.Width);
  WritePng(shot,
           std::string(E2E_ARTIFACTS) + "/start_failure_box_" + std::to_string(Depth()) + ".png",
           X.Dpy());
  const TRgb face = PixelColor(X.Dpy(), shot.At(0, 0));
  // Pixels of the upper half, where the text stands, far darker than the face; right of the
  // stop icon, which takes less than the first quarter.
  int ink = 0;
  std::map<uint32_t, int> luma;
  for (int y = 0; y < shot.Height / 2; y++) {
    for (int x = shot.Width / 4; x < shot.Width; x++) {
      const uint32_t v = shot.At(x, y);
      if (!luma.count(v)) luma[v] = PixelColor(X.Dpy(), v).Luma();
      ink += luma[v] < face.Luma() - 100;
    }
  }
  EXPECT_GT(ink, 100) << "the box's text cannot be told from its face";
  int red = 0;  // the error box's stop icon
  for (int y = 0; y < shot.Height / 2; y++) {
    for (int x = 0; x < shot.Width / 4; x++) {
      const TRgb c = PixelColor(X.Dpy(), shot.At(x, y));
      red += c.R > 150 && c.G < 80 && c.B < 80;
    }
  }
  EXPECT_GT(red, 200) << "no stop icon";
  // The framework's text, then why, in the user's terms.
  const std::string why = "dotmorph: Primary Surface cannot be made.\\rThe X display's " +
                          std::to_string(Depth()) +
                          "-bit colour cannot be shown in a window here (";
  EXPECT_EQ(P.Stderr().substr(0, why.size()), why) << P.Stderr();
  EXPECT_TRUE(P.Stderr().ends_with("). Displays of 15, 16 or 24 bits can.\n")) << P.Stderr();
  PressKey(X.Dpy(), "Return");
  const int64_t gone = NowMs() + 3000;
  while (FindWindowByTitle(X.Dpy(), "dotmorph", 0)) {
    ASSERT_LT(NowMs(), gone) << "the box stayed";
    SleepMs(10);
  }

  // The black window that stays waits for messages: nothing to draw, no frames, no spinning.
  const double cpu = CpuSeconds(P.Id());
  SleepMs(1000);
  EXPECT_LT(CpuSeconds(P.Id()) - cpu, 0.1) << "CPU seconds in a second, the box dismissed";
  ASSERT_TRUE(P.Running()) << P.Stderr();
  ASSERT_EQ(kill(P.Id(), SIGTERM), 0);
  ExpectExit(0, 1000);
}

INSTANTIATE_TEST_SUITE_P(Depths, StartFailureBoxE2E, ::testing::Values(8, 30),
                         [](const auto& Info) { return std::to_string(Info.param) + "bit"; });

// A display whose server accepts the connection and never answers: a Unix socket that
// listens and is never read.
class TSilentServer {
 public:
  bool Start(std::string& Error) {
    if (mkdir("/tmp/.X11-unix", 0700) == 0) chmod("/tmp/.X11-unix", 01777);  // as X servers make it
    for (int n = 600 + getpid() % 300, tries = 0; tries < 300; n = 600 + (n - 599) % 300, tries++) {
      const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
      const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      if (access(path.c_str(), F_OK) == 0 || access(lock.c_str(), F_OK) == 0) continue;
      Fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un a{};
      a.sun_family = AF_UNIX;
      std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
      if (bind(Fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(Fd, 8) == 0) {
        Path = path;
        Name = ":" + std::to_string(n);
        return true;
      }
      close(Fd);
      Fd = -1;
    }
    Error = "no free display number for the silent server";
    return false;
  }
  ~TSilentServer() {
    if (Fd >= 0) close(Fd);
    if (!Path.empty()) unlink(Path.c_str());
  }
  std::string Name;

 private:
  int Fd = -1;
  std::string Path;
};

struct TSilentCase {
  const char* Name;
  int Signal;  // sent 300 ms after the start; 0 for none
  int Exit;
  int WithinMs;   // from the start
  bool Explains;  // with one line that says why
};

class SilentServerE2E : public ::testing::TestWithParam<TSilentCase> {};

TEST_P(SilentServerE2E, DoesNotHangTheProgram) {
  const TSilentCase& c = GetParam();
  TSilentServer server;
  std::string error;
  ASSERT_TRUE(server.Start(error)) << error;
  TProcess p;
  ASSERT_TRUE(p.Start(DOTMORPH, {}, server.Name, error)) << error;
  const int64_t start = NowMs();
  if (c.Signal) {
    SleepMs(300);
    ASSERT_TRUE(p.Running()) << p.Stderr();
    kill(p.Id(), c.Signal);
  }
  const auto status = p.WaitExit(c.WithinMs - static_cast<int>(NowMs() - start));
  ASSERT_TRUE(status) << "still waiting for the server " << c.WithinMs << " ms after the start";
  std::printf("ended after %lld ms\n", static_cast<long long>(NowMs() - start));
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), c.Exit);
  EXPECT_EQ(p.Stderr(), c.Explains ? "dotmorph: no display: the X display \"" + server.Name +
                                         "\" accepted the connection but did not answer\n"
                                   : "");
}

INSTANTIATE_TEST_SUITE_P(Cases, SilentServerE2E,
                         ::testing::Values(TSilentCase{"NoAnswer", 0, 1, 8000, true},
                                           TSilentCase{"SIGTERMWhileWaiting", SIGTERM, 0, 1300,
                                                       false}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
