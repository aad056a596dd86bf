// What the program's pictures look like on the screen: the raw pixel of every 5-6-5 value at a
// depth, and the pictures of its Img directory as 5-6-5 values.
#pragma once

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

// The raw screen pixel of every 5-6-5 value at a depth: itself at 16 bits, SDL's widening of
// it at 24 bits (one blit of all 65,536 values, as presenting does).
inline std::vector<uint32_t> ScreenValues(int Depth) {
  std::vector<uint32_t> out(65536);
  for (uint32_t v = 0; v < 65536; v++) out[v] = v;
  if (Depth == 16) return out;
  std::vector<uint16_t> all(65536);
  for (uint32_t v = 0; v < 65536; v++) all[v] = static_cast<uint16_t>(v);
  SDL_Surface* src =
      SDL_CreateRGBSurfaceWithFormatFrom(all.data(), 256, 256, 16, 512, SDL_PIXELFORMAT_RGB565);
  SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, 256, 256, 32, SDL_PIXELFORMAT_RGB888);
  SDL_BlitSurface(src, nullptr, dst, nullptr);
  for (int y = 0; y < 256; y++) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(dst->pixels) +
                                                        static_cast<size_t>(y) * dst->pitch);
    for (int x = 0; x < 256; x++) out[y * 256 + x] = row[x] & 0xFFFFFF;
  }
  SDL_FreeSurface(src);
  SDL_FreeSurface(dst);
  return out;
}

// Picture N of the program's Img directory as 5-6-5 pixel values, [y][x]; black where the
// picture is smaller than 120 x 120.
inline std::vector<uint32_t> Expected565(const char* ImgDir, int N, std::string& Error) {
  const std::string file = std::string(ImgDir) + "/" + std::to_string(N) + ".bmp";
  SDL_Surface* loaded = SDL_LoadBMP(file.c_str());
  if (!loaded) {
    Error = "cannot load " + file + ": " + SDL_GetError();
    return {};
  }
  SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
  SDL_FreeSurface(loaded);
  if (!rgb) {
    Error = "cannot convert " + file;
    return {};
  }
  std::vector<uint32_t> out(120 * 120, 0);
  for (int y = 0; y < std::min(120, rgb->h); y++) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(rgb->pixels) +
                                                        static_cast<size_t>(y) * rgb->pitch);
    for (int x = 0; x < std::min(120, rgb->w); x++) {
      const uint32_t p = row[x];
      const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      out[y * 120 + x] = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    }
  }
  SDL_FreeSurface(rgb);
  return out;
}

}  // namespace e2e
