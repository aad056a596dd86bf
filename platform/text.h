// Text in the canvas typeface, as the canvas draws it: rendered by the backend, cached here.
#pragma once

#include <cstdint>
#include <string>

#include "platform/backend.h"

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
