// Pictures the user hands in at run time, fitted to the square the program uses.
#pragma once

#include <cstdint>

#include "platform/bmp.h"

// Scales a picture to cover a Side x Side square, centred, into Out (Side x Side).
// The picture's centred square of side S = min(Width, Height) is the part used: it starts at
// column (Width - S) / 2 and row (Height - S) / 2 (rounded down, so an odd excess leaves its
// extra column or row on the right or at the bottom). Pixel (x, y) of Out is the mean of the
// square's columns x*S/Side up to, not including, max((x+1)*S/Side, x*S/Side + 1), and of its
// rows y*S/Side likewise (integer divisions): each channel's sum over that box divided by
// the box's pixel count, rounded half up. A square of exactly Side is used pixel for pixel;
// a smaller one repeats its pixels. A picture with no pixels gives a black square.
void CoverPicture(const TPicture& In, int32_t Side, TPicture& Out);
