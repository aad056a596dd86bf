// Drives the real dotmorph-replay binary: pointer scripts in, dots, bitmaps, boxes and counts out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/bmp_fixture.h"
#include "tests/bmp_writer.h"
#include "tests/script_cases.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct TRun {
  int Status = -1;
  std::string Out;
  std::string Err;
};

std::string ReadFile(const fs::path& P) {
  std::ifstream in(P, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Where the tool's standard input and output come from and go, and what it may write.
struct TIo {
  std::string In;     // a file for standard input in place of the script, e.g. "/"
  bool NoIn = false;  // standard input closed
  std::string Out;    // a file for standard output in place of the capture, e.g. "/dev/full"
  rlim_t MaxFileBytes = RLIM_INFINITY;  // the largest file the tool may write
};
TIo InputFrom(const std::string& File) {
  TIo io;
  io.In = File;
  return io;
}
TIo NoInput() {
  TIo io;
  io.NoIn = true;
  return io;
}
TIo OutputTo(const std::string& File) {
  TIo io;
  io.Out = File;
  return io;
}
TIo FilesUpTo(rlim_t Bytes) {
  TIo io;
  io.MaxFileBytes = Bytes;
  return io;
}

class Replay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Root = new fs::path(fs::temp_directory_path() / ("dm-replay-" + std::to_string(getpid())));
    fs::create_directories(*Root / "img");
    for (int p = 0; p < 3; p++) {
      WriteBmp24((*Root / "img" / (std::to_string(p) + ".bmp")).string(), 120, 120,
                 [p](int x, int y) {
                   return static_cast<uint32_t>((x * 2) << 16 | (y * 2) << 8 | (p * 100 + 20));
                 });
    }
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(*Root, ec);
    delete Root;
    Root = nullptr;
  }

  static fs::path Dir() { return *Root; }
  static std::string Img() { return (*Root / "img").string(); }

  // Runs the tool with these arguments and the script on standard input.
  TRun Run(const std::vector<std::string>& Args, const std::string& Script, const TIo& Io = TIo()) {
    std::vector<std::string> all = {DOTMORPH_REPLAY};
    all.insert(all.end(), Args.begin(), Args.end());
    return Spawn(DOTMORPH_REPLAY, all, Script, Io);
  }

  // Runs Program with Argv (its argv[0] included) and the script on standard input.
  TRun Spawn(const std::string& Program, std::vector<std::string> Argv, const std::string& Script,
             const TIo& Io = TIo()) {
    const fs::path base = *Root / ("run" + std::to_string(Runs++));
    std::ofstream(base.string() + ".in", std::ios::binary) << Script;
    const std::string in = Io.In.empty() ? base.string() + ".in" : Io.In;
    const std::string out = Io.Out.empty() ? base.string() + ".out" : Io.Out;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (Io.NoIn) {
      posix_spawn_file_actions_addclose(&actions, 0);
    } else {
      posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (base.string() + ".err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (std::string& a : Argv) argv.push_back(a.data());
    argv.push_back(nullptr);
    // A file size limit reaches the child through this process, with SIGXFSZ ignored so that
    // a write past it fails as on a full disk instead of killing the child.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    limited.rlim_cur = std::min(Io.MaxFileBytes, saved.rlim_max);
    const auto oldXfsz = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limited);
    TRun r;
    pid_t pid = -1;
    const int spawned =
        posix_spawnp(&pid, Program.c_str(), &actions, nullptr, argv.data(), environ);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldXfsz);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      ADD_FAILURE() << "cannot start " << Program;
      return r;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.Out = Io.Out.empty() ? ReadFile(out) : "";
    r.Err = ReadFile(base.string() + ".err");
    return r;
  }

  static std::string Repeat(const std::string& Line, int Times) {
    std::string s;
    for (int i = 0; i < Times; i++) s += Line + "\n";
    return s;
  }

  static fs::path* Root;
  int Runs = 0;
};

fs::path* Replay::Root = nullptr;

struct TDotLine {
  int Row, Col, X, Y, R, G, B, Step, Steps;
};

std::vector<TDotLine> ReadDots(const fs::path& P) {
  std::vector<TDotLine> dots;
  std::istringstream in(ReadFile(P));
  TDotLine d;
  while (in >> d.Row >> d.Col >> d.X >> d.Y >> d.R >> d.G >> d.B >> d.Step >> d.Steps) {
    dots.push_back(d);
  }
  return dots;
}

uint32_t Le32(const std::string& F, size_t At) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; i--) v = v << 8 | static_cast<uint8_t>(F[At + i]);
  return v;
}

// The raw 16-bit pixel at (X, Y) of a bitmap the tool wrote, as a viewer would place it.
uint16_t BmpPixel(const std::string& F, int X, int Y) {
  const uint32_t offset = Le32(F, 10);
  const int32_t width = static_cast<int32_t>(Le32(F, 18));
  const int32_t height = static_cast<int32_t>(Le32(F, 22));
  const uint32_t rowBytes = (static_cast<uint32_t>(width) * 2 + 3) & ~3u;
  const int32_t row = height > 0 ? height - 1 - Y : Y;
  const size_t at = offset + static_cast<size_t>(row) * rowBytes + 2 * static_cast<size_t>(X);
  return static_cast<uint16_t>(static_cast<uint8_t>(F[at]) | static_cast<uint8_t>(F[at + 1]) << 8);
}

// The pointer held at (600, 50), outside every frame, from the first frame on.
TEST_F(Replay, PointerHeldInACornerGivesTheKnownGlides) {
  struct TCase {
    int Frames, Row, Col, X, Y, Step, Steps;
  };
  const TCase cases[] = {
      {1, 0, 0, 0, 15, 1, 26},
      {2, 0, 0, 22, 16, 2, 26},
      {5, 0, 0, 92, 20, 5, 26},
      {2, 0, 1, 437, 147, 2, 21},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE("after frame " + std::to_string(c.Frames));
    const fs::path dots = Dir() / ("dots" + std::to_string(c.Frames));
    const TRun r = Run({"--img", Img(), "--dots", dots.string()}, Repeat("600 50", c.Frames));
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "frames=" + std::to_string(c.Frames) + "\n");
    EXPECT_EQ(r.Err, "");
    const std::vector<TDotLine> all = ReadDots(dots);
    ASSERT_EQ(all.size(), 120u * 120u);
    for (size_t i = 0; i < all.size(); i++) {
      ASSERT_EQ(all[i].Row * 120 + all[i].Col, static_cast<int>(i)) << "row-major order";
    }
    const TDotLine& d = all[static_cast<size_t>(c.Row * 120 + c.Col)];
    EXPECT_EQ(d.X, c.X);
    EXPECT_EQ(d.Y, c.Y);
    EXPECT_EQ(d.Step, c.Step);
    EXPECT_EQ(d.Steps, c.Steps);
  }
}

// Swarm, assemble the first picture, swarm off: the same run gives the same bytes, laid out
// as a 5-6-5 BI_BITFIELDS bitmap that a viewer shows the right way up.
TEST_F(Replay, SameScriptGivesTheSameBitmap) {
  const std::string script = "# swarm, then into the first frame\n" + Repeat("300 300", 10) +
                             Repeat("130 120", 40) + Repeat("600 400", 5);
  const fs::path a = Dir() / "a.bmp", b = Dir() / "b.bmp";
  const TRun ra = Run({"--img", Img(), "--bmp", a.string()}, script);
  const TRun rb = Run({"--img", Img(), "--bmp", b.string()}, script);
  ASSERT_EQ(ra.Status, 0) << ra.Err;
  ASSERT_EQ(rb.Status, 0) << rb.Err;
  EXPECT_EQ(ra.Out, "frames=55\n");
  const std::string fa = ReadFile(a), fb = ReadFile(b);
  ASSERT_EQ(fa.size(), 66u + 640u * 480u * 2u);
  EXPECT_TRUE(fa == fb) << "two runs of one script differ";

  EXPECT_EQ(fa.substr(0, 2), "BM");
  EXPECT_EQ(Le32(fa, 2), fa.size());
  EXPECT_EQ(Le32(fa, 18), 640u);
  EXPECT_EQ(Le32(fa, 28) & 0xFFFF, 16u);  // bits per pixel
  EXPECT_EQ(Le32(fa, 30), 3u);            // BI_BITFIELDS
  EXPECT_EQ(Le32(fa, 54), 0xF800u);
  EXPECT_EQ(Le32(fa, 58), 0x07E0u);
  EXPECT_EQ(Le32(fa, 62), 0x001Fu);
  // The first frame's lime outline starts at (68, 58); the space above it is black.
  EXPECT_EQ(BmpPixel(fa, 68, 58), 0x07E0);
  EXPECT_EQ(BmpPixel(fa, 130, 58), 0x07E0);
  EXPECT_EQ(BmpPixel(fa, 130, 57), 0x0000);
  EXPECT_EQ(BmpPixel(fa, 68, 181), 0x07E0);
  EXPECT_EQ(BmpPixel(fa, 68, 182), 0x0000);
}

TEST_F(Replay, Rgb555BitmapCarriesItsOwnMasks) {
  const fs::path out = Dir() / "555.bmp";
  const TRun r = Run({"--img", Img(), "--format", "rgb555", "--bmp", out.string()}, "1 1\n");
  ASSERT_EQ(r.Status, 0) << r.Err;
  const std::string f = ReadFile(out);
  ASSERT_EQ(f.size(), 66u + 640u * 480u * 2u);
  EXPECT_EQ(Le32(f, 54), 0x7C00u);
  EXPECT_EQ(Le32(f, 58), 0x03E0u);
  EXPECT_EQ(Le32(f, 62), 0x001Fu);
  EXPECT_EQ(BmpPixel(f, 68, 58), 0x03E0);  // lime in 5-5-5
}

// The grammar's cases, run through the tool as its script: a good one runs a frame for each
// position the focus lets through; in a bad one every bad line is found before the first frame,
// named by its number, and nothing runs.
TEST_F(Replay, ScriptsReadAsTheReaderReadsThem) {
  std::vector<script_cases::TCase> cases = script_cases::Cases();
  // A line far longer than the tool reads at once.
  cases.push_back({"a 10 MB word",
                   "1 " + std::string(10000000, '9') + "\n",
                   {},
                   script_cases::OutOfRange(1, std::string(40, '9') + "...")});
  for (const script_cases::TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path frames = Dir() / "grammar-frames";
    fs::remove_all(frames);
    const TRun r = Run({"--img", Img(), "--frames", frames.string()}, c.Text);
    if (c.Error.empty()) {
      int64_t n = 0;
      bool active = true;
      for (const TScriptLine& line : c.Lines) {
        if (line.Kind == TScriptLineKind::Inactive || line.Kind == TScriptLineKind::Active) {
          active = line.Kind == TScriptLineKind::Active;
        }
        if (line.Kind == TScriptLineKind::Point && active) n++;
      }
      EXPECT_EQ(r.Status, 0) << r.Err;
      EXPECT_EQ(r.Out, "frames=" + std::to_string(n) + "\n");
      continue;
    }
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Out, "") << "no frame may run";
    EXPECT_EQ(r.Err, "dotmorph-replay: " + c.Error + "\n");
    EXPECT_LT(r.Err.size(), 200u) << "a message quotes only the start of a long word";
    EXPECT_FALSE(fs::exists(frames / "000001.bmp"));
  }
}

TEST_F(Replay, TheLimitsAndSpacingOfALineAreAccepted) {
  const TRun r =
      Run({"--img", Img()}, "16000000 -16000000\n\t+5   7 \r\n  # indented comment\n-0 0\r\n");
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, "frames=3\n");
}

TEST_F(Replay, BadOptionsAreRejected) {
  const std::vector<std::vector<std::string>> cases = {
      {"--format", "rgb888"},
      {"--frame-ms", "-1"},
      {"--frame-ms", "x"},
      {"--every", "2"},
      {"--frames", "d", "--every", "0"},
      {"--img"},
      {"--img", ""},
      {"--bmp", ""},
      {"--dots", ""},
      {"--frames", ""},
      {"--colour", "1"},
      {"--format", std::string(100000, 'x')},
      {"--" + std::string(100000, 'y')},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0].substr(0, 20));
    const TRun r = Run(args, "1 1\n");
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(r.Err.rfind("dotmorph-replay: ", 0), 0u) << r.Err.substr(0, 200);
    EXPECT_LT(r.Err.find('\n'), 120u) << "a message quotes only the start of a long word";
  }
}

// A layout other than a 16-bit one is refused with the program's own box; no frame runs and
// no bitmap is written.
TEST_F(Replay, NonSixteenBitLayoutShowsTheLayoutBox) {
  for (const std::string format : {"xrgb8888", "index8"}) {
    SCOPED_TRACE(format);
    const fs::path out = Dir() / ("refused-" + format + ".bmp");
    const TRun r =
        Run({"--img", Img(), "--format", format, "--bmp", out.string()}, Repeat("600 50", 5));
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Out, "frames=0\n");
    const std::string box =
        "오류: 마스크 설정에 실패했습니다.\\r화면설정을 16 bit 컬러로 맞춰주셔요...\n";
    EXPECT_EQ(r.Err.substr(0, box.size()), box);
    EXPECT_FALSE(fs::exists(out));
  }
}

// A folder of one's own that has none of the pictures leaves each its own from Img beside the
// program, with a line that says so.
TEST_F(Replay, MissingPicturesAreReportedAndFramesRunOn) {
  const fs::path missing = Dir() / "no-such-dir";
  const TRun r = Run({"--img", missing.string()}, Repeat("600 50", 4));
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Out, "frames=4\n");
  std::string lines;
  for (const char* p : {"0", "1", "2"}) {
    lines += "dotmorph-replay: " + missing.string() + "/ has no " + p + ".png, " + p + ".jpg, " +
             p + ".jpeg, " + p + ".gif, " + p + ".webp or " + p + ".bmp; picture " + p + " is " +
             (fs::path(DOTMORPH_REPLAY).parent_path() / "Img" / p).string() + ".bmp\n";
  }
  EXPECT_EQ(r.Err, lines);
}

// While inactive a line moves the pointer and the clock but runs no frame; close ends the
// script there.
TEST_F(Replay, InactiveActiveAndClose) {
  struct TCase {
    std::string Script;
    std::string Out;
  };
  const TCase cases[] = {
      {"1 1\ninactive\n2 2\n3 3\nactive\n4 4\n", "frames=2\n"},
      {"inactive\ninactive\n2 2\nactive\nactive\n4 4\n5 5\n", "frames=2\n"},
      {"1 1\nclose\n2 2\n3 3\n", "frames=1\n"},
      {"1 1\nclose\njunk junk junk\n99999999999 0\n", "frames=1\n"},  // not even read
      {"inactive\n1 1\nclose\nactive\n2 2\n", "frames=0\n"},
      {"", "frames=0\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Script);
    const TRun r = Run({"--img", Img()}, c.Script);
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, c.Out);
  }
}

// Frames are numbered by the timer events that ran, so inactive lines don't shift the names.
TEST_F(Replay, EveryKthFrameIsWrittenAndMatchesTheFinalBitmap) {
  const fs::path frames = Dir() / "frames";
  const std::string script = Repeat("600 50", 3) + "inactive\n9 9\nactive\n" + Repeat("130 120", 4);
  const TRun r = Run({"--img", Img(), "--frames", frames.string(), "--every", "3"}, script);
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, "frames=7\n");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(frames)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"000003.bmp", "000006.bmp"}));

  const fs::path last = Dir() / "six.bmp";
  const std::string six = Repeat("600 50", 3) + "inactive\n9 9\nactive\n" + Repeat("130 120", 3);
  ASSERT_EQ(Run({"--img", Img(), "--bmp", last.string()}, six).Status, 0);
  EXPECT_TRUE(ReadFile(frames / "000006.bmp") == ReadFile(last));
}

// The script is read whole before any frame, but never more than 64 MiB of it, and a read
// that fails is not taken for an empty script.
TEST_F(Replay, ScriptsThatCannotBeReadWholeAreRejected) {
  struct TCase {
    std::string Name, Script;
    TIo Io;
    int Status;
    std::string Out, Err;
  };
  const TCase cases[] = {
      {"over 64 MiB",
       Repeat("5 5", (64 << 20) / 4 + 1),
       {},
       2,
       "",
       "dotmorph-replay: the script is longer than 64 MiB\n"},
      {"close, then more than 64 MiB that is never read",
       "close\n" + std::string(70 << 20, 'j'),
       {},
       0,
       "frames=0\n",
       ""},
      {"standard input is a folder", "", InputFrom("/"), 2, "",
       "dotmorph-replay: cannot read the script from standard input: Is a directory\n"},
      {"standard input is closed", "", NoInput(), 2, "",
       "dotmorph-replay: cannot read the script from standard input: Bad file descriptor\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TRun r = Run({"--img", Img()}, c.Script, c.Io);
    EXPECT_EQ(r.Status, c.Status);
    EXPECT_EQ(r.Out, c.Out);
    EXPECT_EQ(r.Err, c.Err);
  }
}

TEST_F(Replay, UnwritableOutputFails) {
  struct TCase {
    std::vector<std::string> Args;
    TIo Io;
    std::string Err;
  };
  const TCase cases[] = {
      {{"--dots", (Dir() / "no-dir" / "dots").string()}, TIo(), "dots not written"},
      {{"--bmp", "/dev/full"}, TIo(), "/dev/full not written: No space left on device"},
      {{"--dots", "/dev/full"}, TIo(), "/dev/full not written: No space left on device"},
      {{}, OutputTo("/dev/full"), "cannot write to standard output: No space left on device"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Err);
    std::vector<std::string> args = {"--img", Img()};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const TRun r = Run(args, "1 1\n", c.Io);
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find(c.Err), std::string::npos) << r.Err;
  }
}

// Output goes to a temporary name beside the target and is renamed over it once complete: a
// write that fails part way (here a file size limit, as a full disk would) leaves the old file
// as it was and nothing else behind.
TEST_F(Replay, FailedWritesLeaveNoTruncatedFile) {
  struct TCase {
    std::string Option, Target;  // Target is relative to the case's own folder
    rlim_t MaxFileBytes;
    bool Replaced;
  };
  const TCase cases[] = {
      {"--bmp", "last.bmp", RLIM_INFINITY, true}, {"--dots", "dots.txt", RLIM_INFINITY, true},
      {"--bmp", "last.bmp", 4096, false},         {"--dots", "dots.txt", 4096, false},
      {"--frames", "000001.bmp", 4096, false},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Option + " limit " + std::to_string(c.MaxFileBytes));
    const fs::path dir = Dir() / ("atomic" + std::to_string(n++));
    fs::create_directories(dir);
    std::ofstream(dir / c.Target) << "old";
    const std::string value = c.Option == "--frames" ? dir.string() : (dir / c.Target).string();
    const TRun r = Run({"--img", Img(), c.Option, value}, "1 1\n", FilesUpTo(c.MaxFileBytes));
    EXPECT_EQ(r.Status, c.Replaced ? 0 : 1) << r.Err;
    const std::string now = ReadFile(dir / c.Target);
    if (c.Replaced) {
      EXPECT_GT(now.size(), 4096u);
    } else {
      EXPECT_EQ(now, "old");
    }
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{c.Target}) << "a temporary file was left behind";
  }
}

// A run of the tool that the test steers: held before it starts until Start(), so that the test
// knows its process id first, and started with the ending signals at their defaults (a
// background job of a shell has SIGINT ignored).
class TSteered {
 public:
  TSteered(std::vector<std::string> Args, const fs::path& ScriptFile, const fs::path& Err,
           const std::string& Program = DOTMORPH_REPLAY) {
    Args.insert(Args.begin(), Program);
    std::vector<char*> argv;
    for (std::string& a : Args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string in = ScriptFile.string(), err = Err.string();
    int gate[2];
    if (pipe(gate) != 0) return;
    Pid = fork();
    if (Pid == 0) {
      close(gate[1]);
      char c;
      while (read(gate[0], &c, 1) < 0 && errno == EINTR) {
      }
      for (int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      const int fdIn = open(in.c_str(), O_RDONLY);
      const int fdOut = open("/dev/null", O_WRONLY);
      const int fdErr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fdIn < 0 || fdOut < 0 || fdErr < 0) _exit(126);
      dup2(fdIn, 0);
      dup2(fdOut, 1);
      dup2(fdErr, 2);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(gate[0]);
    Gate = gate[1];
  }
  ~TSteered() {
    if (Pid > 0 && Status < 0) {
      kill(Pid, SIGKILL);
      Wait();
    }
    if (Gate >= 0) close(Gate);
  }
  void Start() {
    if (Gate >= 0) close(Gate);
    Gate = -1;
  }
  // The raw wait status.
  int Wait() {
    rusage usage{};
    if (Pid > 0 && Status < 0 && wait4(Pid, &Status, 0, &usage) == Pid) {
      MaxResidentKb = usage.ru_maxrss;
    }
    return Status;
  }
  pid_t Pid = -1;
  // The most memory the run had resident at once, counting from what this process had resident
  // when it forked (a spawn that shares this process's memory until it starts the tool would
  // count this process's own peak).
  long MaxResidentKb = 0;

 private:
  int Gate = -1;
  int Status = -1;
};

std::vector<std::string> NamesIn(const fs::path& Dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(Dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// SIGINT, SIGTERM or SIGHUP while frames are being written: the tool ends as the signal ends a
// program, every frame it wrote is whole and numbered in order, and no temporary file is left.
// Each signal is sent several times, so that some land in the middle of a write.
TEST_F(Replay, EndingSignalsLeaveWholeFramesAndNoTemporaryFile) {
  const fs::path script = Dir() / "signal-script";
  std::ofstream(script) << Repeat("600 50", 500);
  constexpr uintmax_t FrameBytes = 14 + 40 + 12 + 640 * 480 * 2;
  int n = 0;
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    for (int round = 0; round < 4; round++) {
      SCOPED_TRACE(std::string(strsignal(sig)) + ", round " + std::to_string(round));
      const fs::path dir = Dir() / ("signal" + std::to_string(n++));
      TSteered run({"--img", Img(), "--frames", dir.string()}, script, dir.string() + ".err");
      ASSERT_GT(run.Pid, 0);
      run.Start();
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      std::error_code ec;
      while (std::distance(fs::directory_iterator(dir, ec), fs::directory_iterator()) < 3 + round &&
             std::chrono::steady_clock::now() < until) {
        usleep(200);
      }
      kill(run.Pid, sig);
      const int status = run.Wait();
      ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
      EXPECT_EQ(WTERMSIG(status), sig);
      const std::vector<std::string> names = NamesIn(dir);
      EXPECT_GE(names.size(), 2u + round);  // of those seen, one may have been a temporary file
      for (size_t i = 0; i < names.size(); i++) {
        char want[32];
        std::snprintf(want, sizeof want, "%06zu.bmp", i + 1);
        EXPECT_EQ(names[i], want);
        EXPECT_EQ(fs::file_size(dir / names[i]), FrameBytes) << names[i];
      }
      fs::remove_all(dir, ec);
    }
  }
}

// A file or a link put in advance where the tool used to make its temporary file (the target's
// name, the process id, ".tmp") is neither written through nor in the way: the temporary name
// is the tool's own, made afresh.
TEST_F(Replay, FilesPlantedAtATemporaryNameAreLeftAlone) {
  struct TCase {
    std::string Option, Target;  // Target is relative to the case's own folder
    bool Hard;                   // a hard link to the victim, else a symbolic one
  };
  const TCase cases[] = {
      {"--dots", "dots.txt", true},     {"--bmp", "last.bmp", true},
      {"--frames", "000001.bmp", true}, {"--dots", "dots.txt", false},
      {"--bmp", "last.bmp", false},     {"--frames", "000001.bmp", false},
  };
  const fs::path script = Dir() / "planted-script";
  std::ofstream(script) << "1 1\n";
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Option + (c.Hard ? ", hard link" : ", symbolic link"));
    const fs::path dir = Dir() / ("planted" + std::to_string(n++));
    fs::create_directories(dir);
    const fs::path victim = dir / "victim";
    std::ofstream(victim) << "secret";
    const std::string value = c.Option == "--frames" ? dir.string() : (dir / c.Target).string();
    TSteered run({"--img", Img(), c.Option, value}, script, dir.string() + ".err");
    ASSERT_GT(run.Pid, 0);
    const fs::path planted = dir / (c.Target + "." + std::to_string(run.Pid) + ".tmp");
    if (c.Hard) {
      fs::create_hard_link(victim, planted);
    } else {
      fs::create_symlink(victim, planted);
    }
    run.Start();
    const int status = run.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "status " << status << ": " << ReadFile(dir.string() + ".err");
    EXPECT_EQ(ReadFile(victim), "secret");
    EXPECT_EQ(ReadFile(planted), "secret");
    EXPECT_GT(fs::file_size(dir / c.Target), 4096u);
    std::vector<std::string> want = {c.Target, planted.filename().string(), "victim"};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(NamesIn(dir), want);
  }
}

// A symbolic link as the target: one that names a file is followed, the file replaced and the
// link kept; one that names nothing is replaced by a regular file, and nothing is made where it
// pointed. Either way the new file has the usual mode for the umask.
TEST_F(Replay, SymbolicLinkTargets) {
  const mode_t mask = umask(0);
  umask(mask);
  int n = 0;
  for (const bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "a link that names nothing" : "a link to a file");
    const fs::path dir = Dir() / ("symlink" + std::to_string(n++));
    fs::create_directories(dir);
    const fs::path link = dir / "dots.txt", file = dir / "real.txt";
    if (!dangling) std::ofstream(file) << "old";
    fs::create_symlink("real.txt", link);
    const TRun r = Run({"--img", Img(), "--dots", link.string()}, "1 1\n");
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(ReadDots(link).size(), 14400u);
    EXPECT_EQ(fs::is_symlink(link), !dangling);
    EXPECT_EQ(fs::exists(file), !dangling);
    struct stat st {};
    ASSERT_EQ(stat(link.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
    EXPECT_EQ(NamesIn(dir).size(), dangling ? 1u : 2u);
  }
}

// A picture far larger than its used top-left 120 x 120 costs the run little more memory than
// the file's own bytes, however many pixels it has.
TEST_F(Replay, ALargePictureCostsLittleMoreThanItsFile) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory and quarantine make the peak its own";
#endif
  const fs::path script = Dir() / "large-script";
  std::ofstream(script) << "1 1\n";
  // The peak of a run with the pictures of Img beside Program, or of --img Own.
  auto peak = [&](const fs::path& Program, const fs::path& Own) {
    std::vector<std::string> args;
    if (!Own.empty()) args = {"--img", Own.string()};
    TSteered run(args, script, Program.string() + ".err", Program.string());
    run.Start();
    const int status = run.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(ReadFile(Program.string() + ".err"), "");
    return run.MaxResidentKb;
  };
  const long small = peak(DOTMORPH_REPLAY, Img());
  struct TCase {
    std::string Name;
    std::function<std::vector<uint8_t>()> File;
  };
  const TCase cases[] = {
      {"24 bits, 4096 x 4095", [] { return bmpw::LargeRgb24(4096, 4095, false); }},
      {"RLE8, 4096 x 4095", [] { return bmpw::LargeRle(4096, 4095, bmpw::BiRle8); }},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Beside the program, where only the top-left 120 x 120 pixels are kept; and in a folder
    // of one's own, where the whole picture is scaled, so that it is held whole once.
    const fs::path bin = Dir() / ("large" + std::to_string(n++));
    const fs::path img = bin / "Img";
    fs::create_directories(img);
    fs::copy_file(DOTMORPH_REPLAY, bin / "dotmorph-replay", fs::copy_options::overwrite_existing);
    ASSERT_TRUE(bmpw::WriteFile((img / "0.bmp").string(), c.File()));  // and freed at once
    for (const char* p : {"1.bmp", "2.bmp"}) {
      fs::copy_file(fs::path(Img()) / p, img / p, fs::copy_options::overwrite_existing);
    }
    const long fileKb = static_cast<long>(fs::file_size(img / "0.bmp") / 1024);
    const long pictureKb = 4096L * 4095 * 4 / 1024;
    const long beside = peak(bin / "dotmorph-replay", {});
    const long own = peak(DOTMORPH_REPLAY, img);
    std::printf(
        "    %s: a file of %ld kB, %ld kB resident at most beside the program and %ld kB in a "
        "folder of one's own, %ld and %ld kB more than with the small pictures (%ld kB)\n",
        c.Name.c_str(), fileKb, beside, own, beside - small, own - small, small);
    EXPECT_LE(beside - small, fileKb + 8192);
    EXPECT_LE(own - small, fileKb + pictureKb + 8192);
    fs::remove_all(bin);
  }
}

// Without /proc (a chroot, a container) the tool finds itself from argv[0], through PATH or
// relative to the working directory: its pictures are looked up beside it, not in the working
// directory, and its boxes carry its name.
TEST_F(Replay, WithoutProcTheProgramFindsItselfFromArgv0) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's runtime reads /proc itself";
#endif
  const std::vector<std::string> unshare = {"unshare", "--mount", "--propagation", "private"};
  std::vector<std::string> probe = unshare;
  probe.push_back("true");
  if (Spawn("unshare", probe, "").Status != 0) GTEST_SKIP() << "needs unshare --mount (root)";
  const fs::path bin = Dir() / "noproc-bin", work = Dir() / "noproc-work";
  fs::create_directories(bin);
  fs::create_directories(work / "Img");
  fs::copy_file(DOTMORPH_REPLAY, bin / "dotmorph-replay", fs::copy_options::overwrite_existing);
  for (const char* p : {"0.bmp", "1.bmp", "2.bmp"}) {
    fs::copy_file(fs::path(Img()) / p, work / "Img" / p, fs::copy_options::overwrite_existing);
  }
  const std::string commands[] = {
      "PATH=" + bin.string() + " exec dotmorph-replay",
      "exec ../noproc-bin/dotmorph-replay",
  };
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    std::vector<std::string> argv = unshare;
    argv.insert(argv.end(),
                {"sh", "-c", "umount -l /proc && cd " + work.string() + " && " + command});
    const TRun r = Spawn("unshare", argv, "1 1\n");
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "frames=1\n");
    EXPECT_EQ(r.Err,
              "dotmorph-replay: Cannot open file " + (bin / "Img" / "0.bmp").string() + ".\n");
  }
}

}  // namespace
