// The picture's scale and place in a larger client area, the pointer mapped back to the
// picture, the scale of a screen's resolution, the scaled window's position, and the blocks of
// a scaled row.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/placement.h"

namespace {

TEST(Placement, FitsTheLargestWholeScaleCentred) {
  struct {
    int32_t W, H, Cap;
    TPlacement Want;
  } cases[] = {
      {640, 480, 0, {1, 0, 0}},
      {1920, 1080, 0, {2, 320, 60}},    // a full-HD screen: height-bound
      {3840, 2160, 0, {4, 640, 120}},   // 4K
      {1279, 959, 0, {1, 319, 239}},    // a pixel short of 2 in each: 1, the odd pixel right/below
      {1280, 959, 0, {1, 320, 239}},    // both sides must fit
      {2560, 1600, 0, {3, 320, 80}},    // width-bound at 4, height-bound at 3
      {3840, 2160, 2, {2, 1280, 600}},  // a cap keeps it smaller
      {1280, 960, 8, {2, 0, 0}},        // the window of --scale 2
      {320, 200, 0, {1, -160, -140}},   // smaller than the picture: at 1, centred, cut off
      {0, 0, 0, {1, -320, -240}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " cap " << c.Cap);
    const TPlacement p = FitPlacement(c.W, c.H, 640, 480, c.Cap);
    EXPECT_EQ(p.Scale, c.Want.Scale);
    EXPECT_EQ(p.Left, c.Want.Left);
    EXPECT_EQ(p.Top, c.Want.Top);
  }
  EXPECT_EQ(FitScale(639, 480, 640, 480), 0);  // not even once
  EXPECT_EQ(FitScale(640, 480, 0, 480), 0);
  EXPECT_EQ(FitScale(7680, 4320, 640, 480), 9);  // no cap: past --scale's 8
}

TEST(Placement, MapsClientPositionsDownToPicturePixels) {
  const TPlacement full{2, 320, 60};  // 1920 x 1080 full screen
  struct {
    TPlacement Place;
    TPoint Client, Want;
  } cases[] = {
      {{1, 0, 0}, {-5, 700}, {-5, 700}},  // unscaled: the position as it is
      {{2, 0, 0}, {0, 0}, {0, 0}},
      {{2, 0, 0}, {1, 1}, {0, 0}},          // every pixel of a block: its picture pixel
      {{2, 0, 0}, {379, 201}, {189, 100}},  // frame 0's last column
      {{2, 0, 0}, {380, 200}, {190, 100}},  // and the first outside it
      {{2, 0, 0}, {-1, -1}, {-1, -1}},      // left of and above the window: outside, not 0
      {{3, 0, 0}, {-3, -4}, {-1, -2}},
      {{2, 0, 0}, {1280, 960}, {640, 480}},
      {full, {320, 60}, {0, 0}},
      {full, {319, 59}, {-1, -1}},  // the black margin counts as outside
      {full, {0, 0}, {-160, -30}},
      {full, {1599, 1019}, {639, 479}},
      {full, {1600, 1020}, {640, 480}},
      {full, {1919, 1079}, {799, 509}},
      {{8, 0, 0}, {INT32_MIN, INT32_MAX}, {INT32_MIN / 8, INT32_MAX / 8}},
      {{0, 0, 0}, {7, 8}, {7, 8}},  // no scale given: as 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.Place.Scale << " at " << c.Place.Left << ","
                                    << c.Place.Top << ": " << c.Client.X << "," << c.Client.Y);
    EXPECT_EQ(ClientToPicture(c.Client, c.Place), c.Want);
  }
}

TEST(Placement, ScaleOfTheScreensResolution) {
  struct {
    int32_t Dpi, Want;
  } dpis[] = {{96, 1},  {0, 1},   {-96, 1}, {47, 1},  {143, 1}, {144, 2},
              {192, 2}, {240, 3}, {288, 3}, {384, 4}, {2000, 8}};
  for (const auto& c : dpis) EXPECT_EQ(ScaleOfDpi(c.Dpi), c.Want) << c.Dpi;

  struct {
    const char *Gdk, *Xft;
    int32_t Want;
  } desktops[] = {
      {nullptr, nullptr, 1},  // neither says: 1
      {nullptr, "192", 2},   {nullptr, "96", 1},     {nullptr, "144.0", 2},
      {nullptr, "143.4", 1}, {nullptr, "143.5", 2},  {nullptr, "0.5", 1},
      {nullptr, "120", 1},   {nullptr, "100000", 8}, {nullptr, "", 1},
      {nullptr, "dpi", 1},   {nullptr, "-192", 1},   {nullptr, "nan", 1},
      {"2", nullptr, 2},     {"3", "96", 3},         {"1", "192", 1},  // GDK_SCALE wins
      {"0", "192", 2},       {"x", "192", 2},        {"2x", "288", 3},
      {"", "192", 2},  // not a scale
      {"99", nullptr, 8},
  };
  for (const auto& c : desktops) {
    EXPECT_EQ(ScaleOfDesktop(c.Gdk, c.Xft), c.Want)
        << (c.Gdk ? c.Gdk : "(unset)") << " / " << (c.Xft ? c.Xft : "(unset)");
  }
}

TEST(Placement, WindowPositionStaysOnTheScreen) {
  const TRect hd{0, 0, 1920, 1080};
  struct {
    int32_t Scale, W, H;
    TRect Screen;
    TPoint Want;
  } cases[] = {
      {1, 646, 510, hd, {192, 107}},
      {2, 1286, 990, hd, {384, 90}},  // 214 + 990 > 1080: up to the bottom edge
      {2, 1286, 990, {0, 0, 3840, 2160}, {384, 214}},
      {3, 1926, 1470, hd, {0, 0}},                         // larger than the screen: its top-left
      {2, 1280, 960, {1920, 0, 3840, 1080}, {1920, 120}},  // a second screen to the right
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.Scale << " " << c.W << "x" << c.H);
    EXPECT_EQ(ScaledWindowPosition(192, 107, c.Scale, c.W, c.H, c.Screen), c.Want);
  }
}

TEST(Placement, ScaledRowsAreBlocksOfTheirPixel) {
  // 3 x 2 pixels at 3 into a 16-bit destination with padded rows, and one row alone at 2 into
  // a 32-bit one through a conversion.
  const uint16_t src[2][3] = {{1, 2, 3}, {4, 5, 6}};
  const int32_t pitch = 11;  // 9 pixels and 2 spare
  std::vector<uint16_t> dest(6 * pitch, 0xEEEE);
  ScaleRows<uint16_t>(reinterpret_cast<const uint8_t*>(src), 6, 3, 0, 2, 3,
                      reinterpret_cast<uint8_t*>(dest.data()), pitch * 2,
                      [](uint16_t V) { return V; });
  for (int y = 0; y < 6; y++) {
    for (int x = 0; x < pitch; x++) {
      const uint16_t want = x < 9 ? src[y / 3][x / 3] : 0xEEEE;
      EXPECT_EQ(dest[y * pitch + x], want) << x << "," << y;
    }
  }
  std::vector<uint32_t> wide(4 * 6, 0);
  ScaleRows<uint32_t>(reinterpret_cast<const uint8_t*>(src), 6, 3, 1, 2, 2,
                      reinterpret_cast<uint8_t*>(wide.data()), 6 * 4,
                      [](uint16_t V) { return uint32_t{V} * 0x10001; });
  for (int y = 0; y < 4; y++) {
    for (int x = 0; x < 6; x++) {
      const uint32_t want = y < 2 ? 0 : uint32_t{src[1][x / 2]} * 0x10001;  // row 0 not asked
      EXPECT_EQ(wide[y * 6 + x], want) << x << "," << y;
    }
  }
}

TEST(Placement, ClippedRowsWriteOnlyInsideTheArea) {
  // 3 x 2 pixels at 2 with the corner at (-3, -1) of a 4 x 3 area: columns -3..2 and rows
  // -1..2 of the blocks, of which the area holds columns 0..2 and rows 0..2; and the same at
  // (3, 2), where only the first block's corner pixel is inside.
  const uint16_t src[2][3] = {{1, 2, 3}, {4, 5, 6}};
  struct {
    int32_t Left, Top;
    uint16_t Want[3][4];
  } cases[] = {
      {-3, -1, {{2, 3, 3, 0}, {5, 6, 6, 0}, {5, 6, 6, 0}}},
      {3, 2, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Left << "," << c.Top);
    uint16_t dest[3][4] = {};
    ScaleRowsClipped<uint16_t>(reinterpret_cast<const uint8_t*>(src), 6, 3, 0, 2, 2, c.Left, c.Top,
                               reinterpret_cast<uint8_t*>(dest), 8, 4, 3,
                               [](uint16_t V) { return V; });
    for (int y = 0; y < 3; y++) {
      for (int x = 0; x < 4; x++) EXPECT_EQ(dest[y][x], c.Want[y][x]) << x << "," << y;
    }
  }
}

}  // namespace
