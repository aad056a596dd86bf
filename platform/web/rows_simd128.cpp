// The present's row conversion with WebAssembly's vector instructions: eight pixels at a time
// for the 5-6-5 and 5-5-5 layouts, each field widened to 8 bits by repeating its bits as the
// table does; the table for every other layout and for the pixels past the last eight.
#include <wasm_simd128.h>

#include <cstring>

#include "platform/web/rows.h"

namespace web {

namespace {

// The field of Bits bits at Shift of eight pixels, widened to 8 bits in 16-bit lanes: for 4 to
// 7 bits, the field above and its top bits below, which is the field repeated and cut to 8.
template <int Shift, int Bits>
inline v128_t Field(v128_t Pixels) {
  static_assert(Bits >= 4 && Bits <= 8);
  const v128_t f = wasm_v128_and(wasm_u16x8_shr(Pixels, Shift), wasm_i16x8_splat((1 << Bits) - 1));
  if constexpr (Bits == 8) {
    return f;
  } else {
    return wasm_v128_or(wasm_i16x8_shl(f, 8 - Bits), wasm_u16x8_shr(f, 2 * Bits - 8));
  }
}

// Red at RShift, green at GShift, blue at BShift, with RBits, GBits, BBits bits.
template <int RShift, int RBits, int GShift, int GBits, int BShift, int BBits>
int32_t Convert(const uint8_t* Src, uint32_t* Dst, int32_t Width) {
  int32_t x = 0;
  for (; x + 8 <= Width; x += 8) {
    const v128_t v = wasm_v128_load(Src + 2 * x);
    const v128_t low =
        wasm_v128_or(Field<RShift, RBits>(v), wasm_i16x8_shl(Field<GShift, GBits>(v), 8));
    const v128_t high = wasm_v128_or(Field<BShift, BBits>(v), wasm_i16x8_splat(-256));  // alpha 255
    wasm_v128_store(Dst + x, wasm_i16x8_shuffle(low, high, 0, 8, 1, 9, 2, 10, 3, 11));
    wasm_v128_store(Dst + x + 4, wasm_i16x8_shuffle(low, high, 4, 12, 5, 13, 6, 14, 7, 15));
  }
  return x;
}

}  // namespace

void ConvertRow16(const uint8_t* Src, uint32_t* Dst, int32_t Width, const uint32_t* Lut,
                  const TPixelFormat& F) {
  int32_t x = 0;
  if (F == FormatRGB565) {
    x = Convert<11, 5, 5, 6, 0, 5>(Src, Dst, Width);
  } else if (F == FormatRGB555) {
    x = Convert<10, 5, 5, 5, 0, 5>(Src, Dst, Width);
  }
  for (; x < Width; x++) {
    uint16_t v;
    std::memcpy(&v, Src + 2 * x, 2);
    Dst[x] = Lut[v];
  }
}

}  // namespace web
