// Replays the fuzzer's seed corpus and every input that once failed through the picture path,
// and checks that keeping only a top-left part of a picture keeps its pixels and its verdict.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/picture_path.h"

namespace fs = std::filesystem;

namespace {

TEST(BmpReplay, CorpusAndRegressionsRunCleanly) {
  size_t Files = 0;
  for (const char* Sub : {"corpus", "regressions"}) {
    const fs::path Dir = fs::path(DOTMORPH_FUZZ_DIR) / Sub;
    if (!fs::is_directory(Dir)) continue;
    for (const auto& E : fs::directory_iterator(Dir)) {
      if (!E.is_regular_file()) continue;
      SCOPED_TRACE(E.path().string());
      std::ifstream In(E.path(), std::ios::binary);
      const std::vector<uint8_t> Bytes((std::istreambuf_iterator<char>(In)),
                                       std::istreambuf_iterator<char>());
      ++Files;
      RunPicturePath(Bytes.data(), Bytes.size());
      // The corpus's pictures are small: parts smaller than them, in either direction.
      TPicture Whole;
      const bool Decoded = DecodeBmp(Bytes.data(), Bytes.size(), Whole);
      for (const auto& [W, H] : {std::pair{1, 1}, {2, 1}, {1, 2}, {3, 2}, {4, 4}, {7, 5}}) {
        EXPECT_TRUE(KeptPartAgrees(Bytes.data(), Bytes.size(), Decoded, Whole, W, H))
            << "the top-left " << W << " x " << H;
      }
    }
  }
  EXPECT_GT(Files, 0u);
}

// Every seed is a picture that loads: a seed that the reader refuses points at a check that is
// stricter than it should be.
TEST(BmpReplay, EverySeedLoads) {
  const fs::path Dir = fs::path(DOTMORPH_FUZZ_DIR) / "corpus";
  for (const auto& E : fs::directory_iterator(Dir)) {
    std::ifstream In(E.path(), std::ios::binary);
    const std::vector<uint8_t> Bytes((std::istreambuf_iterator<char>(In)),
                                     std::istreambuf_iterator<char>());
    EXPECT_TRUE(RunPicturePath(Bytes.data(), Bytes.size())) << E.path();
  }
}

}  // namespace
