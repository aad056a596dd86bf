// Text in the canvas typeface: fontconfig finds it, SDL2_ttf renders it without anti-aliasing.
#pragma once

#include <cstdint>
#include <string>

// A rendered text cell: one byte per pixel, non-zero where a glyph pixel lies.
struct TTextMask {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Pitch = 0;
  const uint8_t* Bits = nullptr;
};

// The typeface every canvas starts with.
constexpr const char* DefaultTypeface = "MS Sans Serif";

// The character height in pixels of a font size in points on a 96 pixels-per-inch screen.
inline int32_t PixelHeightOf(int32_t Points) {
  return (Points * 96 * 2 + 72) / (72 * 2);
}

// The text rendered at a character height, valid until the next call. The last texts are
// cached, so drawing the same text again allocates nothing. Raises EPlatformError, once,
// when no font can be found; afterwards texts come out empty.
const TTextMask& RenderText(const std::string& Utf8, int32_t PixelHeight);
int32_t MeasureText(const std::string& Utf8, int32_t PixelHeight);

// Forgets the open font and the cache (and a failure to find one), for tests.
void ResetText();
// Uses this font file instead of asking fontconfig, for tests ("" asks fontconfig again).
void SetFontFileForTest(const std::string& Path);
