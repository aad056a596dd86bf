// Pictures handed in at run time: fitted to the program's square by cover-and-centre.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "own_pictures.h"
#include "platform/picture.h"
#include "tests/bmp_fixture.h"

namespace {

// A picture of grey levels, row by row: each pixel is 0x00VVVVVV.
TPicture Grey(int32_t W, int32_t H, const std::vector<uint32_t>& Levels) {
  // Each level must fit in a byte: 0x12 becomes 0x121212, but a larger one would spill into the
  // channel above it. Nothing here checks that the list holds W * H levels.
  TPicture p;
  p.Width = W;
  p.Height = H;
  for (uint32_t v : Levels) p.Pixels.push_back(v << 16 | v << 8 | v);
  return p;
}

// The way back from Grey. A pixel passes only when its three channels agree and its top byte is
// zero, since the first comparison takes everything above bit 15. A pixel that fails is reported,
// and its lowest channel is still returned so that the whole list can be compared.
std::vector<uint32_t> Levels(const TPicture& P) {
  std::vector<uint32_t> out;
  for (uint32_t v : P.Pixels) {
    EXPECT_TRUE(v >> 16 == (v & 0xFF) && ((v >> 8) & 0xFF) == (v & 0xFF)) << std::hex << v;
    out.push_back(v & 0xFF);
  }
  return out;
}

// The expected levels can be worked out by hand. In the first case the four boxes sum to 1, 62, 2
// and 255; divided by 4 that is 0.25, 15.5, 0.5 and 63.75, hence 0, 16, 1 and 64. In the 5 to 2
// case the columns average (0 + 2) / 2 = 1 and (3 + 3 + 6) / 3 = 4.
TEST(CoverPicture, ScalesTheCentredSquareByBoxMeans) {
  struct {
    const char* Name;
    TPicture In;
    int32_t Side;
    std::vector<uint32_t> Want;
  } cases[] = {
      {"a 4 x 4 to 2 x 2: 2 x 2 means, halves rounded up",
       Grey(4, 4,
            {0, 0, 10, 11,  //
             0, 1, 20, 21,  //
             1, 0, 0, 0,    //
             1, 0, 0, 255}),
       2,
       {0, 16, 1, 64}},
      {"wider: the centred square, from column (6 - 4) / 2 = 1",
       Grey(6, 4, {9, 1, 1, 2, 2, 9,  //
                   9, 1, 1, 2, 2, 9,  //
                   9, 3, 3, 4, 4, 9,  //
                   9, 3, 3, 4, 4, 9}),
       2,
       {1, 2, 3, 4}},
      {"an odd excess leaves its extra column on the right: from column (5 - 4) / 2 = 0",
       Grey(5, 4, {1, 1, 2, 2, 9,  //
                   1, 1, 2, 2, 9,  //
                   3, 3, 4, 4, 9,  //
                   3, 3, 4, 4, 9}),
       2,
       {1, 2, 3, 4}},
      {"taller: the centred square, from row (7 - 2) / 2 = 2",
       Grey(2, 7, {9, 9, 9, 9, 5, 6, 7, 8, 9, 9, 9, 9, 9, 9}),
       2,
       {5, 6, 7, 8}},
      {"a square of the side itself is used pixel for pixel",
       Grey(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}),
       3,
       {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"a smaller square repeats its pixels: columns 0, 0, 1 of 3",
       Grey(2, 2, {1, 2, 3, 4}),
       3,
       {1, 1, 2, 1, 1, 2, 3, 3, 4}},
      {"uneven boxes: 5 to 2 takes columns 0-1 and 2-4",
       Grey(5, 5, {0, 2, 3, 3, 6,  //
                   0, 2, 3, 3, 6,  //
                   0, 2, 3, 3, 6,  //
                   0, 2, 3, 3, 6,  //
                   0, 2, 3, 3, 6}),
       2,
       {1, 4, 1, 4}},
      {"no pixels: black", Grey(0, 5, {}), 2, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    TPicture out;
    CoverPicture(c.In, c.Side, out);
    EXPECT_EQ(out.Width, c.Side) << c.Name;
    EXPECT_EQ(out.Height, c.Side) << c.Name;
    EXPECT_EQ(Levels(out), c.Want) << c.Name;
  }
}

// Colours that differ in each pixel show a mean that carries from one channel into the next, which
// the grey cases could miss.
TEST(CoverPicture, ChannelsAreAveragedApart) {
  TPicture in;
  in.Width = in.Height = 2;
  in.Pixels = {0xFF0000, 0x00FF00, 0x0000FF, 0x000001};
  TPicture out;
  CoverPicture(in, 1, out);
  // Red and green: 255 / 4 = 63.75, rounded to 64; blue: (255 + 1) / 4 = 64.
  EXPECT_EQ(out.Pixels, std::vector<uint32_t>{0x404040});
}

TEST(CoverPicture, A120SquareIsUsedAsItIs) {
  TPicture in;
  in.Width = in.Height = 120;
  // The product wraps as unsigned arithmetic does, and the mask then keeps its low 24 bits. As the
  // multiplier is odd, all 14400 pixels differ, so a pixel that is moved, repeated or blended
  // shows up in the comparison.
  for (uint32_t i = 0; i < 120 * 120; i++) in.Pixels.push_back(i * 2654435761u & 0xFFFFFF);
  TPicture out;
  CoverPicture(in, 120, out);
  EXPECT_EQ(out.Pixels, in.Pixels);
}

// The patterns the pictures of tests/pictures/ were made from (its README), 0x00RRGGBB or, for
// Fading, 0xAARRGGBB.
using TPattern = std::function<uint32_t(int, int)>;
// Nothing is masked here: each channel must already be within 0..255, or it changes its neighbour.
// The patterns below see to that, either by a mask or by the size they are drawn at.
uint32_t Rgb(int R, int G, int B) {
  return static_cast<uint32_t>(R << 16 | G << 8 | B);
}
const TPattern Wide = [](int x, int y) {
  return Rgb((x * 7) & 255, (y * 11) & 255, ((x + y) * 3) & 255);
};
// Flat tiles of 10 x 10. The channels stay in range at the 90 x 130 used below, where the largest
// are 8 * 30 = 240, 12 * 19 = 228 and (8 + 12) * 10 = 200; a column 90 would already give red 270.
const TPattern Blocks = [](int x, int y) {
  return Rgb(x / 10 * 30, y / 10 * 19, (x / 10 + y / 10) * 10);
};
// At the 160 x 160 used below no channel reaches its cap or wraps: red and green end at 238, and
// blue falls from 255 to 96. Without sharp edges a lossy format stays close to it, which the small
// tolerance of the JPEG cases relies on.
const TPattern Smooth = [](int x, int y) {
  return Rgb(std::min(255, x + y / 2), (y * 3 / 2) & 255, (255 - x) & 255);
};
// Diagonal stripes one pixel wide: a pixel never has the colour of its neighbour in the row or
// column, so a shift by one pixel is seen.
const TPattern Stripes = [](int x, int y) {
  const uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x000000};
  return colours[(x + y) % 5];
};
// The alpha depends on the row alone: 1 in row 0, 3 in row 1, up to 239 in row 119. At a height of
// 120 no row is fully clear or fully opaque, so every pixel has to be blended.
const TPattern Fading = [](int x, int y) {
  return static_cast<uint32_t>(((y * 2 + 1) & 255) << 24) | Rgb(200, (x * 2) & 255, 100);
};

// Pixels go in row by row from the top, x running fastest, the same order as the lists given to
// Grey.
TPicture Of(int32_t W, int32_t H, const TPattern& Pattern) {
  TPicture p;
  p.Width = W;
  p.Height = H;
  for (int y = 0; y < H; y++) {
    for (int x = 0; x < W; x++) p.Pixels.push_back(Pattern(x, y));
  }
  return p;
}

// The 120 x 120 square the cover rule makes of a picture.
TPicture Covered(const TPicture& In) {
  TPicture out;
  CoverPicture(In, 120, out);
  return out;
}

// Returns a reference to the stored bytes, not a copy, so a caller that wants to change them has
// to copy first, as the cut PNG does. An unknown name fails the test but still yields a valid,
// empty vector; that one is static so that the reference outlives the call.
const std::vector<uint8_t>& Fixture(const std::string& Name) {
  for (const TOwnPictureFile& f : OwnPictureFiles) {
    if (Name == f.Name) return f.Bytes;
  }
  ADD_FAILURE() << "no test picture " << Name;
  static const std::vector<uint8_t> none;
  return none;
}

void WriteBytes(const std::filesystem::path& File, const std::vector<uint8_t>& Bytes) {
  // Binary mode keeps newline bytes in picture data from being translated. The stream is a
  // temporary, closed at the end of this statement, so the file is complete before it is read
  // back.
  std::ofstream(File, std::ios::binary)
      .write(reinterpret_cast<const char*>(Bytes.data()),
             static_cast<std::streamsize>(Bytes.size()));
}

// The largest difference of one channel between two pictures of the same size.
int LargestDifference(const TPicture& A, const TPicture& B) {
  // Walks A's pixels and indexes B by the same number, so B must have at least as many; the caller
  // asserts both sides of the result first. The top byte is not compared.
  int most = 0;
  for (size_t i = 0; i < A.Pixels.size(); i++) {
    for (int shift : {0, 8, 16}) {
      const int a = (A.Pixels[i] >> shift) & 0xFF, b = (B.Pixels[i] >> shift) & 0xFF;
      most = std::max(most, std::abs(a - b));
    }
  }
  return most;
}

// A folder of one's own holds picture 0 under any of its names and formats: the first name
// there wins, a file is read for what it is whatever its name says, and it is scaled by the
// cover rule. What can't be used is refused with a reason, what is not there is missing.
TEST(OwnPictures, FolderPicturesAreDecodedAndCovered) {
  namespace fs = std::filesystem;
  using Files = std::vector<std::pair<std::string, std::vector<uint8_t>>>;
  // Makes the bytes of a bitmap file by writing one to disk and reading it back. It runs while the
  // table below is being built, before any case has its folder. The process id in the name keeps
  // test processes running side by side apart.
  const auto bmp = [](int32_t W, int32_t H, const TPattern& P) {
    const fs::path f = fs::temp_directory_path() / ("dm-own-" + std::to_string(getpid()) + ".bmp");
    WriteBmp24(f.string(), W, H, [&P](int x, int y) { return P(x, y); });
    std::ifstream in(f, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    // Closed before the removal, because Windows won't delete a file that is still open.
    in.close();
    fs::remove(f);
    return bytes;
  };
  const std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', '\n'};
  std::vector<uint8_t> cutPng = Fixture("wide.png");
  // The first half still begins with the PNG signature, so the file is recognised as a PNG and it
  // is the decoder that has to refuse it.
  cutPng.resize(cutPng.size() / 2);
  struct {
    const char* Name;
    Files In;
    TOwnPicture Want;
    TPicture Picture;      // before the cover rule
    int Tolerance = 0;     // in each channel, for a lossy format
    std::string Why = "";  // the start of the reason, for a refused one
    // The name inside the folder that a refusal has to report; it is not looked at for the other
    // results.
    std::string File = "";
  } cases[] = {
      {"a PNG, wider: its centred square scaled down",
       {{"0.png", Fixture("wide.png")}},
       TOwnPicture::Taken,
       Of(300, 200, Wide)},
      {"a GIF, taller: its centred square scaled up",
       {{"0.gif", Fixture("tall.gif")}},
       TOwnPicture::Taken,
       Of(90, 130, Blocks)},
      {"a lossless WebP",
       {{"0.webp", Fixture("tall.webp")}},
       TOwnPicture::Taken,
       Of(90, 130, Blocks)},
      {"a JPEG, close to what it was made from",
       {{"0.jpg", Fixture("photo.jpg")}},
       TOwnPicture::Taken,
       Of(160, 160, Smooth),
       3},
      {"a JPEG named .jpeg",
       {{"0.jpeg", Fixture("photo.jpg")}},
       TOwnPicture::Taken,
       Of(160, 160, Smooth),
       3},
      {"a GIF's transparent colour is black",
       {{"0.gif", Fixture("small.gif")}},
       TOwnPicture::Taken,
       Of(7, 5, [](int x, int y) { return Stripes(x, y) == 0x00FF00 ? 0u : Stripes(x, y); })},
      {"an animation gives its first frame",
       {{"0.gif", Fixture("anim.gif")}},
       TOwnPicture::Taken,
       Of(7, 5, Stripes)},
      {"partial transparency lies over black",
       {{"0.png", Fixture("alpha.png")}},
       TOwnPicture::Taken,
       Of(120, 120, [](int x, int y) { return OverBlack(Fading(x, y)); })},
      {"a bitmap file by our own reader, covered as well",
       {{"0.bmp", bmp(300, 200, Wide)}},
       TOwnPicture::Taken,
       Of(300, 200, Wide)},
      {"a PNG named .bmp is read as the PNG it is",
       {{"0.bmp", Fixture("wide.png")}},
       TOwnPicture::Taken,
       Of(300, 200, Wide)},
      {"0.png comes before 0.bmp",
       {{"0.bmp", bmp(7, 5, Stripes)}, {"0.png", Fixture("wide.png")}},
       TOwnPicture::Taken,
       Of(300, 200, Wide)},
      {"0.jpg comes before 0.gif",
       {{"0.gif", Fixture("tall.gif")}, {"0.jpg", Fixture("photo.jpg")}},
       TOwnPicture::Taken,
       Of(160, 160, Smooth),
       3},
      {"a text file named .png",
       {{"0.png", text}, {"0.bmp", bmp(7, 5, Stripes)}},
       TOwnPicture::Refused,
       {},
       0,
       "it is not a PNG, JPEG, GIF, WebP or BMP picture",
       "0.png"},
      {"a PNG cut short",
       {{"0.png", cutPng}},
       TOwnPicture::Refused,
       {},
       0,
       "the PNG decoder refuses it",
       "0.png"},
      {"a bitmap file our reader refuses",
       {{"0.gif", {'B', 'M', 1, 2, 3}}},
       TOwnPicture::Refused,
       {},
       0,
       "it is not a bitmap file that dotmorph can read",
       "0.gif"},
      {"a folder in a picture's name",
       {{"0.jpeg/", {}}},
       TOwnPicture::Refused,
       {},
       0,
       "it can't be read",
       "0.jpeg"},
      {"no picture 0, only 1",
       {{"1.png", Fixture("wide.png")}, {"00.png", Fixture("wide.png")}},
       TOwnPicture::Missing, {}, 0, "", ""},
  };
  for (const auto& c : cases) {
    const fs::path dir = fs::temp_directory_path() / ("dm-own-" + std::to_string(getpid()));
    // All cases share one folder name. Clearing it first matters because a skipped case, or a run
    // stopped by an ASSERT, leaves its files behind, and a leftover 0.png would win over the next
    // case's picture.
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& [name, bytes] : c.In) {
      // A trailing slash in the table asks for a folder instead of a file: "0.jpeg/" makes a
      // folder called 0.jpeg, which exists but can't be read as a picture, so it counts as refused
      // and not as missing.
      if (name.back() == '/') {
        fs::create_directories(dir / name.substr(0, name.size() - 1));
      } else {
        WriteBytes(dir / name, bytes);
      }
    }
    const std::string folder = dir.string() + "/";
    TPicture out;
    std::string file, why;
    const TOwnPicture got = ReadOwnPicture(folder, 0, 120, out, file, why);
    // Both the case's name and the reason must mention WebP. The reason alone isn't enough: the
    // one expected for the text file lists WebP among the known formats, and that case must not be
    // skipped.
    if (got == TOwnPicture::Refused && std::string(c.Name).find("WebP") != std::string::npos &&
        why.find("WebP") != std::string::npos) {
      // The system has no WebP decoder (Wine's has none): said, not failed.
      std::printf("[  SKIPPED ] %s: %s\n", c.Name, why.c_str());
      continue;
    }
    ASSERT_EQ(got, c.Want) << c.Name << ": " << why;
    if (c.Want == TOwnPicture::Taken) {
      ASSERT_EQ(out.Width, 120) << c.Name;
      ASSERT_EQ(out.Height, 120) << c.Name;
      // The expected picture goes through CoverPicture as well, so this compares the decoding; the
      // scaling arithmetic has its own hand-worked cases above.
      EXPECT_LE(LargestDifference(out, Covered(c.Picture)), c.Tolerance) << c.Name;
    } else if (c.Want == TOwnPicture::Refused) {
      // Only the beginning is compared, so a reason may go on with details after the expected
      // words.
      EXPECT_EQ(why.substr(0, c.Why.size()), c.Why) << c.Name << ": " << why;
      EXPECT_EQ(file, folder + c.File) << c.Name;
    }
    fs::remove_all(dir);
  }
}

TEST(OwnPictures, NamesAndKinds) {
  EXPECT_EQ(OwnPictureNames(2), "2.png, 2.jpg, 2.jpeg, 2.gif, 2.webp or 2.bmp");
  // Near misses sit beside the real signatures: a PNG one byte short, GIF88a, and a RIFF file that
  // holds WAVE must all be unknown. "BM" alone is enough for a bitmap, which is how the five
  // broken bytes above get as far as the bitmap reader. With no bytes the size is 0 and the data
  // pointer may be null.
  const struct {
    std::vector<uint8_t> Bytes;
    TPictureKind Want;
  } kinds[] = {
      {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, TPictureKind::Png},
      {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A}, TPictureKind::Unknown},
      {{0xFF, 0xD8, 0xFF, 0xE0}, TPictureKind::Jpeg},
      {{'G', 'I', 'F', '8', '9', 'a'}, TPictureKind::Gif},
      {{'G', 'I', 'F', '8', '8', 'a'}, TPictureKind::Unknown},
      {{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}, TPictureKind::WebP},
      {{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, TPictureKind::Unknown},
      {{'B', 'M'}, TPictureKind::Bmp},
      {{}, TPictureKind::Unknown},
  };
  for (const auto& k : kinds) {
    EXPECT_EQ(PictureKindOf(k.Bytes.data(), k.Bytes.size()), k.Want) << k.Bytes.size();
  }
}

}  // namespace
