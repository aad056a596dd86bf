// The frames' pointer from a script being played, and the recording of what the frames saw:
// the real main form on the headless backend, against the same script run as the replay tool
// runs it.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

#include <algorithm>
#include <csignal>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/pointer.h"
#include "platform/script.h"
#include "tests/demo_harness.h"
#include "tests/dot_records.h"

namespace {

using K = TScriptLineKind;

TScriptLine P(int32_t X, int32_t Y) {
  return TScriptLine{K::Point, TPoint{X, Y}};
}
TScriptLine L(K Kind) {
  return TScriptLine{Kind, TPoint{}};
}

// Where a run ended: the dots, what the window last showed, and how many frames ran.
struct TOutcome {
  std::vector<TDot> Dots;
  std::vector<uint8_t> Shown;
  int64_t Frames = 0;
  bool Closed = false;
};

// Counts the frames that run, around the form's own handler.
void CountFrames(int64_t& Frames) {
  const TDXTimerEvent handler = Main->DXTimer.OnTimer;
  Main->DXTimer.OnTimer = [handler, &Frames](TObject* Sender, int32_t LagCount) {
    Frames++;
    handler(Sender, LagCount);
  };
}

TOutcome Finish(Demo& D, int64_t Frames) {
  TOutcome o{AllDots(), headless::Presented().Bits, Frames, Application.Terminated};
  D.Close();
  return o;
}

// The script as the replay tool runs it: a line a pass, the pointer set from the line.
TOutcome Replayed(const std::string& Pictures, const std::vector<TScriptLine>& Script) {
  Demo d(Pictures);
  int64_t frames = 0;
  CountFrames(frames);
  d.Show();
  for (const TScriptLine& line : Script) {
    if (Application.Terminated) break;
    switch (line.Kind) {
      case K::Inactive:
        headless::Post(backend::EventKind::FocusLost);
        Application.HandleMessage();
        break;
      case K::Active:
        headless::Post(backend::EventKind::FocusGained);
        Application.HandleMessage();
        break;
      case K::Close:
        headless::Post(backend::EventKind::Close);
        Application.HandleMessage();
        break;
      case K::Point:
        d.Frame(line.Pointer);
        break;
    }
  }
  return Finish(d, frames);
}

// Two presented 640 x 480 RGB565 images alike but for the frame-rate counter, whose value
// depends on the clock.
bool SameOutsideCounter(const std::vector<uint8_t>& A, const std::vector<uint8_t>& B) {
  if (A.size() != B.size() || A.size() != 640u * 480 * 2) return false;
  for (size_t i = 0; i < A.size(); i++) {
    const size_t x = (i / 2) % 640, y = (i / 2) / 640;
    if (A[i] != B[i] && !(x < 110 && y < 30)) return false;
  }
  return true;
}

class PointerScript : public ::testing::Test {
 protected:
  void SetUp() override { Pictures = MakePictureDir("pointer"); }
  void TearDown() override {
    PointerPlayer.Stop();
    PointerPlayer.OnEnd = nullptr;
    PointerRecorder.Finish();
    std::filesystem::remove_all(Pictures);
  }
  std::string Pictures;
};

// A walk through the swarm and all three frames, with the focus lost and regained.
std::vector<TScriptLine> Walk() {
  std::vector<TScriptLine> s;
  for (int i = 0; i < 40; i++) s.push_back(P(600 - i * 7, 40 + i * 3));
  for (int i = 0; i < 40; i++) s.push_back(P(130, 120));  // picture 0 assembles
  s.push_back(L(K::Inactive));
  for (int i = 0; i < 5; i++) s.push_back(P(320, 240));  // passes without frames
  s.push_back(L(K::Active));
  for (int i = 0; i < 20; i++) s.push_back(P(320 + i, 240));  // picture 1
  for (int i = 0; i < 20; i++) s.push_back(P(-50, 900));      // off the window
  for (int i = 0; i < 35; i++) s.push_back(P(510, 360));      // picture 2
  return s;
}

template <class... T>
std::vector<TScriptLine> Concat(std::vector<TScriptLine> A, T... More) {
  (A.push_back(More), ...);
  return A;
}

// Played in place of a live pointer that sits elsewhere, a script gives the frames the
// replay tool gives, however it ends; the timedemo's count is the frames that ran. The live
// pointer is not read while the script plays, and is the frame's once it has ended.
TEST_F(PointerScript, PlayedScriptsGiveTheReplayToolsFrames) {
  struct TCase {
    const char* Name;
    std::vector<TScriptLine> Script;
  };
  const TCase cases[] = {
      {"ends active", Walk()},
      {"ends inactive", Concat(Walk(), L(K::Inactive), P(1, 1), P(2, 2))},
      {"ends with close", Concat(Walk(), P(130, 120), L(K::Close), P(5, 5))},
      {"focus lines only", {L(K::Inactive), L(K::Active), L(K::Inactive)}},
      {"empty", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TOutcome want = Replayed(Pictures, c.Script);

    Demo d(Pictures);
    int64_t frames = 0, told = -1;
    CountFrames(frames);
    // The run as it stands when the script ends, before the live pointer's first frame.
    TOutcome got;
    int sampled = -1;
    PointerPlayer.OnEnd = [&](int64_t Frames, double) {
      told = Frames;
      got = TOutcome{AllDots(), headless::Presented().Bits, frames, Application.Terminated};
      sampled = headless::PointerSamples();
    };
    PointerPlayer.Play(c.Script);
    // How far a play has come, as the page shows it: all its positions (before a "close")
    // from the start, and each one taken by the end.
    const auto close = std::find_if(c.Script.begin(), c.Script.end(),
                                    [](const TScriptLine& L) { return L.Kind == K::Close; });
    const auto positions = std::count_if(c.Script.begin(), close,
                                         [](const TScriptLine& L) { return L.Kind == K::Point; });
    EXPECT_EQ(PointerPlayer.PositionsInScript(), positions);
    d.Show();
    for (int pass = 0; PointerPlayer.Playing() && pass < 10000; pass++) d.Frame({600, 400});
    EXPECT_FALSE(PointerPlayer.Playing());
    EXPECT_EQ(told, want.Frames);
    EXPECT_EQ(PointerPlayer.PositionsPlayed(), positions);
    EXPECT_EQ(sampled, 0);
    if (!want.Closed) {
      d.Frame({600, 400});
      EXPECT_FALSE(Application.Terminated);
      EXPECT_EQ(headless::PointerSamples() > 0, frames > want.Frames);
    }
    d.Close();
    EXPECT_EQ(got.Frames, want.Frames);
    EXPECT_EQ(got.Closed, false);  // the close comes after the end
    EXPECT_EQ(Application.Terminated, want.Closed);
    EXPECT_TRUE(got.Dots == want.Dots);
    EXPECT_TRUE(SameOutsideCounter(got.Shown, want.Shown));
  }
}

// With a pace (--fps), the passes held back between frames take no line: the script gives the
// replay tool's frames all the same, a line a frame.
TEST_F(PointerScript, PacedScriptTakesALineAFrame) {
  const std::vector<TScriptLine> script = Walk();
  const TOutcome want = Replayed(Pictures, script);
  Demo d(Pictures);
  Main->DXTimer.FramesPerSecond = 50;  // a frame every 20 ms; passes come every 4 ms
  int64_t frames = 0, told = -1;
  CountFrames(frames);
  TOutcome got;  // as the run stands when the script ends
  PointerPlayer.OnEnd = [&](int64_t Frames, double) {
    told = Frames;
    got = TOutcome{AllDots(), headless::Presented().Bits, frames, false};
  };
  PointerPlayer.Play(script);
  d.Show();
  int passes = 0;
  for (; PointerPlayer.Playing() && passes < 10000; passes++) d.Frame({600, 400}, 4);
  d.Close();
  EXPECT_EQ(told, want.Frames);
  EXPECT_EQ(got.Frames, want.Frames);
  EXPECT_GE(passes, 4 * static_cast<int>(want.Frames)) << "frames came faster than the pace";
  EXPECT_TRUE(got.Dots == want.Dots);
  EXPECT_TRUE(SameOutsideCounter(got.Shown, want.Shown));
}

// The window system's focus pauses the script: no line is taken while it is away, and the run
// ends where the uninterrupted one does. After the end the live pointer and focus decide.
TEST_F(PointerScript, LiveFocusPausesTheScriptAndTheLivePointerTakesOverAtTheEnd) {
  const std::vector<TScriptLine> script = Concat(Walk(), L(K::Inactive));
  const TOutcome want = Replayed(Pictures, script);

  Demo d(Pictures);
  int64_t frames = 0;
  CountFrames(frames);
  PointerPlayer.Play(script);
  d.Show();
  for (int i = 0; i < 50; i++) d.Frame({600, 400});
  headless::Post(backend::EventKind::FocusLost);
  Application.HandleMessage();
  const int64_t before = frames;
  for (int i = 0; i < 30; i++) d.Frame({600, 400});  // no frame, no line taken
  EXPECT_EQ(frames, before);
  headless::Post(backend::EventKind::FocusGained);
  Application.HandleMessage();
  while (PointerPlayer.Playing()) d.Frame({600, 400});
  EXPECT_EQ(frames, want.Frames);
  EXPECT_TRUE(AllDots() == want.Dots);

  // The script ended inactive: the last frame stays, until the focus comes and goes again.
  for (int i = 0; i < 10; i++) d.Frame({300, 220});
  EXPECT_EQ(frames, want.Frames);
  EXPECT_TRUE(SameOutsideCounter(headless::Presented().Bits, want.Shown));
  headless::Post(backend::EventKind::FocusLost);
  Application.HandleMessage();
  headless::Post(backend::EventKind::FocusGained);
  Application.HandleMessage();
  d.Frame({300, 220});  // the live pointer, in frame 1
  EXPECT_EQ(frames, want.Frames + 1);
  EXPECT_EQ(ActivePicture, 1);

  // A script played after one that ended inactive starts with the focus on: once the window
  // system gives the focus back, all its frames run.
  headless::Post(backend::EventKind::FocusLost);
  Application.HandleMessage();
  PointerPlayer.Play(Concat(Walk(), L(K::Inactive)));
  headless::Post(backend::EventKind::FocusGained);
  Application.HandleMessage();
  const int64_t second = frames;
  while (PointerPlayer.Playing()) d.Frame({600, 400});
  EXPECT_EQ(frames - second, want.Frames);
}

// A recording holds what the frames saw, and played back it gives the same run. A pointer far
// off the window is kept at the script's range.
TEST_F(PointerScript, RecordingPlayedBackGivesTheSameRun) {
  const std::string file = Pictures + "run.txt";
  TOutcome live;
  {
    Demo d(Pictures);
    int64_t frames = 0;
    CountFrames(frames);
    std::string error;
    ASSERT_TRUE(PointerRecorder.Start(file, error)) << error;
    d.Show();
    for (int i = 0; i < 30; i++) d.Frame({10 + i * 20, 400 - i * 9});
    d.Frame({-2000000000, 2000000000});
    for (int i = 0; i < 40; i++) d.Frame({330, 230});
    headless::Post(backend::EventKind::FocusLost);
    Application.HandleMessage();
    d.Frame({500, 350});  // no frame: nothing to record
    headless::Post(backend::EventKind::FocusGained);
    Application.HandleMessage();
    for (int i = 0; i < 36; i++) d.Frame({500, 350});
    live = Finish(d, frames);  // the recording is complete once the form is gone
  }
  const std::string text = ReadText(file);
  EXPECT_EQ(text.substr(0, 31), "# dotmorph recording, uncapped\n");
  EXPECT_NE(text.find("\n# 107 frames in "), std::string::npos);
  EXPECT_NE(text.find("\n-16000000 16000000\n"), std::string::npos);
  EXPECT_NE(text.find("\n330 230\ninactive\nactive\n500 350\n"), std::string::npos);
  TScript script;
  std::string error;
  ASSERT_TRUE(ParseScript(text, script, error)) << error;
  EXPECT_EQ(script.Size(), 30u + 1 + 40 + 2 + 36);

  const TOutcome replayed = Replayed(Pictures, script.Lines());
  EXPECT_EQ(replayed.Frames, live.Frames);
  EXPECT_TRUE(replayed.Dots == live.Dots);
  EXPECT_TRUE(replayed.Shown == live.Shown);
}

// At its bound the recording stops, says so on standard error, and what it holds is whole
// lines of a valid script: its first line, the first frames of the run and its last line,
// which always fits.
TEST_F(PointerScript, RecordingStopsAtItsBoundWithWholeLines) {
  const std::string file = Pictures + "bounded.txt";
  Demo d(Pictures);
  std::string error;
  ASSERT_TRUE(PointerRecorder.Start(file, error, "--fps 30", 300)) << error;
  d.Show();
  testing::internal::CaptureStderr();
  for (int i = 0; i < 50; i++) d.Frame({100 + i, 200});  // 8 bytes a line
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(PointerRecorder.Recording());
  EXPECT_NE(said.find(": the recording has reached its bound of 300 bytes after 21 frames; the "
                      "rest of the run is not recorded\n"),
            std::string::npos)
      << said;
  std::string want = "# dotmorph recording, --fps 30\n";
  for (int i = 0; i < 21; i++) want += std::to_string(100 + i) + " 200\n";
  const std::string text = ReadText(file);
  ASSERT_EQ(text.substr(0, want.size()), want);
  EXPECT_LE(text.size(), 300u);
  EXPECT_EQ(text.substr(want.size(), 17), "# 21 frames in 0.");
  EXPECT_EQ(text.find('\n', want.size()), text.size() - 1);
}

#if !defined(_WIN32)
// A write cut short by a full disk (here the file size limit, which cuts a write at the limit
// and refuses the next) leaves the recording cut back to its last whole line: a valid script
// of the first frames, said on standard error; the run goes on.
TEST_F(PointerScript, RecordingCutShortKeepsItsWholeLines) {
  const std::string file = Pictures + "full.txt";
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct TRestore {
    rlimit Limit;
    void (*Handler)(int);
    ~TRestore() {
      setrlimit(RLIMIT_FSIZE, &Limit);
      signal(SIGXFSZ, Handler);
    }
  } restore{old, oldHandler};
  std::string said;
  {
    Demo d(Pictures);
    std::string error;
    ASSERT_TRUE(PointerRecorder.Start(file, error)) << error;
    rlimit small = old;
    small.rlim_cur = 20000;  // two buffers' worth and part of a third
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    d.Show();
    testing::internal::CaptureStderr();
    for (int i = 0; i < 4000 && PointerRecorder.Recording(); i++) d.Frame({100 + i % 300, 200});
    EXPECT_FALSE(PointerRecorder.Recording());
    for (int i = 0; i < 5; i++) d.Frame({1, 1});  // the run goes on
    said = testing::internal::GetCapturedStderr();
  }
  EXPECT_NE(said.find(": the recording " + file + " could not be written: File too large\n"),
            std::string::npos)
      << said;
  const std::string text = ReadText(file);
  // The two buffers written whole, not the part of the third that reached the limit.
  EXPECT_GT(text.size(), 16000u);
  EXPECT_LT(text.size(), 16385u);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  TScript script;
  std::string error;
  ASSERT_TRUE(ParseScript(text, script, error)) << error;
  EXPECT_GT(script.Size(), 1500u);
  EXPECT_EQ(script.Lines()[0], P(100, 200));
}
#endif

// --play keeps the replay tool's rule for long scripts: one longer than the bound is refused,
// unless a "close" ends it within the bound, as the second line of a 70 MB file does.
TEST_F(PointerScript, PlayedScriptFilesKeepTheLengthRule) {
  const std::string file = Pictures + "long.txt";
  const std::string tail((size_t{70} << 20), 'x');
  struct {
    const char* Name;
    std::string Head;
    bool Plays;
  } cases[] = {
      {"closed on its second line", "0 0\nclose\n", true},
      {"never closed", "0 0\n# ", false},
  };
  for (const auto& c : cases) {
    std::ofstream(file, std::ios::binary) << c.Head << tail;
    std::string error;
    EXPECT_EQ(PlayScriptFile(file, error), c.Plays) << c.Name << ": " << error;
    if (!c.Plays) {
      EXPECT_EQ(error, "the script is longer than 64 MiB") << c.Name;
    }
    PointerPlayer.Stop();
  }
  std::filesystem::remove(file);
}

#if defined(__linux__)
// The resident memory's peak since the last call, and what is resident now, in kB: 0 when the
// system can't tell.
long ResidentPeakKb(const char* Field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(Field, 0) == 0) return std::stol(line.substr(std::strlen(Field)));
  }
  return 0;
}

// A long script is held in about half its size when its pointer moves little, and read
// without a second copy of its text: at most one and a half times the file more than before,
// whether it comes from a file or from a buffer.
TEST_F(PointerScript, ALongScriptCostsLittleMoreThanItsFile) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory and quarantine make the peak its own";
#endif
  const std::string file = Pictures + "still.txt";
  std::string text;
  for (size_t i = 0; i < MaxScriptBytes / 4; i++) text += "0 0\n";
  std::ofstream(file, std::ios::binary) << text;
  const long fileKb = static_cast<long>(text.size() / 1024);
  struct {
    const char* Name;
    std::function<bool(std::string&)> Read;
  } cases[] = {
      {"--play's file", [&](std::string& Error) { return PlayScriptFile(file, Error); }},
      {"a buffer",
       [&](std::string& Error) {
         TScript lines;
         if (!ParseScript(text, lines, Error)) return false;
         PointerPlayer.Play(std::move(lines));
         return true;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Writing 5 starts the peak afresh.
    if (!(std::ofstream("/proc/self/clear_refs") << "5" << std::flush)) {
      GTEST_SKIP() << "the peak of resident memory can't be reset here";
    }
    const long before = ResidentPeakKb("VmRSS:");
    std::string error;
    ASSERT_TRUE(c.Read(error)) << error;
    const long peak = ResidentPeakKb("VmHWM:");
    EXPECT_EQ(PointerPlayer.PositionsInScript(), static_cast<int64_t>(MaxScriptBytes / 4));
    PointerPlayer.Stop();
    std::printf("    %s: a script of %ld kB, %ld kB more resident at most\n", c.Name, fileKb,
                peak - before);
    EXPECT_LE(peak - before, fileKb * 3 / 2);
  }
  std::filesystem::remove(file);
}
#endif

TEST_F(PointerScript, RecordingLines) {
  EXPECT_EQ(RecordingPace(0), "uncapped");
  EXPECT_EQ(RecordingPace(-1), "display");
  EXPECT_EQ(RecordingPace(240), "--fps 240");
  EXPECT_EQ(RecordedLine(5000, 1.25), "# 5000 frames in 1.250 s: 4000 frames a second");
  EXPECT_EQ(RecordedLine(0, 0), "# 0 frames in 0.000 s: 0 frames a second");
}

TEST_F(PointerScript, PlayedLine) {
  EXPECT_EQ(PlayedLine(5000, 1.25), "played 5000 frames in 1.250 s: 4000 frames/s");
  EXPECT_EQ(PlayedLine(0, 0), "played 0 frames in 0.000 s: 0 frames/s");
}

}  // namespace
