// Pictures of one's own in PNG, JPEG, GIF and WebP, decoded by SDL2_image.
#include <SDL.h>
#include <SDL_image.h>

#include <climits>

#include "platform/backend.h"
#include "platform/picture.h"

namespace backend::sys {

bool DecodePicture(const uint8_t* Data, size_t Size, TPictureKind Kind, TPicture& Out,
                   std::string& Why) {
  const char* type = Kind == TPictureKind::Png    ? "PNG"
                     : Kind == TPictureKind::Jpeg ? "JPG"
                     : Kind == TPictureKind::Gif  ? "GIF"
                     : Kind == TPictureKind::WebP ? "WEBP"
                                                  : nullptr;
  const std::string kind = PictureKindName(Kind);
  if (!type || Size > INT_MAX) {
    Why = "it is not a PNG, JPEG, GIF or WebP picture";
    return false;
  }
  // The file's pixels as they are: the formats' own colour profiles are not applied, as the
  // page does not apply them either.
  SDL_Surface* image = IMG_LoadTyped_RW(SDL_RWFromConstMem(Data, static_cast<int>(Size)), 1, type);
  if (!image) {
    Why = "the " + kind + " decoder refuses it (" + IMG_GetError() + ")";
    return false;
  }
  if (int64_t{image->w} * image->h > MaxOwnPicturePixels) {
    SDL_FreeSurface(image);
    Why = "it has more than 4096 x 4096 pixels";
    return false;
  }
  // A palette's transparent colour becomes transparent pixels in the conversion.
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(image, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(image);
  if (!argb || SDL_LockSurface(argb) != 0) {
    Why = std::string("it can't be converted (") + SDL_GetError() + ")";
    if (argb) SDL_FreeSurface(argb);
    return false;
  }
  Out.Width = argb->w;
  Out.Height = argb->h;
  Out.Pixels.resize(static_cast<size_t>(argb->w) * static_cast<size_t>(argb->h));
  for (int y = 0; y < argb->h; y++) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(
        static_cast<const uint8_t*>(argb->pixels) + static_cast<size_t>(y) * argb->pitch);
    for (int x = 0; x < argb->w; x++)
      Out.Pixels[static_cast<size_t>(y) * argb->w + x] = OverBlack(row[x]);
  }
  SDL_UnlockSurface(argb);
  SDL_FreeSurface(argb);
  return true;
}

}  // namespace backend::sys
