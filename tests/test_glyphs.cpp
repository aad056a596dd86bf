// The page's text layout from baked glyphs: UTF-8 decoding and how glyphs are placed. The real
// glyphs are checked against the desktop's rendering by the baker itself; these cases cover
// what the real font doesn't exercise (kerning, glyphs reaching left of the pen or above the
// ascent) on a small face made here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/web/glyphs.h"

namespace {

TEST(GlyphText, CodePoints) {
  struct TCase {
    const char* Name;
    std::string Utf8;
    std::vector<uint32_t> Want;
  };
  const TCase cases[] = {
      {"empty", "", {}},
      {"ascii", "F/S : 7", {'F', '/', 'S', ' ', ':', ' ', '7'}},
      {"two bytes", "\xC3\xA9", {0xE9}},
      {"three bytes", "\xEC\x98\x88", {0xC608}},
      {"four bytes", "\xF0\x9F\x98\x80", {0x1F600}},
      {"stray continuation",
       "\x80"
       "A",
       {0xFFFD, 'A'}},
      {"cut short", "\xEC\x98", {0xFFFD}},
      {"cut short before ascii",
       "\xEC\x98"
       "A",
       {0xFFFD, 'A'}},
      {"overlong", "\xC0\xAF", {0xFFFD}},
      {"surrogate", "\xED\xA0\x80", {0xFFFD}},
      {"above the last code point", "\xF4\x90\x80\x80", {0xFFFD}},
      {"not a lead byte", "\xFF", {0xFFFD}},
  };
  for (const TCase& c : cases) EXPECT_EQ(CodePoints(c.Utf8), c.Want) << c.Name;
}

// A face of four glyphs, each 3 rows high unless said otherwise:
//   'a' a 2-wide bar, advance 3;  'b' a 1-wide bar, advance 2;
//   'j' inks one column left of the pen (Origin 1), advance 2;
//   '^' one row above the ascent (4 rows, Above 1), advance 2;  and the missing glyph, a dot.
const TBakedGlyph Glyphs[] = {
    {'^', 0, 2, 2, 1, 4, 0},   // rows 0..3
    {'a', 0, 2, 3, 0, 3, 4},   // rows 4..6
    {'b', 0, 1, 2, 0, 3, 7},   // rows 7..9
    {'j', 1, 2, 2, 0, 3, 10},  // rows 10..12
    {0, 0, 1, 2, 0, 3, 13},    // rows 13..15
};
const uint32_t Rows[] = {
    0b01, 0b00, 0b00, 0b00,  // '^': a pixel above the ascent
    0b11, 0b11, 0b11,        // 'a'
    0b1,  0b1,  0b1,         // 'b'
    0b10, 0b10, 0b01,        // 'j': its tail in the column left of the pen
    0b0,  0b1,  0b0,         // missing
};
const TBakedPair Pairs[] = {{'a', 'b', -1}};
const TBakedFace Face{3, Glyphs, 5, Pairs, 1, Rows};

std::vector<std::string> Picture(const std::string& Text, int32_t& W, int32_t& H) {
  std::vector<uint8_t> bits;
  ComposeText(Face, Text, bits, W, H);
  std::vector<std::string> rows;
  for (int32_t y = 0; y < H; y++) {
    std::string row;
    for (int32_t x = 0; x < W; x++) row += bits[static_cast<size_t>(y) * W + x] ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

TEST(GlyphText, Layout) {
  struct TCase {
    const char* Name;
    std::string Text;
    std::vector<std::string> Want;
  };
  const TCase cases[] = {
      {"empty", "", {}},
      {"one glyph, the cell as wide as its advance", "b", {"#.", "#.", "#."}},
      {"advance", "ba", {"#.##.", "#.##.", "#.##."}},
      {"a kerned pair moves its second glyph and the pen", "ab", {"###.", "###.", "###."}},
      {"kerning only for its own order", "bab", {"#.###.", "#.###.", "#.###."}},
      {"a glyph left of the pen widens the cell on the left", "j", {".#.", ".#.", "#.."}},
      {"a glyph left of the pen reaches back into its neighbour",
       "aj",
       {"##.#.", "##.#.", "###.."}},
      {"a glyph above the ascent makes the cell higher",
       "a^",
       {"...#.", "##...", "##...", "##..."}},
      {"characters not baked take the missing glyph", "\xEC\x98\x88z", {"....", "#.#.", "...."}},
  };
  for (const TCase& c : cases) {
    int32_t w = -1, h = -1;
    EXPECT_EQ(Picture(c.Text, w, h), c.Want) << c.Name;
    EXPECT_EQ(h, static_cast<int32_t>(c.Want.size())) << c.Name;
    EXPECT_EQ(w, c.Want.empty() ? 0 : static_cast<int32_t>(c.Want[0].size())) << c.Name;
  }
}

}  // namespace
