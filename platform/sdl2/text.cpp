// Text in the canvas typeface on Linux desktops: fontconfig's match for the typeface, rendered
// solid (without anti-aliasing) by SDL2_ttf.
#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include "platform/backend.h"
#include "platform/sdl2/text.h"

namespace {

// The unit's state: the font, opened at its first use, and a test's font file in place of the
// canvas typeface.
struct TState {
  TTF_Font* Font = nullptr;
  int32_t FontHeight = 0;
  std::string FontFileOverride;
};

TState S;

std::string FindFontFile() {
  return S.FontFileOverride.empty() ? CanvasFontFile() : S.FontFileOverride;
}

// The font at a character height, or null with the reason.
TTF_Font* FontAt(int32_t PixelHeight, std::string& Error) {
  if (!S.Font) {
    if (!TTF_WasInit() && TTF_Init() != 0) {
      Error = std::string("Font library cannot be initialized: ") + TTF_GetError();
      return nullptr;
    }
    const std::string file = FindFontFile();
    S.Font = file.empty() ? nullptr : TTF_OpenFont(file.c_str(), PixelHeight);
    if (!S.Font) {
      Error = backend::text::NotFoundText();
      return nullptr;
    }
    S.FontHeight = PixelHeight;
  }
  if (PixelHeight != S.FontHeight) {
    TTF_SetFontSize(S.Font, PixelHeight);
    S.FontHeight = PixelHeight;
  }
  return S.Font;
}

}  // namespace

namespace backend::text {

bool Render(const std::string& Utf8, int32_t PixelHeight, std::vector<uint8_t>& Bits,
            int32_t& Width, int32_t& Height, std::string& Error) {
  // Zeroed first, so that the early returns below report an empty size; they leave Bits as it was.
  Width = Height = 0;
  TTF_Font* font = FontAt(PixelHeight, Error);
  if (!font) return false;
  if (Utf8.empty()) return true;
  SDL_Surface* s = TTF_RenderUTF8_Solid(font, Utf8.c_str(), SDL_Color{255, 255, 255, 255});
  if (!s) return true;
  Bits.assign(static_cast<size_t>(s->w) * s->h, 0);
  SDL_LockSurface(s);
  for (int y = 0; y < s->h; y++) {
    // Rows in the surface are pitch bytes apart, which can exceed the width, while Bits is packed
    // without padding.
    const uint8_t* row = static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch;
    for (int x = 0; x < s->w; x++) Bits[static_cast<size_t>(y) * s->w + x] = row[x] != 0;
  }
  SDL_UnlockSurface(s);
  Width = s->w;
  Height = s->h;
  SDL_FreeSurface(s);
  return true;
}

}  // namespace backend::text

std::string CanvasFontFile() {
  std::string file;
  if (!FcInit()) return file;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(backend::text::Typeface));
  if (!pattern) return file;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcChar8* path = nullptr;
  if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
    // The path belongs to the match, so it is copied before the match is destroyed.
    file = reinterpret_cast<const char*>(path);
  }
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return file;
}

void SetFontFileForTest(const std::string& Path) {
  S.FontFileOverride = Path;
  if (S.Font) TTF_CloseFont(S.Font);
  S.Font = nullptr;
  S.FontHeight = 0;
}
