// Drives the real dotmorph-replay binary: pointer scripts in, dots, bitmaps, boxes and counts out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/bmp_fixture.h"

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
  TRun Run(const std::vector<std::string>& Args, const std::string& Script) {
    const fs::path base = *Root / ("run" + std::to_string(Runs++));
    std::ofstream(base.string() + ".in", std::ios::binary) << Script;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, (base.string() + ".in").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (base.string() + ".out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (base.string() + ".err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> all = {DOTMORPH_REPLAY};
    all.insert(all.end(), Args.begin(), Args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    TRun r;
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, DOTMORPH_REPLAY, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      ADD_FAILURE() << "cannot start " << DOTMORPH_REPLAY;
      return r;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.Out = ReadFile(base.string() + ".out");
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

// Every bad line is found before the first frame, named by its number, and nothing runs.
TEST_F(Replay, BadScriptsAreRejectedWithTheirLineNumber) {
  const std::string syntax =
      "dotmorph-replay: line 4: expected \"X Y\", \"inactive\", \"active\" or \"close\"\n";
  const std::string range = "dotmorph-replay: line 4: coordinate ";
  struct TCase {
    std::string Line;
    std::string Err;  // the whole message, or its start for a range error
  };
  const TCase cases[] = {
      {"junk", syntax},
      {"1", syntax},
      {"1 2 3", syntax},
      {"16000001 0", range + "16000001 is out of range"},
      {"-16000001 0", range + "-16000001 is out of range"},
      {"0 99999999999999999999999", range + "99999999999999999999999 is out of range"},
      {"1.5 2", syntax},
      {"1 2x", syntax},
      {"- 2", syntax},
      {"Close", syntax},
      {"active now", syntax},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Line);
    const fs::path frames = Dir() / "bad-frames";
    const TRun r = Run({"--img", Img(), "--frames", frames.string()},
                       "# header\n600 50\n\n" + c.Line + "\n1 1\n");
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Out, "") << "no frame may run";
    EXPECT_EQ(r.Err.substr(0, c.Err.size()), c.Err);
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
      {"--colour", "1"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0]);
    const TRun r = Run(args, "1 1\n");
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(r.Err.rfind("dotmorph-replay: ", 0), 0u) << r.Err;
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

TEST_F(Replay, MissingPicturesAreReportedAndFramesRunOn) {
  const fs::path missing = Dir() / "no-such-dir";
  const TRun r = Run({"--img", missing.string()}, Repeat("600 50", 4));
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Out, "frames=4\n");
  EXPECT_EQ(r.Err, "dotmorph-replay: Cannot open file " + missing.string() + "/0.bmp.\n");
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

TEST_F(Replay, UnwritableOutputFails) {
  const TRun r = Run({"--img", Img(), "--dots", (Dir() / "no-dir" / "dots").string()}, "1 1\n");
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Err.find("not written"), std::string::npos) << r.Err;
}

}  // namespace
