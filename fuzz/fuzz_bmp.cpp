// libFuzzer target: a picture file's bytes through the reader, a 5-6-5 surface and a colour table.
#include <SDL.h>

#include <cstdlib>

#include "fuzz/picture_path.h"

namespace {

// SDL's largest single allocation in the current input, seen through its memory hooks.
size_t Largest = 0;
void* HookMalloc(size_t N) {
  Largest = N > Largest ? N : Largest;
  return std::malloc(N);
}
void* HookCalloc(size_t N, size_t S) {
  Largest = N * S > Largest ? N * S : Largest;
  return std::calloc(N, S);
}
void* HookRealloc(void* P, size_t N) {
  Largest = N > Largest ? N : Largest;
  return std::realloc(P, N);
}
void HookFree(void* P) {
  std::free(P);
}

bool IsRle(const uint8_t* Data, size_t Size) {
  if (Size < 34 || Data[14] == 12) return false;
  return Data[30] == 1 || Data[30] == 2;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SDL_SetMemoryFunctions(HookMalloc, HookCalloc, HookRealloc, HookFree);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  Largest = 0;
  RunPicturePath(Data, Size);
  // Uncompressed pixels come from the file, so no header claim may make the reader allocate
  // more than the file can fill (1 bit per pixel becomes a byte: a factor of 8, plus slack).
  if (!IsRle(Data, Size) && Largest > 16 * Size + 65536) __builtin_trap();
  return 0;
}
