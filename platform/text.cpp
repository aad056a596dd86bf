// The canvas's text cache over the backend's text rendering.
#include "platform/text.h"

#include <vector>

#include "platform/types.h"

namespace {

struct TCacheEntry {
  std::string Text;
  int32_t PixelHeight = 0;
  std::vector<uint8_t> Bits;
  std::vector<TTextRun> Runs;
  // Points into Bits and Runs above; a null Mask.Bits marks a slot that holds nothing.
  TTextMask Mask;
};

bool Failed = false;
TCacheEntry Cache[2];
int NextSlot = 0;
const TTextMask Empty;

}  // namespace

const TTextMask& RenderText(const std::string& Utf8, int32_t PixelHeight) {
  for (const TCacheEntry& e : Cache) {
    // This comes before the Failed test, so a text still in the cache is served even after a
    // failure.
    if (e.PixelHeight == PixelHeight && e.Text == Utf8 && e.Mask.Bits) return e.Mask;
  }
  if (Failed || Utf8.empty()) return Empty;
  TCacheEntry& e = Cache[NextSlot];
  int32_t w = 0, h = 0;
  std::string error;
  // Render writes over the slot's own Bits, to which its old Mask points, so both failure paths
  // below reset the slot.
  if (!backend::text::Render(Utf8, PixelHeight, e.Bits, w, h, error)) {
    Failed = true;
    e = TCacheEntry{};
    throw EPlatformError(error);
  }
  if (w <= 0 || h <= 0 || e.Bits.size() < static_cast<size_t>(w) * static_cast<size_t>(h)) {
    e = TCacheEntry{};
    return Empty;
  }
  NextSlot = (NextSlot + 1) % 2;
  e.Text = Utf8;
  e.PixelHeight = PixelHeight;
  e.Runs.clear();
  for (int32_t y = 0; y < h; y++) {
    const uint8_t* row = e.Bits.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
    for (int32_t x = 0; x < w;) {
      if (!row[x]) {
        x++;
        continue;
      }
      // A row of 0 1 1 0 1 gives the runs 1 to 3 and 4 to 5.
      const int32_t start = x;
      while (x < w && row[x]) x++;
      e.Runs.push_back(TTextRun{y, start, x});
    }
  }
  // The pointers are taken after the last push_back, which may move the storage of Runs.
  e.Mask = TTextMask{w, h, w, e.Bits.data(), e.Runs.data(), static_cast<int32_t>(e.Runs.size())};
  return e.Mask;
}

int32_t MeasureText(const std::string& Utf8, int32_t PixelHeight) {
  // The mask stays in the cache, so drawing the same text next finds it there.
  return RenderText(Utf8, PixelHeight).Width;
}

void ResetText() {
  Failed = false;
  for (TCacheEntry& e : Cache) e = TCacheEntry{};
  NextSlot = 0;
}
