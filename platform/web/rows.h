// The present's conversion of a row of 16-bit pixels into the canvas's RGBA, on each build of
// the page.
#pragma once

#include <cstdint>

#include "platform/backend.h"

namespace web {

// Converts Width pixels of layout F at Src into RGBA words at Dst (red in the low byte, alpha
// 255): Lut[v] is pixel v's word, each field's bits repeated to fill 8. The page's build with
// WebAssembly's vector instructions works the words out from the fields of the 5-6-5 and 5-5-5
// layouts, with the same results, and looks the others up.
void ConvertRow16(const uint8_t* Src, uint32_t* Dst, int32_t Width, const uint32_t* Lut,
                  const TPixelFormat& F);

}  // namespace web
