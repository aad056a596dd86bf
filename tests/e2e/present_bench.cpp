// Measures ways of presenting a 640 x 480 RGB565 back buffer on the X display, per frame:
//   present_bench backend             the SDL2 backend's window-surface path
//   present_bench surface-default     the window surface with SDL's default acceleration hint
//   present_bench renderer[:DRIVER]   a streaming texture on an SDL renderer, vsync off
// Each frame ends with an XSync, so the server's share of the work is counted too.
#include "platform/backend.h"  // before Xlib, whose macros collide with its names

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Every path runs this many timed frames, and Report divides by the same count, so the two must
// stay in step.
constexpr int W = 640, H = 480, Frames = 600;

std::vector<uint16_t> Buffer(W* H);

// Shifts a diagonal ramp by one step a frame, so every pixel differs from the frame before and no
// path can gain by skipping unchanged rows. The largest value, (639 + 479 + 599) * 37 = 63529,
// still fits 16 bits. Callers paint before they start the clock.
void Paint(int Frame) {
  for (int y = 0; y < H; y++) {
    for (int x = 0; x < W; x++) Buffer[y * W + x] = static_cast<uint16_t>((x + y + Frame) * 37);
  }
}

// Waits until the X server has handled the requests sent so far; on any other video driver it does
// nothing. SDL checks the version in info, so that must be filled in first.
void Sync(SDL_Window* Window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(Window, &info) && info.subsystem == SDL_SYSWM_X11)
    XSync(info.info.x11.display, False);
}

// Ticks is the sum over all frames: 600,000,000 ticks at 1,000,000,000 a second give 1.000 ms a
// frame.
double Report(const char* What, uint64_t Ticks) {
  const double ms = static_cast<double>(Ticks) * 1000.0 / SDL_GetPerformanceFrequency() / Frames;
  std::printf("%-28s %.3f ms/frame\n", What, ms);
  return ms;
}

int BackendPath() {
  std::string error;
  if (!backend::video::Init(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  backend::video::CreateMainWindow(
      TWindowStyle{"present_bench", 192, 107, W, H, bsSingle, biSystemMenu});
  backend::video::ShowMainWindow();
  if (!backend::video::InitDrawing(W, H, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // The view points into Buffer, so one view serves every frame as long as Buffer is never
  // resized.
  const TSurfaceView view{reinterpret_cast<const uint8_t*>(Buffer.data()), W * 2, W, H,
                          FormatRGB565};
  // An untimed present first keeps one-time costs out of the total.
  backend::video::Present(view, TChangedRows{});
  uint64_t total = 0;
  for (int f = 0; f < Frames; f++) {
    Paint(f);
    const uint64_t t0 = SDL_GetPerformanceCounter();
    backend::video::Present(view, TChangedRows{});
    total += SDL_GetPerformanceCounter() - t0;
  }
  Report("window surface (backend)", total);
  backend::video::ReleaseDrawing();
  backend::video::DestroyMainWindow();
  backend::video::Shutdown();
  return 0;
}

SDL_Window* PlainWindow() {
  // Override priority beats an SDL_VIDEODRIVER set in the environment; it must come before
  // SDL_Init, which picks the driver.
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "%s\n", SDL_GetError());
    return nullptr;
  }
  SDL_Window* w = SDL_CreateWindow("present_bench", 192, 107, W, H, SDL_WINDOW_SHOWN);
  if (!w) std::fprintf(stderr, "%s\n", SDL_GetError());
  return w;
}

int DefaultSurfacePath() {
  SDL_Window* w = PlainWindow();
  if (!w) return 1;
  SDL_Surface* screen = SDL_GetWindowSurface(w);
  // Wraps Buffer's own pixels without copying, so each Paint shows up here at once.
  SDL_Surface* wrap =
      SDL_CreateRGBSurfaceWithFormatFrom(Buffer.data(), W, H, 16, W * 2, SDL_PIXELFORMAT_RGB565);
  if (!screen || !wrap) return 1;
  std::printf("window surface format: %s\n", SDL_GetPixelFormatName(screen->format->format));
  uint64_t total = 0;
  for (int f = 0; f < Frames; f++) {
    Paint(f);
    const uint64_t t0 = SDL_GetPerformanceCounter();
    // Converts when the window's format isn't RGB565, so that cost is part of the measured time.
    SDL_BlitSurface(wrap, nullptr, screen, nullptr);
    SDL_UpdateWindowSurface(w);
    Sync(w);
    total += SDL_GetPerformanceCounter() - t0;
  }
  Report("window surface (default)", total);
  SDL_Quit();
  return 0;
}

int RendererPath(const char* Driver) {
  // Both hints are read when the renderer is created, so they must be set before that.
  if (Driver) SDL_SetHint(SDL_HINT_RENDER_DRIVER, Driver);
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  SDL_Window* w = PlainWindow();
  if (!w) return 1;
  SDL_Renderer* r = SDL_CreateRenderer(w, -1, 0);
  if (!r) {
    std::fprintf(stderr, "renderer: %s\n", SDL_GetError());
    return 1;
  }
  SDL_RendererInfo info;
  SDL_GetRendererInfo(r, &info);
  SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, W, H);
  if (!t) {
    std::fprintf(stderr, "texture: %s\n", SDL_GetError());
    return 1;
  }
  uint64_t total = 0;
  for (int f = 0; f < Frames; f++) {
    Paint(f);
    const uint64_t t0 = SDL_GetPerformanceCounter();
    SDL_UpdateTexture(t, nullptr, Buffer.data(), W * 2);
    SDL_RenderCopy(r, t, nullptr, nullptr);
    SDL_RenderPresent(r);
    Sync(w);
    total += SDL_GetPerformanceCounter() - t0;
  }
  // Names the driver SDL really chose, which need not be the one asked for.
  const std::string what = std::string("renderer ") + info.name;
  Report(what.c_str(), total);
  SDL_Quit();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "backend";
  if (mode == "backend") return BackendPath();
  if (mode == "surface-default") return DefaultSurfacePath();
  if (mode.rfind("renderer", 0) == 0) {
    const size_t colon = mode.find(':');
    // For "renderer:software" the colon is at 8 and the driver starts at 9. The pointer reaches
    // into mode, which outlives the call.
    return RendererPath(colon == std::string::npos ? nullptr : mode.c_str() + colon + 1);
  }
  std::fprintf(stderr, "usage: present_bench [backend|surface-default|renderer[:DRIVER]]\n");
  return 2;
}
