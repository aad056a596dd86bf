// Controls of the SDL2_ttf text rendering, for tests.
#pragma once

#include <string>

// Uses this font file instead of asking fontconfig ("" asks fontconfig again).
void SetFontFileForTest(const std::string& Path);
