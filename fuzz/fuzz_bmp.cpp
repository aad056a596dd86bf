// libFuzzer target: a picture file's bytes through the reader, a 5-6-5 surface and a colour table.
#include <sanitizer/allocator_interface.h>

#include <cstddef>
#include <cstdint>

#include "fuzz/picture_path.h"

namespace {

// The largest single allocation in the current input, seen through the sanitizer's hooks.
size_t Largest = 0;
void MallocHook(const volatile void*, size_t N) {
  Largest = N > Largest ? N : Largest;
}
void FreeHook(const volatile void*) {}

bool IsRle(const uint8_t* Data, size_t Size) {
  if (Size < 34 || Data[14] == 12) return false;
  return Data[30] == 1 || Data[30] == 2;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  __sanitizer_install_malloc_and_free_hooks(MallocHook, FreeHook);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  Largest = 0;
  RunPicturePath(Data, Size);
  // No header claim may make the reader allocate more than the file can fill: uncompressed, a
  // pixel per bit of the file; compressed, 255 pixels for every two bytes. 4 bytes a pixel.
  const size_t Fillable = IsRle(Data, Size) ? Size / 2 * 255 + 255 : 8 * Size;
  if (Largest > 4 * Fillable + 65536) __builtin_trap();
  return 0;
}
