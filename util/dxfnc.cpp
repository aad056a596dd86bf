// Outlined text on a surface through its canvas.
#include "util/dxfnc.h"

// Paints back to front on one canvas, so the fill pass must come last to cover the overlapping
// outline copies.
void DrawOutlineText(TDirectDrawSurface& Surface, int32_t X, int32_t Y, const std::string& Text,
                     TColor FillColor, TColor OutlineColor, int32_t Size, bool Centered) {
  TDirectDrawSurfaceCanvas& canvas = Surface.Canvas();
  canvas.Font.Size = Size;
  // Measured only after the size is set, since the width depends on it.
  if (Centered) X -= canvas.TextWidth(Text) / 2;
  canvas.Font.Color = OutlineColor;
  canvas.TextOut(X - 1, Y, Text);
  canvas.TextOut(X + 1, Y, Text);
  canvas.TextOut(X, Y - 1, Text);
  canvas.TextOut(X, Y + 1, Text);
  canvas.Font.Color = FillColor;
  canvas.TextOut(X, Y, Text);
  canvas.Release();
}
