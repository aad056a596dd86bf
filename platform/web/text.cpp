// Text in the canvas typeface in a browser: glyphs baked at build time from the desktop's own
// rendering (tools/mkglyphs.cpp), laid out as the desktop lays them out.
#include <iterator>

#include "platform/backend.h"
#include "platform/web/glyphs.h"

namespace {
#include "glyphs.inc"
}  // namespace

namespace backend::text {

bool Render(const std::string& Utf8, int32_t PixelHeight, std::vector<uint8_t>& Bits,
            int32_t& Width, int32_t& Height, std::string& Error) {
  Width = Height = 0;
  for (const TBakedFace& face : BakedFaces) {
    if (face.PixelHeight != PixelHeight) continue;
    ComposeText(face, Utf8, Bits, Width, Height);
    return true;
  }
  Error = NotFoundText() + " at " + std::to_string(PixelHeight) + " pixels";
  return false;
}

}  // namespace backend::text
