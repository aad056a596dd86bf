// Raster output: picture colour tables, pixel layout and dot plotting.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/dx.h"
#include "scene/scene.h"

extern std::unique_ptr<TDirectDrawSurface> PictureSurfaces[PictureCount];

// The lowest set bit of a non-zero mask.
uint8_t MaskShift(uint16_t Mask);

// Fills PictureColors[P] from the top-left 120 x 120 pixels of a surface, with the current
// masks and shifts: 14,400 pixel reads, x outer and y inner.
void FillPictureColors(int P, TDirectDrawSurface& Picture);

// The 16-bit pixel of a colour under the current shifts, unmasked: bits past bit 15 are lost.
inline uint16_t ComposePixel(const TDotColor& C) {
  return static_cast<uint16_t>(static_cast<uint16_t>(C.R << RShift) |
                               static_cast<uint16_t>(C.G << GShift) |
                               static_cast<uint16_t>(C.B << BShift));
}

// Plots every dot inside the client rectangle into the locked back buffer, and notes the
// pixels it wrote for ClearBackBuffer.
void DrawDots(TDXDraw& DXDraw);

// Makes the whole back buffer 0, as a fill does. When the last frame's drawing is known (the
// pixels that DrawDots wrote and the counter's box) and nothing else can have written the
// buffer since, only those are cleared: the outlines are drawn again at the same place anyway.
// Otherwise, as in the first frame after DXDrawInitialize, the whole buffer is filled.
void ClearBackBuffer(TDXDraw& DXDraw);
// Notes a box that the frame is about to draw into (the counter), clipped to the buffer.
void NoteDrawnBox(TDXDraw& DXDraw, const TRect& Box);
// Forgets what was drawn: the next ClearBackBuffer fills the whole buffer.
void ForgetDrawn();
