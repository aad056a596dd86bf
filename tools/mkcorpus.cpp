// Writes the picture fuzzer's seed corpus: small bitmaps of every variant the reader takes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/bmp_writer.h"

using namespace bmpw;

namespace {

std::string Dir;
int Written = 0;

void Put(const std::string& Name, const std::vector<uint8_t>& Bytes) {
  if (!WriteFile(Dir + "/" + Name + ".bmp", Bytes)) {
    std::fprintf(stderr, "mkcorpus: cannot write %s/%s.bmp\n", Dir.c_str(), Name.c_str());
    std::exit(1);
  }
  ++Written;
}

std::vector<uint32_t> Colours(int W, int H) {
  std::vector<uint32_t> V(static_cast<size_t>(W) * H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X)
      V[Y * W + X] = static_cast<uint32_t>((X * 40) & 255) << 16 |
                     static_cast<uint32_t>((Y * 60) & 255) << 8 | ((X ^ Y) * 25 & 255);
  return V;
}

std::vector<uint32_t> Indices(int W, int H, uint32_t Count) {
  std::vector<uint32_t> V(static_cast<size_t>(W) * H);
  // Runs and single pixels both, so that RLE gets encoded runs and absolute stretches.
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) V[Y * W + X] = (X < W / 2 ? Y : X * 7 + Y) % Count;
  return V;
}

std::vector<uint32_t> Palette(int Bits) {
  std::vector<uint32_t> P(1u << Bits);
  for (size_t I = 0; I < P.size(); ++I)
    P[I] = static_cast<uint32_t>((I * 97) & 255) << 16 |
           static_cast<uint32_t>((I * 31) & 255) << 8 | static_cast<uint32_t>((255 - I * 13) & 255);
  return P;
}

std::string Size(int W, int H) {
  return std::to_string(W) + "x" + std::to_string(H < 0 ? -H : H) + (H < 0 ? "_topdown" : "");
}

}  // namespace

// Files that SDL2's reader, which we once used, mishandled, each the reason for one of our
// checks: they are replayed with the fuzzer's own finds.
int Regressions() {
  TBmpLayout L = MakeLayout(2, 2, 32);
  const std::vector<uint8_t> Tiny(16, 0x55);
  // The reader allocates and clears the whole surface first: 1.5 GB for 70 bytes.
  L.Width = L.Height = 20000;
  Put("sdl_20000x20000x32_tiny_file", BuildBmp(L, Tiny));
  // Its size arithmetic wraps and it returns an all-zero surface as a success.
  L.Width = L.Height = 24000;
  Put("sdl_24000x24000x32_size_overflow", BuildBmp(L, Tiny));
  L = MakeLayout(2, 1, 32);
  L.Height = INT32_MIN;
  Put("sdl_height_int32_min", BuildBmp(L, Tiny));
  // Compressed data read as raw pixels.
  L = MakeLayout(2, 2, 24, BiJpeg);
  Put("sdl_jpeg_as_raw_24_bit",
      BuildBmp(L, {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1}));
  L = MakeLayout(2, 2, 32, BiBitfields);
  Put("sdl_bitfields_zero_masks", BuildBmp(L, Tiny));
  // RLE indices are not checked against the palette, nor runs against the row.
  L = MakeLayout(4, 2, 8, BiRle8);
  L.Palette = {0xFF0000, 0x00FF00};
  L.ClrUsed = 2;
  Put("sdl_rle8_index_past_palette", BuildBmp(L, {4, 200, 0, 0, 4, 1, 0, 1}));
  Put("sdl_rle8_run_past_row_and_image", BuildBmp(L, {255, 1, 0, 2, 255, 255, 255, 1, 0, 1}));
  // Compressed rows are bottom-up; the reader ignores a negative height there.
  L = MakeLayout(2, -2, 4, BiRle4);
  L.Palette = {0xFF0000, 0x00FF00};
  Put("sdl_rle4_top_down", BuildBmp(L, {2, 0x01, 0, 0, 2, 0x10, 0, 1}));
  return 0;
}

int main(int Argc, char** Argv) {
  if (Argc == 3 && std::string(Argv[1]) == "--regressions") {
    Dir = Argv[2];
    return Regressions();
  }
  if (Argc != 2) {
    std::fprintf(stderr, "usage: mkcorpus DIRECTORY | mkcorpus --regressions DIRECTORY\n");
    return 2;
  }
  Dir = Argv[1];
  const int Sizes[][2] = {{1, 1}, {3, 2}, {7, -5}, {16, 3}, {5, -1}};

  for (const auto& S : Sizes) {
    for (uint16_t Bits : {1, 2, 4, 8}) {
      TBmpLayout L = MakeLayout(S[0], S[1], Bits);
      L.Palette = Palette(Bits);
      Put("pal" + std::to_string(Bits) + "_" + Size(S[0], S[1]),
          MakeBmp(L, Indices(S[0], L.Height < 0 ? -L.Height : L.Height, 1u << Bits)));
    }
    for (uint16_t Bits : {16, 24, 32}) {
      TBmpLayout L = MakeLayout(S[0], S[1], Bits);
      Put("rgb" + std::to_string(Bits) + "_" + Size(S[0], S[1]),
          MakeBmp(L, Colours(S[0], L.Height < 0 ? -L.Height : L.Height)));
    }
  }

  // RLE: bottom-up only, odd and even widths, full and short palettes.
  for (const auto& S : {std::pair{1, 1}, {9, 4}, {16, 3}, {33, 7}}) {
    for (uint32_t Compression : {BiRle8, BiRle4}) {
      const uint16_t Bits = Compression == BiRle8 ? 8 : 4;
      TBmpLayout L = MakeLayout(S.first, S.second, Bits, Compression);
      L.Palette = Palette(Bits);
      const std::string Name = (Bits == 8 ? "rle8_" : "rle4_") + Size(S.first, S.second);
      Put(Name, MakeBmp(L, Indices(S.first, S.second, 1u << Bits)));
      L.Palette.resize(6);
      L.ClrUsed = 6;
      Put(Name + "_pal6", MakeBmp(L, Indices(S.first, S.second, 6)));
    }
  }
  {
    // Deltas, and an end of bitmap without the last end of line.
    TBmpLayout L = MakeLayout(6, 4, 8, BiRle8);
    L.Palette = Palette(8);
    Put("rle8_delta", BuildBmp(L, {3, 9, 0, 2, 2, 1, 1, 4, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1}));
    L = MakeLayout(6, 4, 4, BiRle4);
    L.Palette = Palette(4);
    Put("rle4_delta", BuildBmp(L, {3, 0x9A, 0, 2, 0, 2, 0, 3, 0x12, 0x30, 0, 1}));
  }

  // Bit fields, in every header that holds them.
  struct TFields {
    const char* Name;
    uint16_t Bits;
    uint32_t M[4];
  };
  const TFields Fields[] = {{"565", 16, {0xF800, 0x07E0, 0x001F, 0}},
                            {"555", 16, {0x7C00, 0x03E0, 0x001F, 0}},
                            {"1555", 16, {0x7C00, 0x03E0, 0x001F, 0x8000}},
                            {"bgr565", 16, {0x001F, 0x07E0, 0xF800, 0}},
                            {"bgr24", 24, {0xFF0000, 0xFF00, 0xFF, 0}},
                            {"xrgb", 32, {0xFF0000, 0xFF00, 0xFF, 0}},
                            {"argb", 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
                            {"xbgr", 32, {0xFF, 0xFF00, 0xFF0000, 0}},
                            {"rgbx", 32, {0xFF000000, 0xFF0000, 0xFF00, 0}},
                            // Any contiguous, non-overlapping masks, narrower or wider than 8.
                            {"r8_g0ff0_b8_unusual_order", 32, {0xFF000000, 0x0FF0, 0xFF0000, 0}},
                            {"444", 16, {0x0F00, 0x00F0, 0x000F, 0}},
                            {"4444", 16, {0x0F00, 0x00F0, 0x000F, 0xF000}},
                            {"835", 16, {0xFF00, 0x00E0, 0x001F, 0}},
                            {"111", 16, {0x0001, 0x0002, 0x0004, 0}},
                            {"726", 32, {0x007F, 0x0180, 0xFC00, 0}},
                            {"101010", 32, {0x3FF00000, 0x000FFC00, 0x000003FF, 0}},
                            {"2101010", 32, {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}},
                            {"bgr24_775", 24, {0xFE0000, 0x7F00, 0xFF, 0}}};
  for (const TFields& F : Fields) {
    for (uint32_t HS : {40u, 56u, 124u}) {
      TBmpLayout L = MakeLayout(5, HS == 56 ? -3 : 3, F.Bits, BiBitfields, HS);
      std::copy(F.M, F.M + 4, L.Masks);
      Put(std::string("bitfields_") + F.Name + "_h" + std::to_string(HS),
          MakeBmp(L, Colours(5, 3)));
    }
  }

  // Every other info header.
  for (uint32_t HS : {12u, 52u, 64u, 108u}) {
    TBmpLayout L = MakeLayout(4, 3, 24, BiRgb, HS);
    Put("header" + std::to_string(HS) + "_rgb24", MakeBmp(L, Colours(4, 3)));
    L.BitCount = 8;
    L.Palette = Palette(8);
    Put("header" + std::to_string(HS) + "_pal8", MakeBmp(L, Indices(4, 3, 256)));
  }
  for (uint16_t Bits : {1, 4}) {
    TBmpLayout L = MakeLayout(9, 3, Bits, BiRgb, 12);
    L.Palette = Palette(Bits);
    Put("header12_pal" + std::to_string(Bits), MakeBmp(L, Indices(9, 3, 1u << Bits)));
  }
  {
    TBmpLayout L = MakeLayout(9, 4, 8, BiRle8, 64);
    L.Palette = Palette(8);
    Put("header64_rle8", MakeBmp(L, Indices(9, 4, 256)));
  }

  // Short palettes, and biClrUsed beyond what the depth reaches.
  {
    TBmpLayout L = MakeLayout(6, 2, 4);
    L.Palette = Palette(4);
    L.Palette.resize(3);
    L.ClrUsed = 3;
    Put("pal4_clrused3", MakeBmp(L, Indices(6, 2, 3)));
    L = MakeLayout(9, 2, 1);
    L.Palette = {0x336699};
    L.ClrUsed = 1;
    Put("pal1_clrused1", MakeBmp(L, Indices(9, 2, 1)));
    L = MakeLayout(6, 3, 8);
    L.Palette = Palette(8);
    L.Palette.resize(5);
    L.ClrUsed = 5;
    Put("pal8_clrused5", MakeBmp(L, Indices(6, 3, 5)));
    L = MakeLayout(7, 3, 4);
    L.Palette = Palette(4);
    L.ClrUsed = 200;
    Put("pal4_clrused200", MakeBmp(L, Indices(7, 3, 16)));
  }

  // The pixel data further on than the headers and palette end.
  {
    TBmpLayout L = MakeLayout(5, 3, 24);
    Put("rgb24_gap7", WithGap(MakeBmp(L, Colours(5, 3)), 7));
    L = MakeLayout(5, 3, 8);
    L.Palette = Palette(8);
    Put("pal8_gap100", WithGap(MakeBmp(L, Indices(5, 3, 256)), 100));
    L = MakeLayout(9, 4, 4, BiRle4);
    L.Palette = Palette(4);
    Put("rle4_gap3", WithGap(MakeBmp(L, Indices(9, 4, 16)), 3));
    L = MakeLayout(5, 3, 16, BiBitfields);
    L.Masks[0] = 0xF800, L.Masks[1] = 0x07E0, L.Masks[2] = 0x001F;
    Put("bitfields_565_gap2", WithGap(MakeBmp(L, Colours(5, 3)), 2));
  }

  // RLE streams that stop early: a line ended before its last pixel, the bitmap before its top.
  {
    TBmpLayout L = MakeLayout(3, 3, 8, BiRle8);
    L.Palette = Palette(8);
    Put("rle8_early_end", BuildBmp(L, {1, 9, 0, 0, 0, 3, 4, 5, 6, 0, 0, 1}));
    L = MakeLayout(8, 1, 4, BiRle4);
    L.Palette = Palette(4);
    Put("rle4_odd_runs", BuildBmp(L, {3, 0x12, 0, 5, 0x34, 0x56, 0x70, 0, 0, 1}));
  }
  std::printf("mkcorpus: %d files in %s\n", Written, Dir.c_str());
  return 0;
}
