// Plain value types shared by the framework and the logic: points, rectangles, colours, errors.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  friend bool operator==(const TRect&, const TRect&) = default;
};

// Red in the lowest byte, green in the second, blue in the third.
using TColor = uint32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clSilver = 0xC0C0C0;

// A window's border and the icons of its title bar.
enum TBorderStyle { bsNone, bsSingle, bsSizeable };
enum TBorderIcon { biSystemMenu = 1, biMinimize = 2, biMaximize = 4 };

// An error raised by a framework operation. It leaves the handler that raised it and is
// shown by the application's default error display; the message loop goes on.
class EPlatformError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
