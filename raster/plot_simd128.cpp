// DrawDots' plotting loop with WebAssembly's 128-bit vector instructions: four dots' clip tests
// and addresses at once, eight dots' pixel values.
//
// The pixel of a dot is composed with shifts in 16-bit lanes, which is the 16-bit composition:
// bits moved past bit 15 are lost. The stores go one by one, in row-major order, so that the
// later dot on a pixel wins; a dot outside stores into a scratch pixel. Addresses are 32-bit
// in WebAssembly, so a lane holds a whole one.
#include <wasm_simd128.h>

#include <cstdint>
#include <cstring>

#include "raster/plot.h"
#include "scene/scene.h"

namespace {

inline void Put(uint32_t At, uint32_t V) {
  const uint16_t v = static_cast<uint16_t>(V);
  std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(At)), &v, sizeof v);
}

// The four stores of one group, from pixel lanes First to First + 3, in order.
template <int First>
inline void PutFour(v128_t To, v128_t Pixels) {
  Put(wasm_u32x4_extract_lane(To, 0), wasm_u16x8_extract_lane(Pixels, First));
  Put(wasm_u32x4_extract_lane(To, 1), wasm_u16x8_extract_lane(Pixels, First + 1));
  Put(wasm_u32x4_extract_lane(To, 2), wasm_u16x8_extract_lane(Pixels, First + 2));
  Put(wasm_u32x4_extract_lane(To, 3), wasm_u16x8_extract_lane(Pixels, First + 3));
}

// 2^Shift in 16-bit lanes, 0 from 16 on: the multiplier that shifts as the composition does.
inline v128_t Scale(uint8_t Shift) {
  return wasm_i16x8_splat(static_cast<int16_t>(Shift < 16 ? 1u << Shift : 0u));
}

}  // namespace

TPlotRows PlotDotsSIMD128(const TPlotArea& A) {
  const int32_t* const xs = Flat(Dots.X);
  const int32_t* const ys = Flat(Dots.Y);
  const uint8_t* const rs = Flat(Dots.Color.R);
  const uint8_t* const gs = Flat(Dots.Color.G);
  const uint8_t* const bs = Flat(Dots.Color.B);
  static_assert(sizeof(void*) == 4, "addresses are taken as 32-bit lanes");
  const v128_t left = wasm_i32x4_splat(static_cast<int32_t>(A.Left));
  const v128_t top = wasm_i32x4_splat(static_cast<int32_t>(A.Top));
  const v128_t width = wasm_i32x4_splat(static_cast<int32_t>(A.Width));
  const v128_t height = wasm_i32x4_splat(static_cast<int32_t>(A.Height));
  const v128_t pitch = wasm_i32x4_splat(static_cast<int32_t>(A.Pitch));
  const v128_t bytes = wasm_i32x4_splat(static_cast<int32_t>(A.BytesPerPixel));
  uint16_t scratch[1];
  const v128_t base = wasm_i32x4_splat(static_cast<int32_t>(reinterpret_cast<uintptr_t>(A.Bits)));
  const v128_t spare = wasm_i32x4_splat(static_cast<int32_t>(reinterpret_cast<uintptr_t>(scratch)));
  // Each channel's shift as a multiply by its power of two, which in 16-bit lanes also loses the
  // bits past bit 15 (a shift by an amount not known at compile time would be done lane by lane).
  const v128_t rScale = Scale(RShift);
  const v128_t gScale = Scale(GShift);
  const v128_t bScale = Scale(BShift);
  v128_t lowest = wasm_i32x4_splat(-1), highest = wasm_i32x4_splat(0);
  static_assert(DotCount % 8 == 0);
  for (int j = 0; j < DotCount; j += 8) {
    // Eight pixels at once in 16-bit lanes, where a 16-bit shift loses the bits past bit 15 as
    // the composition does.
    const v128_t pixels =
        wasm_v128_or(wasm_v128_or(wasm_i16x8_mul(wasm_u16x8_load8x8(rs + j), rScale),
                                  wasm_i16x8_mul(wasm_u16x8_load8x8(gs + j), gScale)),
                     wasm_i16x8_mul(wasm_u16x8_load8x8(bs + j), bScale));
    for (int h = 0; h < 2; h++) {
      const int i = j + 4 * h;
      const v128_t x = wasm_v128_load(xs + i), y = wasm_v128_load(ys + i);
      const v128_t inside = wasm_v128_and(wasm_u32x4_lt(wasm_i32x4_sub(x, left), width),
                                          wasm_u32x4_lt(wasm_i32x4_sub(y, top), height));
      const v128_t at =
          wasm_i32x4_add(base, wasm_i32x4_add(wasm_i32x4_mul(x, bytes), wasm_i32x4_mul(y, pitch)));
      const v128_t to = wasm_v128_bitselect(at, spare, inside);
      // The rows of the dots inside only: one outside counts as the highest row -1 for the
      // lowest and as row 0 for the highest, which changes nothing.
      lowest = wasm_u32x4_min(lowest, wasm_v128_or(y, wasm_v128_not(inside)));
      highest = wasm_u32x4_max(highest, wasm_v128_and(y, inside));
      if (h == 0) {
        PutFour<0>(to, pixels);
      } else {
        PutFour<4>(to, pixels);
      }
    }
  }
  alignas(16) uint32_t lo[4], hi[4];
  wasm_v128_store(lo, lowest);
  wasm_v128_store(hi, highest);
  TPlotRows rows{UINT32_MAX, 0};
  for (int l = 0; l < 4; l++) {
    rows.Lowest = lo[l] < rows.Lowest ? lo[l] : rows.Lowest;
    rows.Highest = hi[l] > rows.Highest ? hi[l] : rows.Highest;
  }
  // With a dot inside, the highest row of one is at least the lowest; with none, no rows.
  rows.Highest = rows.Lowest == UINT32_MAX ? 0 : rows.Highest + 1;
  return rows;
}
