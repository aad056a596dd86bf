// The Win32 backend under the seam, checked through Win32 itself: the window's styles from the
// form's border settings, its place and client size, the caption in UTF-16, presenting into the
// window, the messages that become the loop's events, the pointer over the client area, the
// message boxes and the clock. Needs a window system (Wine's on an X display).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend.h"

namespace {

const char* const Caption = "Vennaro 예제";
const wchar_t* const WideCaption = L"Vennaro \uC608\uC81C";

class Win32Backend : public ::testing::Test {
 protected:
  HWND Wnd = nullptr;
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(backend::video::Init(error)) << error;
  }
  // The teardown's order; a test that destroyed its window already leaves nothing to destroy.
  void TearDown() override {
    backend::video::DestroyMainWindow();
    backend::video::Shutdown();
  }
  void Create(TBorderStyle Border, int Icons, int32_t W = 640, int32_t H = 480) {
    backend::video::CreateMainWindow(TWindowStyle{Caption, 192, 107, W, H, Border, Icons});
    Wnd = FindWindowW(L"TMain", WideCaption);
    ASSERT_NE(Wnd, nullptr);
  }
  // Handles what is waiting; the events it gave, in order.
  std::vector<backend::EventKind> Events() {
    std::vector<backend::EventKind> out;
    backend::Event e;
    while (backend::events::PollEvent(e)) out.push_back(e.Kind);
    return out;
  }
  static bool Has(const std::vector<backend::EventKind>& V, backend::EventKind K) {
    for (backend::EventKind k : V) {
      if (k == K) return true;
    }
    return false;
  }
};

TEST_F(Win32Backend, StylesFollowTheFormsBorderAndIcons) {
  constexpr LONG_PTR Watched =
      WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  struct {
    TBorderStyle Border;
    int Icons;
    LONG_PTR Style;
  } cases[] = {
      {bsSingle, biSystemMenu, WS_CAPTION | WS_SYSMENU},  // the main form's
      {bsSingle, biSystemMenu | biMinimize, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX},
      {bsSingle, biMinimize | biMaximize, WS_CAPTION},  // no boxes without the system menu
      {bsSizeable, biSystemMenu | biMinimize | biMaximize,
       WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX},
      {bsNone, biSystemMenu, WS_POPUP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "border " << c.Border << ", icons " << c.Icons);
    Create(c.Border, c.Icons);
    EXPECT_EQ(GetWindowLongPtrW(Wnd, GWL_STYLE) & Watched, c.Style);
    EXPECT_FALSE(IsWindowVisible(Wnd)) << "made hidden";
    RECT outer, client;
    GetWindowRect(Wnd, &outer);
    GetClientRect(Wnd, &client);
    EXPECT_EQ(outer.left, 192);
    EXPECT_EQ(outer.top, 107);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    backend::video::DestroyMainWindow();
    EXPECT_FALSE(IsWindow(Wnd));
  }
}

TEST_F(Win32Backend, CaptionInUtf16AndTheClientSizeKeepsTheCorner) {
  Create(bsSingle, biSystemMenu, 144, 109);
  wchar_t text[64] = {};
  GetWindowTextW(Wnd, text, 64);
  EXPECT_EQ(std::wstring(text), WideCaption);
  backend::video::SetClientSize(640, 480);
  RECT outer, client;
  GetWindowRect(Wnd, &outer);
  GetClientRect(Wnd, &client);
  EXPECT_EQ(outer.left, 192);
  EXPECT_EQ(outer.top, 107);
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);
  POINT origin{0, 0};
  ClientToScreen(Wnd, &origin);
  EXPECT_EQ(backend::input::SamplePointer().ClientOrigin, (TPoint{origin.x, origin.y}));
}

TEST_F(Win32Backend, PresentPutsTheBackBufferInTheWindow) {
  Create(bsSingle, biSystemMenu);
  backend::video::ShowMainWindow();
  EXPECT_TRUE(IsWindowVisible(Wnd));
  EXPECT_EQ(backend::video::BackBufferFormat(), FormatRGB565);
  std::string error;
  ASSERT_TRUE(backend::video::InitDrawing(640, 480, error)) << error;
  // A pattern with padding after each row: the pitch is the view's, not the width's.
  const int32_t pitch = 640 * 2 + 6;
  std::vector<uint8_t> bits(static_cast<size_t>(pitch) * 480);
  auto value = [](int x, int y) { return static_cast<uint16_t>((x * 7 + y * 13) & 0xFFFF); };
  for (int y = 0; y < 480; y++) {
    for (int x = 0; x < 640; x++) {
      const uint16_t v = value(x, y);
      std::memcpy(&bits[static_cast<size_t>(y) * pitch + x * 2], &v, 2);
    }
  }
  backend::video::Present(TSurfaceView{bits.data(), pitch, 640, 480, FormatRGB565}, TChangedRows{});
  Events();
  HDC dc = GetDC(Wnd);
  for (const auto& [x, y] : {std::pair{0, 0}, {639, 0}, {0, 479}, {639, 479}, {321, 123}}) {
    const uint16_t v = value(x, y);
    const COLORREF got = GetPixel(dc, x, y);
    // The screen's own depth may widen the 5-6-5 fields: compare their top bits.
    EXPECT_EQ(GetRValue(got) >> 3, v >> 11) << x << "," << y;
    EXPECT_EQ(GetGValue(got) >> 2, (v >> 5) & 63) << x << "," << y;
    EXPECT_EQ(GetBValue(got) >> 3, v & 31) << x << "," << y;
  }
  ReleaseDC(Wnd, dc);
  // A repaint of the window is an Expose for the loop.
  InvalidateRect(Wnd, nullptr, FALSE);
  UpdateWindow(Wnd);
  EXPECT_TRUE(Has(Events(), backend::EventKind::Expose));
  backend::video::ReleaseDrawing();
}

// A screen mode: the client area the form's size times the scale, the back buffer presented as
// blocks; a DPI change (sent here: Wine has one DPI for all its monitors) re-scales an auto
// window and keeps a fixed scale's client size; F11, Alt+Enter and Escape in and out of full
// screen, black around the picture there. The form is 320 x 240 so that 2x fits a small screen.
TEST_F(Win32Backend, ScreenModeScalesFollowsTheDpiAndGoesFullScreen) {
  const auto client = [&] {
    RECT r;
    GetClientRect(Wnd, &r);
    return std::pair{r.right - r.left, r.bottom - r.top};
  };
  const auto dpiChanged = [&](UINT Dpi) {
    RECT at;
    GetWindowRect(Wnd, &at);
    SendMessageW(Wnd, WM_DPICHANGED, MAKEWPARAM(Dpi, Dpi), reinterpret_cast<LPARAM>(&at));
  };
  // A key, and what the window system answers to the change of the window, for a while.
  const auto key = [&](UINT Message, WPARAM Key, LPARAM Flags) {
    SendMessageW(Wnd, Message, Key, Flags | 1);
    for (int i = 0; i < 20; i++) {
      Events();
      Sleep(10);
    }
  };
  struct {
    int32_t Scale;
    UINT Dpi;
    std::pair<LONG, LONG> Before, After;
  } cases[] = {
      {TScreenMode::AutoScale, 192, {320, 240}, {640, 480}},  // the system's 96, then 192
      {2, 96, {640, 480}, {640, 480}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Scale);
    Create(bsSingle, biSystemMenu, 144, 109);
    backend::video::SetClientSize(320, 240);
    backend::video::SetScreenMode(TScreenMode{c.Scale, false});
    EXPECT_EQ(client(), c.Before);
    dpiChanged(c.Dpi);
    EXPECT_EQ(client(), c.After);
    EXPECT_EQ(backend::video::Placement(), (TPlacement{c.After.first / 320, 0, 0}));
    dpiChanged(96);
    EXPECT_EQ(client(), c.Before);
    backend::video::DestroyMainWindow();
  }

  Create(bsSingle, biSystemMenu, 144, 109);
  backend::video::SetClientSize(320, 240);
  backend::video::SetScreenMode(TScreenMode{2, false});
  backend::video::ShowMainWindow();
  std::string error;
  ASSERT_TRUE(backend::video::InitDrawing(320, 240, error)) << error;
  std::vector<uint16_t> bits(320 * 240);
  for (int y = 0; y < 240; y++) {
    for (int x = 0; x < 320; x++)
      bits[y * 320 + x] = static_cast<uint16_t>((x * 7 + y * 13) | 0x0821);
  }
  const TSurfaceView view{reinterpret_cast<const uint8_t*>(bits.data()), 640, 320, 240,
                          FormatRGB565};
  // A pixel of the window as 5-6-5, to compare with the back buffer's.
  const auto at = [&](int X, int Y) {
    HDC dc = GetDC(Wnd);
    const COLORREF c = GetPixel(dc, X, Y);
    ReleaseDC(Wnd, dc);
    return static_cast<uint16_t>((GetRValue(c) >> 3) << 11 | (GetGValue(c) >> 2) << 5 |
                                 GetBValue(c) >> 3);
  };
  backend::video::Present(view, TChangedRows{});
  for (const auto& [x, y] : {std::pair{0, 0}, {1, 1}, {639, 479}, {200, 101}}) {
    EXPECT_EQ(at(x, y), bits[(y / 2) * 320 + x / 2]) << x << "," << y;
  }

  const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
  const TPlacement full = FitPlacement(screenW, screenH, 320, 240);
  struct {
    UINT Message;
    WPARAM Key;
    LPARAM Flags;
    bool FullScreen;
  } keys[] = {
      {WM_KEYDOWN, VK_F11, 0, true},
      {WM_KEYDOWN, VK_F11, 1L << 30, true},  // held down: a repeat changes nothing
      {WM_KEYDOWN, 'A', 0, true},
      {WM_KEYDOWN, VK_ESCAPE, 0, false},
      {WM_KEYDOWN, VK_ESCAPE, 0, false},
      {WM_SYSKEYDOWN, VK_RETURN, 1L << 29, true},  // Alt+Enter
      {WM_SYSKEYDOWN, VK_RETURN, 1L << 29, false},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(testing::Message() << k.Message << " " << k.Key);
    key(k.Message, k.Key, k.Flags);
    if (!k.FullScreen) {
      EXPECT_EQ(client(), (std::pair<LONG, LONG>{640, 480}));
      EXPECT_EQ(GetWindowLongPtrW(Wnd, GWL_STYLE) & WS_CAPTION, WS_CAPTION);
      continue;
    }
    EXPECT_EQ(client(), (std::pair<LONG, LONG>{screenW, screenH}));
    EXPECT_EQ(GetWindowLongPtrW(Wnd, GWL_STYLE) & WS_CAPTION, 0);
    EXPECT_EQ(backend::video::Placement(), full);
    backend::video::Present(view, TChangedRows{});
    EXPECT_EQ(at(full.Left - 1, full.Top + 10), 0);  // the margin is black
    EXPECT_EQ(at(full.Left, full.Top), bits[0]);
    EXPECT_EQ(at(full.Left + 320 * full.Scale - 1, full.Top + 240 * full.Scale - 1),
              bits[239 * 320 + 319]);
  }
  backend::video::ReleaseDrawing();
}

// After every present the window shows exactly the back buffer, whether the whole buffer or only
// its changed rows were presented, and a focus change presents the whole buffer again.
TEST_F(Win32Backend, WindowShowsTheBackBufferAfterPresentingChangedRows) {
  Create(bsSingle, biSystemMenu);
  backend::video::ShowMainWindow();
  std::string error;
  ASSERT_TRUE(backend::video::InitDrawing(640, 480, error)) << error;
  const int32_t pitch = 640 * 2;
  std::vector<uint8_t> bits(static_cast<size_t>(pitch) * 480);
  auto paint = [&](int Top, int Bottom, int Seed) {
    for (int y = Top; y < Bottom; y++) {
      for (int x = 0; x < 640; x++) {
        const uint16_t v = static_cast<uint16_t>((x * 7 + y * 13 + Seed * 977) * 2654435761u >> 16);
        std::memcpy(&bits[static_cast<size_t>(y) * pitch + x * 2], &v, 2);
      }
    }
  };
  // The window's pixels, read back as 0x00RRGGBB, against the buffer widened as the screen
  // widens it (a 16-bit screen keeps the fields as they are).
  auto shows = [&]() -> int {
    HDC dc = GetDC(Wnd);
    const int depth = GetDeviceCaps(dc, BITSPIXEL);
    HDC mem = CreateCompatibleDC(dc);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 640;
    info.bmiHeader.biHeight = -480;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* px = nullptr;
    HBITMAP bmp = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &px, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, 640, 480, dc, 0, 0, SRCCOPY);
    GdiFlush();
    int bad = 0;
    for (int y = 0; y < 480; y++) {
      for (int x = 0; x < 640; x++) {
        uint16_t v16;
        std::memcpy(&v16, &bits[static_cast<size_t>(y) * pitch + x * 2], 2);
        const uint32_t v = v16;
        const uint32_t got = static_cast<const uint32_t*>(px)[y * 640 + x] & 0xFFFFFF;
        const uint32_t r5 = v >> 11, g6 = (v >> 5) & 63, b5 = v & 31;
        const uint32_t widened =
            (r5 << 3 | r5 >> 2) << 16 | (g6 << 2 | g6 >> 4) << 8 | (b5 << 3 | b5 >> 2);
        const bool same =
            depth >= 24 ? got == widened
                        : (got >> 19) == r5 && ((got >> 10) & 63) == g6 && ((got >> 3) & 31) == b5;
        bad += !same;
      }
    }
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(Wnd, dc);
    return bad;
  };
  const TSurfaceView view{bits.data(), pitch, 640, 480, FormatRGB565};
  paint(0, 480, 1);
  backend::video::Present(view, TChangedRows{});
  Events();
  EXPECT_EQ(shows(), 0) << "the whole buffer";
  TChangedRows rows;
  rows.Whole = false;
  rows.Count = 2;
  rows.Runs[0] = {5, 10};
  rows.Runs[1] = {470, 480};
  paint(5, 10, 2);
  paint(470, 480, 3);
  backend::video::Present(view, rows);
  EXPECT_EQ(shows(), 0) << "two runs of rows";
  rows.Count = 0;
  backend::video::Present(view, rows);
  EXPECT_EQ(shows(), 0) << "no rows";
  // Rows changed but not named: a focus change between presents shows them all the same.
  paint(200, 260, 4);
  SendMessageW(Wnd, WM_ACTIVATEAPP, TRUE, 0);
  Events();
  backend::video::Present(view, rows);
  EXPECT_EQ(shows(), 0) << "after a focus change";
  backend::video::ReleaseDrawing();
}

// The screen saver's preview: the window becomes a child covering a parent window's client area
// (the settings' box, made here in the test's own process), the whole picture shrunk into the
// largest rectangle of its shape, each window pixel the picture pixel under its centre, black
// around; when the parent goes, the loop is told to close.
TEST_F(Win32Backend, PreviewShrinksThePictureIntoItsParentUntilTheParentGoes) {
  // Each picture pixel names its column (red: the low 5 bits, blue: the rest) and its row's low
  // 6 bits (green), so a pixel read back tells which one it was sampled from.
  std::vector<uint16_t> bits(640 * 480);
  for (int y = 0; y < 480; y++) {
    for (int x = 0; x < 640; x++)
      bits[y * 640 + x] = static_cast<uint16_t>((x & 31) << 11 | (y & 63) << 5 | x >> 5);
  }
  const TSurfaceView view{reinterpret_cast<const uint8_t*>(bits.data()), 640 * 2, 640, 480,
                          FormatRGB565};
  struct {
    int W, H;               // the parent's client area
    int Left, Top, PW, PH;  // where the picture goes in it
  } cases[] = {
      {152, 112, 1, 0, 149, 112},  // the settings' box: a column or two of black each side
      {100, 150, 0, 37, 100, 75},  // taller than the picture: black above and below
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << "x" << c.H);
    HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 40, 40, c.W, c.H,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(parent, nullptr);
    Create(bsSingle, biSystemMenu);
    TScreenMode mode;
    mode.Into = reinterpret_cast<uintptr_t>(parent);
    backend::video::SetScreenMode(mode);
    backend::video::ShowMainWindow();
    EXPECT_EQ(GetParent(Wnd), parent);
    EXPECT_TRUE(GetWindowLongPtrW(Wnd, GWL_STYLE) & WS_CHILD);
    RECT client;
    GetClientRect(Wnd, &client);
    EXPECT_EQ((std::pair{client.right, client.bottom}), (std::pair<LONG, LONG>{c.W, c.H}));
    std::string error;
    ASSERT_TRUE(backend::video::InitDrawing(640, 480, error)) << error;
    Events();
    backend::video::Present(view, TChangedRows{});

    // The child's pixels, read back through its own device context, as 5-6-5.
    HDC dc = GetDC(Wnd);
    HDC mem = CreateCompatibleDC(dc);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = c.W;
    info.bmiHeader.biHeight = -c.H;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* px = nullptr;
    HBITMAP bmp = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &px, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, c.W, c.H, dc, 0, 0, SRCCOPY);
    GdiFlush();
    int bad = 0;
    for (int y = 0; y < c.H; y++) {
      for (int x = 0; x < c.W; x++) {
        const uint32_t got = static_cast<const uint32_t*>(px)[y * c.W + x];
        const uint16_t got565 =
            static_cast<uint16_t>((got >> 19 & 31) << 11 | (got >> 10 & 63) << 5 | (got >> 3 & 31));
        const bool inside = x >= c.Left && x < c.Left + c.PW && y >= c.Top && y < c.Top + c.PH;
        // The picture pixel under the window pixel's centre.
        const int sx = ((x - c.Left) * 2 + 1) * 640 / (2 * c.PW);
        const int sy = ((y - c.Top) * 2 + 1) * 480 / (2 * c.PH);
        const uint16_t want = inside ? bits[sy * 640 + sx] : 0;
        if (got565 != want && bad++ < 8) {
          ADD_FAILURE() << "at " << x << "," << y << ": column "
                        << ((got565 & 31) << 5 | got565 >> 11) << " row%64 " << (got565 >> 5 & 63)
                        << ", want "
                        << (inside ? testing::Message() << sx << "," << sy
                                   : testing::Message() << "black");
        }
      }
    }
    EXPECT_EQ(bad, 0);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(Wnd, dc);

    // The settings' box goes, and the preview with it; presenting after it harms nothing.
    DestroyWindow(parent);
    EXPECT_FALSE(IsWindow(Wnd));
    EXPECT_TRUE(Has(Events(), backend::EventKind::Close));
    backend::video::Present(view, TChangedRows{});
    Events();
    backend::video::ReleaseDrawing();
    backend::video::DestroyMainWindow();
  }
}

TEST_F(Win32Backend, MessagesBecomeTheLoopsEvents) {
  Create(bsSingle, biSystemMenu);
  Events();
  PostMessageW(Wnd, WM_CLOSE, 0, 0);
  EXPECT_TRUE(Has(Events(), backend::EventKind::Close));
  EXPECT_TRUE(IsWindow(Wnd)) << "closing is the framework's decision";
  SendMessageW(Wnd, WM_ACTIVATEAPP, FALSE, 0);
  EXPECT_TRUE(Has(Events(), backend::EventKind::FocusLost));
  SendMessageW(Wnd, WM_ACTIVATEAPP, TRUE, 0);
  EXPECT_TRUE(Has(Events(), backend::EventKind::FocusGained));
}

// A paced loop's wait: it ends at its time when nothing comes, at once for a waiting message,
// and, in millisecond steps, short waits are not stretched to the system's 15.6 ms tick.
TEST_F(Win32Backend, WaitEndsAtItsTimeOrWithAMessage) {
  Create(bsSingle, biSystemMenu);
  Events();
  struct {
    uint32_t TimeoutMs;
    bool Posted;
    uint32_t AtLeast, Below;
  } cases[] = {
      {50, false, 45, 500},
      {4, false, 3, 12},
      {1000, true, 0, 500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.TimeoutMs) + " ms" + (c.Posted ? ", a message waiting" : ""));
    if (c.Posted) PostMessageW(Wnd, WM_NULL, 0, 0);
    uint32_t shortest = UINT32_MAX;
    for (int i = 0; i < 5; i++) {  // the least of a few, against a busy machine
      const uint32_t start = backend::events::Milliseconds();
      backend::events::WaitEvent(c.TimeoutMs);
      shortest = (std::min)(shortest, backend::events::Milliseconds() - start);
      if (c.Posted) break;
    }
    EXPECT_GE(shortest, c.AtLeast);
    EXPECT_LT(shortest, c.Below);
    Events();
  }
}

TEST_F(Win32Backend, PointerHiddenOverTheClientAreaOnly) {
  Create(bsSingle, biSystemMenu);
  backend::video::ShowMainWindow();
  HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  const struct {
    bool Hidden;
    WORD HitTest;
    bool Visible;
  } cases[] = {
      {true, HTCLIENT, false},
      {true, HTCAPTION, true},
      {true, HTBORDER, true},
      {false, HTCLIENT, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "hidden " << c.Hidden << ", hit test " << c.HitTest);
    SetCursor(arrow);
    backend::video::HideCursorOverClient(c.Hidden);
    // Outside the client area the default handling picks the frame's own pointer.
    SendMessageW(Wnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(Wnd),
                 MAKELPARAM(c.HitTest, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor() != nullptr, c.Visible);
  }
}

// What a box showed, read from another thread while it is up; then that thread presses OK.
struct TBoxSeen {
  bool Found = false;
  HWND Owner = nullptr;
  std::wstring Text;
  bool Icon = false;
};

TBoxSeen WatchAndDismiss(const std::wstring& Caption) {
  TBoxSeen seen;
  for (int i = 0; i < 250 && !seen.Found; i++) {
    HWND box = FindWindowW(L"#32770", Caption.c_str());
    if (!box || !IsWindowVisible(box)) {
      Sleep(20);
      continue;
    }
    seen.Found = true;
    seen.Owner = GetWindow(box, GW_OWNER);
    EnumChildWindows(
        box,
        [](HWND Child, LPARAM Seen) -> BOOL {
          TBoxSeen& s = *reinterpret_cast<TBoxSeen*>(Seen);
          wchar_t cls[32] = {};
          GetClassNameW(Child, cls, 32);
          if (std::wstring(cls) != L"Static" || !IsWindowVisible(Child)) return TRUE;
          if ((GetWindowLongW(Child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
            s.Icon |= SendMessageW(Child, STM_GETICON, 0, 0) != 0;
          } else if (GetDlgCtrlID(Child) == 0xFFFF) {  // the message text
            wchar_t text[256] = {};
            GetWindowTextW(Child, text, 256);
            s.Text = text;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&seen));
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  }
  return seen;
}

TEST_F(Win32Backend, BoxesAreOwnedShowTheirTextAndIconAndWriteOneLine) {
  Create(bsSingle, biSystemMenu);
  backend::video::ShowMainWindow();
  const struct {
    TMsgIcon Icon;
    std::string Caption, Text;
    std::wstring WideCaption, WideText;
    std::string Line;
  } cases[] = {
      {TMsgIcon::Stop, "dotmorph", "Cannot open file C:\\x\\Img\\1.bmp.", L"dotmorph",
       L"Cannot open file C:\\x\\Img\\1.bmp.", "dotmorph: Cannot open file C:\\x\\Img\\1.bmp."},
      // The layout box: its lone carriage return goes to Windows as it is, a line break there.
      {TMsgIcon::None, "오류",
       "마스크 설정에 실패했습니다.\r화면설정을 16 bit 컬러로 맞춰주셔요...", L"\uC624\uB958",
       L"\uB9C8\uC2A4\uD06C \uC124\uC815\uC5D0 \uC2E4\uD328\uD588\uC2B5\uB2C8\uB2E4.\r"
       L"\uD654\uBA74\uC124\uC815\uC744 16 bit \uCEEC\uB7EC\uB85C "
       L"\uB9DE\uCDB0\uC8FC\uC154\uC694...",
       "오류: 마스크 설정에 실패했습니다.\\r화면설정을 16 bit 컬러로 맞춰주셔요..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Caption);
    // Standard error into a file for the time of the box.
    wchar_t dir[MAX_PATH], file[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    GetTempFileNameW(dir, L"dm", 0, file);
    HANDLE err = CreateFileW(file, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    ASSERT_NE(err, INVALID_HANDLE_VALUE);
    HANDLE oldErr = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_ERROR_HANDLE, err);
    TBoxSeen seen;
    std::thread watcher([&] { seen = WatchAndDismiss(c.WideCaption); });
    backend::dialog::ShowMessageBox(c.Caption, c.Text, c.Icon);  // returns once dismissed
    watcher.join();
    SetStdHandle(STD_ERROR_HANDLE, oldErr);
    std::string line(256, '\0');
    DWORD got = 0;
    SetFilePointer(err, 0, nullptr, FILE_BEGIN);
    ReadFile(err, line.data(), static_cast<DWORD>(line.size()), &got, nullptr);
    line.resize(got);
    CloseHandle(err);
    DeleteFileW(file);
    ASSERT_TRUE(seen.Found) << "no box captioned " << c.Caption;
    EXPECT_EQ(seen.Owner, Wnd);
    EXPECT_TRUE(seen.Text == c.WideText) << "the box's text differs";
    EXPECT_EQ(seen.Icon, c.Icon == TMsgIcon::Stop);
    EXPECT_EQ(line, c.Line + "\n") << "one line on standard error";
  }
}

TEST_F(Win32Backend, PointerAndClock) {
  Create(bsSingle, biSystemMenu);
  if (SetCursorPos(300, 200)) {
    EXPECT_EQ(backend::input::SamplePointer().Pointer, (TPoint{300, 200}));
  }
  // Over the client area the last mouse message gives the pointer, with the client origin;
  // with a button down, or once the pointer has left, the window system is asked again.
  const TPoint origin = backend::input::SamplePointer().ClientOrigin;
  if (SetCursorPos(5, 5)) {
    struct {
      UINT Message;
      WPARAM Buttons;
      TPoint Want;
    } steps[] = {
        {WM_MOUSEMOVE, 0, {origin.X + 40, origin.Y + 30}},
        {WM_MOUSEMOVE, MK_LBUTTON, {5, 5}},
        {WM_MOUSEMOVE, 0, {origin.X + 40, origin.Y + 30}},
        {WM_MOUSELEAVE, 0, {5, 5}},
    };
    for (const auto& step : steps) {
      SendMessageW(Wnd, step.Message, step.Buttons, MAKELPARAM(40, 30));
      EXPECT_EQ(backend::input::SamplePointer().Pointer, step.Want) << step.Message;
    }
  }
  EXPECT_EQ(backend::input::AsyncKeyState(VK_LBUTTON) & 0x8000, 0);
  const uint32_t start = backend::events::Milliseconds();
  Sleep(100);
  const uint32_t took = backend::events::Milliseconds() - start;
  EXPECT_GE(took, 90u);
  EXPECT_LT(took, 1000u);
}

}  // namespace
