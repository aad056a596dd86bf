// A steady-state frame allocates nothing: every heap allocation is counted while frames run,
// C++'s and the C libraries' alike (SDL2, SDL2_ttf, FreeType, fontconfig).
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>

#include "tests/demo_harness.h"

namespace {
std::atomic<long> Allocations{0};
}

#if defined(__SANITIZE_ADDRESS__)
#define DM_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DM_SANITIZER_ALLOCATOR 1
#endif
#endif

#ifdef DM_SANITIZER_ALLOCATOR
// The sanitizer owns malloc: its allocator reports every allocation, new and malloc alike, to
// hooks (both must be given).
#define DM_COUNTS_C_ALLOCATIONS 1
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
namespace {
void CountAllocation(const volatile void*, size_t) {
  Allocations++;
}
void IgnoreFree(const volatile void*) {}
[[maybe_unused]] const int HooksInstalled =
    __sanitizer_install_malloc_and_free_hooks(CountAllocation, IgnoreFree);
}  // namespace
#elif defined(__GLIBC__)
// The C allocator's entry points, replaced for the whole process (the shared libraries' calls
// come here too) and handed on to the C library's own. operator new ends in malloc.
#define DM_COUNTS_C_ALLOCATIONS 1
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);

void* malloc(size_t Size) {
  Allocations++;
  return __libc_malloc(Size);
}
void* calloc(size_t Count, size_t Size) {
  Allocations++;
  return __libc_calloc(Count, Size);
}
void* realloc(void* P, size_t Size) {
  Allocations++;
  return __libc_realloc(P, Size);
}
void* aligned_alloc(size_t Alignment, size_t Size) {
  Allocations++;
  return __libc_memalign(Alignment, Size);
}
void* memalign(size_t Alignment, size_t Size) {
  Allocations++;
  return __libc_memalign(Alignment, Size);
}
int posix_memalign(void** P, size_t Alignment, size_t Size) {
  Allocations++;
  if (Alignment % sizeof(void*) != 0 || (Alignment & (Alignment - 1)) != 0) return 22;  // EINVAL
  *P = __libc_memalign(Alignment, Size);
  return *P || Size == 0 ? 0 : 12;  // ENOMEM
}
}
#else
// Elsewhere (Windows' C runtime can't be replaced from a program) C++'s allocations are
// counted by replacing the global operator new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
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
#endif

namespace {

// Calls through a volatile pointer, so that the compiler can't drop an allocation it sees.
template <typename F>
F* Opaque(F* Function) {
  F* volatile p = Function;
  return p;
}

// The counter sees every way of allocating, or the frame test below proves nothing.
TEST(Allocation, EveryKindOfAllocationIsCounted) {
  const struct {
    const char* Name;
    std::function<void()> Allocate;
  } cases[] = {
      {"operator new", [] { std::make_unique<std::string>(100, 'x'); }},
#ifdef DM_COUNTS_C_ALLOCATIONS
      {"malloc", [] { std::free(Opaque(&std::malloc)(24)); }},
      {"calloc", [] { std::free(Opaque(&std::calloc)(3, 8)); }},
      {"realloc", [] { std::free(Opaque(&std::realloc)(nullptr, 24)); }},
      {"aligned_alloc", [] { std::free(Opaque(&aligned_alloc)(64, 64)); }},
      {"strdup, inside the C library", [] { std::free(Opaque(&strdup)("a string")); }},
#endif
  };
  for (const auto& c : cases) {
    const long before = Allocations.load();
    c.Allocate();
    EXPECT_GE(Allocations.load() - before, 1) << c.Name;
  }
}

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

// A picture handed in at run time is fitted and converted once, as it is handed in; the frames
// that assemble it afterwards allocate nothing.
TEST(Allocation, FramesAfterAHandedInPictureAllocateNothing) {
  Demo demo(MakePictureDir("alloc-handed"));
  demo.Show();
  for (int f = 0; f < 200; f++) demo.Frame({600, 50});
  TPicture picture;
  picture.Width = 300;
  picture.Height = 200;
  picture.Pixels.assign(300 * 200, 0x336699);
  ASSERT_TRUE(Application.HandPicture(1, picture));
  const long before = Allocations.load();
  for (int f = 0; f < 400; f++) demo.Frame(f / 40 % 2 ? TPoint{320, 240} : TPoint{600, 50});
  EXPECT_EQ(Allocations.load() - before, 0);
}

}  // namespace
