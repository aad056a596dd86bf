// The window-system seam: one implementation per platform (SDL2, headless), chosen at link time.
// Only the framework in platform/ calls these; nothing here knows about the scene.
#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"

// A pixel layout: bits per pixel and the field of each channel.
struct TPixelFormat {
  int BitCount = 0;
  uint32_t RMask = 0, GMask = 0, BMask = 0;
  friend bool operator==(const TPixelFormat&, const TPixelFormat&) = default;
};

constexpr TPixelFormat FormatRGB565{16, 0xF800, 0x07E0, 0x001F};
constexpr TPixelFormat FormatRGB555{16, 0x7C00, 0x03E0, 0x001F};
constexpr TPixelFormat FormatXRGB8888{32, 0xFF0000, 0x00FF00, 0x0000FF};
constexpr TPixelFormat FormatIndex8{8, 0xE0, 0x1C, 0x03};  // a 3-3-2 colour cube

// A read-only view of a surface's pixels, top-left first.
struct TSurfaceView {
  const uint8_t* Bits = nullptr;
  int32_t Pitch = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  TPixelFormat Format;
};

enum class TMsgIcon { None, Stop };

namespace backend {

enum class EventKind { Close, Expose, FocusGained, FocusLost };
struct Event {
  EventKind Kind;
};

// Opens the window system. False, with a reason, when there is no display at all.
bool Init(std::string& Error);
void Shutdown();

// The main window, created hidden with a fixed single border, a title bar with the system
// menu and the close box only, and its outer top-left corner at (Left, Top).
void CreateMainWindow(const std::string& Caption, int32_t Left, int32_t Top, int32_t ClientWidth,
                      int32_t ClientHeight);
void SetClientSize(int32_t ClientWidth, int32_t ClientHeight);
void ShowMainWindow();  // returns once the window is visible
void HideCursorOverClient(bool Hidden);
void DestroyMainWindow();

// Drawing objects of the drawing area. The back buffer's format is the backend's choice.
// InitDrawing returns false with the text of the failure ("Primary Surface cannot be made").
TPixelFormat BackBufferFormat();
bool InitDrawing(int32_t Width, int32_t Height, std::string& Error);
void Present(const TSurfaceView& BackBuffer);  // copies the whole buffer to the client area
void ReleaseDrawing();
// True when the display system refuses a lock of a surface at this moment.
bool LockRefused();

// One waiting event, if any; WaitEvent blocks until one is waiting.
bool PollEvent(Event& E);
void WaitEvent();

TPoint PointerPos();    // screen coordinates
TPoint ClientOrigin();  // screen position of the client area's top-left pixel
uint16_t AsyncKeyState(int VirtualKey);
uint32_t Milliseconds();  // wraps at 2^32

// A modal box with an OK button, owned by the main window; returns once dismissed.
void ShowMessageBox(const std::string& Caption, const std::string& Text, TMsgIcon Icon);

}  // namespace backend
