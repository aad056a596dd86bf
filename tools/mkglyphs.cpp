// dm_mkglyphs: bakes the canvas typeface's glyphs for the page, as the desktop renders them.
//   dm_mkglyphs OUT.inc HEIGHT...
// Renders every printable ASCII character and a missing-character glyph at each character
// height through the desktop's own text rendering, finds the pairs that kern, and then checks
// that the page's layout of baked glyphs gives the desktop's rendering of whole strings pixel
// for pixel: every frame-rate counter text up to "F/S : 99999" and a fixed sample of other
// strings. Any difference fails the build, and nothing is written.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/sdl2/text.h"
#include "platform/web/glyphs.h"

namespace {

constexpr const char* Tool = "dm_mkglyphs";

std::string Utf8Of(uint32_t C) {
  std::string s;
  if (C < 0x80) {
    s += static_cast<char>(C);
  } else if (C < 0x800) {
    s += static_cast<char>(0xC0 | C >> 6);
    s += static_cast<char>(0x80 | (C & 0x3F));
  } else if (C < 0x10000) {
    s += static_cast<char>(0xE0 | C >> 12);
    s += static_cast<char>(0x80 | (C >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (C & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | C >> 18);
    s += static_cast<char>(0x80 | (C >> 12 & 0x3F));
    s += static_cast<char>(0x80 | (C >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (C & 0x3F));
  }
  return s;
}

struct TMask {
  int32_t Width = 0, Height = 0;
  std::vector<uint8_t> Bits;
  bool operator==(const TMask&) const = default;
};

[[noreturn]] void Fail(const std::string& Why) {
  std::fprintf(stderr, "%s: %s\n", Tool, Why.c_str());
  std::exit(1);
}

TMask Desktop(const std::string& Text, int32_t PixelHeight) {
  TMask m;
  std::string error;
  if (!backend::text::Render(Text, PixelHeight, m.Bits, m.Width, m.Height, error)) Fail(error);
  m.Bits.resize(static_cast<size_t>(m.Width) * static_cast<size_t>(m.Height));
  return m;
}

// A face being baked: owns what the TBakedFace points at.
struct TFace {
  int32_t PixelHeight = 0;
  uint32_t MissingCode = 0;
  std::vector<TBakedGlyph> Glyphs;
  std::vector<TBakedPair> Pairs;
  std::vector<uint32_t> Rows;
  TBakedFace View() const {
    return TBakedFace{PixelHeight,  Glyphs.data(),         int32_t(Glyphs.size()),
                      Pairs.data(), int32_t(Pairs.size()), Rows.data()};
  }
};

TMask Baked(const TFace& Face, const std::string& Text) {
  TMask m;
  ComposeText(Face.View(), Text, m.Bits, m.Width, m.Height);
  return m;
}

std::string Picture(const TMask& M) {
  std::string s = std::to_string(M.Width) + "x" + std::to_string(M.Height) + "\n";
  for (int32_t y = 0; y < M.Height; y++) {
    for (int32_t x = 0; x < M.Width; x++)
      s += M.Bits[static_cast<size_t>(y) * M.Width + x] ? '#' : '.';
    s += '\n';
  }
  return s;
}

void Check(const TFace& Face, const std::string& Text) {
  const TMask want = Desktop(Text, Face.PixelHeight);
  const TMask got = Baked(Face, Text);
  if (want == got) return;
  Fail("\"" + Text + "\" at " + std::to_string(Face.PixelHeight) +
       " pixels differs from the desktop's rendering.\ndesktop " + Picture(want) + "baked " +
       Picture(got));
}

void AddGlyph(TFace& Face, TTF_Font* Font, uint32_t Code) {
  const TMask m = Desktop(Utf8Of(Code), Face.PixelHeight);
  if (m.Width > 32) Fail("character " + std::to_string(Code) + " is wider than 32 pixels");
  int minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
  if (TTF_GlyphMetrics32(Font, Code, &minX, &maxX, &minY, &maxY, &advance) != 0) {
    Fail(std::string("no metrics for a glyph: ") + TTF_GetError());
  }
  TBakedGlyph g;
  g.Code = Code;
  g.Origin = minX < 0 ? -minX : 0;
  g.Width = m.Width;
  g.Advance = advance;
  g.Above = maxY > TTF_FontAscent(Font) ? maxY - TTF_FontAscent(Font) : 0;
  g.Height = m.Height;
  g.FirstRow = static_cast<uint32_t>(Face.Rows.size());
  for (int32_t y = 0; y < m.Height; y++) {
    uint32_t row = 0;
    for (int32_t x = 0; x < m.Width; x++) {
      if (m.Bits[static_cast<size_t>(y) * m.Width + x]) row |= 1u << x;
    }
    Face.Rows.push_back(row);
  }
  Face.Glyphs.push_back(g);
}

TFace Bake(const std::string& File, int32_t PixelHeight) {
  TFace face;
  face.PixelHeight = PixelHeight;
  TTF_Font* font = TTF_OpenFont(File.c_str(), PixelHeight);
  if (!font) Fail("cannot open " + File + ": " + TTF_GetError());
  for (uint32_t c = 0x20; c <= 0x7E; c++) AddGlyph(face, font, c);
  // The missing-character glyph: the first private-use code point the font has no glyph for.
  uint32_t missing = 0xE000;
  while (missing < 0xF8FF && TTF_GlyphIsProvided32(font, missing)) missing++;
  face.MissingCode = missing;
  AddGlyph(face, font, missing);
  TTF_CloseFont(font);

  // Pairs: the second character's shift that makes the pair come out as the desktop's.
  for (uint32_t a = 0x20; a <= 0x7E; a++) {
    for (uint32_t b = 0x20; b <= 0x7E; b++) {
      const std::string pair = Utf8Of(a) + Utf8Of(b);
      const TMask want = Desktop(pair, PixelHeight);
      if (Baked(face, pair) == want) continue;
      bool found = false;
      for (int32_t kern : {-1, 1, -2, 2, -3, 3, -4, 4}) {
        face.Pairs.push_back(TBakedPair{a, b, kern});
        if (Baked(face, pair) == want) {
          found = true;
          break;
        }
        face.Pairs.pop_back();
      }
      if (!found) Check(face, pair);  // reports the difference
    }
  }
  return face;
}

void Verify(const TFace& Face) {
  for (int n = 0; n <= 99999; n++) Check(Face, "F/S : " + std::to_string(n));
  // A fixed sample of printable strings, and strings with characters the font lacks.
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t Range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % Range;
  };
  for (int i = 0; i < 3000; i++) {
    std::string s;
    const uint32_t length = 1 + next(24);
    for (uint32_t k = 0; k < length; k++) s += static_cast<char>(0x20 + next(95));
    Check(Face, s);
  }
  for (const char* s : {"Vennaro \xEC\x98\x88\xEC\xA0\x9C", "\xEC\x98\xA4\xEB\xA5\x98", "dotmorph",
                        "Cannot open file /Img/0.bmp."}) {
    Check(Face, s);
  }
}

void Write(const std::string& Out, const std::string& File, const std::vector<TFace>& Faces) {
  std::ostringstream o;
  o << "// Generated by tools/mkglyphs.cpp from " << File << "; do not edit.\n";
  for (size_t f = 0; f < Faces.size(); f++) {
    const TFace& face = Faces[f];
    o << "// " << face.PixelHeight << " pixels: printable ASCII, then the missing glyph (U+"
      << std::hex << face.MissingCode << std::dec << ").\n";
    o << "const TBakedGlyph Glyphs" << f << "[] = {\n";
    for (const TBakedGlyph& g : face.Glyphs) {
      o << "    {" << g.Code << ", " << g.Origin << ", " << g.Width << ", " << g.Advance << ", "
        << g.Above << ", " << g.Height << ", " << g.FirstRow << "},\n";
    }
    o << "};\nconst TBakedPair Pairs" << f << "[] = {\n";
    for (const TBakedPair& p : face.Pairs) {
      o << "    {" << p.First << ", " << p.Second << ", " << p.Kern << "},\n";
    }
    if (face.Pairs.empty()) o << "    {0, 0, 0},\n";
    o << "};\nconst uint32_t Rows" << f << "[] = {\n";
    for (size_t i = 0; i < face.Rows.size(); i++) {
      o << (i % 8 == 0 ? "    " : " ") << "0x" << std::hex << face.Rows[i] << std::dec << ",";
      if (i % 8 == 7 || i + 1 == face.Rows.size()) o << "\n";
    }
    o << "};\n";
  }
  o << "const TBakedFace BakedFaces[] = {\n";
  for (size_t f = 0; f < Faces.size(); f++) {
    o << "    {" << Faces[f].PixelHeight << ", Glyphs" << f << ", " << Faces[f].Glyphs.size()
      << ", Pairs" << f << ", " << Faces[f].Pairs.size() << ", Rows" << f << "},\n";
  }
  o << "};\n";
  const std::string tmp = Out + ".tmp";
  {
    std::ofstream file(tmp, std::ios::binary);
    file << o.str();
    if (!file.good()) Fail("cannot write " + tmp);
  }
  if (std::rename(tmp.c_str(), Out.c_str()) != 0) Fail("cannot write " + Out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUT.inc HEIGHT...\n", Tool);
    return 2;
  }
  const std::string file = CanvasFontFile();
  if (file.empty()) Fail(std::string("no font for \"") + backend::text::Typeface + "\"");
  if (!TTF_WasInit() && TTF_Init() != 0) Fail(TTF_GetError());
  std::vector<TFace> faces;
  for (int i = 2; i < argc; i++) {
    const int32_t height = std::atoi(argv[i]);
    if (height < 1 || height > 64) Fail(std::string("bad height: ") + argv[i]);
    faces.push_back(Bake(file, height));
    Verify(faces.back());
    std::printf("%s: %d pixels: %zu glyphs, %zu kerning pairs, checked\n", Tool, height,
                faces.back().Glyphs.size(), faces.back().Pairs.size());
  }
  Write(argv[1], file, faces);
  return 0;
}
