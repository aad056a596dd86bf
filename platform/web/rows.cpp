// The present's row conversion in the page's scalar build: every pixel through the table.
#include <cstring>

#include "platform/web/rows.h"

namespace web {

void ConvertRow16(const uint8_t* Src, uint32_t* Dst, int32_t Width, const uint32_t* Lut,
                  const TPixelFormat&) {
  for (int32_t x = 0; x < Width; x++) {
    uint16_t v;
    std::memcpy(&v, Src + 2 * x, 2);
    Dst[x] = Lut[v];
  }
}

}  // namespace web
