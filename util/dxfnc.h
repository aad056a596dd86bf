// Outlined text on a surface through its canvas.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dx.h"

// Four copies of the text in OutlineColor at one pixel left, right, up and down, then one in
// FillColor on top; Centered puts the text's middle at X. Releases the canvas at the end. The
// seed program's interface: its only call draws the counter, not centred, so Centered changes
// nothing today.
void DrawOutlineText(TDirectDrawSurface& Surface, int32_t X, int32_t Y, const std::string& Text,
                     TColor FillColor, TColor OutlineColor, int32_t Size, bool Centered);
