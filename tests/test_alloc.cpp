// A steady-state frame allocates nothing: the global allocator counts while frames run.
#include <gtest/gtest.h>

// Replacing the allocator pairs malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/demo_harness.h"

namespace {
std::atomic<long> Allocations{0};
}

void* operator new(std::size_t Size) {
  Allocations++;
  if (void* p = std::malloc(Size ? Size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t Size) {
  return operator new(Size);
}
void operator delete(void* P) noexcept {
  std::free(P);
}
void operator delete[](void* P) noexcept {
  std::free(P);
}
void operator delete(void* P, std::size_t) noexcept {
  std::free(P);
}
void operator delete[](void* P, std::size_t) noexcept {
  std::free(P);
}

namespace {

TEST(Allocation, SteadyStateFramesAllocateNothing) {
  Demo demo(MakePictureDir("alloc"));
  demo.Show();
  // Warm up: the first text draws open the font and fill the text cache; the counter's
  // value settles after its first measuring window.
  for (int f = 0; f < 200; f++) demo.Frame({600, 50});
  const TPoint path[] = {{600, 50}, {100, 100}, {130, 90}, {300, 200}, {620, 400}, {-30, 900}};
  const long before = Allocations.load();
  for (int f = 0; f < 600; f++) demo.Frame(path[(f / 40) % 6]);
  EXPECT_EQ(Allocations.load() - before, 0);
}

}  // namespace
