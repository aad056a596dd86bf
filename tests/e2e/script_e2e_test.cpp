// End-to-end tests of dotmorph's options on a private 16-bit Xvfb: pictures from a folder of
// one's own, a live run recorded and replayed by the replay tool, a script played in the real
// window as the replay tool plays it, and bad command lines refused before any window opens.
#include <gtest/gtest.h>  // before Xlib, whose macros collide with gtest's names
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

constexpr int ClientLeft = 192, ClientTop = 107, ClientW = 640, ClientH = 480;
constexpr uint32_t Lime565 = 0x07E0;

std::string ReadWhole(const std::string& Name) {
  std::ifstream in(Name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteWhole(const std::string& Name, const std::string& Text) {
  std::ofstream(Name, std::ios::binary) << Text;
}

bool InCounterBox(int X, int Y) {
  return X < 110 && Y < 30;
}

// A 640 x 480 picture of raw 5-6-5 values, [y][x].
using TImage = std::vector<uint32_t>;

// The 16-bit bitmap the replay tool writes, top row first; empty when it isn't one.
TImage ReadBmp16(const std::string& Name) {
  const std::string f = ReadWhole(Name);
  auto u32 = [&f](size_t At) {
    return static_cast<uint32_t>(static_cast<uint8_t>(f[At])) |
           static_cast<uint32_t>(static_cast<uint8_t>(f[At + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(f[At + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(f[At + 3])) << 24;
  };
  if (f.size() < 66 || f[0] != 'B' || f[1] != 'M' || u32(18) != ClientW || u32(22) != ClientH)
    return {};
  const size_t offset = u32(10), row = ClientW * 2;
  if (f.size() < offset + row * ClientH) return {};
  TImage out(ClientW * ClientH);
  for (int y = 0; y < ClientH; y++) {
    const size_t at = offset + (ClientH - 1 - y) * row;
    for (int x = 0; x < ClientW; x++) {
      out[y * ClientW + x] = static_cast<uint8_t>(f[at + 2 * x]) |
                             static_cast<uint32_t>(static_cast<uint8_t>(f[at + 2 * x + 1])) << 8;
    }
  }
  return out;
}

// What the replay tool ends on for a script: its frames=N and its last bitmap.
struct TReplay {
  int Code = -1;
  long Frames = -1;
  TImage Last;
};

TReplay Replay(const std::string& Script, const std::string& Dir, const std::string& Extra = "") {
  const std::string bmp = Dir + "/replay.bmp", out = Dir + "/replay.out";
  const std::string command =
      std::string(REPLAY) + " " + Extra + " --bmp '" + bmp + "' < '" + Script + "' > '" + out + "'";
  TReplay r;
  r.Code = std::system(command.c_str());
  const std::string said = ReadWhole(out);
  if (said.rfind("frames=", 0) == 0) r.Frames = std::atol(said.c_str() + 7);
  r.Last = ReadBmp16(bmp);
  return r;
}

// The differing pixels of the window and a replayed frame within a rectangle, outside the
// counter; the first of them described in First.
int Differ(const TShot& Shot, const TImage& Want, std::string& First, int Left = 0, int Top = 0,
           int Right = ClientW, int Bottom = ClientH) {
  int wrong = 0;
  for (int y = Top; y < Bottom; y++) {
    for (int x = Left; x < Right; x++) {
      if (InCounterBox(x, y) || Shot.At(x, y) == Want[y * ClientW + x]) continue;
      if (!wrong++) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "(%d, %d): window %04X, replay %04X", x, y, Shot.At(x, y),
                      Want[y * ClientW + x]);
        First = buf;
      }
    }
  }
  return wrong;
}

class ScriptE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XvfbAvailable()) GTEST_SKIP() << "Xvfb is not installed";
    std::string error;
    ASSERT_TRUE(X.Start(16, error)) << error;
    Dir = fs::temp_directory_path() /
          ("dm-script-e2e-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(Dir);
  }
  void TearDown() override {
    P->KillGroup();
    std::error_code ec;
    fs::remove_all(Dir, ec);
  }

  std::string Path(const std::string& Name) const { return (fs::path(Dir) / Name).string(); }

  void MoveTo(int ClientX, int ClientY) {
    MovePointer(X.Dpy(), ClientLeft + ClientX, ClientTop + ClientY);
  }

  // Starts dotmorph with these options and waits for its window.
  void Launch(const std::vector<std::string>& Args) {
    std::string error;
    ASSERT_TRUE(P->Start(DOTMORPH, Args, X.Name(), error)) << error;
    W = FindWindowOfPid(X.Dpy(), P->Id(), 10000);
    ASSERT_NE(W, 0u) << "no window; stderr: " << P->Stderr();
  }

  // Waits for the first frame: the outline's corner turns lime.
  void WaitFirstFrame() {
    const int64_t end = NowMs() + 10000;
    while (Screenshot(X.Dpy(), W, 68, 58, 1, 1).Pixels != std::vector<uint32_t>{Lime565}) {
      ASSERT_LT(NowMs(), end) << "no frame; stderr: " << P->Stderr();
      ASSERT_TRUE(P->Running()) << "the program ended; stderr: " << P->Stderr();
      SleepMs(5);
    }
  }

  TShot Client() { return Screenshot(X.Dpy(), W, 0, 0, ClientW, ClientH); }

  // Ends the program through its close box; its exit status.
  int CloseAndWait() {
    SendDeleteWindow(X.Dpy(), W);
    const std::optional<int> status = P->WaitExit(5000);
    if (!status || !WIFEXITED(*status)) return -1;
    return WEXITSTATUS(*status);
  }

  TXvfb X;
  std::unique_ptr<TProcess> P = std::make_unique<TProcess>();  // after the server: ended first
  Window W = 0;
  std::string Dir;
};

// A script through the swarm, into each frame and out of the window, that ends as given.
std::string Walk(const std::string& Ending) {
  std::string s = "# a walk\n";
  for (int i = 0; i < 60; i++)
    s += std::to_string(600 - i * 9) + " " + std::to_string(30 + i * 4) + "\n";
  for (int i = 0; i < 40; i++) s += "130 120\n";
  s += "inactive\n320 240\nactive\n";
  for (int i = 0; i < 40; i++) s += "-40 " + std::to_string(500 + i) + "\n";
  for (int i = 0; i < 35; i++) s += "510 " + std::to_string(330 + i) + "\n";
  for (int i = 0; i < 15; i++) s += "400 100\n";
  return s + Ending;
}

// --img takes the pictures from the folder: frame 1 assembles the folder's 1.bmp, as the
// replay tool does with the same folder, and not the program's own.
TEST_F(ScriptE2E, ImgTakesThePicturesFromTheFolder) {
  const fs::path own = Path("own");
  fs::create_directories(own);
  for (int i = 0; i < 3; i++) {
    fs::copy_file(fs::path(IMG_DIR) / (std::to_string((i + 1) % 3) + ".bmp"),
                  own / (std::to_string(i) + ".bmp"));
  }
  std::string frame1;
  for (int i = 0; i < 40; i++) frame1 += "320 240\n";
  WriteWhole(Path("frame1.txt"), frame1);
  const TReplay mine = Replay(Path("frame1.txt"), Dir, "--img '" + own.string() + "'");
  const TReplay theirs = Replay(Path("frame1.txt"), Dir);
  ASSERT_EQ(mine.Code, 0);
  ASSERT_EQ(mine.Last.size(), size_t{ClientW * ClientH});
  ASSERT_EQ(theirs.Last.size(), size_t{ClientW * ClientH});

  MoveTo(320, 240);
  ASSERT_NO_FATAL_FAILURE(Launch({"--img", own.string()}));
  ASSERT_NO_FATAL_FAILURE(WaitFirstFrame());
  std::string first;
  int wrong = -1;
  for (int64_t end = NowMs() + 5000; wrong != 0 && NowMs() < end; SleepMs(50)) {
    wrong = Differ(Client(), mine.Last, first, 260, 180, 380, 300);
  }
  EXPECT_EQ(wrong, 0) << "frame 1 is not the folder's 1.bmp, first at " << first;
  EXPECT_GT(Differ(Client(), theirs.Last, first, 260, 180, 380, 300), 1000)
      << "the folder's picture looks like the program's own";
  EXPECT_EQ(P->Stderr(), "");
  EXPECT_EQ(CloseAndWait(), 0);
}

// A script that ends inactive, played in the window with the live pointer elsewhere, leaves
// the replay tool's last frame on screen and prints the timedemo's line; the live pointer
// then moves nothing while the focus stays as the script left it.
TEST_F(ScriptE2E, PlayLeavesTheReplayToolsLastFrameAndPrintsItsLine) {
  WriteWhole(Path("walk.txt"), Walk("inactive\n"));
  const TReplay want = Replay(Path("walk.txt"), Dir);
  ASSERT_EQ(want.Code, 0);
  ASSERT_EQ(want.Frames, 60 + 40 + 40 + 35 + 15);
  ASSERT_EQ(want.Last.size(), size_t{ClientW * ClientH});

  MoveTo(320, 240);  // frame 1: were the live pointer followed, picture 1 would assemble
  ASSERT_NO_FATAL_FAILURE(Launch({"--play", Path("walk.txt")}));
  const std::optional<std::string> line = P->WaitLine("played ", 0, 10000);
  ASSERT_TRUE(line) << "no line; stderr: " << P->Stderr();
  long frames = -1, rate = -1;
  double seconds = -1;
  int end = 0;
  std::sscanf(line->c_str(), "played %ld frames in %lf s: %ld frames/s%n", &frames, &seconds, &rate,
              &end);
  EXPECT_TRUE(frames == 190 && seconds >= 0 && rate >= 0 && end == static_cast<int>(line->size()))
      << *line;
  SleepMs(200);  // the last present has reached the screen
  std::string first;
  EXPECT_EQ(Differ(Client(), want.Last, first), 0) << "first at " << first;
  MoveTo(130, 120);
  SleepMs(200);
  EXPECT_EQ(Differ(Client(), want.Last, first), 0) << "after a live move, first at " << first;
  EXPECT_EQ(P->Lines().size(), 1u);
  EXPECT_EQ(P->Stderr(), "");
  EXPECT_EQ(CloseAndWait(), 0);
}

// A script that ends with close ends the program, with status 0, after the timedemo's line.
TEST_F(ScriptE2E, PlayOfAScriptEndingInCloseEndsTheProgram) {
  WriteWhole(Path("closing.txt"), Walk("close\nthis line is not read\n"));
  std::string error;
  ASSERT_TRUE(P->Start(DOTMORPH, {"--play", Path("closing.txt")}, X.Name(), error)) << error;
  const std::optional<int> status = P->WaitExit(10000);
  ASSERT_TRUE(status) << "still running";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  ASSERT_EQ(P->Lines().size(), 1u);
  EXPECT_EQ(P->Lines()[0].rfind("played 190 frames in ", 0), 0u) << P->Lines()[0];
}

// The timedemo's line lost to a full standard output is said on standard error, and the
// program ends with status 1, as the replay tool does for its own line.
TEST_F(ScriptE2E, TimedemoLineLostToAFullOutputEndsWithStatusOne) {
  WriteWhole(Path("closing.txt"), Walk("close\n"));
  std::string error;
  ASSERT_TRUE(P->Start(
      "/bin/sh", {"-c", "exec \"$0\" --play \"$1\" >/dev/full", DOTMORPH, Path("closing.txt")},
      X.Name(), error))
      << error;
  const std::optional<int> status = P->WaitExit(10000);
  ASSERT_TRUE(status) << "still running";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
  EXPECT_EQ(P->Stderr().rfind("dotmorph: the line \"played 190 frames in ", 0), 0u) << P->Stderr();
  EXPECT_NE(P->Stderr().find("\" could not be written: No space left on device\n"),
            std::string::npos)
      << P->Stderr();
}

// A live run with XTest pointer moves, recorded and replayed by the replay tool, ends on the
// pixels the window showed last: the focus given away stops the frames and is recorded too.
TEST_F(ScriptE2E, RecordedLiveRunReplaysToTheWindowsLastFrame) {
  MoveTo(600, 50);
  ASSERT_NO_FATAL_FAILURE(Launch({"--record", Path("live.txt")}));
  ASSERT_NO_FATAL_FAILURE(WaitFirstFrame());
  const int path[][2] = {{500, 100}, {300, 200}, {130, 120}, {131, 121}, {200, 300},
                         {510, 360}, {700, 500}, {-20, -30}, {320, 240}, {400, 90}};
  for (const auto& p : path) {
    MoveTo(p[0], p[1]);
    SleepMs(60);
  }
  const Window other = MakeFocusWindow(X.Dpy());
  XSetInputFocus(X.Dpy(), other, RevertToParent, CurrentTime);
  XSync(X.Dpy(), False);
  SleepMs(300);  // the focus change has reached the program, and its frames stop
  const TShot last = Client();
  MoveTo(130, 120);  // no frame runs: this is not recorded
  SleepMs(100);
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(P->Stderr(), "");

  const std::string recording = ReadWhole(Path("live.txt"));
  ASSERT_GT(recording.size(), 100u);
  EXPECT_EQ(recording.rfind("# dotmorph recording, uncapped\n", 0), 0u);
  const size_t end = recording.rfind("\n# ", recording.size() - 2);
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(recording.substr(end - 9, 12), "\ninactive\n# ");
  EXPECT_NE(recording.find(" frames a second\n", end), std::string::npos);
  EXPECT_NE(recording.find("\n400 90\n"), std::string::npos);
  const TReplay replayed = Replay(Path("live.txt"), Dir);
  ASSERT_EQ(replayed.Code, 0);
  ASSERT_EQ(replayed.Last.size(), size_t{ClientW * ClientH});
  std::string first;
  EXPECT_EQ(Differ(last, replayed.Last, first), 0) << "first at " << first;
  WritePng(last, std::string(E2E_ARTIFACTS) + "/recorded_live_run.png");
}

// However the program ends, the recording is whole lines of a valid script, up to the last
// frame: through the close box, a termination signal (also while the X server does not answer,
// so that the close never completes and the program is ended half a second later), or a lost
// display.
TEST_F(ScriptE2E, RecordingIsCompleteHoweverTheProgramEnds) {
  struct TCase {
    const char* Name;
    int Signal;  // 0: the close box; -1: the X server dies
    bool ServerStopped;
    int Code;
  };
  const TCase cases[] = {{"close box", 0, false, 0},
                         {"SIGTERM", SIGTERM, false, 0},
                         {"SIGINT", SIGINT, false, 0},
                         {"SIGHUP", SIGHUP, false, 0},
                         {"SIGTERM, the X server not answering", SIGTERM, true, 0},
                         {"lost display", -1, false, 1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    P = std::make_unique<TProcess>();
    if (!X.Dpy()) {
      std::string error;
      ASSERT_TRUE(X.Start(16, error)) << error;
    }
    const std::string file = Path("ending-" + std::to_string(&c - cases) + ".txt");
    MoveTo(600, 50);
    ASSERT_NO_FATAL_FAILURE(Launch({"--record", file}));
    ASSERT_NO_FATAL_FAILURE(WaitFirstFrame());
    // Into frame 0: once its picture shows, frames have seen the last position, and not so
    // many since that the buffer has been written out.
    MoveTo(130, 120);
    for (int64_t end = NowMs() + 10000; NowMs() < end; SleepMs(5)) {
      const TShot frame0 = Screenshot(X.Dpy(), W, 70, 60, 120, 120);
      int lit = 0;
      for (uint32_t v : frame0.Pixels) lit += v != 0;
      if (lit > 120 * 120 / 2) break;
    }
    if (c.ServerStopped) {
      XSync(X.Dpy(), False);
      ASSERT_EQ(kill(X.Id(), SIGSTOP), 0);
      SleepMs(150);  // the program is now held in a request to the server
    }
    if (c.Signal > 0) {
      ASSERT_EQ(kill(P->Id(), c.Signal), 0);
    } else if (c.Signal < 0) {
      X.Kill();
    } else {
      SendDeleteWindow(X.Dpy(), W);
    }
    const std::optional<int> status = P->WaitExit(5000);
    if (c.ServerStopped) kill(X.Id(), SIGCONT);
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == c.Code) << *status;
    const std::string recording = ReadWhole(file);
    ASSERT_FALSE(recording.empty());
    EXPECT_EQ(recording.back(), '\n');
    // The last frame's line, before the line of the frame count that a close writes.
    std::string body = recording;
    if (const size_t last = body.rfind("\n# "); last != std::string::npos) body.resize(last + 1);
    const size_t cut = body.rfind('\n', body.size() - 2);
    EXPECT_EQ(body.substr(cut + 1), "130 120\n");
    // Valid all through: the replay tool reads it.
    EXPECT_EQ(Replay(file, Dir, "--frame-ms 0").Code, 0);
    P->KillGroup();
    if (c.Signal < 0) X.Stop();
  }
}

// A bad script, a file that can't be read or a bad option is refused with the replay tool's
// message and status 2 before any window opens.
TEST_F(ScriptE2E, BadCommandLinesAreRefusedBeforeAnyWindow) {
  WriteWhole(Path("bad.txt"), "1 2\n\n# fine so far\nfoo bar\n");
  WriteWhole(Path("range.txt"), "0 0\n0 16000001\n");
  const std::string script = Walk("");
  WriteWhole(Path("mine.txt"), script);
  ASSERT_EQ(symlink(Path("mine.txt").c_str(), Path("link.txt").c_str()), 0);
  struct TCase {
    const char* Name;
    std::vector<std::string> Args;
    std::string Stderr;  // its start
  };
  const std::string usage =
      "\nusage: dotmorph [--img DIR] [--record FILE] [--play FILE] [--fps N|display]\n";
  const std::string fps =
      "dotmorph: --fps wants a number of frames a second from 1 to 1000, or "
      "\"display\": ";
  const TCase cases[] = {
      {"a bad line",
       {"--play", Path("bad.txt")},
       "dotmorph: line 4: expected \"X Y\", \"inactive\", \"active\" or \"close\"\n"},
      {"a coordinate out of range",
       {"--play", Path("range.txt")},
       "dotmorph: line 2: coordinate 16000001 is out of range (magnitude at most 16000000)\n"},
      {"a missing file",
       {"--play", Path("missing.txt")},
       "dotmorph: cannot read the script " + Path("missing.txt") + "\n"},
      {"a folder", {"--play", Dir}, "dotmorph: cannot read the script " + Dir + "\n"},
      {"a recording into a missing folder",
       {"--record", Path("no/such/file.txt")},
       "dotmorph: cannot write the recording " + Path("no/such/file.txt") +
           ": No such file or directory\n"},
      {"an unknown option", {"--bogus"}, "dotmorph: unknown option: --bogus" + usage},
      {"a missing value", {"--play"}, "dotmorph: --play wants a file name" + usage},
      {"no frame rate",
       {"--fps"},
       "dotmorph: --fps wants a number of frames a second or \"display\"" + usage},
      {"a frame rate of 0", {"--fps", "0"}, fps + "0" + usage},
      {"a frame rate past 1000", {"--fps", "1001"}, fps + "1001" + usage},
      {"a frame rate that is no number", {"--fps", "60x"}, fps + "60x" + usage},
      {"the script played as the recording",
       {"--play", Path("mine.txt"), "--record", Path("mine.txt")},
       "dotmorph: --record " + Path("mine.txt") + " names the script that --play plays" + usage},
      {"the script played, through a link, as the recording",
       {"--record", Path("link.txt"), "--play", Dir + "/./mine.txt"},
       "dotmorph: --record " + Path("link.txt") + " names the script that --play plays" + usage},
      {"control characters in a name",
       {"--play", "\x1b]0;owned\a"},
       "dotmorph: cannot read the script \\x1b]0;owned\\x07\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TProcess p;
    std::string error;
    ASSERT_TRUE(p.Start(DOTMORPH, c.Args, X.Name(), error)) << error;
    const std::optional<int> status = p.WaitExit(5000);
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2) << *status;
    EXPECT_EQ(p.Stderr().substr(0, c.Stderr.size()), c.Stderr);
    EXPECT_EQ(TopLevelTitles(X.Dpy()), "none") << "a window opened";
  }
  EXPECT_EQ(ReadWhole(Path("mine.txt")), script) << "the script was not touched";
}

// A recording that can't start (no display) leaves the file it was to replace as it was, and
// nothing beside it.
TEST_F(ScriptE2E, RecordingWithoutADisplayLeavesItsFileAlone) {
  const std::string before = "# an older recording\n1 1\n2 2\n";
  WriteWhole(Path("older.txt"), before);
  TProcess p;
  std::string error;
  ASSERT_TRUE(p.Start(DOTMORPH, {"--record", Path("older.txt")}, "", error)) << error;
  const std::optional<int> status = p.WaitExit(5000);
  ASSERT_TRUE(status) << "still running";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
  EXPECT_EQ(p.Stderr().rfind("dotmorph: no display: ", 0), 0u) << p.Stderr();
  EXPECT_EQ(ReadWhole(Path("older.txt")), before);
  int others = 0;
  for (const auto& entry : std::filesystem::directory_iterator(Dir)) {
    others += entry.path().filename().string().rfind("older.txt.", 0) == 0;
  }
  EXPECT_EQ(others, 0) << "a temporary file was left";
}

}  // namespace

// The tour, with the pointer resting over the window: each frame's picture assembles in turn
// exactly as the replay tool assembles it, with the swarm between them; a stir of 5 pixels
// leaves the tour running, a motion of 20 pixels hands the frames back to the pointer, and the
// recording of the whole run replays to the window's last frame.
TEST_F(ScriptE2E, TourVisitsEveryFrameUntilThePointerMoves) {
  struct TFrame {
    int Left, Top, Right, Bottom;
  };
  const TFrame frames[3] = {{70, 60, 190, 180}, {260, 180, 380, 300}, {450, 300, 570, 420}};
  TImage assembled[3];
  for (int i = 0; i < 3; i++) {
    std::string rest;
    for (int k = 0; k < 40; k++) {
      rest += std::to_string(frames[i].Left + 60) + " " + std::to_string(frames[i].Top + 60) + "\n";
    }
    WriteWhole(Path("rest.txt"), rest);
    assembled[i] = Replay(Path("rest.txt"), Dir).Last;
    ASSERT_EQ(assembled[i].size(), size_t{ClientW * ClientH});
  }

  MoveTo(600, 440);
  ASSERT_NO_FATAL_FAILURE(Launch({"--tour", "--record", Path("tour.txt")}));
  ASSERT_NO_FATAL_FAILURE(WaitFirstFrame());
  std::vector<int> order;  // the frames in the order their pictures stood complete
  int swarming = 0;        // looks with no picture complete, once the first has been
  for (const int64_t end = NowMs() + 40000; order.size() < 3 && NowMs() < end; SleepMs(40)) {
    const TShot shot = Client();
    int complete = -1;
    std::string first;
    for (int i = 0; i < 3; i++) {
      const TFrame& r = frames[i];
      if (Differ(shot, assembled[i], first, r.Left, r.Top, r.Right, r.Bottom) == 0) complete = i;
    }
    if (complete >= 0 && (order.empty() || order.back() != complete)) {
      order.push_back(complete);
      WritePng(shot,
               std::string(E2E_ARTIFACTS) + "/tour_frame" + std::to_string(complete) + ".png");
    } else if (complete < 0 && !order.empty()) {
      if (swarming++ == 20) WritePng(shot, std::string(E2E_ARTIFACTS) + "/tour_swarm.png");
    }
    ASSERT_TRUE(P->Running()) << P->Stderr();
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_GT(swarming, 2 * 30);  // 2 s of swarm between frames, a look every 40 ms or more

  MoveTo(605, 440);
  SleepMs(300);
  MoveTo(620, 440);
  SleepMs(500);
  const Window other = MakeFocusWindow(X.Dpy());
  XSetInputFocus(X.Dpy(), other, RevertToParent, CurrentTime);
  XSync(X.Dpy(), False);
  SleepMs(300);
  const TShot last = Client();
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(P->Stderr(),
            "dotmorph: the display's refresh rate can't be told here: 60 frames a second\n");

  const std::string recording = ReadWhole(Path("tour.txt"));
  EXPECT_EQ(recording.find("\n605 440\n"), std::string::npos) << "the stir ended the tour";
  const size_t taken = recording.find("\n620 440\n");
  ASSERT_NE(taken, std::string::npos) << "the motion did not end the tour";
  EXPECT_EQ(recording.find("\n600 440\n"), std::string::npos) << "a frame saw the resting pointer";
  const TReplay replayed = Replay(Path("tour.txt"), Dir);
  ASSERT_EQ(replayed.Code, 0);
  ASSERT_EQ(replayed.Last.size(), size_t{ClientW * ClientH});
  std::string first;
  EXPECT_EQ(Differ(last, replayed.Last, first), 0) << "first at " << first;
}
