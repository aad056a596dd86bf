// Writes small 24-bit bitmap files for tests.
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// Pixel (x, y) gets Rgb(x, y) = 0x00RRGGBB; rows bottom-up unless TopDown.
inline void WriteBmp24(const std::string& Path, int32_t W, int32_t H,
                       const std::function<uint32_t(int, int)>& Rgb, bool TopDown = false) {
  // Rows are padded to a multiple of 4 bytes: W = 5 needs 15 bytes and takes 16.
  const uint32_t rowBytes = (static_cast<uint32_t>(W) * 3 + 3) & ~3u;
  const uint32_t dataSize = rowBytes * static_cast<uint32_t>(H);
  // 54 is the 14-byte file header plus the 40-byte info header. The zero fill also supplies the
  // row padding and the header fields not set below.
  std::vector<uint8_t> f(54 + dataSize, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, static_cast<uint32_t>(f.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(W));
  // A negative height marks rows stored top-down.
  put32(22, static_cast<uint32_t>(TopDown ? -H : H));
  f[26] = 1;
  f[28] = 24;
  put32(34, dataSize);
  for (int y = 0; y < H; y++) {
    const int fileRow = TopDown ? y : H - 1 - y;
    for (int x = 0; x < W; x++) {
      const uint32_t c = Rgb(x, y);
      uint8_t* p = &f[54 + fileRow * rowBytes + x * 3];
      // Bytes go blue, green, red.
      p[0] = static_cast<uint8_t>(c);
      p[1] = static_cast<uint8_t>(c >> 8);
      p[2] = static_cast<uint8_t>(c >> 16);
    }
  }
  // The temporary stream closes at the end of this statement, before the function returns.
  std::ofstream(Path, std::ios::binary)
      .write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
}
