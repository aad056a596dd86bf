// Text in the canvas typeface, as the canvas draws it: rendered by the backend, cached here.
#pragma once

#include <cstdint>
#include <string>

#include "platform/backend.h"

// A stretch of glyph pixels on one row of a text cell: X0 up to, not including, X1.
struct TTextRun {
  int32_t Y = 0;
  int32_t X0 = 0;
  int32_t X1 = 0;
};

// A rendered text cell: one byte per pixel, non-zero where a glyph pixel lies, and the same
// pixels as runs, row by row, for drawing the glyphs alone.
struct TTextMask {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Pitch = 0;
  const uint8_t* Bits = nullptr;
  const TTextRun* Runs = nullptr;
  int32_t RunCount = 0;
};

// The character height in pixels of a font size in points on a 96 pixels-per-inch screen.
inline int32_t PixelHeightOf(int32_t Points) {
  return (Points * 96 * 2 + 72) / (72 * 2);
}

// The text rendered at a character height, valid until the next call. The last texts are
// cached, so drawing the same text again allocates nothing. Raises EPlatformError, once,
// when no font can be had; afterwards texts come out empty.
const TTextMask& RenderText(const std::string& Utf8, int32_t PixelHeight);
int32_t MeasureText(const std::string& Utf8, int32_t PixelHeight);

// Forgets the cache and a failure to find a font, for tests.
void ResetText();
