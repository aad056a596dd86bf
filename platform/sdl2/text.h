// The SDL2_ttf text rendering's font lookup, and its control for tests.
#pragma once

#include <string>

// The font file that the canvas typeface names here: fontconfig's match, "" when none.
std::string CanvasFontFile();

// Uses this font file instead of asking fontconfig ("" asks fontconfig again).
void SetFontFileForTest(const std::string& Path);
