// Checked reading of Windows bitmap files: our own header and RLE checks, then SDL2's reader.
#include "platform/bmp.h"

#include "platform/backend.h"

#include <SDL.h>

#include <algorithm>
#include <memory>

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
      uint32_t M[4] = {Le32(D + MasksAt), Le32(D + MasksAt + 4), Le32(D + MasksAt + 8), 0};
      if (S >= 56) M[3] = Le32(D + MasksAt + 12);
      if (!MasksSane(M, B)) return false;
      break;
    }
    default:  // embedded JPEG or PNG, Huffman, RLE24 and the rest
      return false;
  }

  if (B <= 8) {
    // Entries that pixel values may index; the reader takes at most 256, whatever the header
    // claims. Only the entries that the depth can reach have to be in the file.
    const uint32_t Reach = 1u << B;
    H.PaletteCount = ClrUsed == 0 ? Reach : std::min(ClrUsed, 256u);
    HeadersEnd += size_t{std::min(H.PaletteCount, Reach)} * (S == 12 ? 3 : 4);
    if (Size < HeadersEnd) return false;
  }
  if (H.OffBits < HeadersEnd || H.OffBits >= Size) return false;

  if (H.Compression == BiRgb || H.Compression == BiBitfields) {
    const uint64_t RowBits = static_cast<uint64_t>(H.Width) * B;
    const uint64_t Stride = (RowBits + 31) / 32 * 4;
    // The reader reads whole padded rows, except the last row's padding below 8 bits.
    const uint64_t Need = B < 8 ? Stride * (H.Height - 1) + (RowBits + 7) / 8 : Stride * H.Height;
    if (Need > Size - H.OffBits) return false;
  } else {
    // A compressed stream fills at most 255 pixels with every two bytes; the picture may not
    // be larger than what its stream can fill (skipped pixels are left black).
    const uint64_t Fillable = (Size - H.OffBits) / 2 * 255 + 255;
    if (static_cast<uint64_t>(H.Width) * static_cast<uint64_t>(H.Height) > Fillable) return false;
  }
  return true;
}

// Walks an RLE8 or RLE4 stream without writing anything: every run and every absolute stretch
// must stay inside its row, every line and delta inside the picture, every index inside the
// palette, and the stream must end with the end-of-bitmap mark before the file ends.
bool RleStreamSane(const uint8_t* D, size_t Size, const THeader& H) {
  const bool Rle4 = H.Compression == BiRle4;
  const uint8_t* P = D + H.OffBits;
  const uint8_t* End = D + Size;
  int64_t X = 0, Y = 0;  // Y counts rows from the bottom
  // The indices that N pixels take from one byte: both nibbles of RLE4 only when N >= 2.
  auto Indices = [&](uint8_t V, int64_t N) {
    if (!Rle4) return V < H.PaletteCount;
    return (V >> 4) < H.PaletteCount && (N < 2 || (V & 15u) < H.PaletteCount);
  };
  while (End - P >= 2) {
    const uint8_t N = P[0], V = P[1];
    P += 2;
    if (N != 0) {
      if (Y >= H.Height || X + N > H.Width || !Indices(V, N)) return false;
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
      for (int64_t K = 0; K < V; K += Rle4 ? 2 : 1) {
        if (!Indices(P[Rle4 ? K / 2 : K], V - K)) return false;
      }
      X += V;
      P += Padded;
    }
  }
  return false;
}

struct TSurfaceDeleter {
  void operator()(SDL_Surface* S) const { SDL_FreeSurface(S); }
};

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

bool DecodeBmp(const uint8_t* Data, size_t Size, TPicture& Out) {
  THeader H;
  if (Data == nullptr || Size > MaxFileSize || !ParseHeaders(Data, Size, H)) return false;
  if ((H.Compression == BiRle8 || H.Compression == BiRle4) && !RleStreamSane(Data, Size, H))
    return false;

  SDL_RWops* Rw = SDL_RWFromConstMem(Data, static_cast<int>(Size));
  if (Rw == nullptr) return false;
  std::unique_ptr<SDL_Surface, TSurfaceDeleter> S(SDL_LoadBMP_RW(Rw, 1));
  if (!S || S->w != H.Width || S->h != H.Height || S->pixels == nullptr) return false;
  if (SDL_MUSTLOCK(S.get()) && SDL_LockSurface(S.get()) != 0) return false;

  const SDL_PixelFormat* F = S->format;
  const int Bpp = F->BytesPerPixel;
  const SDL_Palette* Pal = F->palette;
  if (Pal ? Bpp != 1 : (Bpp < 2 || Bpp > 4)) return false;

  // The reader's surface is top-down whatever the file's row order.
  TPicture Pic;
  Pic.Width = S->w;
  Pic.Height = S->h;
  Pic.Pixels.resize(static_cast<size_t>(S->w) * static_cast<size_t>(S->h));
  uint32_t* Dst = Pic.Pixels.data();
  for (int Y = 0; Y < S->h; ++Y) {
    const uint8_t* Row = static_cast<const uint8_t*>(S->pixels) + static_cast<size_t>(Y) * S->pitch;
    for (int X = 0; X < S->w; ++X, ++Dst) {
      uint8_t R, G, B;
      if (Pal) {
        const uint8_t Index = Row[X];
        if (Index >= Pal->ncolors) return false;
        R = Pal->colors[Index].r, G = Pal->colors[Index].g, B = Pal->colors[Index].b;
      } else {
        const uint8_t* P = Row + static_cast<size_t>(X) * Bpp;
        uint32_t V = 0;
        for (int K = Bpp - 1; K >= 0; --K) V = V << 8 | P[K];
        SDL_GetRGB(V, F, &R, &G, &B);
      }
      *Dst = static_cast<uint32_t>(R) << 16 | static_cast<uint32_t>(G) << 8 | B;
    }
  }
  Out = std::move(Pic);
  return true;
}
