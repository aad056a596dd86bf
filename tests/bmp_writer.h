// A small header-only writer of Windows bitmap files for tools and tests: any depth, RLE, masks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace bmpw {

constexpr uint32_t BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitfields = 3, BiJpeg = 4;

// What the headers say. The writer writes every field as given, so it can make broken files.
struct TBmpLayout {
  int32_t Width = 0;
  int32_t Height = 0;  // positive: rows stored bottom-up; negative: top-down
  uint16_t BitCount = 24;
  uint32_t Compression = BiRgb;
  uint32_t HeaderSize = 40;  // 12 (OS/2), 40, 52, 56, 108, 124, or anything else as is
  uint16_t Planes = 1;
  std::vector<uint32_t> Palette;  // 0x00RRGGBB entries, written after the headers
  uint32_t ClrUsed = 0;
  uint32_t Masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha (bit fields)
  int64_t OffBitsDelta = 0;          // added to the true offset of the pixel data
};

inline TBmpLayout MakeLayout(int32_t W, int32_t H, uint16_t Bits, uint32_t Compression = BiRgb,
                             uint32_t HeaderSize = 40) {
  TBmpLayout L;
  L.Width = W;
  L.Height = H;
  L.BitCount = Bits;
  L.Compression = Compression;
  L.HeaderSize = HeaderSize;
  return L;
}

inline void Put16(std::vector<uint8_t>& B, uint32_t V) {
  B.push_back(static_cast<uint8_t>(V));
  B.push_back(static_cast<uint8_t>(V >> 8));
}
inline void Put32(std::vector<uint8_t>& B, uint32_t V) {
  Put16(B, V & 0xFFFF);
  Put16(B, V >> 16);
}

inline int64_t Rows(const TBmpLayout& L) {
  return L.Height < 0 ? -int64_t{L.Height} : L.Height;
}
inline int64_t Stride(const TBmpLayout& L) {
  return (int64_t{L.Width} * L.BitCount + 31) / 32 * 4;
}

// The file row that holds picture row Y (0 = top).
inline int64_t FileRow(const TBmpLayout& L, int64_t Y) {
  return L.Height < 0 ? Y : Rows(L) - 1 - Y;
}

// The default masks of a depth without bit fields: 5-5-5 for 16 bits, 8-8-8 above.
inline void DefaultMasks(const TBmpLayout& L, uint32_t M[4]) {
  if (L.Compression == BiBitfields) {
    std::copy(L.Masks, L.Masks + 4, M);
  } else if (L.BitCount == 16) {
    M[0] = 0x7C00, M[1] = 0x03E0, M[2] = 0x001F, M[3] = 0;
  } else {
    M[0] = 0xFF0000, M[1] = 0x00FF00, M[2] = 0x0000FF, M[3] = 0;
  }
}

// An 8-bit channel value placed into a mask's field, rounded to the field's width.
inline uint32_t ToField(uint32_t C8, uint32_t Mask) {
  if (Mask == 0) return 0;
  int Shift = 0;
  while (!((Mask >> Shift) & 1)) ++Shift;
  uint64_t Max = Mask >> Shift;
  return static_cast<uint32_t>(((C8 * Max + 127) / 255) << Shift) & Mask;
}

// Uncompressed pixel data, rows in file order with their padding. Values are palette indices
// at 8 bits and fewer, otherwise 0xAARRGGBB colours (alpha used only with an alpha mask).
inline std::vector<uint8_t> EncodePixels(const TBmpLayout& L, const std::vector<uint32_t>& V) {
  const int64_t H = Rows(L), S = Stride(L);
  std::vector<uint8_t> Out(static_cast<size_t>(S * H), 0);
  uint32_t M[4];
  DefaultMasks(L, M);
  const int Bpp = L.BitCount;
  for (int64_t Y = 0; Y < H; ++Y) {
    uint8_t* Row = Out.data() + FileRow(L, Y) * S;
    for (int64_t X = 0; X < L.Width; ++X) {
      const uint32_t P = V[static_cast<size_t>(Y * L.Width + X)];
      if (Bpp <= 8) {
        const int64_t Bit = X * Bpp;
        const int Sh = 8 - Bpp - static_cast<int>(Bit % 8);
        Row[Bit / 8] |= static_cast<uint8_t>((P & ((1u << Bpp) - 1)) << Sh);
        continue;
      }
      const uint32_t Packed = ToField((P >> 16) & 0xFF, M[0]) | ToField((P >> 8) & 0xFF, M[1]) |
                              ToField(P & 0xFF, M[2]) | ToField(P >> 24, M[3]);
      for (int K = 0; K < Bpp / 8; ++K)
        Row[X * (Bpp / 8) + K] = static_cast<uint8_t>(Packed >> (8 * K));
    }
  }
  return Out;
}

// Uncompressed pixel data of raw pixel values above 8 bits per pixel, written as they are
// (little-endian, BitCount / 8 bytes each), rows in file order with their padding.
inline std::vector<uint8_t> EncodeRaw(const TBmpLayout& L, const std::vector<uint32_t>& V) {
  const int64_t H = Rows(L), S = Stride(L);
  const int Bytes = L.BitCount / 8;
  std::vector<uint8_t> Out(static_cast<size_t>(S * H), 0);
  for (int64_t Y = 0; Y < H; ++Y) {
    uint8_t* Row = Out.data() + FileRow(L, Y) * S;
    for (int64_t X = 0; X < L.Width; ++X)
      for (int K = 0; K < Bytes; ++K)
        Row[X * Bytes + K] =
            static_cast<uint8_t>(V[static_cast<size_t>(Y * L.Width + X)] >> (8 * K));
  }
  return Out;
}

// RLE8 or RLE4 (by the layout's compression) of palette indices: runs of two or more equal
// pixels as encoded runs, longer stretches of differing pixels in absolute mode, an end of
// line after every row and the end of bitmap after the last.
inline std::vector<uint8_t> EncodeRle(const TBmpLayout& L, const std::vector<uint32_t>& V) {
  const bool Rle4 = L.Compression == BiRle4;
  const int64_t H = Rows(L), W = L.Width;
  std::vector<uint8_t> Out;
  auto Literal = [&](const uint32_t* P, int64_t N) {
    while (N > 0) {
      int64_t K = std::min<int64_t>(N, 255);
      if (K < 3) {
        for (int64_t I = 0; I < K; ++I) {
          Out.push_back(1);
          Out.push_back(static_cast<uint8_t>(Rle4 ? (P[I] << 4) : P[I]));
        }
      } else {
        Out.push_back(0);
        Out.push_back(static_cast<uint8_t>(K));
        size_t Bytes = 0;
        for (int64_t I = 0; I < K; I += Rle4 ? 2 : 1, ++Bytes) {
          uint32_t B = Rle4 ? (P[I] << 4) | (I + 1 < K ? P[I + 1] : 0) : P[I];
          Out.push_back(static_cast<uint8_t>(B));
        }
        if (Bytes & 1) Out.push_back(0);
      }
      P += K;
      N -= K;
    }
  };
  for (int64_t F = 0; F < H; ++F) {
    const int64_t Y = L.Height < 0 ? F : H - 1 - F;
    const uint32_t* Row = V.data() + Y * W;
    int64_t X = 0, LitStart = 0;
    while (X < W) {
      int64_t Run = 1;
      while (X + Run < W && Run < 255 && Row[X + Run] == Row[X]) ++Run;
      if (Run >= 2) {
        Literal(Row + LitStart, X - LitStart);
        Out.push_back(static_cast<uint8_t>(Run));
        Out.push_back(static_cast<uint8_t>(Rle4 ? (Row[X] << 4) | Row[X] : Row[X]));
        X += Run;
        LitStart = X;
      } else {
        ++X;
      }
    }
    Literal(Row + LitStart, X - LitStart);
    Out.push_back(0);
    Out.push_back(0);
  }
  Out.push_back(0);
  Out.push_back(1);
  return Out;
}

// The whole file: file header, info header, masks (after a 40-byte header with bit fields),
// palette, then the given pixel data.
inline std::vector<uint8_t> BuildBmp(const TBmpLayout& L, const std::vector<uint8_t>& Data) {
  std::vector<uint8_t> Info;
  const uint32_t HS = L.HeaderSize;
  if (HS == 12) {
    Put32(Info, 12);
    Put16(Info, static_cast<uint16_t>(L.Width));
    Put16(Info, static_cast<uint16_t>(L.Height));
    Put16(Info, L.Planes);
    Put16(Info, L.BitCount);
  } else {
    Put32(Info, HS);
    Put32(Info, static_cast<uint32_t>(L.Width));
    Put32(Info, static_cast<uint32_t>(L.Height));
    Put16(Info, L.Planes);
    Put16(Info, L.BitCount);
    Put32(Info, L.Compression);
    Put32(Info, static_cast<uint32_t>(Data.size()));
    Put32(Info, 2835);
    Put32(Info, 2835);
    Put32(Info, L.ClrUsed);
    Put32(Info, 0);
    if (HS >= 52) {
      for (int I = 0; I < 3; ++I) Put32(Info, L.Masks[I]);
    }
    if (HS >= 56) Put32(Info, L.Masks[3]);
    while (Info.size() < HS) Info.push_back(0);
    if (HS == 40 && L.Compression == BiBitfields) {
      for (int I = 0; I < 3; ++I) Put32(Info, L.Masks[I]);
    }
  }
  for (uint32_t C : L.Palette) {
    Info.push_back(static_cast<uint8_t>(C));
    Info.push_back(static_cast<uint8_t>(C >> 8));
    Info.push_back(static_cast<uint8_t>(C >> 16));
    if (HS != 12) Info.push_back(0);
  }
  std::vector<uint8_t> File;
  const uint32_t Off = static_cast<uint32_t>(14 + Info.size() + L.OffBitsDelta);
  File.push_back('B');
  File.push_back('M');
  Put32(File, static_cast<uint32_t>(14 + Info.size() + Data.size()));
  Put32(File, 0);
  Put32(File, Off);
  File.insert(File.end(), Info.begin(), Info.end());
  File.insert(File.end(), Data.begin(), Data.end());
  return File;
}

// The same file with Gap bytes of filler between the headers (and palette) and the pixel
// data, and the pixel-data offset moved past them.
inline std::vector<uint8_t> WithGap(std::vector<uint8_t> File, uint32_t Gap) {
  const uint32_t Off = static_cast<uint32_t>(File[10]) | static_cast<uint32_t>(File[11]) << 8 |
                       static_cast<uint32_t>(File[12]) << 16 |
                       static_cast<uint32_t>(File[13]) << 24;
  File.insert(File.begin() + Off, Gap, uint8_t{0xEE});
  for (int K = 0; K < 4; ++K) File[10 + K] = static_cast<uint8_t>((Off + Gap) >> (8 * K));
  return File;
}

// Encodes the values as the layout says (RLE for RLE8/RLE4) and builds the file.
inline std::vector<uint8_t> MakeBmp(const TBmpLayout& L, const std::vector<uint32_t>& V) {
  const bool Rle = L.Compression == BiRle8 || L.Compression == BiRle4;
  return BuildBmp(L, Rle ? EncodeRle(L, V) : EncodePixels(L, V));
}

inline bool WriteFile(const std::string& Path, const std::vector<uint8_t>& Bytes) {
  FILE* F = std::fopen(Path.c_str(), "wb");
  if (!F) return false;
  const bool Ok = Bytes.empty() || std::fwrite(Bytes.data(), 1, Bytes.size(), F) == Bytes.size();
  return std::fclose(F) == 0 && Ok;
}

// Large pictures made straight from a formula, quickly, for what a picture costs to load.
// 24 bits per pixel, pixel (X, Y) from the top-left coloured LargeColour(X, Y).
inline uint32_t LargeColour(int64_t X, int64_t Y) {
  return static_cast<uint32_t>((X & 255) << 16 | (Y & 255) << 8 | ((X * 3 + Y * 5) & 255));
}
inline std::vector<uint8_t> LargeRgb24(int32_t W, int32_t H, bool TopDown) {
  const TBmpLayout L = MakeLayout(W, TopDown ? -H : H, 24);
  std::vector<uint8_t> Data(static_cast<size_t>(Stride(L) * H), 0);
  for (int64_t Y = 0; Y < H; ++Y) {
    uint8_t* Row = Data.data() + FileRow(L, Y) * Stride(L);
    for (int64_t X = 0; X < W; ++X) {
      const uint32_t C = LargeColour(X, Y);
      Row[3 * X] = static_cast<uint8_t>(C), Row[3 * X + 1] = static_cast<uint8_t>(C >> 8);
      Row[3 * X + 2] = static_cast<uint8_t>(C >> 16);
    }
  }
  return BuildBmp(L, Data);
}

// RLE8 or RLE4 with a full palette (entry I coloured LargePalette(I)), every row of runs of 255
// pixels (the last one shorter). Run R of the row stored Y-th from the bottom is of index
// (R + Y) in RLE8; in RLE4 it alternates (R + Y) and (R + Y + 1), both modulo 16.
inline uint32_t LargePalette(uint32_t I) {
  return I << 16 | (255 - I) << 8 | ((I * 37) & 255);
}
inline uint32_t LargeRleIndex(uint32_t Compression, int32_t H, int64_t X, int64_t Y) {
  const int64_t Run = X / 255, FromBottom = H - 1 - Y, K = X % 255;
  if (Compression == BiRle8) return static_cast<uint32_t>((Run + FromBottom) & 255);
  return static_cast<uint32_t>((Run + FromBottom + (K & 1)) & 15);
}
inline TBmpLayout LargeRleLayout(int32_t W, int32_t H, uint32_t Compression) {
  TBmpLayout L = MakeLayout(W, H, Compression == BiRle8 ? 8 : 4, Compression);
  for (uint32_t I = 0; I < (Compression == BiRle8 ? 256u : 16u); ++I)
    L.Palette.push_back(LargePalette(I));
  return L;
}
inline std::vector<uint8_t> LargeRleStream(int32_t W, int32_t H, uint32_t Compression) {
  std::vector<uint8_t> S;
  for (int64_t Y = 0; Y < H; ++Y) {
    for (int64_t X = 0; X < W; X += 255) {
      const int64_t Run = X / 255, N = std::min<int64_t>(255, W - X);
      S.push_back(static_cast<uint8_t>(N));
      S.push_back(Compression == BiRle8
                      ? static_cast<uint8_t>((Run + Y) & 255)
                      : static_cast<uint8_t>(((Run + Y) & 15) << 4 | ((Run + Y + 1) & 15)));
    }
    S.push_back(0);
    S.push_back(Y + 1 < H ? 0 : 1);  // end of line, then end of bitmap
  }
  return S;
}
inline std::vector<uint8_t> LargeRle(int32_t W, int32_t H, uint32_t Compression) {
  return BuildBmp(LargeRleLayout(W, H, Compression), LargeRleStream(W, H, Compression));
}

}  // namespace bmpw
