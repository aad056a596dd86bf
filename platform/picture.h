// Pictures the user hands in at run time, fitted to the square the program uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/bmp.h"

// The centred square of a Width x Height picture: its side S = min(Width, Height), from
// column (Width - S) / 2 and row (Height - S) / 2, rounded down.
struct TSquare {
  int32_t Left = 0, Top = 0, Side = 0;
};
TSquare CoverSquare(int32_t Width, int32_t Height);

// Scales a picture to cover a Side x Side square, centred, into Out (Side x Side).
// The picture's centred square (CoverSquare) is the part used: an odd excess leaves its extra
// column or row on the right or at the bottom. Pixel (x, y) of Out is the mean of the
// square's columns x*S/Side up to, not including, max((x+1)*S/Side, x*S/Side + 1), and of its
// rows y*S/Side likewise (integer divisions): each channel's sum over that box divided by
// the box's pixel count, rounded half up. A square of exactly Side is used pixel for pixel;
// a smaller one repeats its pixels. A picture with no pixels gives a black square.
void CoverPicture(const TPicture& In, int32_t Side, TPicture& Out);

// The kinds of picture file a folder of one's own may hold, told by their first bytes.
enum class TPictureKind { Unknown, Png, Jpeg, Gif, WebP, Bmp };
TPictureKind PictureKindOf(const uint8_t* Data, size_t Size);
const char* PictureKindName(TPictureKind Kind);  // "PNG", "JPEG", ...

// The most pixels a picture of one's own may have, whatever its format: as many as a bitmap
// file may, and more than enough for a 120 x 120 square.
constexpr int64_t MaxOwnPicturePixels = int64_t{4096} * 4096;

// A pixel of 0xAARRGGBB laid over black: each channel times alpha / 255, to the nearest.
inline uint32_t OverBlack(uint32_t Argb) {
  const uint32_t a = Argb >> 24;
  auto channel = [a](uint32_t V) { return (V * a + 127) / 255; };
  return channel((Argb >> 16) & 0xFF) << 16 | channel((Argb >> 8) & 0xFF) << 8 |
         channel(Argb & 0xFF);
}

// What became of picture Index of a folder of one's own.
enum class TOwnPicture { Taken, Missing, Refused };

// Picture Index of the folder Dir (ending in a delimiter): the first of Index.png, Index.jpg,
// Index.jpeg, Index.gif, Index.webp and Index.bmp there that exists, whatever its name says
// decoded by what it is (a bitmap file by our own reader, the others by the system's
// decoders; an animation gives its first frame, transparency lies over black), and scaled
// to cover Out, Side x Side. Missing when none exists; Refused, with File and a reason in
// Why ("it is not a PNG, JPEG, GIF, WebP or BMP picture"), when the one that exists can't be
// used.
TOwnPicture ReadOwnPicture(const std::string& Dir, int Index, int32_t Side, TPicture& Out,
                           std::string& File, std::string& Why);
// Picture Index of the folder Dir into Surface, as ReadOwnPicture gives it. False, said in
// one line on standard error ("PROGRAM: DIR/1.png can't be used: REASON; picture 1 is
// FALLBACK"), when it is missing or refused and so is to come from FallBack instead.
class TDirectDrawSurface;
bool LoadOwnPicture(TDirectDrawSurface& Surface, const std::string& Dir, int Index, int32_t Side,
                    const std::string& FallBack);
// The names ReadOwnPicture looks for, in order: "1.png, 1.jpg, 1.jpeg, 1.gif, 1.webp or 1.bmp".
std::string OwnPictureNames(int Index);
