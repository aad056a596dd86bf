// Text in the canvas typeface: fontconfig's match for it, rendered solid by SDL2_ttf.
#include "platform/text.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <cstring>
#include <vector>

#include "platform/types.h"

namespace {

struct TCacheEntry {
  std::string Text;
  int32_t PixelHeight = 0;
  std::vector<uint8_t> Bits;
  TTextMask Mask;
};

TTF_Font* Font = nullptr;
int32_t FontHeight = 0;
bool Failed = false;
std::string FontFileOverride;
TCacheEntry Cache[2];
int NextSlot = 0;
const TTextMask Empty;

std::string FindFontFile() {
  if (!FontFileOverride.empty()) return FontFileOverride;
  std::string file;
  if (!FcInit()) return file;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(DefaultTypeface));
  if (!pattern) return file;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcChar8* path = nullptr;
  if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
    file = reinterpret_cast<const char*>(path);
  }
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return file;
}

// The font at a character height; null once the lookup has failed (raised the first time).
TTF_Font* FontAt(int32_t PixelHeight) {
  if (Failed) return nullptr;
  if (!Font) {
    if (!TTF_WasInit() && TTF_Init() != 0) {
      Failed = true;
      throw EPlatformError(std::string("Font library cannot be initialized: ") + TTF_GetError());
    }
    const std::string file = FindFontFile();
    Font = file.empty() ? nullptr : TTF_OpenFont(file.c_str(), PixelHeight);
    if (!Font) {
      Failed = true;
      throw EPlatformError(std::string("Font \"") + DefaultTypeface + "\" cannot be found");
    }
    FontHeight = PixelHeight;
  }
  if (PixelHeight != FontHeight) {
    TTF_SetFontSize(Font, PixelHeight);
    FontHeight = PixelHeight;
  }
  return Font;
}

}  // namespace

const TTextMask& RenderText(const std::string& Utf8, int32_t PixelHeight) {
  for (const TCacheEntry& e : Cache) {
    if (e.PixelHeight == PixelHeight && e.Text == Utf8 && e.Mask.Bits) return e.Mask;
  }
  TTF_Font* font = FontAt(PixelHeight);
  if (!font || Utf8.empty()) return Empty;
  SDL_Surface* s = TTF_RenderUTF8_Solid(font, Utf8.c_str(), SDL_Color{255, 255, 255, 255});
  if (!s) return Empty;
  TCacheEntry& e = Cache[NextSlot];
  NextSlot = (NextSlot + 1) % 2;
  e.Text = Utf8;
  e.PixelHeight = PixelHeight;
  e.Bits.assign(static_cast<size_t>(s->w) * s->h, 0);
  SDL_LockSurface(s);
  for (int y = 0; y < s->h; y++) {
    const uint8_t* row = static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch;
    for (int x = 0; x < s->w; x++) e.Bits[static_cast<size_t>(y) * s->w + x] = row[x] != 0;
  }
  SDL_UnlockSurface(s);
  e.Mask = TTextMask{s->w, s->h, s->w, e.Bits.data()};
  SDL_FreeSurface(s);
  return e.Mask;
}

int32_t MeasureText(const std::string& Utf8, int32_t PixelHeight) {
  for (const TCacheEntry& e : Cache) {
    if (e.PixelHeight == PixelHeight && e.Text == Utf8 && e.Mask.Bits) return e.Mask.Width;
  }
  TTF_Font* font = FontAt(PixelHeight);
  int w = 0, h = 0;
  if (!font || TTF_SizeUTF8(font, Utf8.c_str(), &w, &h) != 0) return 0;
  return w;
}

void ResetText() {
  if (Font) TTF_CloseFont(Font);
  Font = nullptr;
  FontHeight = 0;
  Failed = false;
  for (TCacheEntry& e : Cache) e = TCacheEntry{};
  NextSlot = 0;
}

void SetFontFileForTest(const std::string& Path) {
  FontFileOverride = Path;
  ResetText();
}
