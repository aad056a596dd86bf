// Pictures the user hands in at run time, fitted to the square the program uses.
#include "platform/picture.h"

#include <algorithm>
#include <vector>

// Cuts the largest centred square out of In and box-averages it into Out. The box edges are worked
// out once and serve both columns and rows; each output row then adds its source rows into one
// line of channel sums and divides them. Out is overwritten before In is read, so the two must be
// different objects.
void CoverPicture(const TPicture& In, int32_t Side, TPicture& Out) {
  Out.Width = Out.Height = std::max(Side, 0);
  Out.Pixels.assign(static_cast<size_t>(Out.Width) * static_cast<size_t>(Out.Height), 0);
  const int64_t s = std::min(In.Width, In.Height);
  // Out is already black here, so returning leaves a complete square. Testing s first keeps
  // negative sizes out of the casts.
  if (s <= 0 || Side <= 0 ||
      In.Pixels.size() < static_cast<size_t>(In.Width) * static_cast<size_t>(In.Height)) {
    return;
  }
  const int64_t left = (In.Width - s) / 2, top = (In.Height - s) / 2;
  // The box of output column or row i within the square: [From[i], To[i]).
  std::vector<int64_t> from(static_cast<size_t>(Side)), to(static_cast<size_t>(Side));
  for (int64_t i = 0; i < Side; i++) {
    // Shrinking 5 to 2 gives [0, 2) and [2, 5); enlarging 2 to 4 reads pixels 0, 0, 1, 1.
    from[i] = i * s / Side;
    to[i] = std::max((i + 1) * s / Side, from[i] + 1);
  }
  std::vector<uint64_t> sums(static_cast<size_t>(Side) * 3);
  for (int64_t y = 0; y < Side; y++) {
    std::fill(sums.begin(), sums.end(), 0);
    for (int64_t r = from[y]; r < to[y]; r++) {
      const uint32_t* row = In.Pixels.data() + (top + r) * In.Width + left;
      for (int64_t x = 0; x < Side; x++) {
        uint64_t* sum = &sums[static_cast<size_t>(x) * 3];
        for (int64_t c = from[x]; c < to[x]; c++) {
          const uint32_t v = row[c];
          sum[0] += (v >> 16) & 0xFF;
          sum[1] += (v >> 8) & 0xFF;
          sum[2] += v & 0xFF;
        }
      }
    }
    const uint64_t rows = static_cast<uint64_t>(to[y] - from[y]);
    for (int64_t x = 0; x < Side; x++) {
      const uint64_t n = rows * static_cast<uint64_t>(to[x] - from[x]);
      const uint64_t* sum = &sums[static_cast<size_t>(x) * 3];
      // No box is empty, so n is at least 1; a sum of 5 over 2 pixels gives (5 + 1) / 2 = 3.
      const auto mean = [n](uint64_t Sum) { return static_cast<uint32_t>((Sum + n / 2) / n); };
      Out.Pixels[static_cast<size_t>(y * Side + x)] =
          mean(sum[0]) << 16 | mean(sum[1]) << 8 | mean(sum[2]);
    }
  }
}
