// Off-screen surfaces in a pixel layout of their own, and their canvas.
#include "platform/surface.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "platform/bmp.h"
#include "platform/text.h"

namespace {

// Scales an 8-bit channel to the width of Mask and moves it into place. For mask 0xF800 (width 5,
// shift 11), 0xFF becomes 31 and then 0xF800, and 0x80 becomes 16 and then 0x8000. The bits of
// Mask must be contiguous, because their count is taken as the width.
uint32_t PackChannel(uint32_t Value8, uint32_t Mask) {
  // A layout may lack a channel. Without this return the shift would be 32, which is undefined for
  // a 32-bit value.
  if (Mask == 0) return 0;
  const int shift = std::countr_zero(Mask);
  const int width = std::popcount(Mask);
  // A narrow channel keeps the high bits of the value. A wide one gets zeros below them, so 255 in
  // 10 bits gives 1020, not 1023.
  const uint32_t v = width >= 8 ? Value8 << (width - 8) : Value8 >> (8 - width);
  return (v << shift) & Mask;
}

// Packs 0x00RRGGBB into a layout.
uint32_t PackRGB(uint32_t Rgb, const TPixelFormat& F) {
  return PackChannel((Rgb >> 16) & 0xFF, F.RMask) | PackChannel((Rgb >> 8) & 0xFF, F.GMask) |
         PackChannel(Rgb & 0xFF, F.BMask);
}

// Writes the low Bytes bytes of V in the machine's byte order. Sizes other than 1 and 2 are stored
// as 4 bytes. The copy goes through memcpy because ExtraPitch can leave rows at addresses not
// aligned for the pixel type.
inline void StorePixel(uint8_t* At, int Bytes, uint32_t V) {
  switch (Bytes) {
    case 1:
      *At = static_cast<uint8_t>(V);
      break;
    case 2: {
      const uint16_t v16 = static_cast<uint16_t>(V);
      std::memcpy(At, &v16, 2);
      break;
    }
    default:
      std::memcpy(At, &V, 4);
      break;
  }
}

// N pixels of one value, Step bytes apart, for one pixel size.
template <int Bytes>
void StoreRun(uint8_t* At, int64_t N, int64_t Step, uint32_t V) {
  // Bytes is a constant here, so the compiler can settle the switch in StorePixel once instead of
  // for each pixel.
  for (int64_t i = 0; i < N; i++, At += Step) StorePixel(At, Bytes, V);
}

// The same for a pixel size known only at run time: one choice for the whole run.
void StoreRunOf(int Bytes, uint8_t* At, int64_t N, int64_t Step, uint32_t V) {
  switch (Bytes) {
    case 1:
      return StoreRun<1>(At, N, Step, V);
    case 2:
      return StoreRun<2>(At, N, Step, V);
    default:
      return StoreRun<4>(At, N, Step, V);
  }
}

// One row of a text mask on a solid brush: Ink where the mask is set, Back elsewhere.
template <int Bytes>
void StoreMaskRow(uint8_t* At, const uint8_t* Mask, int64_t N, uint32_t Ink, uint32_t Back) {
  for (int64_t i = 0; i < N; i++, At += Bytes) StorePixel(At, Bytes, Mask[i] ? Ink : Back);
}

inline uint32_t LoadPixel(const uint8_t* At, int Bytes) {
  switch (Bytes) {
    case 1:
      return *At;
    case 2: {
      uint16_t v16;
      std::memcpy(&v16, At, 2);
      return v16;
    }
    default: {
      uint32_t v;
      std::memcpy(&v, At, 4);
      return v;
    }
  }
}

// One side is widened first, so the product is computed in 64 bits.
int64_t Area(const TRect& R) {
  return int64_t{R.Right - R.Left} * (R.Bottom - R.Top);
}

// The smallest box around both, which may also cover pixels that lie in neither.
TRect Union(const TRect& A, const TRect& B) {
  return TRect{std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right),
               std::max(A.Bottom, B.Bottom)};
}

}  // namespace

void ChangedRows(const TDrawn& Was, const TDrawn& Now, TChangedRows& Out) {
  Out = TChangedRows{};
  // Without both lists nothing can be compared, so Out stays in its default state; Whole is
  // cleared only after this point.
  if (!Was.Known || !Now.Known) return;
  Out.Whole = false;
  int same = 0;
  while (same < Was.Count && same < Now.Count) {
    const TDrawnBox& a = Was.Boxes[same];
    const TDrawnBox& b = Now.Boxes[same];
    // Boxes are compared by position, since later ones overwrite earlier ones. A mixed box ends
    // the shared run even when its rectangle is equal, as its pixels may differ. With A, B, C
    // before and A, B, D now, same becomes 2 and only the rows of C and D count.
    if (!a.Solid || !b.Solid || !(a.Box == b.Box) || a.Value != b.Value) break;
    same++;
  }
  // The rows of the boxes after that, sorted by their tops and merged where they meet.
  TChangedRows::TRun runs[2 * TDrawn::Capacity];
  int n = 0;
  for (const TDrawn* d : {&Was, &Now}) {
    for (int i = same; i < d->Count; i++) {
      // Insertion sort by top row. Each list adds at most Capacity boxes, so the array of twice
      // that size holds them all.
      TChangedRows::TRun r{d->Boxes[i].Box.Top, d->Boxes[i].Box.Bottom};
      int at = n++;
      for (; at > 0 && runs[at - 1].Top > r.Top; at--) runs[at] = runs[at - 1];
      runs[at] = r;
    }
  }
  for (int i = 0; i < n; i++) {
    // Bottom is exclusive, so touching runs merge too: 10..20 and 20..30 give 10..30. Because the
    // tops are sorted, only the last run has to be checked. The maximum keeps 10..40 whole when
    // 15..20 follows it.
    if (Out.Count > 0 && runs[i].Top <= Out.Runs[Out.Count - 1].Bottom) {
      Out.Runs[Out.Count - 1].Bottom = std::max(Out.Runs[Out.Count - 1].Bottom, runs[i].Bottom);
      continue;
    }
    if (Out.Count == TChangedRows::MaxRuns) {
      // Too many runs: the two nearest are joined, with the rows between them.
      int best = 0;
      // Finds the smallest gap between neighbours. For 0..10, 50..60 and 65..70 the gaps are 40
      // and 5, so the last two become 50..70. Joining only adds rows to the result; no changed row
      // is lost.
      for (int j = 1; j + 1 < Out.Count; j++) {
        if (Out.Runs[j + 1].Top - Out.Runs[j].Bottom <
            Out.Runs[best + 1].Top - Out.Runs[best].Bottom)
          best = j;
      }
      Out.Runs[best].Bottom = Out.Runs[best + 1].Bottom;
      for (int j = best + 1; j + 1 < Out.Count; j++) Out.Runs[j] = Out.Runs[j + 1];
      Out.Count--;
    }
    Out.Runs[Out.Count++] = runs[i];
  }
}

// Keeps its own copy of the format, so DDraw is needed only during construction and must not be
// null.
TDirectDrawSurface::TDirectDrawSurface(TDirectDraw* DDraw) : Format(DDraw->DisplayFormat) {}

TDirectDrawSurface::~TDirectDrawSurface() = default;

// Reallocation can invalidate pointers from an earlier Lock or View, including those the canvas
// holds, so the canvas should be released first.
void TDirectDrawSurface::SetSize(int32_t NewW, int32_t NewH, int32_t ExtraPitch) {
  const int bytes = Format.BitCount / 8;
  // Rows are rounded up to a multiple of 4 bytes before ExtraPitch is added: 5 pixels of 2 bytes
  // take 10 bytes, padded to 12.
  const int64_t pitch = ((static_cast<int64_t>(NewW) * bytes + 3) & ~int64_t{3}) + ExtraPitch;
  const int64_t total = pitch * NewH;
  if (NewW <= 0 || NewH <= 0 || ExtraPitch < 0 || total > (int64_t{1} << 31)) {
    throw EPlatformError("Surface cannot be made");
  }
  try {
    Storage.assign(static_cast<size_t>(total), 0);
  } catch (const std::bad_alloc&) {
    throw EPlatformError("Surface cannot be made");
  }
  // The size fields change only once the storage has been obtained, so a failure doesn't leave the
  // new dimensions over old storage.
  W = NewW;
  H = NewH;
  PitchBytes = static_cast<int32_t>(pitch);
  // All storage is 0 now, which is just what an empty, known list stands for.
  DrawnBoxes = TDrawn{};
}

void TDirectDrawSurface::LoadFromFile(const std::string& FileName, int32_t MaxWidth,
                                      int32_t MaxHeight) {
  std::vector<uint8_t> bytes;
  switch (ReadBmpFile(FileName, bytes)) {
    case TBmpRead::CannotOpen:
      throw EPlatformError("Cannot open file " + FileName);
    case TBmpRead::NotValid:
      throw EPlatformError("Bitmap image is not valid");
    case TBmpRead::Ok:
      break;
  }
  LoadFromMemory(bytes.data(), bytes.size(), MaxWidth, MaxHeight);
}

void TDirectDrawSurface::LoadFromMemory(const uint8_t* Data, size_t Size, int32_t MaxWidth,
                                        int32_t MaxHeight) {
  TPicture picture;
  // Decoding finishes before SetSize is reached, so a bitmap that fails to decode leaves the
  // surface's previous content in place.
  if (!DecodeBmp(Data, Size, picture, MaxWidth, MaxHeight))
    throw EPlatformError("Bitmap image is not valid");
  LoadFromPicture(picture);
}

// Source rows are packed W pixels apart while surface rows are PitchBytes apart, so each side
// computes its own row start.
void TDirectDrawSurface::LoadFromPicture(const TPicture& Picture) {
  SetSize(Picture.Width, Picture.Height);
  const int bytes = Format.BitCount / 8;
  for (int32_t y = 0; y < H; y++) {
    uint8_t* row = Storage.data() + static_cast<size_t>(y) * PitchBytes;
    const uint32_t* src = Picture.Pixels.data() + static_cast<size_t>(y) * W;
    for (int32_t x = 0; x < W; x++) StorePixel(row + x * bytes, bytes, PackRGB(src[x], Format));
  }
  // The pixels went straight into Storage without a noted box, so the next Fill(0) has to clear
  // everything.
  DrawnBoxes.Known = false;
}

uint32_t TDirectDrawSurface::ColorMatch(TColor Color) const {
  if (Storage.empty()) return 0;
  // TColor has red in its low byte, so red and blue swap places: 0x0000FF becomes 0xFF0000 before
  // packing.
  const uint32_t rgb = ((Color & 0xFF) << 16) | (Color & 0xFF00) | ((Color >> 16) & 0xFF);
  return PackRGB(rgb, Format);
}

// Takes the lock itself, so it also gives 0 while the canvas is holding the surface.
uint32_t TDirectDrawSurface::Pixel(int32_t X, int32_t Y) {
  if (X < 0 || Y < 0 || X >= W || Y >= H) return 0;
  TSurfaceLock lock;
  if (!Lock(lock)) return 0;
  const uint32_t v = LoadPixel(lock.Bits + static_cast<size_t>(Y) * lock.Pitch +
                                   static_cast<size_t>(X) * (Format.BitCount / 8),
                               Format.BitCount / 8);
  // An empty box is dropped by Note, so reading a pixel leaves the list of drawn boxes as it was.
  Unlock(TRect{});
  return v;
}

bool TDirectDrawSurface::Fill(uint32_t Value) {
  TSurfaceLock lock;
  if (!Lock(lock)) return false;
  const int bytes = Format.BitCount / 8;
  // Relies on every pixel outside the noted boxes being 0. A writer that reports too small a box
  // would leave pixels behind here.
  if (Value == 0 && DrawnBoxes.Known) {
    for (int i = 0; i < DrawnBoxes.Count; i++) {
      const TRect& b = DrawnBoxes.Boxes[i].Box;
      const size_t row = static_cast<size_t>(b.Right - b.Left) * bytes;
      uint8_t* at =
          lock.Bits + static_cast<size_t>(b.Top) * lock.Pitch + static_cast<size_t>(b.Left) * bytes;
      // When a box's rows fill the whole pitch they are contiguous in memory, so one memset covers
      // them all.
      if (row == static_cast<size_t>(lock.Pitch)) {
        std::memset(at, 0, row * static_cast<size_t>(b.Bottom - b.Top));
        continue;
      }
      if (b.Right - b.Left == 1) {
        // A column (an outline's side) is a store a row: a call of memset for each pixel
        // would cost more than the rest of the clear.
        StoreRunOf(bytes, at, b.Bottom - b.Top, lock.Pitch, 0);
        continue;
      }
      for (int32_t y = b.Top; y < b.Bottom; y++, at += lock.Pitch) std::memset(at, 0, row);
    }
  } else if (Value == 0) {
    std::memset(lock.Bits, 0, Storage.size());
  } else {
    for (int32_t y = 0; y < H; y++) {
      uint8_t* row = lock.Bits + static_cast<size_t>(y) * lock.Pitch;
      for (int32_t x = 0; x < W; x++) StorePixel(row + x * bytes, bytes, Value);
    }
  }
  // The lock is ended directly, because Unlock() would mark the list unknown and the list is
  // rebuilt just below.
  Locked = false;
  DrawnBoxes = TDrawn{};
  // A non-zero fill is one solid box over the surface, so ChangedRows can match it with the same
  // fill in another state.
  if (Value != 0) Note(TRect{0, 0, W, H}, true, Value);
  return true;
}

// Locks don't nest: a second one fails until the first has ended. Out is left untouched on
// failure.
bool TDirectDrawSurface::Lock(TSurfaceLock& Out) {
  if (Storage.empty() || Locked || backend::video::LockRefused()) return false;
  Locked = true;
  Out.Bits = Storage.data();
  Out.Pitch = PitchBytes;
  return true;
}

void TDirectDrawSurface::Unlock() {
  Locked = false;
  DrawnBoxes.Known = false;
}

void TDirectDrawSurface::Unlock(const TRect& Written) {
  Locked = false;
  Note(Written, false, 0);
}

// Keeps the boxes in writing order, which ChangedRows depends on. Empty boxes are dropped, and
// nothing is added once the list is unknown, until SetSize or Fill starts it afresh.
void TDirectDrawSurface::Note(const TRect& Box, bool Solid, uint32_t Value) {
  const TRect b{std::max(Box.Left, 0), std::max(Box.Top, 0), std::min(Box.Right, W),
                std::min(Box.Bottom, H)};
  if (b.Right <= b.Left || b.Bottom <= b.Top || !DrawnBoxes.Known) return;
  TDrawn& d = DrawnBoxes;
  if (d.Count > 0) {
    // A box of mixed pixels joins the last such box when the two overlap by as much as their
    // union adds (a text drawn again one pixel off, dots plotted again): one box to clear.
    TDrawnBox& last = d.Boxes[d.Count - 1];
    const TRect u = Union(last.Box, b);
    // Two mixed 10x10 boxes one pixel apart have a union of 110 against a sum of 200, so they
    // join; with 20 pixels between them the union is 400 and they stay separate. When the list is
    // full the last box grows to take in the new one, and becomes mixed because its pixels no
    // longer share one value.
    if ((!Solid && !last.Solid && Area(u) <= Area(last.Box) + Area(b)) ||
        d.Count == TDrawn::Capacity) {
      last = TDrawnBox{u, 0, false};
      return;
    }
  }
  d.Boxes[d.Count++] = TDrawnBox{b, Value, Solid};
}

TDirectDrawSurfaceCanvas& TDirectDrawSurface::Canvas() {
  // Made at first use and owned by the surface it refers to. The constructor is private, so
  // std::make_unique could not call it.
  if (!CanvasObj) CanvasObj.reset(new TDirectDrawSurfaceCanvas(*this));
  return *CanvasObj;
}

// Points into Storage without taking a lock, so the view must not outlive the surface or a later
// SetSize.
TSurfaceView TDirectDrawSurface::View() const {
  return TSurfaceView{Storage.data(), PitchBytes, W, H, Format};
}

// The canvas ------------------------------------------------------------------------------

void TDirectDrawSurfaceCanvas::Acquire() {
  // Drawing operations share one lock, and Held stays valid between them. Until Release, the
  // surface's own Lock, Fill and Pixel fail.
  if (Holding) return;
  if (!Surface.Lock(Held)) throw EPlatformError("Canvas does not allow drawing");
  Holding = true;
}

void TDirectDrawSurfaceCanvas::Release() {
  if (!Holding) return;
  Holding = false;
  Surface.Unlock(TRect{});  // each drawing operation noted what it wrote
}

void TDirectDrawSurfaceCanvas::NoteBetween(TPoint A, TPoint B, bool Solid, uint32_t Value) {
  // Clamped to the surface first, so that the box's far edge cannot overflow.
  const int32_t w = Surface.Width(), h = Surface.Height();
  // The limits -1 and Hi keep points beyond an edge outside. If both ends are left of the surface,
  // the box runs from -1 to 0 and Note drops it as empty.
  const auto clamp = [](int32_t V, int32_t Hi) { return std::clamp(V, -1, Hi); };
  const int32_t x0 = clamp(std::min(A.X, B.X), w), x1 = clamp(std::max(A.X, B.X), w);
  const int32_t y0 = clamp(std::min(A.Y, B.Y), h), y1 = clamp(std::max(A.Y, B.Y), h);
  Surface.Note(TRect{x0, y0, x1 + 1, y1 + 1}, Solid, Value);
}

// Clips each pixel by itself, since a slanted line may leave the surface and come back. The canvas
// must already hold the lock.
void TDirectDrawSurfaceCanvas::Plot(int32_t X, int32_t Y, uint32_t Value) {
  if (X < 0 || Y < 0 || X >= Surface.Width() || Y >= Surface.Height()) return;
  const int bytes = Surface.BitCount() / 8;
  StorePixel(Held.Bits + static_cast<size_t>(Y) * Held.Pitch + static_cast<size_t>(X) * bytes,
             bytes, Value);
}

void TDirectDrawSurfaceCanvas::Line(TPoint A, TPoint B, uint32_t Value) {
  // Like the system's line, the end point itself is left to the next segment.
  if (A.Y == B.Y || A.X == B.X) {
    Run(A, B, Value);
    return;
  }
  // Bresenham, within the box of its two ends.
  NoteBetween(A, B, false, Value);
  // dy is kept negative, so err balances both directions. From (0,0) to (3,1), err starts at 2 and
  // the pixels are (0,0), (1,0) and (2,1); the loop stops on reaching (3,1) without plotting it.
  // The arithmetic is 64-bit because the distance between two int32 coordinates may not fit in 32
  // bits.
  const int64_t dx = std::abs(int64_t{B.X} - A.X), dy = -std::abs(int64_t{B.Y} - A.Y);
  const int32_t sx = A.X < B.X ? 1 : -1, sy = A.Y < B.Y ? 1 : -1;
  int64_t err = dx + dy;
  int64_t x = A.X, y = A.Y;
  while (x != B.X || y != B.Y) {
    Plot(static_cast<int32_t>(x), static_cast<int32_t>(y), Value);
    const int64_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

void TDirectDrawSurfaceCanvas::Run(TPoint A, TPoint B, uint32_t Value) {
  // The pixels from A up to, not including, B, on one row or one column, clipped once.
  const bool across = A.Y == B.Y;
  const int64_t a = across ? A.X : A.Y, b = across ? B.X : B.Y;
  // Turns either direction into an ascending inclusive range that keeps A and leaves out B: 2 to 5
  // gives 2..4, and 5 to 2 gives 3..5. Equal ends give lo above hi, so nothing is drawn.
  int64_t lo = a < b ? a : b + 1, hi = a < b ? b - 1 : a;
  const int64_t fixed = across ? A.Y : A.X;
  const int64_t limit = across ? Surface.Width() : Surface.Height();
  if (fixed < 0 || fixed >= (across ? Surface.Height() : Surface.Width())) return;
  lo = std::max<int64_t>(lo, 0);
  hi = std::min<int64_t>(hi, limit - 1);
  if (lo > hi) return;
  const int bytes = Surface.BitCount() / 8;
  // Neighbouring pixels are one pixel size apart along a row and one pitch apart down a column.
  const int64_t step = across ? bytes : Held.Pitch;
  if (across) {
    NoteBetween(TPoint{static_cast<int32_t>(lo), static_cast<int32_t>(fixed)},
                TPoint{static_cast<int32_t>(hi), static_cast<int32_t>(fixed)}, true, Value);
  } else {
    NoteBetween(TPoint{static_cast<int32_t>(fixed), static_cast<int32_t>(lo)},
                TPoint{static_cast<int32_t>(fixed), static_cast<int32_t>(hi)}, true, Value);
  }
  uint8_t* at = Held.Bits + static_cast<size_t>(across ? fixed : lo) * Held.Pitch +
                static_cast<size_t>(across ? lo : fixed) * bytes;
  StoreRunOf(bytes, at, hi - lo + 1, step, Value);
}

void TDirectDrawSurfaceCanvas::Polygon(const TPoint* Points, int Count) {
  Acquire();
  if (Count <= 0) return;
  const uint32_t pen = Surface.ColorMatch(Pen.Color);
  // The modulo leads the last point back to the first. Each segment omits its end, which the next
  // one draws as its start, so the outline has no gaps at its corners.
  for (int i = 0; i < Count; i++) Line(Points[i], Points[(i + 1) % Count], pen);
  // A single point makes a segment of no length, which Line leaves blank, so the pixel is plotted
  // here.
  if (Count == 1) {
    NoteBetween(Points[0], Points[0], true, pen);
    Plot(Points[0].X, Points[0].Y, pen);
  }
}

void TDirectDrawSurfaceCanvas::TextOut(int32_t X, int32_t Y, const std::string& Text) {
  // The mask is obtained before the lock is taken, so an exception from rendering would not leave
  // the surface newly locked.
  const TTextMask& mask = RenderText(Text, PixelHeightOf(Font.Size));
  Acquire();
  // The part of the text's cell that lies on the surface.
  const int64_t x0 = std::max<int64_t>(0, -int64_t{X});
  // These bounds count in the mask's own columns and rows. With X = -3, a mask 20 wide and a
  // surface 10 wide, x0 is 3 and x1 is 13, which land on surface columns 0 to 9.
  const int64_t x1 = std::min<int64_t>(mask.Width, int64_t{Surface.Width()} - X);
  const int64_t y0 = std::max<int64_t>(0, -int64_t{Y});
  const int64_t y1 = std::min<int64_t>(mask.Height, int64_t{Surface.Height()} - Y);
  if (x0 >= x1 || y0 >= y1) return;
  // The whole visible cell is noted as mixed, even if only glyph pixels are written. That may
  // clear more than needed, but never less.
  Surface.Note(TRect{static_cast<int32_t>(X + x0), static_cast<int32_t>(Y + y0),
                     static_cast<int32_t>(X + x1), static_cast<int32_t>(Y + y1)},
               false, 0);
  const int bytes = Surface.BitCount() / 8;
  const uint32_t ink = Surface.ColorMatch(Font.Color);
  if (Brush.Style != bsSolid) {
    // The glyphs alone: their runs, each clipped to the visible part of the cell.
    for (int32_t i = 0; i < mask.RunCount; i++) {
      const TTextRun& r = mask.Runs[i];
      if (r.Y < y0 || r.Y >= y1) continue;
      // Runs exclude their X1, like the cell bounds, so a run outside the visible columns ends up
      // with a at or beyond b.
      const int64_t a = std::max<int64_t>(r.X0, x0), b = std::min<int64_t>(r.X1, x1);
      if (a >= b) continue;
      uint8_t* at = Held.Bits + static_cast<size_t>(Y + r.Y) * Held.Pitch +
                    static_cast<size_t>(X + a) * bytes;
      StoreRunOf(bytes, at, b - a, bytes, ink);
    }
    return;
  }
  // A solid brush overwrites the cell's background as well, so every visible pixel gets either ink
  // or back.
  const uint32_t back = Surface.ColorMatch(Brush.Color);
  for (int64_t y = y0; y < y1; y++) {
    const uint8_t* row = mask.Bits + static_cast<size_t>(y) * mask.Pitch;
    uint8_t* at =
        Held.Bits + static_cast<size_t>(Y + y) * Held.Pitch + static_cast<size_t>(X + x0) * bytes;
    switch (bytes) {
      case 1:
        StoreMaskRow<1>(at, row + x0, x1 - x0, ink, back);
        break;
      case 2:
        StoreMaskRow<2>(at, row + x0, x1 - x0, ink, back);
        break;
      default:
        StoreMaskRow<4>(at, row + x0, x1 - x0, ink, back);
        break;
    }
  }
}

// Measuring also takes the canvas lock, like drawing does, so it can raise the same error and
// needs a Release afterwards.
int32_t TDirectDrawSurfaceCanvas::TextWidth(const std::string& Text) {
  const int32_t w = MeasureText(Text, PixelHeightOf(Font.Size));
  Acquire();
  return w;
}
