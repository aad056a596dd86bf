// Everything the program does with a picture file's bytes, for the fuzzer and its replay test.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/bmp.h"
#include "platform/dx.h"
#include "platform/types.h"
#include "raster/raster.h"
#include "scene/scene.h"

// What the decoder keeps of the file when asked for its top-left MaxWidth x MaxHeight only must
// be that part of the whole picture, and the file accepted or refused alike. MaxWidth and
// MaxHeight are at least 1.
inline bool KeptPartAgrees(const uint8_t* Data, size_t Size, bool Decoded, const TPicture& Whole,
                           int32_t MaxWidth, int32_t MaxHeight) {
  TPicture Part;
  if (DecodeBmp(Data, Size, Part, MaxWidth, MaxHeight) != Decoded) return false;
  if (!Decoded) return true;
  if (Part.Width != std::min(Whole.Width, MaxWidth) ||
      Part.Height != std::min(Whole.Height, MaxHeight))
    return false;
  for (int32_t Y = 0; Y < Part.Height; ++Y) {
    if (!std::equal(Part.Pixels.begin() + static_cast<ptrdiff_t>(Y) * Part.Width,
                    Part.Pixels.begin() + static_cast<ptrdiff_t>(Y + 1) * Part.Width,
                    Whole.Pixels.begin() + static_cast<ptrdiff_t>(Y) * Whole.Width))
      return false;
  }
  return true;
}

// Decodes the bytes, loads their top-left PictureSize x PictureSize into a 5-6-5 surface as the
// program does, and fills picture 0's colour table from it; the same part decoded on its own
// and from the whole picture must agree. False when the picture is refused with the reader's
// error; anything else is a fault.
inline bool RunPicturePath(const uint8_t* Data, size_t Size) {
  TPicture Picture;
  const bool Decoded = DecodeBmp(Data, Size, Picture);
  if (!KeptPartAgrees(Data, Size, Decoded, Picture, PictureSize, PictureSize)) __builtin_trap();
  TDirectDraw DD(FormatRGB565);
  TDirectDrawSurface Surface(&DD);
  try {
    Surface.LoadFromMemory(Data, Size, PictureSize, PictureSize);
  } catch (const EPlatformError&) {
    return false;
  }
  if (!Decoded || Surface.Width() != std::min(Picture.Width, PictureSize) ||
      Surface.Height() != std::min(Picture.Height, PictureSize))
    __builtin_trap();  // the surface disagrees with the reader
  RMask = 0xF800, GMask = 0x07E0, BMask = 0x001F;
  RShift = 11, GShift = 5, BShift = 0;
  FillPictureColors(0, Surface);
  return true;
}
