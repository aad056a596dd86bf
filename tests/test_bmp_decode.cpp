// Every variant of the bitmap format that we accept, decoded to the exact colours its file
// holds, and every refusal with its text. Fixtures are made in memory; only standard C++.
#include <gtest/gtest.h>

// Replacing the allocator pairs malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "platform/bmp.h"
#include "platform/dx.h"
#include "platform/types.h"
#include "tests/bmp_writer.h"

namespace {
// The largest single allocation since the last reset; the bytes held, and the most held at
// once since the last reset. Each block keeps its size in a header of malloc's alignment.
size_t Largest = 0;
size_t Live = 0, Peak = 0;
constexpr size_t Header = alignof(std::max_align_t);
static_assert(Header >= sizeof(size_t));

void ResetCounts() {
  Largest = 0;
  Peak = Live;
}
}  // namespace

void* operator new(std::size_t Size) {
  Largest = Size > Largest ? Size : Largest;
  void* P = std::malloc(Size + Header);
  if (!P) throw std::bad_alloc();
  *static_cast<size_t*>(P) = Size;
  Live += Size;
  Peak = Live > Peak ? Live : Peak;
  return static_cast<char*>(P) + Header;
}
void* operator new[](std::size_t Size) {
  return operator new(Size);
}
void operator delete(void* P) noexcept {
  if (!P) return;
  // Through an integer, so that the compiler does not take the header for outside the block.
  void* Block = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(P) - Header);
  Live -= *static_cast<size_t*>(Block);
  std::free(Block);
}
void operator delete[](void* P) noexcept {
  operator delete(P);
}
void operator delete(void* P, std::size_t) noexcept {
  operator delete(P);
}
void operator delete[](void* P, std::size_t) noexcept {
  operator delete(P);
}

namespace {

using namespace bmpw;

const char* const NotValid = "Bitmap image is not valid";

// Pictures whose colours survive every depth exactly: channels 0 or 255 only.
const std::vector<uint32_t> Primaries = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF,
                                         0x000000, 0xFFFF00, 0x00FFFF, 0xFF00FF};

std::vector<uint32_t> PrimaryPicture(int W, int H) {
  std::vector<uint32_t> V(static_cast<size_t>(W) * H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) V[Y * W + X] = Primaries[(X + 3 * Y) % Primaries.size()];
  return V;
}

// A picture in which every pixel differs from its neighbours and from its mirror.
std::vector<uint32_t> FullPicture(int W, int H) {
  std::vector<uint32_t> V(static_cast<size_t>(W) * H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X)
      V[Y * W + X] = static_cast<uint32_t>((X * 2) << 16 | (Y * 2) << 8 | ((X * 7 + Y * 13) & 255));
  return V;
}

const std::vector<uint32_t> Palette16 = {0x102030, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x808080,
                                         0x123456, 0xABCDEF, 0xFEDCBA, 0x010203, 0x7F7F00, 0x00A0A0,
                                         0xC0C0C0, 0x400040, 0x999999, 0x0F0F0F};

std::vector<uint32_t> Palette256() {
  std::vector<uint32_t> P(256);
  for (uint32_t I = 0; I < 256; ++I) P[I] = I << 16 | (255 - I) << 8 | ((I * 37) & 255);
  return P;
}

// Palette indices below Count, varied over the picture.
std::vector<uint32_t> Indices(int W, int H, uint32_t Count) {
  std::vector<uint32_t> V(static_cast<size_t>(W) * H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) V[Y * W + X] = static_cast<uint32_t>(X / 2 + Y * 3) % Count;
  return V;
}

std::vector<uint32_t> Lookup(const std::vector<uint32_t>& Pal, const std::vector<uint32_t>& Idx) {
  std::vector<uint32_t> V;
  for (uint32_t I : Idx) V.push_back(Pal[I]);
  return V;
}

TBmpLayout Paletted(int32_t W, int32_t H, uint16_t Bits, uint32_t Compression = BiRgb,
                    uint32_t HeaderSize = 40) {
  TBmpLayout L = MakeLayout(W, H, Bits, Compression, HeaderSize);
  L.Palette = Bits == 8 ? Palette256()
                        : std::vector<uint32_t>(Palette16.begin(), Palette16.begin() + (1 << Bits));
  return L;
}

// A palette cut to Count entries, and biClrUsed saying so.
TBmpLayout Short(TBmpLayout L, uint32_t Count) {
  L.Palette.resize(Count);
  L.ClrUsed = Count;
  return L;
}

TBmpLayout Fields(int32_t W, int32_t H, uint16_t Bits, uint32_t R, uint32_t G, uint32_t B,
                  uint32_t A = 0, uint32_t HeaderSize = 40) {
  TBmpLayout L = MakeLayout(W, H, Bits, BiBitfields, HeaderSize);
  L.Masks[0] = R, L.Masks[1] = G, L.Masks[2] = B, L.Masks[3] = A;
  return L;
}

// An RLE file around a hand-written stream (for the cases an encoder never makes).
std::vector<uint8_t> RleFile(int32_t W, int32_t H, uint32_t Compression,
                             std::vector<uint8_t> Stream, uint32_t ClrUsed = 0) {
  TBmpLayout L = Paletted(W, H, Compression == BiRle8 ? 8 : 4, Compression);
  if (ClrUsed) L = Short(L, ClrUsed);
  return BuildBmp(L, Stream);
}

std::vector<uint8_t> Patched(std::vector<uint8_t> F, size_t At, std::vector<uint8_t> Bytes) {
  for (size_t I = 0; I < Bytes.size(); ++I) F[At + I] = Bytes[I];
  return F;
}
std::vector<uint8_t> Cut(std::vector<uint8_t> F, size_t Size) {
  F.resize(Size);
  return F;
}
std::vector<uint8_t> Le32(int32_t V) {
  const auto U = static_cast<uint32_t>(V);
  return {static_cast<uint8_t>(U), static_cast<uint8_t>(U >> 8), static_cast<uint8_t>(U >> 16),
          static_cast<uint8_t>(U >> 24)};
}

const std::vector<uint8_t> Good24 = MakeBmp(MakeLayout(4, 3, 24), PrimaryPicture(4, 3));

struct TCase {
  std::string Name;
  std::vector<uint8_t> File;
  bool Loads = false;
  int32_t Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;  // expected 0x00RRGGBB, top-left first
};

TCase Loads(std::string Name, std::vector<uint8_t> File, int32_t W, int32_t H,
            std::vector<uint32_t> Expected) {
  return {std::move(Name), std::move(File), true, W, H, std::move(Expected)};
}
// Colours (or palette indices) through the writer's encoder.
TCase LoadsColours(std::string Name, const TBmpLayout& L, const std::vector<uint32_t>& Colours) {
  return Loads(std::move(Name), MakeBmp(L, Colours), L.Width, static_cast<int32_t>(Rows(L)),
               Colours);
}
TCase LoadsIndices(std::string Name, const TBmpLayout& L, const std::vector<uint32_t>& Idx) {
  return Loads(std::move(Name), MakeBmp(L, Idx), L.Width, static_cast<int32_t>(Rows(L)),
               Lookup(L.Palette, Idx));
}
// Raw pixel values, and the colours that they stand for.
TCase LoadsRaw(std::string Name, const TBmpLayout& L, const std::vector<uint32_t>& Raw,
               std::vector<uint32_t> Expected) {
  return Loads(std::move(Name), BuildBmp(L, EncodeRaw(L, Raw)), L.Width,
               static_cast<int32_t>(Rows(L)), std::move(Expected));
}
TCase Fails(std::string Name, std::vector<uint8_t> File) {
  return {std::move(Name), std::move(File), false, 0, 0, {}};
}

std::vector<TCase> Variants() {
  std::vector<TCase> C;
  // Depths without bit fields, rows bottom-up and top-down.
  C.push_back(LoadsIndices("1 bit, 13x3", Paletted(13, 3, 1), Indices(13, 3, 2)));
  C.push_back(LoadsIndices("2 bits, 5x2", Paletted(5, 2, 2), Indices(5, 2, 4)));
  C.push_back(LoadsIndices("4 bits, 7x3", Paletted(7, 3, 4), Indices(7, 3, 16)));
  C.push_back(LoadsIndices("4 bits, top-down", Paletted(7, -3, 4), Indices(7, 3, 16)));
  C.push_back(LoadsIndices("8 bits, 5x3", Paletted(5, 3, 8), Indices(5, 3, 256)));
  C.push_back(LoadsIndices("8 bits, top-down", Paletted(5, -3, 8), Indices(5, 3, 256)));
  // 5-5-5, the top bit unused; a 5-bit field v is v * 255 / 31, rounded down.
  C.push_back(LoadsRaw("16 bits, 5-5-5", MakeLayout(2, 2, 16), {0x7FFF, 0x8000, 0x4210, 0x001F},
                       {0xFFFFFF, 0x000000, 0x838383, 0x0000FF}));
  C.push_back(LoadsColours("16 bits, top-down", MakeLayout(5, -3, 16), PrimaryPicture(5, 3)));
  C.push_back(LoadsColours("24 bits, 120x120", MakeLayout(120, 120, 24), FullPicture(120, 120)));
  C.push_back(
      LoadsColours("24 bits, 120x120 top-down", MakeLayout(120, -120, 24), FullPicture(120, 120)));
  C.push_back(LoadsColours("24 bits, 5x3, padded rows", MakeLayout(5, 3, 24), FullPicture(5, 3)));
  C.push_back(LoadsColours("24 bits, 1x1", MakeLayout(1, 1, 24), {0x123456}));
  // The top byte of a 32-bit pixel without bit fields is unused.
  C.push_back(LoadsRaw("32 bits", MakeLayout(3, 1, 32), {0xAB123456, 0xFFFFFFFF, 0x00000080},
                       {0x123456, 0xFFFFFF, 0x000080}));
  C.push_back(LoadsColours("32 bits, top-down", MakeLayout(7, -3, 32), FullPicture(7, 3)));

  // Compressed.
  C.push_back(LoadsIndices("RLE8, 9x4", Paletted(9, 4, 8, BiRle8), Indices(9, 4, 256)));
  C.push_back(LoadsIndices("RLE8, 120x120", Paletted(120, 120, 8, BiRle8), Indices(120, 120, 256)));
  C.push_back(LoadsIndices("RLE4, 9x4", Paletted(9, 4, 4, BiRle4), Indices(9, 4, 16)));
  C.push_back(
      LoadsIndices("RLE8, 6-entry palette", Short(Paletted(9, 4, 8, BiRle8), 6), Indices(9, 4, 6)));
  {
    // A delta over two pixels of the bottom row and up to the top row; skipped pixels are
    // palette entry 0.
    const auto P = Palette256();
    C.push_back(Loads("RLE8, delta", RleFile(4, 2, BiRle8, {2, 5, 0, 2, 1, 1, 1, 7, 0, 1}), 4, 2,
                      {P[0], P[0], P[0], P[7], P[5], P[5], P[0], P[0]}));
    C.push_back(Loads("RLE8, end of line early and end of bitmap before the top row",
                      RleFile(3, 3, BiRle8, {1, 9, 0, 0, 0, 3, 4, 5, 6, 0, 0, 1}), 3, 3,
                      {P[0], P[0], P[0], P[4], P[5], P[6], P[9], P[0], P[0]}));
  }
  {
    const auto& P = Palette16;
    // An encoded run alternates its two nibbles; an absolute stretch of 5 takes 3 bytes and a
    // pad byte.
    C.push_back(Loads("RLE4, odd runs and an odd absolute stretch",
                      RleFile(8, 1, BiRle4, {3, 0x12, 0, 5, 0x34, 0x56, 0x70, 0, 0, 1}), 8, 1,
                      {P[1], P[2], P[1], P[3], P[4], P[5], P[6], P[7]}));
    // The low nibble after an odd pixel count is never drawn, so it may be anything.
    C.push_back(Loads("RLE4, unused nibbles past the palette",
                      RleFile(4, 1, BiRle4, {1, 0x1F, 0, 3, 0x10, 0x1F, 0, 1}, 2), 4, 1,
                      {P[1], P[1], P[0], P[1]}));
  }

  // Bit fields: any contiguous, non-overlapping masks. Fields under 8 bits scale as v * 255 /
  // largest, rounded down; wider ones keep their top 8 bits.
  C.push_back(LoadsRaw("16-bit fields 5-6-5", Fields(5, 1, 16, 0xF800, 0x07E0, 0x001F),
                       {0xF800, 0x07E0, 0x001F, 0x0280, 0x2000},
                       {0xFF0000, 0x00FF00, 0x0000FF, 0x005000, 0x200000}));
  C.push_back(LoadsColours("16-bit fields 5-5-5, top-down",
                           Fields(5, -3, 16, 0x7C00, 0x03E0, 0x001F), PrimaryPicture(5, 3)));
  C.push_back(LoadsColours("16-bit fields 4-4-4", Fields(5, 3, 16, 0xF00, 0xF0, 0xF),
                           PrimaryPicture(5, 3)));
  C.push_back(LoadsRaw("16-bit fields 8-3-5", Fields(4, 1, 16, 0xFF00, 0x00E0, 0x001F),
                       {0xA5A4, 0xFFFF, 0x0000, 0x0021}, {0xA5B620, 0xFFFFFF, 0x000000, 0x002408}));
  C.push_back(LoadsRaw("16-bit fields of 1 bit, the other bits set",
                       Fields(3, 1, 16, 0x0001, 0x0002, 0x0004), {0xFFF9, 0x0006, 0xFFF8},
                       {0xFF0000, 0x00FFFF, 0x000000}));
  C.push_back(LoadsRaw(
      "32-bit fields in an unusual order (red 0xFF000000, green 0x00000FF0, "
      "blue 0x00FF0000)",
      Fields(4, 1, 32, 0xFF000000, 0x00000FF0, 0x00FF0000),
      {0xFF000000, 0x00000FF0, 0x00FF0000, 0x12345678}, {0xFF0000, 0x00FF00, 0x0000FF, 0x126734}));
  C.push_back(LoadsColours("32-bit fields BGR", Fields(5, 3, 32, 0xFF, 0xFF00, 0xFF0000),
                           FullPicture(5, 3)));
  C.push_back(LoadsRaw("32-bit fields 7-2-6", Fields(2, 1, 32, 0x7F, 0x180, 0xFC00),
                       {0x5164, 0xFFFFFFFF}, {0xC8AA50, 0xFFFFFF}));
  C.push_back(LoadsRaw("32-bit fields 10-10-10, reduced to 8 bits",
                       Fields(3, 1, 32, 0x3FF00000, 0x000FFC00, 0x000003FF),
                       {0xEAB557FF, 0x00301200, 0x3FFFFFFF}, {0xAA55FF, 0x000180, 0xFFFFFF}));
  {
    // Alpha is dropped, the colour stays.
    auto V = FullPicture(5, 3);
    auto A = V;
    for (auto& P : A) P |= 0x80000000;
    C.push_back(Loads("32-bit fields with alpha, 56-byte header",
                      MakeBmp(Fields(5, 3, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 56), A), 5, 3,
                      V));
  }
  C.push_back(LoadsColours("24-bit fields BGR", Fields(5, 3, 24, 0xFF, 0xFF00, 0xFF0000),
                           FullPicture(5, 3)));
  for (uint32_t HS : {108u, 124u})
    C.push_back(LoadsRaw("16-bit fields 5-6-5 in the " + std::to_string(HS) + "-byte header",
                         Fields(2, -1, 16, 0xF800, 0x07E0, 0x001F, 0, HS), {0xF81F, 0x07E0},
                         {0xFF00FF, 0x00FF00}));

  // Every info header.
  for (uint32_t HS : {40u, 52u, 56u, 64u, 108u, 124u}) {
    TBmpLayout L = MakeLayout(5, 3, 24, BiRgb, HS);
    C.push_back(LoadsColours(std::to_string(HS) + "-byte header, 24 bits", L, FullPicture(5, 3)));
  }
  C.push_back(LoadsIndices("64-byte OS/2 2.x header, RLE8", Paletted(9, 4, 8, BiRle8, 64),
                           Indices(9, 4, 256)));
  C.push_back(
      LoadsIndices("12-byte OS/2 header, 1 bit", Paletted(11, 2, 1, BiRgb, 12), Indices(11, 2, 2)));
  C.push_back(LoadsIndices("12-byte OS/2 header, 8 bits", Paletted(5, 3, 8, BiRgb, 12),
                           Indices(5, 3, 256)));
  C.push_back(LoadsColours("12-byte OS/2 header, 24 bits", MakeLayout(5, 3, 24, BiRgb, 12),
                           FullPicture(5, 3)));

  // Short palettes.
  C.push_back(
      LoadsIndices("8 bits, 5-entry palette", Short(Paletted(6, 4, 8), 5), Indices(6, 4, 5)));
  C.push_back(
      LoadsIndices("4 bits, 3-entry palette", Short(Paletted(6, 2, 4), 3), Indices(6, 2, 3)));
  C.push_back(
      LoadsIndices("1 bit, 1-entry palette", Short(Paletted(9, 2, 1), 1), Indices(9, 2, 1)));
  {
    // More entries claimed than the depth can reach: only the reachable ones are read.
    TBmpLayout L = Paletted(7, 3, 4);
    L.ClrUsed = 200;
    C.push_back(LoadsIndices("4 bits, biClrUsed 200", L, Indices(7, 3, 16)));
  }

  // The pixel data anywhere after the headers.
  {
    const TBmpLayout L = MakeLayout(5, 3, 24);
    C.push_back(Loads("24 bits, pixel data 7 bytes after the headers",
                      WithGap(MakeBmp(L, FullPicture(5, 3)), 7), 5, 3, FullPicture(5, 3)));
    const TBmpLayout P = Paletted(5, 3, 8);
    C.push_back(Loads("8 bits, pixel data 1000 bytes after the palette",
                      WithGap(MakeBmp(P, Indices(5, 3, 256)), 1000), 5, 3,
                      Lookup(P.Palette, Indices(5, 3, 256))));
    const TBmpLayout R = Paletted(9, 4, 4, BiRle4);
    C.push_back(Loads("RLE4, stream 3 bytes after the palette",
                      WithGap(MakeBmp(R, Indices(9, 4, 16)), 3), 9, 4,
                      Lookup(R.Palette, Indices(9, 4, 16))));
    const TBmpLayout F = Fields(5, 3, 16, 0xF800, 0x07E0, 0x001F);
    C.push_back(Loads("16-bit fields, pixel data 2 bytes after the masks",
                      WithGap(MakeBmp(F, PrimaryPicture(5, 3)), 2), 5, 3, PrimaryPicture(5, 3)));
  }
  return C;
}

std::vector<TCase> Refusals() {
  std::vector<TCase> C;
  C.push_back(Fails("empty file", {}));
  C.push_back(Fails("one byte", {'B'}));
  C.push_back(Fails("only the signature", {'B', 'M'}));
  C.push_back(Fails("wrong signature", Patched(Good24, 0, {'M', 'B'})));
  C.push_back(Fails("info header truncated", Cut(Good24, 30)));
  C.push_back(Fails("20-byte info header", Patched(Good24, 14, Le32(20))));
  C.push_back(Fails("info header larger than the file", Patched(Good24, 14, Le32(124))));
  C.push_back(Fails("0 planes", Patched(Good24, 26, {0})));
  C.push_back(Fails("2 planes", Patched(Good24, 26, {2})));
  for (uint8_t Bits : {0, 3, 7, 12, 15, 48, 64})
    C.push_back(Fails(std::to_string(Bits) + " bits per pixel", Patched(Good24, 28, {Bits, 0})));
  C.push_back(Fails("width 0", Patched(Good24, 18, Le32(0))));
  C.push_back(Fails("height 0", Patched(Good24, 22, Le32(0))));
  C.push_back(Fails("negative width", Patched(Good24, 18, Le32(-4))));
  C.push_back(Fails("height INT32_MIN", Patched(Good24, 22, Le32(INT32_MIN))));

  // Compressions we don't know.
  C.push_back(Fails("compression 4 (JPEG)", Patched(Good24, 30, Le32(4))));
  C.push_back(Fails("compression 5 (PNG)", Patched(Good24, 30, Le32(5))));
  C.push_back(Fails("compression 6 (alpha bit fields)", Patched(Good24, 30, Le32(6))));
  C.push_back(Fails("compression 0xFFFFFFFF", Patched(Good24, 30, Le32(-1))));
  C.push_back(Fails(
      "compression 3 in the OS/2 2.x header (Huffman)",
      BuildBmp(Fields(5, 3, 16, 0xF800, 0x07E0, 0x001F, 0, 64), std::vector<uint8_t>(40, 0))));

  // More pixels than the file holds, or than we take.
  C.push_back(Fails("pixel data truncated", Cut(Good24, Good24.size() - 1)));
  C.push_back(Fails("100000 x 100000 in a tiny file",
                    Patched(Patched(Good24, 18, Le32(100000)), 22, Le32(100000))));
  C.push_back(Fails("4096 x 4096 x 32 bits in a tiny file",
                    Patched(Patched(Patched(Good24, 18, Le32(4096)), 22, Le32(4096)), 28, {32})));
  C.push_back(
      Fails("100000 x 100000 RLE8 in a tiny file", RleFile(100000, 100000, BiRle8, {0, 1})));
  C.push_back(Fails("RLE8 larger than its stream can fill",
                    RleFile(300, 300, BiRle8, {0, 2, 255, 255, 0, 2, 45, 45, 0, 1})));
  C.push_back(
      Fails("one pixel more than 4096 x 4096 (1 bit, 2 MiB)",
            BuildBmp(Paletted(4097, 4096, 1), std::vector<uint8_t>(size_t{4096} * 516, 0))));
  C.push_back(Fails("pixel data offset past the end", Patched(Good24, 10, Le32(100000))));
  C.push_back(
      Fails("pixel data offset at the end", Patched(Good24, 10, Le32(int32_t(Good24.size())))));
  C.push_back(Fails("pixel data offset inside the headers", Patched(Good24, 10, Le32(20))));
  C.push_back(Fails("pixel data offset inside the palette",
                    Patched(MakeBmp(Paletted(4, 1, 8), {0, 1, 2, 3}), 10, Le32(54 + 100))));

  // Palettes.
  C.push_back(Fails("palette truncated", Cut(MakeBmp(Paletted(2, 1, 8), {0, 1}), 54 + 200)));
  C.push_back(Fails("1-bit index past the palette",
                    MakeBmp(Short(Paletted(9, 2, 1), 1), Indices(9, 2, 2))));
  C.push_back(Fails("4-bit index past the palette",
                    MakeBmp(Short(Paletted(5, 3, 4), 3), Indices(5, 3, 5))));
  C.push_back(Fails("8-bit index past the palette",
                    MakeBmp(Short(Paletted(5, 3, 8), 4), Indices(5, 3, 6))));
  C.push_back(Fails("RLE8 index past the palette",
                    MakeBmp(Short(Paletted(9, 4, 8, BiRle8), 4), Indices(9, 4, 8))));
  C.push_back(Fails("RLE4 index past the palette",
                    MakeBmp(Short(Paletted(9, 4, 4, BiRle4), 4), Indices(9, 4, 8))));
  C.push_back(Fails("RLE8 absolute index past the palette",
                    RleFile(4, 1, BiRle8, {0, 4, 0, 1, 9, 1, 0, 1}, 2)));

  // RLE streams that leave their row or their picture, or don't end.
  C.push_back(Fails("RLE8 run past the row", RleFile(4, 2, BiRle8, {5, 1, 0, 1})));
  C.push_back(Fails("RLE8 absolute stretch past the row",
                    RleFile(4, 2, BiRle8, {0, 5, 1, 2, 3, 4, 5, 0, 0, 1})));
  C.push_back(Fails("RLE4 run past the row", RleFile(4, 2, BiRle4, {5, 0x11, 0, 1})));
  C.push_back(
      Fails("RLE4 absolute stretch past the row", RleFile(4, 1, BiRle4, {0, 5, 1, 2, 3, 0, 0, 1})));
  C.push_back(Fails("RLE8 rows past the picture",
                    RleFile(2, 2, BiRle8, {2, 1, 0, 0, 2, 1, 0, 0, 2, 1, 0, 1})));
  C.push_back(
      Fails("RLE8 end of line past the picture", RleFile(2, 1, BiRle8, {0, 0, 0, 0, 0, 1})));
  C.push_back(
      Fails("RLE8 delta past the picture", RleFile(4, 2, BiRle8, {0, 2, 0, 3, 1, 1, 0, 1})));
  C.push_back(Fails("RLE8 delta past the row", RleFile(4, 2, BiRle8, {0, 2, 5, 0, 0, 1})));
  C.push_back(Fails("RLE8 delta cut short", RleFile(4, 2, BiRle8, {2, 1, 0, 2, 1})));
  C.push_back(Fails("RLE8 without end of bitmap", RleFile(2, 1, BiRle8, {2, 1, 0, 0})));
  C.push_back(Fails("RLE8 absolute stretch cut short", RleFile(8, 1, BiRle8, {0, 6, 1, 2, 3})));
  C.push_back(Fails("RLE8 top-down", BuildBmp(Paletted(2, -1, 8, BiRle8), {2, 1, 0, 1})));
  C.push_back(Fails("RLE8 at 4 bits", BuildBmp(Paletted(2, 1, 4, BiRle8), {2, 1, 0, 1})));
  C.push_back(Fails("RLE4 at 8 bits", BuildBmp(Paletted(2, 1, 8, BiRle4), {2, 0x11, 0, 1})));

  // Bit fields.
  C.push_back(Fails("bit fields with zero masks",
                    MakeBmp(Fields(5, 3, 32, 0, 0, 0), PrimaryPicture(5, 3))));
  C.push_back(Fails("bit fields without a green mask",
                    MakeBmp(Fields(5, 3, 32, 0xFF0000, 0, 0xFF), PrimaryPicture(5, 3))));
  C.push_back(Fails("bit fields with overlapping masks",
                    MakeBmp(Fields(5, 3, 32, 0xFFFF00, 0xFF00, 0xFF), PrimaryPicture(5, 3))));
  C.push_back(Fails("bit fields with a mask that is not contiguous",
                    MakeBmp(Fields(5, 3, 16, 0xF0F0, 0x0F00, 0x000F), PrimaryPicture(5, 3))));
  C.push_back(Fails("bit fields with alpha over red",
                    MakeBmp(Fields(5, 3, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000 | 0x10000, 56),
                            PrimaryPicture(5, 3))));
  C.push_back(Fails("bit fields past the pixel's bits",
                    MakeBmp(Fields(5, 3, 16, 0xF8000, 0x07E0, 0x001F), PrimaryPicture(5, 3))));
  C.push_back(
      Fails("bit fields at 8 bits", MakeBmp(Fields(5, 3, 8, 0xE0, 0x1C, 0x03), Indices(5, 3, 4))));
  C.push_back(Fails("bit fields masks cut off",
                    Cut(MakeBmp(Fields(1, 1, 32, 0xFF0000, 0xFF00, 0xFF), {0}), 60)));
  return C;
}

// Decodes the file and loads it into a surface as the program does; the surface's error text
// for a refusal. The decoder's work follows the file's bytes and the pixels it makes, and the
// pixels are bounded below by what the file can fill; an input that makes it loop anyway is
// the fuzzer's to find, which stops at 10 seconds on any one input (fuzz/run.sh).
void Check(const TCase& T) {
  SCOPED_TRACE(T.Name);
  ResetCounts();
  TPicture Pic;
  const bool Decoded = DecodeBmp(T.File.data(), T.File.size(), Pic);
  const size_t DecodeLargest = Largest;
  TDirectDraw DD(FormatXRGB8888);
  TDirectDrawSurface Surface(&DD);
  std::string Error;
  try {
    Surface.LoadFromMemory(T.File.data(), T.File.size());
  } catch (const EPlatformError& E) {
    Error = E.what();
  }
  // No header claim makes the decoder allocate more than the file's pixel data can fill: a
  // pixel per bit uncompressed, 255 pixels for every two bytes of a stream; 4 bytes each.
  const size_t Size = T.File.size();
  const bool Rle = Size > 34 && T.File[14] != 12 && (T.File[30] == BiRle8 || T.File[30] == BiRle4);
  const size_t Fillable = Rle ? Size / 2 * 255 + 255 : 8 * Size;
  EXPECT_LE(DecodeLargest, 4 * Fillable + 65536);
  if (!T.Loads) {
    EXPECT_FALSE(Decoded);
    EXPECT_EQ(Error, NotValid);
    // Refused whatever part of it is kept.
    TPicture Part;
    EXPECT_FALSE(DecodeBmp(T.File.data(), T.File.size(), Part, 1, 1));
    return;
  }
  ASSERT_TRUE(Decoded);
  EXPECT_EQ(Error, "");
  EXPECT_EQ(Pic.Width, T.Width);
  EXPECT_EQ(Pic.Height, T.Height);
  EXPECT_EQ(Pic.Pixels, T.Pixels);
  // Keeping only a top-left part gives that part's pixels, and a surface of its size.
  const int32_t Parts[][2] = {
      {1, 1}, {2, 1}, {1, 2}, {3, 2}, {T.Width - 1, T.Height}, {T.Width, T.Height - 1}};
  for (const auto& [MaxW, MaxH] : Parts) {
    SCOPED_TRACE("kept " + std::to_string(MaxW) + " x " + std::to_string(MaxH));
    const int32_t W = std::min(T.Width, std::max(MaxW, 1)),
                  H = std::min(T.Height, std::max(MaxH, 1));
    TPicture Part;
    ASSERT_TRUE(DecodeBmp(T.File.data(), T.File.size(), Part, MaxW, MaxH));
    ASSERT_EQ(Part.Width, W);
    ASSERT_EQ(Part.Height, H);
    for (int32_t Y = 0; Y < H; ++Y)
      for (int32_t X = 0; X < W; ++X)
        ASSERT_EQ(Part.Pixels[static_cast<size_t>(Y) * W + X],
                  T.Pixels[static_cast<size_t>(Y) * T.Width + X])
            << "at " << X << ", " << Y;
    TDirectDrawSurface Kept(&DD);
    Kept.LoadFromMemory(T.File.data(), T.File.size(), MaxW, MaxH);
    EXPECT_EQ(Kept.Width(), W);
    EXPECT_EQ(Kept.Height(), H);
  }
  // On an 8-8-8 surface the pixels are the decoded colours as they stand.
  ASSERT_EQ(Surface.Width(), T.Width);
  ASSERT_EQ(Surface.Height(), T.Height);
  for (int32_t Y = 0; Y < T.Height; ++Y)
    for (int32_t X = 0; X < T.Width; ++X)
      ASSERT_EQ(Surface.Pixel(X, Y), T.Pixels[static_cast<size_t>(Y) * T.Width + X])
          << "at " << X << ", " << Y;
}

TEST(BmpDecode, EveryVariantGivesTheColoursItsFileHolds) {
  for (const TCase& T : Variants()) Check(T);
}

TEST(BmpDecode, EveryRefusalSaysTheBitmapIsNotValid) {
  for (const TCase& T : Refusals()) Check(T);
}

// The page checks a bitmap file by its first bytes and its size before it copies the whole
// file: no file that loads is turned away, the refusals that the headers show are, and those
// that only the pixels show pass.
TEST(BmpDecode, HeadersAloneRefuseWhatTheyShow) {
  const auto fits = [](const std::vector<uint8_t>& F) {
    return BmpHeadersFit(F.data(), std::min(F.size(), BmpHeadBytes), F.size());
  };
  for (const TCase& T : Variants()) EXPECT_TRUE(fits(T.File)) << T.Name;
  const std::map<std::string, bool> Expected = {
      {"wrong signature", false},
      {"info header larger than the file", false},
      {"compression 4 (JPEG)", false},
      {"pixel data truncated", false},
      {"100000 x 100000 in a tiny file", false},
      {"4096 x 4096 x 32 bits in a tiny file", false},
      {"one pixel more than 4096 x 4096 (1 bit, 2 MiB)", false},
      {"pixel data offset past the end", false},
      {"palette truncated", false},
      {"8-bit index past the palette", true},
      {"RLE8 run past the row", true},
  };
  size_t seen = 0;
  for (const TCase& T : Refusals()) {
    const auto e = Expected.find(T.Name);
    if (e == Expected.end()) continue;
    seen++;
    EXPECT_EQ(fits(T.File), e->second) << T.Name;
  }
  EXPECT_EQ(seen, Expected.size());
  // The headers' bytes must all be there; a file past the bound is refused by its size.
  EXPECT_FALSE(BmpHeadersFit(Good24.data(), 20, Good24.size()));
  EXPECT_FALSE(BmpHeadersFit(Good24.data(), Good24.size(), (size_t{64} << 20) + 1));
}

// 4096 x 4096 pixels is the most we take, whatever the shape.
TEST(BmpDecode, TheLargestPictureLoads) {
  TBmpLayout L = Paletted(8192, 2048, 1);
  std::vector<uint8_t> Data(size_t{8192} / 8 * 2048, 0);
  Data[0] = 0x80;  // the bottom row's first pixel
  const auto File = BuildBmp(L, Data);
  TPicture Pic;
  ASSERT_TRUE(DecodeBmp(File.data(), File.size(), Pic));
  EXPECT_EQ(Pic.Width, 8192);
  EXPECT_EQ(Pic.Height, 2048);
  EXPECT_EQ(Pic.Pixels[size_t{2047} * 8192], Palette16[1]);
  EXPECT_EQ(Pic.Pixels[0], Palette16[0]);
  EXPECT_EQ(Pic.Pixels.back(), Palette16[0]);
}

// A large picture costs no more than its kept part, 120 x 120 here as in the program, beyond
// the file's own bytes; its pixel rows, palette indices and streams are checked all the same.
// The peak of the heap while a surface is loaded from the file's bytes in memory.
TEST(BmpDecode, ALargePictureCostsOnlyItsKeptPart) {
  constexpr int32_t Kept = 120, W = 4096, H = 4095;
  struct TCase {
    std::string Name;
    std::vector<uint8_t> File;
    uint32_t (*Colour)(int64_t X, int64_t Y);  // of pixel (X, Y) from the top-left; none: refused
  };
  // 8 bits with a 200-entry palette: every index of the picture has to be checked.
  auto short8 = [](bool BadFarAway) {
    TBmpLayout L = MakeLayout(W, H, 8);
    for (uint32_t I = 0; I < 200; ++I) L.Palette.push_back(LargePalette(I));
    L.ClrUsed = 200;
    std::vector<uint8_t> Data(static_cast<size_t>(Stride(L)) * H);
    for (int64_t Y = 0; Y < H; ++Y)
      for (int64_t X = 0; X < W; ++X)
        Data[FileRow(L, Y) * Stride(L) + X] = static_cast<uint8_t>((X + 7 * Y) % 200);
    if (BadFarAway) Data[FileRow(L, 0) * Stride(L) + W - 1] = 200;  // the top row's last pixel
    return BuildBmp(L, Data);
  };
  auto short4 = [] {
    TBmpLayout L = MakeLayout(W, H, 4);
    for (uint32_t I = 0; I < 12; ++I) L.Palette.push_back(LargePalette(I));
    L.ClrUsed = 12;
    std::vector<uint8_t> Data(static_cast<size_t>(Stride(L)) * H);
    for (int64_t Y = 0; Y < H; ++Y)
      for (int64_t X = 0; X < W; ++X)
        Data[FileRow(L, Y) * Stride(L) + X / 2] |=
            static_cast<uint8_t>(((X + 7 * Y) % 12) << (X & 1 ? 0 : 4));
    return BuildBmp(L, Data);
  };
  // An RLE4 stream of indices 1 and 2 but for its last run, in the top row, of 14 and 15: past
  // a palette of 15.
  auto shortRle4 = [] {
    TBmpLayout L = LargeRleLayout(W, H, BiRle4);
    L.Palette.resize(15);
    L.ClrUsed = 15;
    std::vector<uint8_t> Stream = LargeRleStream(W, H, BiRle4);
    for (size_t I = 0; I + 1 < Stream.size(); I += 2)
      if (Stream[I] != 0) Stream[I + 1] = 0x12;
    Stream[Stream.size() - 3] = 0xEF;  // the last run, before the end of bitmap
    return BuildBmp(L, Stream);
  };
  const TCase cases[] = {
      {"24 bits, bottom-up (50 MB)", LargeRgb24(W, H, false), LargeColour},
      {"24 bits, top-down", LargeRgb24(W, H, true), LargeColour},
      {"RLE8 (148 KB)", LargeRle(W, H, BiRle8),
       [](int64_t X, int64_t Y) { return LargePalette(LargeRleIndex(BiRle8, H, X, Y)); }},
      {"RLE4", LargeRle(W, H, BiRle4),
       [](int64_t X, int64_t Y) { return LargePalette(LargeRleIndex(BiRle4, H, X, Y)); }},
      {"8 bits, a palette of 200", short8(false),
       [](int64_t X, int64_t Y) { return LargePalette(static_cast<uint32_t>((X + 7 * Y) % 200)); }},
      {"8 bits, an index past the palette far from the kept part", short8(true), nullptr},
      {"4 bits, a palette of 12", short4(),
       [](int64_t X, int64_t Y) { return LargePalette(static_cast<uint32_t>((X + 7 * Y) % 12)); }},
      {"RLE4, an index past the palette far from the kept part", shortRle4(), nullptr},
  };
  for (const TCase& C : cases) {
    SCOPED_TRACE(C.Name);
    TDirectDraw DD(FormatXRGB8888);
    TDirectDrawSurface Surface(&DD);
    const size_t Before = Live;
    ResetCounts();
    const auto Start = std::chrono::steady_clock::now();
    std::string Error;
    try {
      Surface.LoadFromMemory(C.File.data(), C.File.size(), Kept, Kept);
    } catch (const EPlatformError& E) {
      Error = E.what();
    }
    const double Ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
    const size_t Cost = Peak - Before;
    std::printf("    %s: a file of %zu bytes costs %zu bytes of heap more, %.1f ms\n",
                C.Name.c_str(), C.File.size(), Cost, Ms);
    EXPECT_LE(Cost, size_t{1} << 20);
    if (!C.Colour) {
      EXPECT_EQ(Error, NotValid);
      continue;
    }
    ASSERT_EQ(Error, "");
    ASSERT_EQ(Surface.Width(), Kept);
    ASSERT_EQ(Surface.Height(), Kept);
    for (int32_t Y = 0; Y < Kept; ++Y)
      for (int32_t X = 0; X < Kept; ++X)
        ASSERT_EQ(Surface.Pixel(X, Y), C.Colour(X, Y)) << "at " << X << ", " << Y;
  }
}

// A failed decode leaves the picture as it was.
TEST(BmpDecode, FailureLeavesThePictureAlone) {
  TPicture Pic;
  const auto Good = MakeBmp(MakeLayout(2, 2, 24), PrimaryPicture(2, 2));
  ASSERT_TRUE(DecodeBmp(Good.data(), Good.size(), Pic));
  EXPECT_FALSE(DecodeBmp(Good.data(), Good.size() - 1, Pic));
  const auto BadIndex = MakeBmp(Short(Paletted(5, 3, 8), 4), Indices(5, 3, 6));
  EXPECT_FALSE(DecodeBmp(BadIndex.data(), BadIndex.size(), Pic));
  EXPECT_EQ(Pic.Width, 2);
  EXPECT_EQ(Pic.Pixels, PrimaryPicture(2, 2));
  EXPECT_FALSE(DecodeBmp(nullptr, 0, Pic));
}

}  // namespace
