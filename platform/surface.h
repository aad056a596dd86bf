// Surfaces in a pixel format with their drawing canvas, and what was drawn into them since
// they were last wholly 0 (for the clear and for the rows a present must copy).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/bmp.h"
#include "platform/forms.h"
#include "platform/types.h"

class TDirectDrawSurface;

// What has been written into a surface since it was last wholly 0: boxes in the order they
// were written, each within the surface. A box noted Solid was written all in one Value (a
// line of the canvas), so that the same box written again later is known to give the same
// pixels. Known is false when anything may have been written anywhere.
struct TDrawnBox {
  TRect Box;
  uint32_t Value = 0;
  bool Solid = false;
};
struct TDrawn {
  static constexpr int Capacity = 32;
  bool Known = true;
  int Count = 0;
  TDrawnBox Boxes[Capacity];
};

// The rows in which two states of one surface may differ, each state given by what was drawn
// into it from 0: the boxes after the longest run of solid boxes that both begin with. The
// pixels outside those boxes were last written by the same boxes in both, or are 0 in both.
void ChangedRows(const TDrawn& Was, const TDrawn& Now, TChangedRows& Out);

struct TSurfaceLock {
  uint8_t* Bits = nullptr;
  int32_t Pitch = 0;
};

// The drawing objects of a drawing area; surfaces are made on it in its pixel format.
class TDirectDraw : public TObject {
 public:
  explicit TDirectDraw(const TPixelFormat& Format) : DisplayFormat(Format) {}
  const TPixelFormat DisplayFormat;
};

enum TBrushStyle { bsSolid, bsClear };

struct TPen {
  TColor Color = clBlack;
};
struct TBrush {
  TColor Color = 0xFFFFFF;
  TBrushStyle Style = bsSolid;
};
struct TFont {
  int32_t Size = 8;  // points at 96 pixels per inch
  TColor Color = clBlack;
};

// A surface's drawing canvas. Its first operation after a release takes the surface's device
// context, which holds the surface locked until Release.
class TDirectDrawSurfaceCanvas {
 public:
  TPen Pen;
  TBrush Brush;
  TFont Font;

  // A closed one-pixel outline through the points in the pen colour. The inside is never
  // filled: the program's canvas has the clear brush, and nothing draws a filled polygon.
  void Polygon(const TPoint* Points, int Count);
  // The text with the top-left corner of its cell at (X, Y), glyph pixels in the font colour.
  void TextOut(int32_t X, int32_t Y, const std::string& Text);
  int32_t TextWidth(const std::string& Text);
  void Release();

 private:
  friend class TDirectDrawSurface;
  explicit TDirectDrawSurfaceCanvas(TDirectDrawSurface& S) : Surface(S) {}
  void Acquire();
  void Plot(int32_t X, int32_t Y, uint32_t Value);
  void Line(TPoint A, TPoint B, uint32_t Value);
  void Run(TPoint A, TPoint B, uint32_t Value);
  // Notes the box from A to B, both included, as written.
  void NoteBetween(TPoint A, TPoint B, bool Solid, uint32_t Value);
  TDirectDrawSurface& Surface;
  TSurfaceLock Held;
  bool Holding = false;
};

class TDirectDrawSurface {
 public:
  explicit TDirectDrawSurface(TDirectDraw* DDraw);
  ~TDirectDrawSurface();
  TDirectDrawSurface(const TDirectDrawSurface&) = delete;
  TDirectDrawSurface& operator=(const TDirectDrawSurface&) = delete;

  // Gives the surface storage of this size in its format, all pixels 0, with rows padded
  // by ExtraPitch bytes. Raises "Surface cannot be made" when the storage can't be had.
  void SetSize(int32_t W, int32_t H, int32_t ExtraPitch = 0);
  // Loads a bitmap file, converted to the surface's format, top-left pixel first. The surface
  // gets the picture's size, or only its top-left MaxWidth x MaxHeight pixels when it is
  // larger: the rest costs nothing, but a file is refused for a fault anywhere in it.
  void LoadFromFile(const std::string& FileName, int32_t MaxWidth = WholePicture,
                    int32_t MaxHeight = WholePicture);
  // The same from bytes in memory (the file's whole content).
  void LoadFromMemory(const uint8_t* Data, size_t Size, int32_t MaxWidth = WholePicture,
                      int32_t MaxHeight = WholePicture);
  // The same from a decoded picture (0x00RRGGBB, Width x Height of them).
  void LoadFromPicture(const TPicture& Picture);

  int32_t Width() const { return W; }
  int32_t Height() const { return H; }
  int BitCount() const { return Format.BitCount; }
  const TPixelFormat& PixelFormat() const { return Format; }

  // The raw pixel value a colour takes in this surface's format.
  uint32_t ColorMatch(TColor Color) const;
  // The raw pixel at (X, Y); 0 outside the surface or when it can't be locked.
  uint32_t Pixel(int32_t X, int32_t Y);
  // Sets every pixel to the raw value; false when the surface can't be locked. Filling with 0
  // clears only what was drawn since the surface was last wholly 0, when that is known.
  bool Fill(uint32_t Value);
  bool Lock(TSurfaceLock& Out);
  // Ends a lock. The holder names the box it wrote into (an empty one when it wrote nothing);
  // without one, the surface counts as written anywhere.
  void Unlock();
  void Unlock(const TRect& Written);
  const TDrawn& Drawn() const { return DrawnBoxes; }
  TDirectDrawSurfaceCanvas& Canvas();
  TSurfaceView View() const;

 private:
  friend class TDirectDrawSurfaceCanvas;
  // Notes a box written, clipped to the surface.
  void Note(const TRect& Box, bool Solid, uint32_t Value);
  TPixelFormat Format;
  int32_t W = 0, H = 0, PitchBytes = 0;
  std::vector<uint8_t> Storage;
  bool Locked = false;
  TDrawn DrawnBoxes;
  std::unique_ptr<TDirectDrawSurfaceCanvas> CanvasObj;
};

// Frees a surface; null does nothing.
inline void FreeSurface(std::unique_ptr<TDirectDrawSurface>& S) {
  S.reset();
}
