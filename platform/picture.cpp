// Pictures the user hands in at run time, fitted to the square the program uses.
#include "platform/picture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/backend.h"
#include "platform/box_line.h"
#include "platform/dx.h"
#include "platform/forms.h"

// A width or height of zero or below gives the all-zero square, which CoverPicture takes as
// nothing to draw. For 7 x 4 the side is 4 and Left is 3 / 2 = 1, so one column is dropped on the
// left and two on the right.
TSquare CoverSquare(int32_t Width, int32_t Height) {
  const int32_t side = std::max(std::min(Width, Height), 0);
  if (side == 0) return TSquare{};
  return TSquare{(Width - side) / 2, (Height - side) / 2, side};
}

// Out is sized and blackened before In is checked, so an early return still leaves a valid black
// square. In and Out must be different objects, as Out is overwritten before In's pixels are read.
void CoverPicture(const TPicture& In, int32_t Side, TPicture& Out) {
  Out.Width = Out.Height = std::max(Side, 0);
  Out.Pixels.assign(static_cast<size_t>(Out.Width) * static_cast<size_t>(Out.Height), 0);
  const TSquare square = CoverSquare(In.Width, In.Height);
  const int64_t s = square.Side;
  // A positive side means that both of In's sizes are positive, so the casts to size_t are sound.
  // The pixel count must cover them, because the loops below read through a bare pointer.
  if (s <= 0 || Side <= 0 ||
      In.Pixels.size() < static_cast<size_t>(In.Width) * static_cast<size_t>(In.Height)) {
    return;
  }
  const int64_t left = square.Left, top = square.Top;
  // The box of output column or row i within the square: [From[i], To[i]).
  std::vector<int64_t> from(static_cast<size_t>(Side)), to(static_cast<size_t>(Side));
  for (int64_t i = 0; i < Side; i++) {
    // Shrinking 5 to 3 gives the boxes [0, 1), [1, 3) and [3, 5), with no gap or overlap.
    // Enlarging 2 to 4 would give empty boxes; the max widens them to one pixel, so the columns
    // read 0, 0, 1, 1.
    from[i] = i * s / Side;
    to[i] = std::max((i + 1) * s / Side, from[i] + 1);
  }
  // Red, green and blue sums for each output column, cleared for each output row. The input is
  // thus read row by row, with one row of sums held.
  std::vector<uint64_t> sums(static_cast<size_t>(Side) * 3);
  for (int64_t y = 0; y < Side; y++) {
    std::fill(sums.begin(), sums.end(), 0);
    for (int64_t r = from[y]; r < to[y]; r++) {
      // Points at the square's left column, so the box bounds index it directly.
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
      // At least 1, since every box holds at least one row and one column; the division below
      // relies on it.
      const uint64_t n = rows * static_cast<uint64_t>(to[x] - from[x]);
      const uint64_t* sum = &sums[static_cast<size_t>(x) * 3];
      // Adding half the count rounds halves up: a sum of 5 over 2 pixels gives (5 + 1) / 2 = 3. A
      // mean never passes 255, so the channels can't spill into each other when packed.
      const auto mean = [n](uint64_t Sum) { return static_cast<uint32_t>((Sum + n / 2) / n); };
      Out.Pixels[static_cast<size_t>(y * Side + x)] =
          mean(sum[0]) << 16 | mean(sum[1]) << 8 | mean(sum[2]);
    }
  }
}

// The size is checked before any byte is compared, so short or empty data ends as Unknown. The
// signatures are measured with strlen, so one containing a zero byte would be cut short there.
TPictureKind PictureKindOf(const uint8_t* Data, size_t Size) {
  auto starts = [&](size_t At, const char* Bytes) {
    const size_t n = std::strlen(Bytes);
    return Size >= At + n && std::memcmp(Data + At, Bytes, n) == 0;
  };
  if (starts(0, "\x89PNG\r\n\x1a\n")) return TPictureKind::Png;
  if (starts(0, "\xff\xd8\xff")) return TPictureKind::Jpeg;
  if (starts(0, "GIF87a") || starts(0, "GIF89a")) return TPictureKind::Gif;
  // RIFF is a container for other formats too, so the form type at byte 8 decides; the four bytes
  // between are the chunk's size.
  if (starts(0, "RIFF") && starts(8, "WEBP")) return TPictureKind::WebP;
  // Two letters are weak evidence; it is DecodeBmp that finds out whether the rest is a bitmap.
  if (starts(0, "BM")) return TPictureKind::Bmp;
  return TPictureKind::Unknown;
}

const char* PictureKindName(TPictureKind Kind) {
  switch (Kind) {
    case TPictureKind::Png:
      return "PNG";
    case TPictureKind::Jpeg:
      return "JPEG";
    case TPictureKind::Gif:
      return "GIF";
    case TPictureKind::WebP:
      return "WebP";
    case TPictureKind::Bmp:
      return "BMP";
    case TPictureKind::Unknown:
      break;
  }
  return "unknown";
}

namespace {

// The order is the precedence: ReadOwnPicture takes the first name that exists, and
// OwnPictureNames lists them the same way for the message.
const char* const OwnPictureExtensions[] = {".png", ".jpg", ".jpeg", ".gif", ".webp", ".bmp"};

// No picture file of one's own is larger than this, as no bitmap file is.
constexpr size_t MaxOwnPictureBytes = size_t{64} << 20;

}  // namespace

std::string OwnPictureNames(int Index) {
  std::string names;
  const size_t count = std::size(OwnPictureExtensions);
  for (size_t i = 0; i < count; i++) {
    names += i == 0 ? "" : i + 1 == count ? " or " : ", ";
    names += std::to_string(Index) + OwnPictureExtensions[i];
  }
  return names;
}

// Out is written only once the picture is decoded and found to have pixels, so Missing and Refused
// leave it as it was.
TOwnPicture ReadOwnPicture(const std::string& Dir, int Index, int32_t Side, TPicture& Out,
                           std::string& File, std::string& Why) {
  File.clear();
  for (const char* extension : OwnPictureExtensions) {
    const std::string name = Dir + std::to_string(Index) + extension;
    // The search ends at the first file that exists, even if it is refused later: a broken 1.png
    // is not replaced by a good 1.jpg beside it.
    if (backend::sys::FileExists(name)) {
      File = name;
      break;
    }
  }
  if (File.empty()) return TOwnPicture::Missing;

  std::vector<uint8_t> bytes;
  switch (backend::sys::ReadFile(File, MaxOwnPictureBytes, bytes)) {
    case backend::sys::TReadFile::Ok:
      break;
    case backend::sys::TReadFile::CannotOpen:
      Why = "it can't be read";
      return TOwnPicture::Refused;
    case backend::sys::TReadFile::TooLarge:
      Why = "it is larger than " + std::to_string(MaxOwnPictureBytes >> 20) + " MiB";
      return TOwnPicture::Refused;
  }
  const TPictureKind kind = PictureKindOf(bytes.data(), bytes.size());
  TPicture picture;
  if (kind == TPictureKind::Unknown) {
    Why = "it is not a PNG, JPEG, GIF, WebP or BMP picture";
    return TOwnPicture::Refused;
  }
  if (kind == TPictureKind::Bmp) {
    if (!DecodeBmp(bytes.data(), bytes.size(), picture)) {
      Why = "it is not a bitmap file that dotmorph can read";
      return TOwnPicture::Refused;
    }
  } else if (!backend::sys::DecodePicture(bytes.data(), bytes.size(), kind, picture, Why)) {
    return TOwnPicture::Refused;
  }
  if (picture.Width < 1 || picture.Height < 1) {
    Why = "it has no pixels";
    return TOwnPicture::Refused;
  }
  CoverPicture(picture, Side, Out);
  return TOwnPicture::Taken;
}

// Surface is touched only when the picture is taken; otherwise the caller still has to fill it
// from the fallback.
bool LoadOwnPicture(TDirectDrawSurface& Surface, const std::string& Dir, int Index, int32_t Side,
                    const std::string& FallBack) {
  TPicture picture;
  std::string file, why;
  switch (ReadOwnPicture(Dir, Index, Side, picture, file, why)) {
    case TOwnPicture::Taken:
      Surface.LoadFromPicture(picture);
      return true;
    case TOwnPicture::Missing:
      why = Dir + " has no " + OwnPictureNames(Index);
      break;
    case TOwnPicture::Refused:
      why = file + " can't be used: " + why;
      break;
  }
  // File names are the user's: their control characters are written as the boxes write them.
  backend::sys::ErrorLine(
      BoxLine(Application.Title(), why + "; picture " + std::to_string(Index) + " is " + FallBack));
  return false;
}
