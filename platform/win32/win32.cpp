// The window-system backend over Win32 and GDI: the main window, a DIB section in the desktop's
// format as the drawing target presented with BitBlt, the message loop, pointer, keys and
// message boxes.
//
// Implements: all six groups of platform/backend.h: sys and files in UTF-16 (sys.cpp), text
// through GDI (text.cpp), dialog as MessageBoxW; the scaled window and full screen
// (SetScreenMode); the refresh rate as the display reports it.
// Does not: refuse a lock (LockRefused is always false); take a back buffer other than 5-6-5.
// Presents: the changed rows copied into the DIB section (widened through a table where the
// section is 32-bit), then one BitBlt a run of rows, after GdiFlush.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, whose types it uses:
#include <mmsystem.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/box_line.h"
#include "platform/placement.h"
#include "platform/title.h"
#include "platform/types.h"
#include "platform/win32/wide.h"

namespace {

constexpr const wchar_t* WindowClass = L"TMain";
constexpr int AppIcon = 1;  // the icon resource of dotmorph.rc

// Everything the backend keeps, in one place.
struct TState {
  HINSTANCE Instance = nullptr;
  bool ClassRegistered = false;
  bool FineTimer = false;  // timeBeginPeriod(1) in force
  HWND Wnd = nullptr;
  DWORD Style = 0, ExStyle = 0;
  HDC WndDc = nullptr;  // the class has its own device context: taken once
  bool CursorHidden = false;
  std::deque<backend::Event> Queue;  // what the window procedure saw, for the message loop
  TPoint LastPointer;
  // The pointer over the client area as its last mouse message gave it, while it is there with
  // no button down; else the pointer is asked for.
  bool PointerInside = false;
  TPoint ClientPointer;

  // The drawing target: a top-down DIB section in a memory device context, in the desktop's
  // own format where that is 24 or 32 bits (then 32-bit, each 5-6-5 pixel converted through
  // Wide), else 16-bit 5-6-5, so that BitBlt converts nothing on the way to the screen. It
  // always holds the last presented frame, which WM_PAINT puts on the screen again.
  HDC MemDc = nullptr;
  HBITMAP Dib = nullptr;
  HGDIOBJ OldBitmap = nullptr;
  uint8_t* DibBits = nullptr;
  int32_t DibW = 0, DibH = 0, DibPitch = 0;
  bool DibWide = false;      // 32 bits a pixel
  bool PresentWhole = true;  // nothing presented yet, or the focus changed

  // A scaled or full-screen window (SetScreenMode); without one none of this is used. The DIB
  // section then has the client area's size and holds the picture at its placement, black
  // around.
  bool ModeSet = false;
  // A screen saver's: its frames run whatever the focus, and full screen takes no keys of its
  // own (/s); in the preview (/p) the window is a child of the settings' box, Parent, the
  // picture shrunk to fit it by nearest sampling.
  bool Saver = false;
  HWND Parent = nullptr;
  std::vector<uint8_t> Preview;  // the shrunk picture, in the section's format
  bool AutoScale = false;        // the scale follows the monitor's DPI
  int32_t Scale = 1;
  bool FullScreen = false;
  bool WantFullScreen = false;       // full screen once shown
  int32_t FormW = 0, FormH = 0;      // the form's client size: the back buffer's
  int32_t AreaW = 0, AreaH = 0;      // the client area's, as WM_SIZE last gave it
  RECT Windowed{};                   // the outer rectangle to go back to from full screen
  int32_t BufferW = 0, BufferH = 0;  // the back buffer's size, from InitDrawing
};

// 5-6-5 to 0x00RRGGBB, each field widened by repeating its top bits, as GDI widens them.
uint32_t Wide[65536];

TState S;

std::string LastErrorText() {
  const DWORD code = GetLastError();
  wchar_t* buf = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::wstring text = n && buf ? std::wstring(buf, n) : L"error " + std::to_wstring(code);
  if (buf) LocalFree(buf);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L'.' ||
                           text.back() == L' '))
    text.pop_back();
  return win32::Narrow(text);
}

// Hides or shows the pointer now when it rests over the client area; WM_SETCURSOR keeps it so.
void ApplyCursor() {
  POINT p;
  if (!S.Wnd || !GetCursorPos(&p) || WindowFromPoint(p) != S.Wnd) return;
  RECT client;
  GetClientRect(S.Wnd, &client);
  ScreenToClient(S.Wnd, &p);
  if (PtInRect(&client, p)) SetCursor(S.CursorHidden ? nullptr : LoadCursorW(nullptr, IDC_ARROW));
}

// The header of a top-down picture (row 0 first, as the back buffer) of Width x Height in the
// section's format: 32-bit XRGB when Wide, else 5-6-5 by its bit fields.
struct TDibInfo {
  BITMAPINFOHEADER Header;
  DWORD Masks[3];
};

TDibInfo DibInfo(int32_t Width, int32_t Height, bool Wide) {
  TDibInfo info{};
  info.Header.biSize = sizeof(BITMAPINFOHEADER);
  info.Header.biWidth = Width;
  info.Header.biHeight = -Height;
  info.Header.biPlanes = 1;
  info.Header.biBitCount = Wide ? 32 : 16;
  info.Header.biCompression = Wide ? BI_RGB : BI_BITFIELDS;
  if (!Wide) {
    info.Masks[0] = FormatRGB565.RMask;
    info.Masks[1] = FormatRGB565.GMask;
    info.Masks[2] = FormatRGB565.BMask;
  }
  return info;
}

// The preview: the whole picture in the largest rectangle of its shape that fits the client
// area, centred, every window pixel the picture pixel under its centre; black around. The
// sampling is done here rather than by StretchBlt, whose choice of pixels differs between
// implementations of GDI, so that the preview shows the same pixels everywhere.
void PaintPreview(HDC Dc) {
  RECT client;
  if (!S.DibBits || !GetClientRect(S.Wnd, &client)) return;
  const int32_t cw = client.right, ch = client.bottom;
  int32_t w = cw, h = static_cast<int32_t>(int64_t{cw} * S.DibH / std::max(S.DibW, 1));
  if (h > ch) {
    h = ch;
    w = static_cast<int32_t>(int64_t{ch} * S.DibW / std::max(S.DibH, 1));
  }
  const int32_t x = (cw - w) / 2, y = (ch - h) / 2;
  const HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  const RECT margins[4] = {
      {0, 0, cw, y}, {0, y + h, cw, ch}, {0, y, x, y + h}, {x + w, y, cw, y + h}};
  for (const RECT& m : margins) {
    if (m.left < m.right && m.top < m.bottom) FillRect(Dc, &m, black);
  }
  if (w <= 0 || h <= 0) return;
  // The shrunk picture in the section's own format, rows padded to four bytes; its buffer is
  // made anew only when the box changes size.
  const int32_t bytes = S.DibWide ? 4 : 2;
  const int32_t pitch = (w * bytes + 3) & ~3;
  S.Preview.resize(static_cast<size_t>(pitch) * h);
  for (int32_t r = 0; r < h; r++) {
    const int64_t sy = (int64_t{2} * r + 1) * S.DibH / (int64_t{2} * h);
    const uint8_t* src = S.DibBits + static_cast<size_t>(sy) * S.DibPitch;
    uint8_t* dst = S.Preview.data() + static_cast<size_t>(r) * pitch;
    for (int32_t c = 0; c < w; c++) {
      const int64_t sx = (int64_t{2} * c + 1) * S.DibW / (int64_t{2} * w);
      std::memcpy(dst + c * bytes, src + sx * bytes, static_cast<size_t>(bytes));
    }
  }
  TDibInfo info = DibInfo(w, h, S.DibWide);
  SetDIBitsToDevice(Dc, x, y, static_cast<DWORD>(w), static_cast<DWORD>(h), 0, 0, 0,
                    static_cast<UINT>(h), S.Preview.data(), reinterpret_cast<BITMAPINFO*>(&info),
                    DIB_RGB_COLORS);
}

void PaintDib(HDC Dc) {
  if (!S.MemDc || !S.Dib) return;
  if (S.Parent) {
    PaintPreview(Dc);
    return;
  }
  BitBlt(Dc, 0, 0, S.DibW, S.DibH, S.MemDc, 0, 0, SRCCOPY);
}

// The window's DPI: the monitor's where Windows tells it per window (10 and later), else the
// system's.
UINT WindowDpi() {
  using TGetDpiForWindow = UINT(WINAPI*)(HWND);
  static const auto get = reinterpret_cast<TGetDpiForWindow>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (get && S.Wnd) {
    if (const UINT dpi = get(S.Wnd)) return dpi;
  }
  return S.WndDc ? static_cast<UINT>(GetDeviceCaps(S.WndDc, LOGPIXELSX)) : 96;
}

// The outer size that gives this client size inside the window's border at a DPI.
SIZE OuterSizeAt(int32_t ClientWidth, int32_t ClientHeight, UINT Dpi) {
  using TAdjust = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const auto adjust = reinterpret_cast<TAdjust>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
  RECT r{0, 0, ClientWidth, ClientHeight};
  if (!adjust || !adjust(&r, S.Style, FALSE, S.ExStyle, Dpi))
    AdjustWindowRectEx(&r, S.Style, FALSE, S.ExStyle);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// The monitor the window is on: its whole area and the part left by the task bar.
void WindowMonitor(RECT& Whole, RECT& Work) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (S.Wnd && GetMonitorInfoW(MonitorFromWindow(S.Wnd, MONITOR_DEFAULTTONEAREST), &info)) {
    Whole = info.rcMonitor;
    Work = info.rcWork;
    return;
  }
  Whole = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  Work = Whole;
}

// --scale auto: the monitor's DPI, at most what lets the client area fit its work area.
int32_t MonitorScale(UINT Dpi) {
  RECT whole, work;
  WindowMonitor(whole, work);
  const int32_t n = ScaleOfDpi(static_cast<int32_t>(Dpi));
  return std::max(FitScale(work.right - work.left, work.bottom - work.top, S.FormW, S.FormH, n), 1);
}

// Where the back buffer stands in the client area: in a window at its scale, full screen at the
// largest whole scale that fits, centred.
TPlacement CurrentPlacement() {
  return FitPlacement(S.AreaW, S.AreaH, S.FormW, S.FormH, S.FullScreen ? 0 : S.Scale);
}

// The window at its scale: the client area the form's size times the scale, inside the border
// of a DPI; at Left, Top when given. Where the border turns out otherwise than that DPI's (a
// system that draws it at another), the outer size is corrected by what the client area lacks.
void SizeScaledWindow(UINT Dpi, const POINT* At = nullptr) {
  const int32_t w = S.FormW * S.Scale, h = S.FormH * S.Scale;
  const SIZE outer = OuterSizeAt(w, h, Dpi);
  const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (At ? 0 : SWP_NOMOVE);
  SetWindowPos(S.Wnd, nullptr, At ? At->x : 0, At ? At->y : 0, outer.cx, outer.cy, flags);
  RECT client;
  if (!GetClientRect(S.Wnd, &client)) return;
  const int32_t dw = w - (client.right - client.left), dh = h - (client.bottom - client.top);
  if (dw || dh)
    SetWindowPos(S.Wnd, nullptr, 0, 0, outer.cx + dw, outer.cy + dh, flags | SWP_NOMOVE);
}

// Full screen: the window without its border over the whole monitor; back, the border and the
// place it had.
void SetFullScreen(bool On) {
  if (!S.Wnd || On == S.FullScreen) return;
  S.FullScreen = On;
  S.PresentWhole = true;
  if (On) {
    GetWindowRect(S.Wnd, &S.Windowed);
    RECT whole, work;
    WindowMonitor(whole, work);
    SetWindowLongPtrW(S.Wnd, GWL_STYLE, static_cast<LONG_PTR>(WS_POPUP | WS_VISIBLE));
    SetWindowPos(S.Wnd, HWND_TOP, whole.left, whole.top, whole.right - whole.left,
                 whole.bottom - whole.top, SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
    return;
  }
  SetWindowLongPtrW(S.Wnd, GWL_STYLE, static_cast<LONG_PTR>(S.Style | WS_VISIBLE));
  const POINT at{S.Windowed.left, S.Windowed.top};
  const SIZE outer = OuterSizeAt(S.FormW * S.Scale, S.FormH * S.Scale, WindowDpi());
  SetWindowPos(S.Wnd, nullptr, at.x, at.y, outer.cx, outer.cy,
               SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOOWNERZORDER);
}

// The keys of a window with a screen mode: F11 and Alt+Enter in and out of full screen, Escape
// out of it. True when the key was one of them (a repeat included).
bool ScreenKey(WPARAM Key, LPARAM Flags, bool Alt) {
  if (!S.ModeSet || S.Saver) return false;
  const bool repeat = (Flags & (1L << 30)) != 0;
  if (Key == VK_F11 || (Alt && Key == VK_RETURN)) {
    if (!repeat) SetFullScreen(!S.FullScreen);
    return true;
  }
  if (Key == VK_ESCAPE && !Alt && S.FullScreen) {
    if (!repeat) SetFullScreen(false);
    return true;
  }
  return false;
}

LRESULT CALLBACK WindowProc(HWND W, UINT Msg, WPARAM WParam, LPARAM LParam) {
  switch (Msg) {
    case WM_CLOSE:  // the close box, the system menu, Alt+F4: the framework decides
      S.Queue.push_back(backend::Event{backend::EventKind::Close});
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(W, &ps);
      PaintDib(dc);  // also while a modal box runs its own loop
      EndPaint(W, &ps);
      S.Queue.push_back(backend::Event{backend::EventKind::Expose});
      return 0;
    }
    case WM_ERASEBKGND:
      if (S.Dib) return 1;  // the frame covers the whole client area
      break;
    case WM_ACTIVATEAPP:
      if (S.Saver) return 0;  // a screen saver runs whatever has the focus
      S.PresentWhole = true;
      S.Queue.push_back(
          backend::Event{WParam ? backend::EventKind::FocusGained : backend::EventKind::FocusLost});
      return 0;
    case WM_MOUSEMOVE:
      if (!S.PointerInside) {
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, W, 0};
        TrackMouseEvent(&track);
      }
      S.PointerInside =
          (WParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON | MK_XBUTTON1 | MK_XBUTTON2)) == 0;
      S.ClientPointer =
          TPoint{static_cast<int16_t>(LOWORD(LParam)), static_cast<int16_t>(HIWORD(LParam))};
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      S.Queue.push_back(backend::Event{backend::EventKind::ButtonDown});
      S.PointerInside = false;
      break;
    case WM_XBUTTONDOWN:
      S.Queue.push_back(backend::Event{backend::EventKind::ButtonDown});
      break;
    case WM_MOUSELEAVE:
    case WM_CAPTURECHANGED:
      S.PointerInside = false;
      break;
    case WM_KEYDOWN:
      if (ScreenKey(WParam, LParam, false)) return 0;
      S.Queue.push_back(backend::Event{backend::EventKind::KeyDown});
      break;
    case WM_SYSKEYDOWN:
      if (ScreenKey(WParam, LParam, (LParam & (1L << 29)) != 0)) return 0;
      S.Queue.push_back(backend::Event{backend::EventKind::KeyDown});
      break;
    case WM_SYSCHAR:  // Alt+Enter's character would ring the bell
      if (S.ModeSet && WParam == VK_RETURN) return 0;
      break;
    case WM_SIZE:
      S.AreaW = LOWORD(LParam);
      S.AreaH = HIWORD(LParam);
      if (S.ModeSet) S.PresentWhole = true;
      break;
    case WM_DPICHANGED:
      // Another monitor, or its setting changed: the client area keeps its size in the new
      // border (640 x 480 device pixels for the plain window), the picture its scale, or with
      // --scale auto the new monitor's.
      if (!S.FullScreen && S.FormW > 0 && S.FormH > 0) {
        const UINT dpi = LOWORD(WParam);
        if (S.AutoScale) S.Scale = MonitorScale(dpi);
        const RECT* suggested = reinterpret_cast<const RECT*>(LParam);
        const POINT at{suggested->left, suggested->top};
        SizeScaledWindow(dpi, &at);
        if (S.ModeSet) S.PresentWhole = true;
        return 0;
      }
      break;
    case WM_SETCURSOR:
      if (LOWORD(LParam) == HTCLIENT && S.CursorHidden) {
        SetCursor(nullptr);
        return TRUE;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(W, Msg, WParam, LParam);
}

DWORD StyleOf(const TWindowStyle& Style) {
  if (Style.BorderStyle == bsNone) return WS_POPUP;
  DWORD style = WS_OVERLAPPED | WS_CAPTION;
  if (Style.BorderStyle == bsSizeable) style |= WS_THICKFRAME;
  // The minimise and maximise boxes come with the system menu only.
  if (Style.BorderIcons & biSystemMenu) {
    style |= WS_SYSMENU;
    if (Style.BorderIcons & biMinimize) style |= WS_MINIMIZEBOX;
    if (Style.BorderIcons & biMaximize) style |= WS_MAXIMIZEBOX;
  }
  return style;
}

// The outer size that gives this client size inside the window's border.
SIZE OuterSize(int32_t ClientWidth, int32_t ClientHeight) {
  RECT r{0, 0, ClientWidth, ClientHeight};
  AdjustWindowRectEx(&r, S.Style, FALSE, S.ExStyle);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

}  // namespace

namespace backend::video {

bool Init(std::string& Error) {
  S.Instance = GetModuleHandleW(nullptr);
  if (S.ClassRegistered) return true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = S.Instance;
  wc.hIcon = LoadIconW(S.Instance, MAKEINTRESOURCEW(AppIcon));
  wc.hIconSm = static_cast<HICON>(LoadImageW(S.Instance, MAKEINTRESOURCEW(AppIcon), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = WindowClass;
  if (!RegisterClassExW(&wc)) {
    Error = "The window class cannot be registered: " + LastErrorText();
    return false;
  }
  S.ClassRegistered = true;
  return true;
}

void Shutdown() {
  if (S.FineTimer) timeEndPeriod(1);
  S.FineTimer = false;
  if (S.ClassRegistered) UnregisterClassW(WindowClass, S.Instance);
  S.ClassRegistered = false;
  S.Queue.clear();
}

// The screen saver's preview: the window becomes a child covering the client area of the
// settings' box. A handle that names no window ends the program.
void PreviewIn(HWND Parent) {
  RECT client;
  if (!IsWindow(Parent) || !GetClientRect(Parent, &client)) {
    char id[32];
    std::snprintf(id, sizeof id, "%llu",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(Parent)));
    backend::sys::Fatal(TitleOfFileName(backend::sys::ExeName(), backend::sys::PathDelimiters()) +
                        ": no window " + id + " to draw into");
  }
  S.Saver = true;
  S.Parent = Parent;
  SetWindowLongPtrW(S.Wnd, GWL_STYLE, static_cast<LONG_PTR>(WS_CHILD));
  SetParent(S.Wnd, Parent);
  SetWindowPos(S.Wnd, nullptr, 0, 0, client.right, client.bottom,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  // The window's device context, taken as a top-level window, is taken again as the child.
  ReleaseDC(S.Wnd, S.WndDc);
  S.WndDc = GetDC(S.Wnd);
}

void CreateMainWindow(const TWindowStyle& Style) {
  S.Style = StyleOf(Style);
  S.ExStyle = 0;
  const SIZE outer = OuterSize(Style.ClientWidth, Style.ClientHeight);
  S.Wnd = CreateWindowExW(S.ExStyle, WindowClass, win32::Widen(Style.Caption).c_str(), S.Style,
                          Style.Left, Style.Top, outer.cx, outer.cy, nullptr, nullptr, S.Instance,
                          nullptr);
  if (!S.Wnd) throw EPlatformError("The main window cannot be made: " + LastErrorText());
  S.WndDc = GetDC(S.Wnd);
}

void SetClientSize(int32_t ClientWidth, int32_t ClientHeight) {
  S.FormW = ClientWidth;
  S.FormH = ClientHeight;
  if (!S.Wnd) return;
  if (S.Parent) return;  // the preview keeps the box's size
  if (S.ModeSet) {
    SizeScaledWindow(WindowDpi());
    return;
  }
  const SIZE outer = OuterSize(ClientWidth, ClientHeight);
  SetWindowPos(S.Wnd, nullptr, 0, 0, outer.cx, outer.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SetScreenMode(const TScreenMode& Mode) {
  if (!S.Wnd) return;
  if (Mode.Into == TScreenMode::IntoSaverWindow) {
    // The screen saver: the whole primary monitor, the picture at the largest whole scale.
    S.Saver = S.ModeSet = true;
    S.Scale = 1;
    S.WantFullScreen = true;
    return;
  }
  if (Mode.Into) {
    PreviewIn(reinterpret_cast<HWND>(static_cast<uintptr_t>(Mode.Into)));
    return;
  }
  S.ModeSet = true;
  S.AutoScale = Mode.Scale == TScreenMode::AutoScale;
  const UINT dpi = WindowDpi();
  S.Scale = S.AutoScale ? MonitorScale(dpi) : std::clamp(Mode.Scale, MinScale, MaxScale);
  // (192, 107) times the scale, where the window stays on its monitor's work area there.
  RECT outer, whole, work;
  GetWindowRect(S.Wnd, &outer);
  WindowMonitor(whole, work);
  const SIZE size = OuterSizeAt(S.FormW * S.Scale, S.FormH * S.Scale, dpi);
  const TPoint at = ScaledWindowPosition(outer.left, outer.top, S.Scale, size.cx, size.cy,
                                         TRect{work.left, work.top, work.right, work.bottom});
  const POINT corner{at.X, at.Y};
  SizeScaledWindow(dpi, &corner);
  S.WantFullScreen = Mode.FullScreen;
}

TPlacement Placement() {
  return S.ModeSet ? CurrentPlacement() : TPlacement{};
}

void ShowMainWindow() {
  if (!S.Wnd) return;
  if (S.Parent) {
    ShowWindow(S.Wnd, SW_SHOWNA);
    UpdateWindow(S.Wnd);
    ApplyCursor();
    return;
  }
  if (S.WantFullScreen) {
    S.WantFullScreen = false;
    SetFullScreen(true);
  }
  ShowWindow(S.Wnd, SW_SHOWNORMAL);
  SetForegroundWindow(S.Wnd);
  UpdateWindow(S.Wnd);
  ApplyCursor();
}

void HideCursorOverClient(bool Hidden) {
  S.CursorHidden = Hidden;
  ApplyCursor();
}

void DestroyMainWindow() {
  if (S.Wnd) DestroyWindow(S.Wnd);
  S.Wnd = nullptr;
  S.ModeSet = S.AutoScale = S.FullScreen = S.WantFullScreen = S.Saver = false;
  S.Parent = nullptr;
  S.Scale = 1;
  S.WndDc = nullptr;
  S.PointerInside = false;
}

TPixelFormat BackBufferFormat() {
  return FormatRGB565;
}

namespace {

// The section of Width x Height in the desktop's format, all black; false with Windows' reason.
bool MakeDib(int32_t Width, int32_t Height, std::string& Why) {
  const int desktop = GetDeviceCaps(S.WndDc, BITSPIXEL);
  S.DibWide = desktop == 24 || desktop == 32;
  TDibInfo info = DibInfo(Width, Height, S.DibWide);
  void* bits = nullptr;
  S.MemDc = CreateCompatibleDC(S.WndDc);
  S.Dib = S.MemDc ? CreateDIBSection(S.WndDc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS,
                                     &bits, nullptr, 0)
                  : nullptr;
  if (!S.MemDc || !S.Dib || !bits) {
    Why = LastErrorText();  // before the release sets another
    ReleaseDrawing();
    return false;
  }
  S.OldBitmap = SelectObject(S.MemDc, S.Dib);
  S.DibBits = static_cast<uint8_t*>(bits);
  S.DibW = Width;
  S.DibH = Height;
  S.DibPitch = S.DibWide ? Width * 4 : (Width * 2 + 3) & ~3;  // rows padded to four bytes
  std::memset(S.DibBits, 0, static_cast<size_t>(S.DibPitch) * Height);
  S.PresentWhole = true;
  if (S.DibWide && Wide[0xFFFF] == 0) {
    for (uint32_t v = 0; v < 65536; v++) {
      const uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
      Wide[v] = ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
    }
  }
  return true;
}

// A scaled or full-screen window: the section has the client area's size (made anew when that
// changes) and the changed rows go into it as blocks at the placement, converted on the way;
// after a change of size or placement the whole section, its margin cleared to black.
void PresentPlaced(const TSurfaceView& B, const TChangedRows& Changed) {
  const int32_t areaW = std::max(S.AreaW, 1), areaH = std::max(S.AreaH, 1);
  if (areaW != S.DibW || areaH != S.DibH) {
    GdiFlush();
    ReleaseDrawing();
    std::string why;
    if (!MakeDib(areaW, areaH, why)) return;
  }
  const TPlacement p = CurrentPlacement();
  const int32_t n = p.Scale;
  const bool whole = S.PresentWhole || Changed.Whole;
  S.PresentWhole = false;
  if (!whole && Changed.Count == 0) return;
  GdiFlush();  // the last BitBlt has finished reading the section
  if (whole) std::memset(S.DibBits, 0, static_cast<size_t>(S.DibPitch) * S.DibH);
  const bool inside = p.Left >= 0 && p.Top >= 0 &&
                      int64_t{p.Left} + int64_t{B.Width} * n <= S.DibW &&
                      int64_t{p.Top} + int64_t{B.Height} * n <= S.DibH;
  uint8_t* corner = inside ? S.DibBits + static_cast<intptr_t>(p.Top) * S.DibPitch +
                                 static_cast<intptr_t>(p.Left) * (S.DibWide ? 4 : 2)
                           : nullptr;
  const auto rows = [&](int32_t Top, int32_t Bottom) {
    if (inside && S.DibWide) {
      ScaleRows<uint32_t>(B.Bits, B.Pitch, B.Width, Top, Bottom, n, corner, S.DibPitch,
                          [](uint16_t V) { return Wide[V]; });
    } else if (inside) {
      ScaleRows<uint16_t>(B.Bits, B.Pitch, B.Width, Top, Bottom, n, corner, S.DibPitch,
                          [](uint16_t V) { return V; });
    } else if (S.DibWide) {
      ScaleRowsClipped<uint32_t>(B.Bits, B.Pitch, B.Width, Top, Bottom, n, p.Left, p.Top, S.DibBits,
                                 S.DibPitch, S.DibW, S.DibH, [](uint16_t V) { return Wide[V]; });
    } else {
      ScaleRowsClipped<uint16_t>(B.Bits, B.Pitch, B.Width, Top, Bottom, n, p.Left, p.Top, S.DibBits,
                                 S.DibPitch, S.DibW, S.DibH, [](uint16_t V) { return V; });
    }
  };
  if (whole) {
    rows(0, B.Height);
    BitBlt(S.WndDc, 0, 0, S.DibW, S.DibH, S.MemDc, 0, 0, SRCCOPY);
    return;
  }
  Changed.ForEachRun(B.Height, [&](int32_t Top, int32_t Bottom) {
    rows(Top, Bottom);
    const int32_t y0 = std::clamp(p.Top + Top * n, 0, S.DibH);
    const int32_t y1 = std::clamp(p.Top + Bottom * n, 0, S.DibH);
    if (y0 < y1) BitBlt(S.WndDc, 0, y0, S.DibW, y1 - y0, S.MemDc, 0, y0, SRCCOPY);
  });
}

}  // namespace

bool InitDrawing(int32_t Width, int32_t Height, std::string& Error) {
  if (!S.Wnd || !S.WndDc) {
    Error = "Primary Surface cannot be made";
    return false;
  }
  S.BufferW = Width;
  S.BufferH = Height;
  // A scaled window's section has its client area's size.
  std::string why;
  if (!MakeDib(S.ModeSet ? std::max(S.AreaW, 1) : Width, S.ModeSet ? std::max(S.AreaH, 1) : Height,
               why)) {
    Error = "Surface cannot be made.\r" + why;  // the framework's text, then Windows' reason
    return false;
  }
  return true;
}

// The changed rows go into the section, converted on the way where it is 32-bit, and only they
// are put on the window: one BitBlt a run of rows.
void Present(const TSurfaceView& B, const TChangedRows& Changed) {
  if (!S.Dib || !B.Bits || !(B.Format == FormatRGB565)) return;
  if (S.ModeSet) {
    PresentPlaced(B, Changed);
    return;
  }
  const int32_t w = std::min(B.Width, S.DibW), h = std::min(B.Height, S.DibH);
  const TChangedRows& rows = S.PresentWhole || S.Parent ? TChangedRows{} : Changed;
  S.PresentWhole = false;
  bool flushed = false;
  rows.ForEachRun(h, [&](int32_t Top, int32_t Bottom) {
    if (!flushed) GdiFlush();  // the last BitBlt has finished reading the section
    flushed = true;
    for (int32_t y = Top; y < Bottom; y++) {
      const uint8_t* src = B.Bits + static_cast<size_t>(y) * B.Pitch;
      uint8_t* dst = S.DibBits + static_cast<size_t>(y) * S.DibPitch;
      if (!S.DibWide) {
        std::memcpy(dst, src, static_cast<size_t>(w) * 2);
        continue;
      }
      uint32_t* d32 = reinterpret_cast<uint32_t*>(dst);
      for (int32_t x = 0; x < w; x++) {
        uint16_t v;
        std::memcpy(&v, src + 2 * x, 2);
        d32[x] = Wide[v];
      }
    }
    if (!S.Parent) BitBlt(S.WndDc, 0, Top, S.DibW, Bottom - Top, S.MemDc, 0, Top, SRCCOPY);
  });
  if (S.Parent) PaintPreview(S.WndDc);
}

void ReleaseDrawing() {
  if (S.MemDc && S.OldBitmap) SelectObject(S.MemDc, S.OldBitmap);
  if (S.Dib) DeleteObject(S.Dib);
  if (S.MemDc) DeleteDC(S.MemDc);
  S.MemDc = nullptr;
  S.Dib = nullptr;
  S.OldBitmap = nullptr;
  S.DibBits = nullptr;
  S.DibW = S.DibH = S.DibPitch = 0;
}

bool LockRefused() {
  return false;
}

// The current display mode's refresh rate; 0 and 1 stand for the hardware's default.
int32_t RefreshRate() {
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  if (!EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode)) return 0;
  return mode.dmDisplayFrequency > 1 ? static_cast<int32_t>(mode.dmDisplayFrequency) : 0;
}

}  // namespace backend::video

namespace backend::events {

// Handles every waiting message; the first that means something to the framework is given.
bool PollEvent(Event& E) {
  // The preview ends with the settings' box it is shown in.
  if (S.Parent && !IsWindow(S.Parent)) {
    S.Parent = nullptr;
    S.Queue.push_back(Event{EventKind::Close});
  }
  MSG msg;
  while (S.Queue.empty() && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      S.Queue.push_back(Event{EventKind::Close});
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (S.Queue.empty()) return false;
  E = S.Queue.front();
  S.Queue.pop_front();
  return true;
}

void WaitEvent(uint32_t TimeoutMs) {
  if (!S.Queue.empty()) return;
  if (TimeoutMs == NoTimeout) {
    WaitMessage();
    return;
  }
  // A paced loop sleeps to its next frame: the system's timer, 15.6 ms apart by default, is
  // asked for millisecond steps while the program runs.
  if (!S.FineTimer) S.FineTimer = timeBeginPeriod(1) == TIMERR_NOERROR;
  MsgWaitForMultipleObjectsEx(0, nullptr, TimeoutMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

uint32_t Milliseconds() {
  return timeGetTime();
}

void RunLoop(bool (*Pass)(), void (*)()) {
  while (Pass()) {
  }
}

}  // namespace backend::events

namespace backend::input {

// Over the client area with no button down, the last mouse message is current and costs no
// call to the window system for the pointer; elsewhere (the window may have captured it) the
// pointer is asked for.
TPointerSample SamplePointer() {
  POINT origin{0, 0};
  if (S.Wnd) ClientToScreen(S.Wnd, &origin);
  POINT p;
  if (S.PointerInside) {
    S.LastPointer = TPoint{origin.x + S.ClientPointer.X, origin.y + S.ClientPointer.Y};
  } else if (GetCursorPos(&p)) {  // refused (a locked or secure desktop): the last one read
    S.LastPointer = TPoint{p.x, p.y};
  }
  return TPointerSample{S.LastPointer, TPoint{origin.x, origin.y}};
}

uint16_t AsyncKeyState(int VirtualKey) {
  return static_cast<uint16_t>(GetAsyncKeyState(VirtualKey));
}

}  // namespace backend::input

namespace backend::dialog {

void ShowMessageBox(const std::string& Caption, const std::string& Text, TMsgIcon Icon) {
  // Started from a terminal or with standard error redirected, the box is also a line there.
  win32::ErrorLine(BoxLine(Caption, Text));
  // Windows' box reads a carriage return, a line feed or the two as one line break, as
  // BoxTextWithLineFeeds gives them elsewhere: the text goes as it is.
  MessageBoxW(S.Wnd, win32::Widen(Text).c_str(), win32::Widen(Caption).c_str(),
              MB_OK | (Icon == TMsgIcon::Stop ? MB_ICONSTOP : 0));
}

}  // namespace backend::dialog
