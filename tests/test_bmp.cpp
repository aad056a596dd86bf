// The picture reader against a table of good and hostile files made in a temporary directory.
#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/bmp.h"
#include "tests/bmp_writer.h"

namespace fs = std::filesystem;
using namespace bmpw;

namespace {

// The largest single allocation SDL makes, counted through its memory hooks.
size_t SdlLargestAlloc = 0;
void* CountMalloc(size_t N) {
  SdlLargestAlloc = std::max(SdlLargestAlloc, N);
  return std::malloc(N);
}
void* CountCalloc(size_t N, size_t S) {
  SdlLargestAlloc = std::max(SdlLargestAlloc, N * S);
  return std::calloc(N, S);
}
void* CountRealloc(void* P, size_t N) {
  SdlLargestAlloc = std::max(SdlLargestAlloc, N);
  return std::realloc(P, N);
}
void CountFree(void* P) {
  std::free(P);
}

struct TSdlMemoryHooks : ::testing::Environment {
  void SetUp() override {
    SDL_SetMemoryFunctions(CountMalloc, CountCalloc, CountRealloc, CountFree);
  }
};
const auto* const Hooks = ::testing::AddGlobalTestEnvironment(new TSdlMemoryHooks);

// Pictures whose colours survive every depth exactly: channels 0 or 255 only.
const std::vector<uint32_t> Primaries = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF,
                                         0x000000, 0xFFFF00, 0x00FFFF, 0xFF00FF};

std::vector<uint32_t> PrimaryPicture(int W, int H) {
  std::vector<uint32_t> V(static_cast<size_t>(W) * H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) V[Y * W + X] = Primaries[(X + 3 * Y) % Primaries.size()];
  return V;
}

// A 120 x 120 picture in which every pixel differs from its neighbours and from its mirror.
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

TBmpLayout Layout(int32_t W, int32_t H, uint16_t Bits, uint32_t Compression = BiRgb) {
  TBmpLayout L;
  L.Width = W;
  L.Height = H;
  L.BitCount = Bits;
  L.Compression = Compression;
  return L;
}

TBmpLayout Paletted(int32_t W, int32_t H, uint16_t Bits, uint32_t Compression = BiRgb) {
  TBmpLayout L = Layout(W, H, Bits, Compression);
  L.Palette = Bits == 8 ? Palette256()
                        : std::vector<uint32_t>(Palette16.begin(), Palette16.begin() + (1 << Bits));
  return L;
}

TBmpLayout Fields(int32_t W, int32_t H, uint16_t Bits, uint32_t R, uint32_t G, uint32_t B,
                  uint32_t A = 0, uint32_t HeaderSize = 40) {
  TBmpLayout L = Layout(W, H, Bits, BiBitfields);
  L.HeaderSize = HeaderSize;
  L.Masks[0] = R, L.Masks[1] = G, L.Masks[2] = B, L.Masks[3] = A;
  return L;
}

// An RLE file around a hand-written stream (for the cases an encoder never makes).
std::vector<uint8_t> RleFile(int32_t W, int32_t H, uint32_t Compression,
                             std::vector<uint8_t> Stream, uint32_t ClrUsed = 0) {
  TBmpLayout L = Paletted(W, H, Compression == BiRle8 ? 8 : 4, Compression);
  if (ClrUsed) {
    L.Palette.resize(ClrUsed);
    L.ClrUsed = ClrUsed;
  }
  return BuildBmp(L, Stream);
}

// A good 8-bit file with some bytes changed.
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

const std::vector<uint8_t> Good24 = MakeBmp(Layout(4, 3, 24), PrimaryPicture(4, 3));

enum class TExpect { Loads, CannotOpen, NotValid };

// Makes a fixture in its own empty directory and gives the path to read; nullopt skips.
using TMake = std::function<std::optional<fs::path>(const fs::path& Dir)>;

struct TCase {
  TCase(std::string N, TMake M, TExpect E, int32_t W = 0, int32_t H = 0,
        std::vector<uint32_t> P = {})
      : Name(std::move(N)),
        Make(std::move(M)),
        Expect(E),
        Width(W),
        Height(H),
        Pixels(std::move(P)) {}
  std::string Name;
  TMake Make;
  TExpect Expect;
  int32_t Width, Height;
  std::vector<uint32_t> Pixels;  // expected, top-left first
};

TMake Bytes(std::vector<uint8_t> B, std::string Name = "0.bmp") {
  return [B = std::move(B), Name](const fs::path& Dir) -> std::optional<fs::path> {
    const fs::path P = Dir / fs::u8path(Name);
    if (!WriteFile(P.string(), B)) return std::nullopt;
    return P;
  };
}

TCase Loads(std::string Name, const TBmpLayout& L, const std::vector<uint32_t>& Values,
            std::vector<uint32_t> Expected) {
  return {std::move(Name), Bytes(MakeBmp(L, Values)),           TExpect::Loads,
          L.Width,         L.Height < 0 ? -L.Height : L.Height, std::move(Expected)};
}
TCase LoadsColours(std::string Name, const TBmpLayout& L, const std::vector<uint32_t>& Colours) {
  return Loads(std::move(Name), L, Colours, Colours);
}
TCase LoadsIndices(std::string Name, const TBmpLayout& L, const std::vector<uint32_t>& Idx) {
  return Loads(std::move(Name), L, Idx, Lookup(L.Palette, Idx));
}
TCase Fails(std::string Name, std::vector<uint8_t> B) {
  return {std::move(Name), Bytes(std::move(B)), TExpect::NotValid};
}

std::vector<TCase> Cases() {
  std::vector<TCase> C;
  const auto Full = FullPicture(120, 120);
  // Bottom-up and top-down rows give the same picture.
  C.push_back(LoadsColours("24-bit 120x120 bottom-up", Layout(120, 120, 24), Full));
  C.push_back(LoadsColours("24-bit 120x120 top-down", Layout(120, -120, 24), Full));
  C.push_back(LoadsColours("24-bit 5x3, padded rows", Layout(5, 3, 24), FullPicture(5, 3)));
  C.push_back(LoadsColours("24-bit 1x1", Layout(1, 1, 24), {0x123456}));
  C.push_back(LoadsColours("32-bit", Layout(7, 3, 32), FullPicture(7, 3)));
  C.push_back(LoadsColours("32-bit top-down", Layout(7, -3, 32), FullPicture(7, 3)));
  C.push_back(LoadsColours("16-bit 5-5-5", Layout(5, 3, 16), PrimaryPicture(5, 3)));
  C.push_back(LoadsIndices("1-bit 13x3", Paletted(13, 3, 1), Indices(13, 3, 2)));
  C.push_back(LoadsIndices("2-bit 5x2", Paletted(5, 2, 2), Indices(5, 2, 4)));
  C.push_back(LoadsIndices("4-bit 7x3", Paletted(7, 3, 4), Indices(7, 3, 16)));
  C.push_back(LoadsIndices("8-bit 5x3", Paletted(5, 3, 8), Indices(5, 3, 256)));
  C.push_back(LoadsIndices("8-bit top-down", Paletted(5, -3, 8), Indices(5, 3, 256)));
  {
    TBmpLayout L = Paletted(6, 4, 8);
    L.Palette.resize(5);
    L.ClrUsed = 5;
    C.push_back(LoadsIndices("8-bit with a 5-entry palette", L, Indices(6, 4, 5)));
  }
  C.push_back(LoadsIndices("RLE8 9x4", Paletted(9, 4, 8, BiRle8), Indices(9, 4, 256)));
  C.push_back(LoadsIndices("RLE4 9x4", Paletted(9, 4, 4, BiRle4), Indices(9, 4, 16)));
  C.push_back(LoadsIndices("RLE8 120x120", Paletted(120, 120, 8, BiRle8), Indices(120, 120, 256)));
  {
    // A delta over two pixels of the bottom row and to the top row: skipped pixels are index 0.
    TCase T{"RLE8 with a delta", Bytes(RleFile(4, 2, BiRle8, {2, 5, 0, 2, 1, 1, 1, 7, 0, 1})),
            TExpect::Loads, 4, 2};
    const auto P = Palette256();
    T.Pixels = {P[0], P[0], P[0], P[7], P[5], P[5], P[0], P[0]};
    C.push_back(T);
  }
  C.push_back(LoadsColours("16-bit bit fields 5-6-5", Fields(5, 3, 16, 0xF800, 0x07E0, 0x001F),
                           PrimaryPicture(5, 3)));
  C.push_back(LoadsColours("32-bit bit fields BGR", Fields(5, 3, 32, 0xFF, 0xFF00, 0xFF0000),
                           FullPicture(5, 3)));
  {
    // Alpha is dropped, the colour stays.
    auto V = FullPicture(5, 3);
    auto A = V;
    for (auto& P : A) P |= 0x80000000;
    C.push_back(Loads("32-bit bit fields with alpha, 56-byte header",
                      Fields(5, 3, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 56), A, V));
  }
  for (uint32_t HS : {52u, 56u, 64u, 108u, 124u}) {
    TBmpLayout L = Layout(5, 3, 24);
    L.HeaderSize = HS;
    C.push_back(LoadsColours(std::to_string(HS) + "-byte info header", L, FullPicture(5, 3)));
  }
  {
    TBmpLayout L = Paletted(5, 3, 8);
    L.HeaderSize = 12;
    C.push_back(LoadsIndices("OS/2 12-byte header, 8-bit", L, Indices(5, 3, 256)));
    L = Layout(5, 3, 24);
    L.HeaderSize = 12;
    C.push_back(LoadsColours("OS/2 12-byte header, 24-bit", L, FullPicture(5, 3)));
  }
  {
    TCase T = LoadsColours("path with spaces and non-ASCII", Layout(3, 2, 24), FullPicture(3, 2));
    T.Make = Bytes(MakeBmp(Layout(3, 2, 24), FullPicture(3, 2)), "Bilder für 그림 0.bmp");
    C.push_back(T);
  }

  // Files that can't be opened.
  C.push_back({"missing file", [](const fs::path& D) { return D / "0.bmp"; }, TExpect::CannotOpen});
  C.push_back({"a directory named 0.bmp",
               [](const fs::path& D) -> std::optional<fs::path> {
                 fs::create_directory(D / "0.bmp");
                 return D / "0.bmp";
               },
               TExpect::CannotOpen});
  C.push_back({"a FIFO named 0.bmp (must not hang)",
               [](const fs::path& D) -> std::optional<fs::path> {
                 if (mkfifo((D / "0.bmp").c_str(), 0600) != 0) return std::nullopt;
                 return D / "0.bmp";
               },
               TExpect::CannotOpen});
  C.push_back({"no read permission",
               [](const fs::path& D) -> std::optional<fs::path> {
                 const fs::path P = D / "0.bmp";
                 if (!WriteFile(P.string(), Good24) || chmod(P.c_str(), 0) != 0)
                   return std::nullopt;
                 // Root reads anyway: then there is nothing to test here.
                 const int Fd = open(P.c_str(), O_RDONLY);
                 if (Fd >= 0) {
                   close(Fd);
                   return std::nullopt;
                 }
                 return P;
               },
               TExpect::CannotOpen});
  C.push_back({"a file whose reading fails (/proc/self/mem)",
               [](const fs::path&) -> std::optional<fs::path> {
                 if (!fs::exists("/proc/self/mem")) return std::nullopt;
                 return fs::path("/proc/self/mem");
               },
               TExpect::CannotOpen});
  C.push_back({"a name with a NUL in it",
               [](const fs::path& D) -> std::optional<fs::path> {
                 if (!WriteFile((D / "0.bmp").string(), Good24)) return std::nullopt;
                 return fs::path((D / "0.bmp").string() + std::string(1, '\0') + "x");
               },
               TExpect::CannotOpen});
  C.push_back({"larger than any picture (sparse 65 MiB)",
               [](const fs::path& D) -> std::optional<fs::path> {
                 const fs::path P = D / "0.bmp";
                 if (!WriteFile(P.string(), Good24) || truncate(P.c_str(), 65 << 20) != 0)
                   return std::nullopt;
                 return P;
               },
               TExpect::NotValid});

  // Broken or hostile contents.
  C.push_back(Fails("empty file", {}));
  C.push_back(Fails("one byte", {'B'}));
  C.push_back(Fails("only the signature", {'B', 'M'}));
  C.push_back(Fails("wrong signature", Patched(Good24, 0, {'M', 'B'})));
  C.push_back(Fails("info header truncated", Cut(Good24, 30)));
  C.push_back(Fails("pixel data truncated", Cut(Good24, Good24.size() - 1)));
  C.push_back(Fails("width 0", Patched(Good24, 18, Le32(0))));
  C.push_back(Fails("height 0", Patched(Good24, 22, Le32(0))));
  C.push_back(Fails("negative width", Patched(Good24, 18, Le32(-4))));
  C.push_back(Fails("height INT32_MIN", Patched(Good24, 22, Le32(INT32_MIN))));
  C.push_back(Fails("100000 x 100000 in a tiny file",
                    Patched(Patched(Good24, 18, Le32(100000)), 22, Le32(100000))));
  C.push_back(
      Fails("100000 x 100000 RLE8 in a tiny file", RleFile(100000, 100000, BiRle8, {0, 1})));
  C.push_back(Fails("RLE8 larger than its stream can fill",
                    RleFile(300, 300, BiRle8, {0, 2, 255, 255, 0, 2, 45, 45, 0, 1})));
  C.push_back(Fails("one pixel more than the cap (1-bit, 2 MiB)", [] {
    TBmpLayout L = Paletted(4097, 4096, 1);
    return BuildBmp(L, std::vector<uint8_t>(size_t{4096} * 516, 0));
  }()));
  C.push_back(Fails("4096 x 4096 x 32 bits in a tiny file",
                    Patched(Patched(Patched(Good24, 18, Le32(4096)), 22, Le32(4096)), 28, {32})));
  for (uint8_t Bits : {0, 3, 7, 12, 15, 48, 64})
    C.push_back(Fails(std::to_string(Bits) + " bits per pixel", Patched(Good24, 28, {Bits, 0})));
  C.push_back(Fails("2 planes", Patched(Good24, 26, {2})));
  C.push_back(Fails("20-byte info header", Patched(Good24, 14, Le32(20))));
  C.push_back(Fails("info header larger than the file", Patched(Good24, 14, Le32(124))));
  C.push_back(Fails("compression 4 (JPEG)", Patched(Good24, 30, Le32(4))));
  C.push_back(Fails("compression 5 (PNG)", Patched(Good24, 30, Le32(5))));
  C.push_back(Fails("compression 6 (alpha bit fields)", Patched(Good24, 30, Le32(6))));
  C.push_back(Fails("pixel data offset past the end", Patched(Good24, 10, Le32(100000))));
  C.push_back(
      Fails("pixel data offset at the end", Patched(Good24, 10, Le32(int32_t(Good24.size())))));
  C.push_back(Fails("pixel data offset inside the headers", Patched(Good24, 10, Le32(20))));
  {
    TBmpLayout L = Paletted(5, 3, 8);
    L.Palette.resize(4);
    L.ClrUsed = 4;
    C.push_back(Fails("8-bit index past the palette", MakeBmp(L, Indices(5, 3, 6))));
    L = Paletted(5, 3, 4);
    L.Palette.resize(3);
    L.ClrUsed = 3;
    C.push_back(Fails("4-bit index past the palette", MakeBmp(L, Indices(5, 3, 5))));
    L = Paletted(9, 4, 8, BiRle8);
    L.Palette.resize(4);
    L.ClrUsed = 4;
    C.push_back(Fails("RLE8 index past the palette", MakeBmp(L, Indices(9, 4, 8))));
    L = Paletted(9, 4, 4, BiRle4);
    L.Palette.resize(4);
    L.ClrUsed = 4;
    C.push_back(Fails("RLE4 index past the palette", MakeBmp(L, Indices(9, 4, 8))));
  }
  {
    // The low nibble after an odd pixel count is never drawn, so it may be anything.
    TCase T{"RLE4 unused nibbles past the palette",
            Bytes(RleFile(4, 1, BiRle4, {1, 0x1F, 0, 3, 0x10, 0x1F, 0, 1}, 2)), TExpect::Loads, 4,
            1};
    T.Pixels = {Palette16[1], Palette16[1], Palette16[0], Palette16[1]};
    C.push_back(T);
  }
  C.push_back(Fails("palette truncated", Cut(MakeBmp(Paletted(2, 1, 8), {0, 1}), 54 + 200)));
  C.push_back(Fails("RLE8 run past the row", RleFile(4, 2, BiRle8, {5, 1, 0, 1})));
  C.push_back(Fails("RLE8 absolute stretch past the row",
                    RleFile(4, 2, BiRle8, {0, 5, 1, 2, 3, 4, 5, 0, 0, 1})));
  C.push_back(Fails("RLE4 run past the row", RleFile(4, 2, BiRle4, {5, 0x11, 0, 1})));
  C.push_back(Fails("RLE8 rows past the image",
                    RleFile(2, 2, BiRle8, {2, 1, 0, 0, 2, 1, 0, 0, 2, 1, 0, 1})));
  C.push_back(Fails("RLE8 delta past the image", RleFile(4, 2, BiRle8, {0, 2, 0, 3, 1, 1, 0, 1})));
  C.push_back(Fails("RLE8 delta past the row", RleFile(4, 2, BiRle8, {0, 2, 5, 0, 0, 1})));
  C.push_back(Fails("RLE8 without end of bitmap", RleFile(2, 1, BiRle8, {2, 1, 0, 0})));
  C.push_back(Fails("RLE8 absolute stretch cut short", RleFile(8, 1, BiRle8, {0, 6, 1, 2, 3})));
  C.push_back(Fails("RLE8 top-down", BuildBmp(
                                         [] {
                                           TBmpLayout L = Paletted(2, -1, 8, BiRle8);
                                           return L;
                                         }(),
                                         {2, 1, 0, 1})));
  C.push_back(Fails("RLE8 at 4 bits", BuildBmp(Paletted(2, 1, 4, BiRle8), {2, 1, 0, 1})));
  C.push_back(Fails("bit fields with zero masks",
                    MakeBmp(Fields(5, 3, 32, 0, 0, 0), PrimaryPicture(5, 3))));
  C.push_back(Fails("bit fields with overlapping masks",
                    MakeBmp(Fields(5, 3, 32, 0xFFFF00, 0xFF00, 0xFF), PrimaryPicture(5, 3))));
  C.push_back(Fails("bit fields with alpha over red",
                    MakeBmp(Fields(5, 3, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000 | 0x10000, 56),
                            PrimaryPicture(5, 3))));
  C.push_back(Fails("bit fields past the pixel's bits",
                    MakeBmp(Fields(5, 3, 16, 0xF8000, 0x07E0, 0x001F), PrimaryPicture(5, 3))));
  C.push_back(
      Fails("bit fields at 8 bits", MakeBmp(Fields(5, 3, 8, 0xE0, 0x1C, 0x03), Indices(5, 3, 4))));
  C.push_back(LoadsColours("16-bit bit fields 4-4-4", Fields(5, 3, 16, 0xF00, 0xF0, 0xF),
                           PrimaryPicture(5, 3)));
  C.push_back(Fails("bit fields masks cut off",
                    Cut(MakeBmp(Fields(1, 1, 32, 0xFF0000, 0xFF00, 0xFF), {0}), 60)));
  return C;
}

TEST(BmpReader, TableOfGoodAndHostileFiles) {
  const fs::path Root = fs::temp_directory_path() / ("dm_bmp_" + std::to_string(getpid()));
  fs::remove_all(Root);
  fs::create_directories(Root);
  const std::vector<TCase> All = Cases();
  for (size_t I = 0; I < All.size(); ++I) {
    const TCase& T = All[I];
    SCOPED_TRACE(T.Name);
    const fs::path Dir = Root / std::to_string(I);
    fs::create_directory(Dir);
    const std::optional<fs::path> Path = T.Make(Dir);
    if (!Path) {
      std::printf("[  SKIP    ] %s: no fixture here\n", T.Name.c_str());
      continue;
    }
    const auto Start = std::chrono::steady_clock::now();
    SdlLargestAlloc = 0;
    std::vector<uint8_t> B;
    TPicture Pic;
    TExpect Got = TExpect::NotValid;
    switch (ReadBmpFile(Path->string(), B)) {
      case TBmpRead::CannotOpen:
        Got = TExpect::CannotOpen;
        break;
      case TBmpRead::NotValid:
        Got = TExpect::NotValid;
        break;
      case TBmpRead::Ok:
        Got = DecodeBmp(B.data(), B.size(), Pic) ? TExpect::Loads : TExpect::NotValid;
        break;
    }
    const double Ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
    EXPECT_EQ(static_cast<int>(Got), static_cast<int>(T.Expect));
    // No header claim makes the reader allocate more than the file's pixel data can fill.
    EXPECT_LE(SdlLargestAlloc, 16 * B.size() + 65536);
    EXPECT_LT(Ms, 500.0);
    if (T.Expect == TExpect::Loads && Got == TExpect::Loads) {
      EXPECT_EQ(Pic.Width, T.Width);
      EXPECT_EQ(Pic.Height, T.Height);
      EXPECT_EQ(Pic.Pixels, T.Pixels);
    }
  }
  std::error_code Ec;
  for (auto& E : fs::recursive_directory_iterator(Root, Ec)) chmod(E.path().c_str(), 0700);
  fs::remove_all(Root, Ec);
}

// A failed decode leaves the picture as it was.
TEST(BmpReader, FailureLeavesThePictureAlone) {
  TPicture Pic;
  const auto Good = MakeBmp(Layout(2, 2, 24), PrimaryPicture(2, 2));
  ASSERT_TRUE(DecodeBmp(Good.data(), Good.size(), Pic));
  EXPECT_FALSE(DecodeBmp(Good.data(), Good.size() - 1, Pic));
  EXPECT_EQ(Pic.Width, 2);
  EXPECT_EQ(Pic.Pixels, PrimaryPicture(2, 2));
  EXPECT_FALSE(DecodeBmp(nullptr, 0, Pic));
}

}  // namespace
