// Raster output: picture colour tables, pixel layout and dot plotting.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/dx.h"
#include "scene/scene.h"

extern std::unique_ptr<TDirectDrawSurface> PictureSurfaces[PictureCount];

// The drawing area's initialise and finalise handlers of the main form: the pictures from
// ImagePath, the pixel layout (refused with the layout box, which closes Form) and its colour
// tables, then the first targeting; and the pictures freed. With a folder of one's own
// (OwnImagePath not ""), each picture comes from there when it can (ReadOwnPicture), scaled to
// cover the frame, else, with a line on standard error that says why, from ImagePath.
void DXDrawInitialize(TForm& Form, TDXDraw& DXDraw, const std::string& ImagePath,
                      const std::string& OwnImagePath = "");
void DXDrawFinalize();
// A picture handed in at run time becomes slot Slot's picture, as one read from a file would;
// false when there are no picture colours to replace (the layout refused, or a picture failed
// to load at start) or there is no such slot.
bool DXDrawPicture(TDXDraw& DXDraw, int32_t Slot, const TPicture& Picture);

// The layout error box.
extern const char* const LayoutErrorCaption;
extern const char* const LayoutErrorText;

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

// Plots every dot inside the client rectangle into the locked back buffer, and tells the
// buffer the rows it wrote.
void DrawDots(TDXDraw& DXDraw);
