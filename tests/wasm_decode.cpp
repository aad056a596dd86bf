// The tests' headless backend in WebAssembly has no picture decoders of the system's: its
// pictures are bitmaps, which the program reads itself.
#include "platform/backend.h"

namespace backend::sys {

bool DecodePicture(const uint8_t*, size_t, TPictureKind, TPicture&, std::string& Why) {
  Why = "only bitmaps are read here";
  return false;
}

}  // namespace backend::sys
