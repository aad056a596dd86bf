// Pictures handed in at run time: fitted to the program's square by cover-and-centre.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/picture.h"

namespace {

// A picture of grey levels, row by row: each pixel is 0x00VVVVVV.
TPicture Grey(int32_t W, int32_t H, const std::vector<uint32_t>& Levels) {
  TPicture p;
  p.Width = W;
  p.Height = H;
  // Each level has to fit in 0 to 255: 16 becomes 0x101010, but a larger one would spill into the
  // channel above. Nothing here checks that Levels holds W * H values.
  for (uint32_t v : Levels) p.Pixels.push_back(v << 16 | v << 8 | v);
  return p;
}

std::vector<uint32_t> Levels(const TPicture& P) {
  std::vector<uint32_t> out;
  for (uint32_t v : P.Pixels) {
    // The top shift is not masked, so a non-zero byte above red fails here as well as unequal
    // channels. A mismatch is reported without stopping, and the blue byte is still returned.
    EXPECT_TRUE(v >> 16 == (v & 0xFF) && ((v >> 8) & 0xFF) == (v & 0xFF)) << std::hex << v;
    out.push_back(v & 0xFF);
  }
  return out;
}

// In the first case the right-hand boxes sum to 62 and 255, so 15.5 gives 16 and 63.75 gives 64.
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
    // Made afresh for each case, so no size or pixels carry over from the one before.
    TPicture out;
    CoverPicture(c.In, c.Side, out);
    EXPECT_EQ(out.Width, c.Side) << c.Name;
    EXPECT_EQ(out.Height, c.Side) << c.Name;
    EXPECT_EQ(Levels(out), c.Want) << c.Name;
  }
}

// Averaging the packed values whole would fail: they sum to 0x1000000, and a quarter of that is
// 0x400000, with green and blue lost.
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
  // The product wraps modulo 2^32. As the multiplier is odd, the low 24 bits differ for all 14400
  // pixels, so a shifted or swapped pixel shows up.
  for (uint32_t i = 0; i < 120 * 120; i++) in.Pixels.push_back(i * 2654435761u & 0xFFFFFF);
  TPicture out;
  CoverPicture(in, 120, out);
  // Compared whole, since Levels would reject pixels whose channels differ.
  EXPECT_EQ(out.Pixels, in.Pixels);
}

}  // namespace
