// Reading of Windows bitmap files: checked headers and our own decoder, the same on every backend.
#include "platform/bmp.h"

#include "platform/backend.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace {

// No picture file we accept is larger than this.
constexpr size_t MaxFileSize = size_t{64} << 20;
// Nor has more pixels than this, whatever its encoding: the pictures are used at 120 x 120.
constexpr uint64_t MaxPixels = uint64_t{4096} * 4096;

constexpr uint32_t BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitfields = 3;
constexpr size_t FileHeaderSize = 14;

uint16_t Le16(const uint8_t* P) {
  return static_cast<uint16_t>(P[0] | P[1] << 8);
}
uint32_t Le32(const uint8_t* P) {
  return static_cast<uint32_t>(P[0]) | static_cast<uint32_t>(P[1]) << 8 |
         static_cast<uint32_t>(P[2]) << 16 | static_cast<uint32_t>(P[3]) << 24;
}

// One colour channel of a pixel value: where its field lies and how wide it is.
struct TChannel {
  uint32_t Mask = 0;
  int Shift = 0;
  int Width = 0;
};

TChannel ChannelOf(uint32_t Mask) {
  TChannel C;
  C.Mask = Mask;
  C.Shift = std::countr_zero(Mask);
  C.Width = std::popcount(Mask);
  return C;
}

// The channel's field as an 8-bit value. A wider field keeps its top 8 bits; a narrower one is
// scaled to 0..255 as value * 255 / largest value, rounded down, so that an empty field gives 0,
// a full one 255, and 5- and 6-bit fields give what 16-bit pictures have always given here.
uint32_t Channel8(uint32_t Value, const TChannel& C) {
  const uint32_t V = (Value & C.Mask) >> C.Shift;
  if (C.Width >= 8) return V >> (C.Width - 8);
  return V * 255 / ((1u << C.Width) - 1);
}

// What the headers say, once they have been checked.
struct THeader {
  uint32_t OffBits = 0;
  uint32_t InfoSize = 0;
  int64_t Width = 0;
  int64_t Height = 0;  // rows, always positive
  bool TopDown = false;
  uint32_t BitCount = 0;
  uint32_t Compression = BiRgb;
  uint32_t PaletteCount = 0;  // entries that pixel values may index, 0 without a palette
  size_t PaletteAt = 0;       // where the palette starts in the file
  TChannel Red, Green, Blue;  // fields of a pixel value above 8 bits per pixel
};

bool Contiguous(uint32_t Mask) {
  while (!(Mask & 1)) Mask >>= 1;
  return (Mask & (Mask + 1)) == 0;
}

// Bit-field masks: each colour mask non-zero, one run of bits, inside the pixel, and no two
// masks sharing a bit. The alpha mask may be 0.
bool MasksSane(const uint32_t M[4], uint32_t BitCount) {
  const uint64_t PixelBits = (uint64_t{1} << BitCount) - 1;
  uint32_t Seen = 0;
  for (int I = 0; I < 4; ++I) {
    if (M[I] == 0) {
      if (I < 3) return false;
      continue;
    }
    if (M[I] & ~PixelBits || M[I] & Seen || !Contiguous(M[I])) return false;
    Seen |= M[I];
  }
  return true;
}

bool ParseHeaders(const uint8_t* D, size_t Size, THeader& H) {
  if (Size < FileHeaderSize + 4 || D[0] != 'B' || D[1] != 'M') return false;
  H.OffBits = Le32(D + 10);
  H.InfoSize = Le32(D + 14);
  const uint32_t S = H.InfoSize;
  // 12: OS/2 1.x; 64: OS/2 2.x; 40, 52, 56, 108, 124: the Windows info headers.
  if (S != 12 && S != 40 && S != 52 && S != 56 && S != 64 && S != 108 && S != 124) return false;
  if (Size < FileHeaderSize + S) return false;
  const uint8_t* I = D + FileHeaderSize;
  uint32_t Planes, ClrUsed = 0;
  int64_t SignedHeight;
  if (S == 12) {
    H.Width = Le16(I + 4);
    SignedHeight = Le16(I + 6);
    Planes = Le16(I + 8);
    H.BitCount = Le16(I + 10);
  } else {
    H.Width = static_cast<int32_t>(Le32(I + 4));
    SignedHeight = static_cast<int32_t>(Le32(I + 8));
    Planes = Le16(I + 12);
    H.BitCount = Le16(I + 14);
    H.Compression = Le32(I + 16);
    ClrUsed = Le32(I + 32);
  }
  if (Planes != 1 || H.Width <= 0 || SignedHeight == 0) return false;
  H.TopDown = SignedHeight < 0;
  H.Height = H.TopDown ? -SignedHeight : SignedHeight;
  if (static_cast<uint64_t>(H.Width) * static_cast<uint64_t>(H.Height) > MaxPixels) return false;

  size_t HeadersEnd = FileHeaderSize + S;
  const uint32_t B = H.BitCount;
  // Without bit fields: 5-5-5 at 16 bits, 8-8-8 above.
  uint32_t M[4] = {0x7C00, 0x03E0, 0x001F, 0};
  if (B > 16) M[0] = 0xFF0000, M[1] = 0x00FF00, M[2] = 0x0000FF;
  switch (H.Compression) {
    case BiRgb:
      if (B != 1 && B != 2 && B != 4 && B != 8 && B != 16 && B != 24 && B != 32) return false;
      break;
    case BiRle8:
    case BiRle4:
      // Compressed rows are always stored bottom-up.
      if (B != (H.Compression == BiRle8 ? 8u : 4u) || H.TopDown) return false;
      break;
    case BiBitfields: {
      // OS/2 2.x gives this value another meaning.
      if ((B != 16 && B != 24 && B != 32) || S == 64) return false;
      // After a 40-byte header the three masks follow it; the later headers hold them.
      const size_t MasksAt = FileHeaderSize + 40;
      if (S == 40) HeadersEnd += 12;
      if (Size < HeadersEnd) return false;
      M[0] = Le32(D + MasksAt), M[1] = Le32(D + MasksAt + 4), M[2] = Le32(D + MasksAt + 8);
      if (S >= 56) M[3] = Le32(D + MasksAt + 12);
      if (!MasksSane(M, B)) return false;
      break;
    }
    default:  // embedded JPEG or PNG, Huffman, RLE24 and the rest
      return false;
  }
  H.Red = ChannelOf(M[0]), H.Green = ChannelOf(M[1]), H.Blue = ChannelOf(M[2]);

  if (B <= 8) {
    // Entries that pixel values may index: biClrUsed of them when it is given, never more than
    // the depth can reach. They follow the headers, and they all have to be in the file.
    const uint32_t Reach = 1u << B;
    H.PaletteCount = ClrUsed == 0 ? Reach : std::min(ClrUsed, Reach);
    H.PaletteAt = HeadersEnd;
    HeadersEnd += size_t{H.PaletteCount} * (S == 12 ? 3 : 4);
    if (Size < HeadersEnd) return false;
  }
  if (H.OffBits < HeadersEnd || H.OffBits >= Size) return false;

  if (H.Compression == BiRgb || H.Compression == BiBitfields) {
    const uint64_t RowBits = static_cast<uint64_t>(H.Width) * B;
    const uint64_t Stride = (RowBits + 31) / 32 * 4;
    // Whole padded rows, except the last row's padding below 8 bits per pixel.
    const uint64_t Need = B < 8 ? Stride * (H.Height - 1) + (RowBits + 7) / 8 : Stride * H.Height;
    if (Need > Size - H.OffBits) return false;
  } else {
    // A compressed stream fills at most 255 pixels with every two bytes; the picture may not
    // be larger than what its stream can fill (skipped pixels keep palette entry 0).
    const uint64_t Fillable = (Size - H.OffBits) / 2 * 255 + 255;
    if (static_cast<uint64_t>(H.Width) * static_cast<uint64_t>(H.Height) > Fillable) return false;
  }
  return true;
}

// The palette as 0x00RRGGBB colours: blue, green, red and (but for OS/2 1.x) a spare byte each.
std::vector<uint32_t> ReadPalette(const uint8_t* D, const THeader& H) {
  const size_t EntrySize = H.InfoSize == 12 ? 3 : 4;
  std::vector<uint32_t> Colours(H.PaletteCount);
  for (size_t K = 0; K < Colours.size(); ++K) {
    const uint8_t* E = D + H.PaletteAt + K * EntrySize;
    Colours[K] = static_cast<uint32_t>(E[2]) << 16 | static_cast<uint32_t>(E[1]) << 8 | E[0];
  }
  return Colours;
}

// Whether every palette index of every row, kept or not, is inside the palette: a picture with
// an index past its palette is refused whatever part of it is used. Each row's largest index,
// taken field by field over blocks of whole bytes that the compiler reads many at a time; the
// last byte of a row may hold fewer pixels.
template <uint32_t B>
bool IndicesInPalette(const uint8_t* D, const THeader& H, size_t Stride) {
  constexpr uint32_t PerByte = 8 / B, Mask = (1u << B) - 1;
  auto IndexAt = [](uint8_t Byte, uint32_t K) {
    return static_cast<uint8_t>((Byte >> (8 - B - K * B)) & Mask);
  };
  constexpr size_t Block = 64;
  const size_t Whole = static_cast<size_t>(H.Width) / PerByte;
  const uint32_t Rest = static_cast<uint32_t>(static_cast<uint64_t>(H.Width) % PerByte);
  for (int64_t Y = 0; Y < H.Height; ++Y) {
    const uint8_t* Row = D + H.OffBits + static_cast<size_t>(Y) * Stride;
    uint8_t Largest = 0;
    size_t I = 0;
    for (; I + Block <= Whole; I += Block) {
      for (uint32_t K = 0; K < PerByte; ++K) {
        uint8_t InBlock = 0;
        for (size_t J = 0; J < Block; ++J) InBlock = std::max(InBlock, IndexAt(Row[I + J], K));
        Largest = std::max(Largest, InBlock);
      }
    }
    for (; I < Whole; ++I) {
      for (uint32_t K = 0; K < PerByte; ++K) Largest = std::max(Largest, IndexAt(Row[I], K));
    }
    for (uint32_t K = 0; K < Rest; ++K) Largest = std::max(Largest, IndexAt(Row[Whole], K));
    if (Largest >= H.PaletteCount) return false;
  }
  return true;
}

bool IndicesInPalette(const uint8_t* D, const THeader& H, size_t Stride) {
  switch (H.BitCount) {
    case 1:
      return IndicesInPalette<1>(D, H, Stride);
    case 2:
      return IndicesInPalette<2>(D, H, Stride);
    case 4:
      return IndicesInPalette<4>(D, H, Stride);
    default:
      return IndicesInPalette<8>(D, H, Stride);
  }
}

// Uncompressed rows, padded to 4 bytes, bottom-up unless the height was negative. Pixels of 1,
// 2, 4 and 8 bits are palette indices, the leftmost pixel in a byte's high bits; wider ones
// are little-endian values split by the channel masks. Only the picture's kept top-left part
// is decoded.
bool DecodeRows(const uint8_t* D, const THeader& H, TPicture& Pic) {
  const uint32_t B = H.BitCount;
  const size_t Stride = (static_cast<size_t>(H.Width) * B + 31) / 32 * 4;
  if (B <= 8 && H.PaletteCount < (1u << B) && !IndicesInPalette(D, H, Stride)) return false;
  const std::vector<uint32_t> Palette = B <= 8 ? ReadPalette(D, H) : std::vector<uint32_t>();
  uint32_t* Dst = Pic.Pixels.data();
  for (int64_t Y = 0; Y < Pic.Height; ++Y) {
    const int64_t FileRow = H.TopDown ? Y : H.Height - 1 - Y;
    const uint8_t* Row = D + H.OffBits + static_cast<size_t>(FileRow) * Stride;
    for (int64_t X = 0; X < Pic.Width; ++X, ++Dst) {
      if (B <= 8) {
        const uint64_t Bit = static_cast<uint64_t>(X) * B;
        const uint32_t Index = (Row[Bit / 8] >> (8 - B - Bit % 8)) & ((1u << B) - 1);
        if (Index >= H.PaletteCount) return false;
        *Dst = Palette[Index];
        continue;
      }
      const uint8_t* P = Row + static_cast<size_t>(X) * (B / 8);
      uint32_t V = static_cast<uint32_t>(P[0]) | static_cast<uint32_t>(P[1]) << 8;
      if (B >= 24) V |= static_cast<uint32_t>(P[2]) << 16;
      if (B == 32) V |= static_cast<uint32_t>(P[3]) << 24;
      *Dst = Channel8(V, H.Red) << 16 | Channel8(V, H.Green) << 8 | Channel8(V, H.Blue);
    }
  }
  return true;
}

// An RLE8 or RLE4 stream, rows from the bottom. Every run and every absolute stretch must stay
// inside its row, every line and delta inside the picture, every index inside the palette, and
// the stream must end with the end-of-bitmap mark before the file ends. Pixels that the stream
// skips (deltas, lines ended early, an early end of bitmap) keep palette entry 0. The whole
// stream is checked, but only the pixels of the kept top-left part are stored.
bool DecodeRle(const uint8_t* D, size_t Size, const THeader& H, TPicture& Pic) {
  const bool Rle4 = H.Compression == BiRle4;
  const std::vector<uint32_t> Palette = ReadPalette(D, H);
  std::fill(Pic.Pixels.begin(), Pic.Pixels.end(), Palette[0]);
  const uint8_t* P = D + H.OffBits;
  const uint8_t* End = D + Size;
  int64_t X = 0, Y = 0;  // Y counts rows from the bottom
  // Whether pixel At of the current row is in the kept part, and storing it there.
  auto Kept = [&](int64_t At) { return H.Height - 1 - Y < Pic.Height && At < Pic.Width; };
  auto Store = [&](int64_t At, uint32_t Index) {
    Pic.Pixels[static_cast<size_t>((H.Height - 1 - Y) * Pic.Width + At)] = Palette[Index];
  };
  auto Put = [&](uint32_t Index) {
    if (Index >= H.PaletteCount) return false;
    if (Kept(X)) Store(X, Index);
    X++;
    return true;
  };
  while (End - P >= 2) {
    const uint8_t N = P[0], V = P[1];
    P += 2;
    if (N != 0) {  // N pixels of one index, or of two alternating ones in RLE4
      if (Y >= H.Height || X + N > H.Width) return false;
      // Every index of the run is one of these: checked once, stored where kept.
      const uint32_t First = Rle4 ? V >> 4u : V, Second = Rle4 ? V & 15u : V;
      if (First >= H.PaletteCount || (N > 1 && Second >= H.PaletteCount)) return false;
      for (int64_t K = 0; K < N && Kept(X + K); ++K) Store(X + K, K & 1 ? Second : First);
      X += N;
      continue;
    }
    if (V == 0) {  // end of line
      X = 0;
      if (++Y > H.Height) return false;
    } else if (V == 1) {  // end of bitmap
      return true;
    } else if (V == 2) {  // delta
      if (End - P < 2) return false;
      X += P[0];
      Y += P[1];
      P += 2;
      if (X > H.Width || Y > H.Height) return false;
    } else {  // an absolute stretch of V pixels, padded to an even byte count
      const size_t Bytes = Rle4 ? (V + 1u) / 2 : V;
      const size_t Padded = Bytes + (Bytes & 1);
      if (static_cast<size_t>(End - P) < Padded) return false;
      if (Y >= H.Height || X + V > H.Width) return false;
      for (int K = 0; K < V; ++K) {
        if (!Put(Rle4 ? (K & 1 ? P[K / 2] & 15u : P[K / 2] >> 4) : P[K])) return false;
      }
      P += Padded;
    }
  }
  return false;
}

}  // namespace

TBmpRead ReadBmpFile(const std::string& FileName, std::vector<uint8_t>& Bytes) {
  switch (backend::sys::ReadFile(FileName, MaxFileSize, Bytes)) {
    case backend::sys::TReadFile::Ok:
      return TBmpRead::Ok;
    case backend::sys::TReadFile::TooLarge:
      return TBmpRead::NotValid;
    case backend::sys::TReadFile::CannotOpen:
      break;
  }
  return TBmpRead::CannotOpen;
}

bool BmpHeadersFit(const uint8_t* Head, size_t HeadSize, size_t Size) {
  // The headers are read from their first 70 bytes; the size bounds everything after them.
  static_assert(BmpHeadBytes >= FileHeaderSize + 40 + 16);
  if (Head == nullptr || Size > MaxFileSize || HeadSize < std::min(Size, BmpHeadBytes)) {
    return false;
  }
  THeader H;
  return ParseHeaders(Head, Size, H);
}

bool DecodeBmp(const uint8_t* Data, size_t Size, TPicture& Out, int32_t MaxWidth,
               int32_t MaxHeight) {
  THeader H;
  if (Data == nullptr || Size > MaxFileSize || !ParseHeaders(Data, Size, H)) return false;
  TPicture Pic;
  Pic.Width = static_cast<int32_t>(std::min<int64_t>(H.Width, std::max(MaxWidth, 1)));
  Pic.Height = static_cast<int32_t>(std::min<int64_t>(H.Height, std::max(MaxHeight, 1)));
  Pic.Pixels.resize(static_cast<size_t>(Pic.Width) * static_cast<size_t>(Pic.Height));
  const bool Rle = H.Compression == BiRle8 || H.Compression == BiRle4;
  if (!(Rle ? DecodeRle(Data, Size, H, Pic) : DecodeRows(Data, H, Pic))) return false;
  Out = std::move(Pic);
  return true;
}
