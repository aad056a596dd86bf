// Controls of the GDI text rendering, for tests.
#pragma once

#include <string>

// Adds this font file for the process alone before the typeface is asked for; a file that
// can't be added leaves no font to render with. "" goes back to the system's fonts.
void SetFontFileForTest(const std::string& Path);
