// Baked glyphs of the canvas typeface and how a string is laid out from them, as the desktop's
// font rendering lays it out. Plain C++: the page renders with it, and the glyph baker checks
// it against the desktop's rendering before it writes the glyphs out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One character's image: the character rendered alone, Width columns of Height rows, one 32-bit
// word a row (bit x is column x). The pen stands at column Origin of the image and moves on by
// Advance after it; the image's first Above rows lie above the font's ascent.
struct TBakedGlyph {
  uint32_t Code = 0;  // Unicode code point; the face's last glyph stands for every missing one
  int32_t Origin = 0;
  int32_t Width = 0;
  int32_t Advance = 0;
  int32_t Above = 0;
  int32_t Height = 0;
  uint32_t FirstRow = 0;  // index of its first row in the face's Rows
};

// A pair of characters whose second one moves by Kern pixels when it follows the first.
struct TBakedPair {
  uint32_t First = 0;
  uint32_t Second = 0;
  int32_t Kern = 0;
};

// The glyphs at one character height: sorted by code point, the missing-glyph image last.
struct TBakedFace {
  int32_t PixelHeight = 0;
  const TBakedGlyph* Glyphs = nullptr;
  int32_t GlyphCount = 0;
  const TBakedPair* Pairs = nullptr;  // sorted by (First, Second)
  int32_t PairCount = 0;
  const uint32_t* Rows = nullptr;
};

// The string's 1-bit mask (one byte a pixel, Width bytes a row): every glyph's image ORed in at
// its pen position on a common ascent line, the cell as wide as the inked columns and the pen's
// travel, whichever reach further, and as high as its glyphs reach. Bytes that are not UTF-8
// count as missing characters.
void ComposeText(const TBakedFace& Face, const std::string& Utf8, std::vector<uint8_t>& Bits,
                 int32_t& Width, int32_t& Height);

// The UTF-8 string's code points; a byte that starts no valid sequence gives U+FFFD.
std::vector<uint32_t> CodePoints(const std::string& Utf8);
