// Text in the canvas typeface on Windows: GDI draws it, without smoothing, into a memory
// device context, and the glyph pixels are read back as the mask.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstring>

#include "platform/backend.h"
#include "platform/win32/text.h"
#include "platform/win32/wide.h"

namespace {

// The unit's state: the memory device context and the font, made at their first use, and a
// test's font file.
struct TState {
  HDC Dc = nullptr;
  HFONT Font = nullptr;
  int32_t FontHeight = 0;
  bool NoFont = false;  // set by a test's font file that could not be added
  std::wstring AddedFontFile;
};

TState S;

// The font at a character height (negative: without the internal leading), selected into the
// memory device context; false with the reason.
bool SelectFont(int32_t PixelHeight, std::string& Error) {
  if (S.NoFont) {
    Error = backend::text::NotFoundText();
    return false;
  }
  if (!S.Dc) {
    S.Dc = CreateCompatibleDC(nullptr);
    if (!S.Dc) {
      Error = "Device context cannot be made";
      return false;
    }
  }
  if (S.Font && PixelHeight == S.FontHeight) return true;
  HFONT font = CreateFontW(-PixelHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY,
                           DEFAULT_PITCH | FF_SWISS, win32::Widen(backend::text::Typeface).c_str());
  if (!font || !SelectObject(S.Dc, font)) {
    if (font) DeleteObject(font);
    Error = backend::text::NotFoundText();
    return false;
  }
  if (S.Font) DeleteObject(S.Font);
  S.Font = font;
  S.FontHeight = PixelHeight;
  return true;
}

}  // namespace

namespace backend::text {

bool Render(const std::string& Utf8, int32_t PixelHeight, std::vector<uint8_t>& Bits,
            int32_t& Width, int32_t& Height, std::string& Error) {
  Width = Height = 0;
  if (!SelectFont(PixelHeight, Error)) return false;
  if (Utf8.empty()) return true;
  const std::wstring text = win32::Widen(Utf8);
  if (text.empty()) return true;
  SIZE size{};
  if (!GetTextExtentPoint32W(S.Dc, text.data(), static_cast<int>(text.size()), &size) ||
      size.cx <= 0 || size.cy <= 0)
    return true;
  // A top-down 32-bit cell: white glyphs on black, read back pixel by pixel.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = size.cx;
  info.bmiHeader.biHeight = -size.cy;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* pixels = nullptr;
  HBITMAP cell = CreateDIBSection(S.Dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (!cell || !pixels) {
    if (cell) DeleteObject(cell);
    return true;
  }
  HGDIOBJ old = SelectObject(S.Dc, cell);
  std::memset(pixels, 0, static_cast<size_t>(size.cx) * size.cy * 4);
  SetBkMode(S.Dc, TRANSPARENT);
  SetTextColor(S.Dc, RGB(255, 255, 255));
  SetTextAlign(S.Dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
  TextOutW(S.Dc, 0, 0, text.data(), static_cast<int>(text.size()));
  GdiFlush();
  Bits.assign(static_cast<size_t>(size.cx) * size.cy, 0);
  const uint32_t* p = static_cast<const uint32_t*>(pixels);
  for (size_t i = 0; i < Bits.size(); i++) Bits[i] = (p[i] & 0xFFFFFF) != 0;
  SelectObject(S.Dc, old);
  DeleteObject(cell);
  Width = size.cx;
  Height = size.cy;
  return true;
}

}  // namespace backend::text

void SetFontFileForTest(const std::string& Path) {
  if (!S.AddedFontFile.empty()) RemoveFontResourceExW(S.AddedFontFile.c_str(), FR_PRIVATE, nullptr);
  S.AddedFontFile.clear();
  S.NoFont = false;
  if (S.Dc) SelectObject(S.Dc, GetStockObject(SYSTEM_FONT));  // a selected font can't be deleted
  if (S.Font) DeleteObject(S.Font);
  S.Font = nullptr;
  S.FontHeight = 0;
  if (Path.empty()) return;
  const std::wstring file = win32::Widen(Path);
  if (AddFontResourceExW(file.c_str(), FR_PRIVATE, nullptr) > 0) {
    S.AddedFontFile = file;
  } else {
    S.NoFont = true;
  }
}
