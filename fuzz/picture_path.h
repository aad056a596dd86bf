// Everything the program does with a picture file's bytes, for the fuzzer and its replay test.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/bmp.h"
#include "platform/dx.h"
#include "platform/types.h"
#include "raster/raster.h"
#include "scene/scene.h"

// Decodes the bytes, loads them into a 5-6-5 surface and fills picture 0's colour table from it.
// False when the picture is refused with the reader's error; anything else is a fault.
inline bool RunPicturePath(const uint8_t* Data, size_t Size) {
  TPicture Picture;
  const bool Decoded = DecodeBmp(Data, Size, Picture);
  TDirectDraw DD(FormatRGB565);
  TDirectDrawSurface Surface(&DD);
  try {
    Surface.LoadFromMemory(Data, Size);
  } catch (const EPlatformError&) {
    return false;
  }
  if (!Decoded || Surface.Width() != Picture.Width || Surface.Height() != Picture.Height)
    __builtin_trap();  // the surface disagrees with the reader
  RMask = 0xF800, GMask = 0x07E0, BMask = 0x001F;
  RShift = 11, GShift = 5, BShift = 0;
  FillPictureColors(0, Surface);
  return true;
}
