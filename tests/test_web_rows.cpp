// The page's row conversion for its present against each field's bits repeated to fill 8, for
// every 16-bit pixel, in the layouts it works out and one it looks up, at widths that leave
// pixels past the last eight.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/web/rows.h"

namespace {

// The field under Mask of V widened to 8 bits, one bit at a time: bit i of the result is bit
// (bits - 1 - i % bits) of the field counted from its top.
uint32_t Widened(uint32_t V, uint32_t Mask) {
  int shift = 0, bits = 0;
  while (!(Mask >> shift & 1u)) shift++;
  while (Mask >> (shift + bits) & 1u) bits++;
  const uint32_t field = (V & Mask) >> shift;
  uint32_t out = 0;
  for (int i = 0; i < 8; i++) out = out << 1 | (field >> (bits - 1 - i % bits) & 1u);
  return out;
}

uint32_t Rgba(uint32_t V, const TPixelFormat& F) {
  return Widened(V, F.RMask) | Widened(V, F.GMask) << 8 | Widened(V, F.BMask) << 16 | 0xFF000000u;
}

TEST(WebRows, EveryPixelOfEveryLayoutAsItsFieldsRepeated) {
  const struct {
    const char* Name;
    TPixelFormat Format;
  } layouts[] = {
      {"5-6-5", FormatRGB565},
      {"5-5-5", FormatRGB555},
      {"blue on top, 5-6-5 (looked up)", TPixelFormat{16, 0x001F, 0x07E0, 0xF800}},
  };
  for (const auto& l : layouts) {
    SCOPED_TRACE(l.Name);
    std::vector<uint32_t> lut(65536);
    for (uint32_t v = 0; v < 65536; v++) lut[v] = Rgba(v, l.Format);
    // Every pixel value once, in rows of 640 and of 13 (five past the last eight).
    for (const int32_t width : {640, 13}) {
      std::vector<uint16_t> row(width);
      std::vector<uint32_t> out(width + 1);
      for (uint32_t first = 0; first < 65536; first += width) {
        for (int32_t x = 0; x < width; x++) row[x] = static_cast<uint16_t>(first + x);
        out[width] = 0x5A5A5A5A;
        web::ConvertRow16(reinterpret_cast<const uint8_t*>(row.data()), out.data(), width,
                          lut.data(), l.Format);
        ASSERT_EQ(out[width], 0x5A5A5A5Au) << "a word past the row was written";
        for (int32_t x = 0; x < width; x++) {
          ASSERT_EQ(out[x], Rgba(row[x], l.Format)) << "pixel " << row[x] << " at " << x;
        }
      }
    }
  }
}

}  // namespace
