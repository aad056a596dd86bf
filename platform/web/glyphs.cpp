// Laying out a string from baked glyphs.
#include "platform/web/glyphs.h"

#include <algorithm>

namespace {

// Needs a GlyphCount of at least 1, which ComposeText checks; a code that isn't found gives *end,
// the missing glyph.
const TBakedGlyph& GlyphOf(const TBakedFace& Face, uint32_t Code) {
  const TBakedGlyph* end = Face.Glyphs + Face.GlyphCount - 1;  // the missing glyph stays out
  const TBakedGlyph* g = std::lower_bound(
      Face.Glyphs, end, Code, [](const TBakedGlyph& G, uint32_t C) { return G.Code < C; });
  return g != end && g->Code == Code ? *g : *end;
}

int32_t KernOf(const TBakedFace& Face, uint32_t First, uint32_t Second) {
  const TBakedPair* end = Face.Pairs + Face.PairCount;
  // The probe's Kern of 0 takes no part in the comparison.
  const TBakedPair* p = std::lower_bound(
      Face.Pairs, end, TBakedPair{First, Second, 0}, [](const TBakedPair& A, const TBakedPair& B) {
        return A.First != B.First ? A.First < B.First : A.Second < B.Second;
      });
  return p != end && p->First == First && p->Second == Second ? p->Kern : 0;
}

}  // namespace

std::vector<uint32_t> CodePoints(const std::string& Utf8) {
  std::vector<uint32_t> out;
  const auto* s = reinterpret_cast<const unsigned char*>(Utf8.data());
  const size_t n = Utf8.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char b = s[i];
    int more = 0;
    // least is the smallest code point that needs a sequence of this length, so overlong forms are
    // refused: C0 80 decodes to 0, which is below 0x80.
    uint32_t c = 0, least = 0;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      more = 1, c = b & 0x1F, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      more = 2, c = b & 0x0F, least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      more = 3, c = b & 0x07, least = 0x10000;
    } else {
      out.push_back(0xFFFD);
      i++;
      continue;
    }
    size_t k = 1;
    // Stops at the first byte that doesn't continue the sequence; that byte is then decoded
    // afresh, so E2 82 41 gives U+FFFD and then 0x41.
    for (; k <= static_cast<size_t>(more) && i + k < n && (s[i + k] & 0xC0) == 0x80; k++) {
      c = c << 6 | (s[i + k] & 0x3F);
    }
    if (k <= static_cast<size_t>(more) || c < least || c > 0x10FFFF ||
        (c >= 0xD800 && c <= 0xDFFF)) {
      out.push_back(0xFFFD);
      i += k;
      continue;
    }
    out.push_back(c);
    i += k;
  }
  return out;
}

void ComposeText(const TBakedFace& Face, const std::string& Utf8, std::vector<uint8_t>& Bits,
                 int32_t& Width, int32_t& Height) {
  Width = Height = 0;
  Bits.clear();
  if (Utf8.empty() || Face.GlyphCount <= 0) return;
  struct TPlaced {
    const TBakedGlyph* Glyph;
    int32_t Left;  // the image's first column, from the first pen position
  };
  std::vector<TPlaced> placed;
  // The bounds start at 0, so the cell takes in the first pen position even when all ink lies to
  // the right of it.
  int32_t pen = 0, minX = 0, maxX = 0, above = 0, below = 0;
  uint32_t previous = 0;
  bool first = true;
  for (const uint32_t c : CodePoints(Utf8)) {
    const TBakedGlyph& g = GlyphOf(Face, c);
    // Kerning moves the pen before the glyph is placed, and so shifts everything after it too.
    if (!first) pen += KernOf(Face, previous, c);
    first = false;
    previous = c;
    const int32_t left = pen - g.Origin;
    placed.push_back(TPlaced{&g, left});
    minX = std::min(minX, left);
    maxX = std::max(maxX, left + g.Width);
    above = std::max(above, g.Above);
    below = std::max(below, g.Height - g.Above);
    pen += g.Advance;
  }
  // Counts an advance that goes past the last ink, such as a trailing space's.
  maxX = std::max(maxX, pen);
  Width = maxX - minX;
  Height = above + below;
  if (Width <= 0 || Height <= 0) {
    Width = Height = 0;
    return;
  }
  Bits.assign(static_cast<size_t>(Width) * static_cast<size_t>(Height), 0);
  for (const TPlaced& p : placed) {
    // Shifts the leftmost column to 0 and lines up the ascents: with minX -2 and above 9, a glyph
    // with Left -2 and Above 7 starts at column 0, row 2.
    const int32_t x0 = p.Left - minX;
    const int32_t y0 = above - p.Glyph->Above;
    for (int32_t y = 0; y < p.Glyph->Height; y++) {
      const uint32_t row = Face.Rows[p.Glyph->FirstRow + static_cast<uint32_t>(y)];
      uint8_t* out = Bits.data() + static_cast<size_t>(y0 + y) * Width + x0;
      for (int32_t x = 0; x < p.Glyph->Width; x++) {
        // Only set bits are written, so a glyph's blank pixels don't erase a neighbour that it
        // overlaps.
        if (row >> x & 1u) out[x] = 1;
      }
    }
  }
}
