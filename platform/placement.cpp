// The picture's place and scale in a larger client area, and the pointer mapped back to it.
#include "platform/placement.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// Rounds down, also for negative numerators (the margin left of or above the picture).
int32_t FloorDiv(int64_t A, int32_t B) {
  // Division truncates towards zero, so an inexact negative quotient is one too high: -3 / 2 gives
  // -1 with a remainder, and the step down makes it -2.
  int64_t q = A / B;
  if ((A % B != 0) && ((A < 0) != (B < 0))) q--;
  return static_cast<int32_t>(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

}  // namespace

int32_t FitScale(int32_t AreaWidth, int32_t AreaHeight, int32_t Width, int32_t Height,
                 int32_t Cap) {
  if (AreaWidth <= 0 || AreaHeight <= 0 || Width <= 0 || Height <= 0) return 0;
  // The tighter direction decides: a 400 x 300 picture in 1300 x 700 gets min(3, 2) = 2.
  int32_t n = std::min(AreaWidth / Width, AreaHeight / Height);
  if (Cap > 0) n = std::min(n, Cap);
  return n;
}

TPlacement FitPlacement(int32_t AreaWidth, int32_t AreaHeight, int32_t Width, int32_t Height,
                        int32_t Cap) {
  // A picture that doesn't fit is raised from 0 to 1, and its margins turn negative: width 400 in
  // 301 gives Left = -50, cutting 50 columns on the left and 49 on the right.
  const int32_t n = std::max(FitScale(AreaWidth, AreaHeight, Width, Height, Cap), 1);
  return TPlacement{n, FloorDiv(int64_t{AreaWidth} - int64_t{Width} * n, 2),
                    FloorDiv(int64_t{AreaHeight} - int64_t{Height} * n, 2)};
}

TPoint ClientToPicture(const TPoint& Client, const TPlacement& Placement) {
  // Keeps the divisor at 1 or more, whatever scale the placement holds.
  const int32_t n = std::max(Placement.Scale, 1);
  return TPoint{FloorDiv(int64_t{Client.X} - Placement.Left, n),
                FloorDiv(int64_t{Client.Y} - Placement.Top, n)};
}

int32_t ScaleOfDpi(int32_t Dpi) {
  if (Dpi <= 0) return MinScale;
  // Adding half of 96 rounds to the nearest: 143 gives 1 and 144 gives 2.
  return std::clamp<int32_t>((Dpi + 48) / 96, MinScale, MaxScale);
}

int32_t ScaleOfDesktop(const char* GdkScale, const char* XftDpi) {
  if (GdkScale && *GdkScale) {
    const char* end = GdkScale + std::strlen(GdkScale);
    int64_t n = 0;
    const auto [stop, error] = std::from_chars(GdkScale, end, n);
    // On overflow from_chars leaves n unset, so the sign is read from the text: a huge positive
    // value means the largest scale, a huge negative one falls through to XftDpi.
    if (error == std::errc::result_out_of_range && *GdkScale != '-') return MaxScale;
    if (error == std::errc() && stop == end && n >= 1)
      return static_cast<int32_t>(std::min<int64_t>(n, MaxScale));
  }
  if (XftDpi && *XftDpi) {
    // A decimal number, maybe with a fraction: the whole dots an inch, halves upwards.
    const char* end = XftDpi + std::strlen(XftDpi);
    int64_t dpi = 0;
    const auto [stop, error] = std::from_chars(XftDpi, end, dpi);
    if (error == std::errc::result_out_of_range && *XftDpi != '-') return MaxScale;
    if (error == std::errc() && dpi >= 0) {
      // The first digit after the point settles the rounding: "143.5" becomes 144 and so scale 2,
      // "143.4" stays 143 and scale 1.
      if (stop + 1 < end && *stop == '.' && stop[1] >= '5' && stop[1] <= '9') dpi++;
      // The cap keeps the cast in range and still lies far above what MaxScale needs.
      if (dpi > 0) return ScaleOfDpi(static_cast<int32_t>(std::min<int64_t>(dpi, 96 * 64)));
    }
  }
  return MinScale;
}

TPoint ScaledWindowPosition(int32_t Left, int32_t Top, int32_t Scale, int32_t Width, int32_t Height,
                            const TRect& Screen) {
  auto place = [](int64_t Want, int32_t Size, int32_t Low, int32_t High) {
    const int64_t room = int64_t{High} - Size;  // the last place where the window still fits
    // Also keeps the clamp valid, as its lower bound must not pass its upper one.
    if (room < Low) return Low;
    return static_cast<int32_t>(std::clamp<int64_t>(Want, Low, room));
  };
  return TPoint{place(int64_t{Left} * Scale, Width, Screen.Left, Screen.Right),
                place(int64_t{Top} * Scale, Height, Screen.Top, Screen.Bottom)};
}
