// Picture files on disk: the ones that can't be opened or are too large, and paths that must
// work, each loaded into a surface as the program does. What bytes decode to is tested by
// test_bmp_decode.cpp.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/backend.h"
#include "platform/dx.h"
#include "platform/types.h"
#include "tests/bmp_writer.h"

namespace fs = std::filesystem;
using namespace bmpw;

namespace {

// Builds one awkward path per case, loads it into a fresh surface and checks either the pixels or
// the exact error text. A table pairs each fixture maker with its expected outcome. The makers run
// only inside the test loop, each with a directory of its own, and one that returns nullopt is
// reported as skipped. The colours are listed row by row from the top left, so pixel (1, 1) of the
// 3 x 2 picture is entry 1 * 3 + 1 = 4, white.
const std::vector<uint32_t> Colours = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFFFFFF, 0x000000};
const std::vector<uint8_t> Good24 = MakeBmp(MakeLayout(3, 2, 24), Colours);

// CannotOpen also covers a path that opens but can't be read; NotValid means the bytes were
// refused.
enum class TExpect { Loads, CannotOpen, NotValid };

// Makes a fixture in its own empty directory and gives the path to read; nullopt skips.
using TMake = std::function<std::optional<fs::path>(const fs::path& Dir)>;

struct TCase {
  std::string Name;
  TMake Make;
  TExpect Expect;
};

// Nothing is written until the returned maker runs, so it keeps its own copy of the bytes and the
// name. The name is taken as UTF-8.
TMake Bytes(std::vector<uint8_t> B, std::string Name = "0.bmp") {
  return [B = std::move(B), Name](const fs::path& Dir) -> std::optional<fs::path> {
    const fs::path P = Dir / fs::u8path(Name);
    if (!WriteFile(P.string(), B)) return std::nullopt;
    return P;
  };
}

std::vector<TCase> Cases() {
  std::vector<TCase> C;
  C.push_back({"a good file", Bytes(Good24), TExpect::Loads});
  C.push_back(
      {"path with spaces and non-ASCII", Bytes(Good24, "Bilder für 그림 0.bmp"), TExpect::Loads});
  // Only names the file: the case's directory is still empty.
  C.push_back({"missing file", [](const fs::path& D) { return D / "0.bmp"; }, TExpect::CannotOpen});
  C.push_back({"a directory named 0.bmp",
               [](const fs::path& D) -> std::optional<fs::path> {
                 fs::create_directory(D / "0.bmp");
                 return D / "0.bmp";
               },
               TExpect::CannotOpen});
  C.push_back({"a FIFO named 0.bmp (must not hang)",
               [](const fs::path& D) -> std::optional<fs::path> {
                 // A plain blocking open of a FIFO for reading waits for a writer, and none ever
                 // comes here.
                 if (mkfifo((D / "0.bmp").c_str(), 0600) != 0) return std::nullopt;
                 return D / "0.bmp";
               },
               TExpect::CannotOpen});
  C.push_back({"no read permission",
               [](const fs::path& D) -> std::optional<fs::path> {
                 const fs::path P = D / "0.bmp";
                 if (!WriteFile(P.string(), Good24) || chmod(P.c_str(), 0) != 0)
                   return std::nullopt;
                 // Root reads anyway: then there is nothing to test here.
                 const int Fd = open(P.c_str(), O_RDONLY);
                 if (Fd >= 0) {
                   close(Fd);
                   return std::nullopt;
                 }
                 return P;
               },
               TExpect::CannotOpen});
  C.push_back({"a file whose reading fails (/proc/self/mem)",
               [](const fs::path&) -> std::optional<fs::path> {
                 if (!fs::exists("/proc/self/mem")) return std::nullopt;
                 // On Linux this opens, but reading from offset 0 fails because nothing is mapped
                 // at address 0.
                 return fs::path("/proc/self/mem");
               },
               TExpect::CannotOpen});
  C.push_back({"a name with a NUL in it",
               [](const fs::path& D) -> std::optional<fs::path> {
                 if (!WriteFile((D / "0.bmp").string(), Good24)) return std::nullopt;
                 // A good 0.bmp exists, so a loader that passed the name on as a C string would
                 // open it and wrongly succeed.
                 return fs::path((D / "0.bmp").string() + std::string(1, '\0') + "x");
               },
               TExpect::CannotOpen});
  C.push_back({"larger than any picture (sparse 65 MiB)",
               [](const fs::path& D) -> std::optional<fs::path> {
                 const fs::path P = D / "0.bmp";
                 // Growing the file leaves a hole that takes no disk space; the good picture's
                 // bytes stay in front.
                 if (!WriteFile(P.string(), Good24) || truncate(P.c_str(), 65 << 20) != 0)
                   return std::nullopt;
                 return P;
               },
               TExpect::NotValid});
  C.push_back({"not a bitmap", Bytes({'G', 'I', 'F', '8', '9', 'a'}), TExpect::NotValid});
  return C;
}

TEST(BmpFile, TableOfFiles) {
  // The process id keeps test processes running at once apart; remove_all clears what an earlier
  // one with the same id left.
  const fs::path Root = fs::temp_directory_path() / ("dm_bmp_" + std::to_string(getpid()));
  fs::remove_all(Root);
  fs::create_directories(Root);
  const std::vector<TCase> All = Cases();
  for (size_t I = 0; I < All.size(); ++I) {
    const TCase& T = All[I];
    SCOPED_TRACE(T.Name);
    const fs::path Dir = Root / std::to_string(I);
    fs::create_directory(Dir);
    const std::optional<fs::path> Path = T.Make(Dir);
    if (!Path) {
      std::printf("[  SKIP    ] %s: no fixture here\n", T.Name.c_str());
      continue;
    }
    // With 8-8-8 pixels, Pixel() can be compared directly with Colours.
    TDirectDraw DD(FormatXRGB8888);
    TDirectDrawSurface Surface(&DD);
    std::string Error;
    try {
      Surface.LoadFromFile(Path->string());
    } catch (const EPlatformError& E) {
      Error = E.what();
    }
    switch (T.Expect) {
      case TExpect::Loads:
        EXPECT_EQ(Error, "");
        // The size is asserted first so that the pixel loop stays inside the surface.
        ASSERT_EQ(Surface.Width(), 3);
        ASSERT_EQ(Surface.Height(), 2);
        for (int32_t Y = 0; Y < 2; ++Y)
          for (int32_t X = 0; X < 3; ++X) EXPECT_EQ(Surface.Pixel(X, Y), Colours[Y * 3 + X]);
        break;
      case TExpect::CannotOpen:
        // The text ends where a C string would (at a NUL in the name).
        EXPECT_EQ(Error, ("Cannot open file " + Path->string()).c_str());
        break;
      case TExpect::NotValid:
        EXPECT_EQ(Error, "Bitmap image is not valid");
        break;
    }
  }
  std::error_code Ec;
  for (auto& E : fs::recursive_directory_iterator(Root, Ec)) chmod(E.path().c_str(), 0700);
  // With an error code, a failed removal doesn't throw and so can't fail the test.
  fs::remove_all(Root, Ec);
}

}  // namespace
