// Presenting on an X display: the demo's whole frames through the SDL2 backend beside a bare
// SDL2 loop that presents a 640 x 480 RGB565 buffer the same way and does nothing else.
#include "platform/backend.h"  // before Xlib, whose macros collide with its names

#include <SDL.h>
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "app/main_form.h"
#include "bench/bench_common.h"
#include "platform/forms.h"
#include "scene/scene.h"

namespace {

constexpr int W = 640, H = 480;

std::string PictureDir;

// Waits until the window has been exposed, so that presents reach a mapped window.
void AwaitExposed() {
  const uint32_t start = SDL_GetTicks();
  while (SDL_GetTicks() - start < 2000) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) return;
    }
    SDL_Delay(1);
  }
}

// The floor: a window surface without framebuffer acceleration, the buffer blitted onto it and
// the window surface updated, as fast as the X server takes it.
void BM_PresentBareSDL2(benchmark::State& State) {
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    State.SkipWithError(SDL_GetError());
    return;
  }
  SDL_Window* window = SDL_CreateWindow("bare", 192, 107, W, H, SDL_WINDOW_SHOWN);
  SDL_Surface* screen = window ? SDL_GetWindowSurface(window) : nullptr;
  SDL_Surface* buffer = SDL_CreateRGBSurfaceWithFormat(0, W, H, 16, SDL_PIXELFORMAT_RGB565);
  if (!window || !screen || !buffer) {
    State.SkipWithError(SDL_GetError());
    SDL_Quit();
    return;
  }
  AwaitExposed();
  SDL_SetSurfaceBlendMode(buffer, SDL_BLENDMODE_NONE);
  for (auto _ : State) {
    SDL_BlitSurface(buffer, nullptr, screen, nullptr);
    SDL_UpdateWindowSurface(window);
  }
  State.SetItemsProcessed(State.iterations());
  SDL_FreeSurface(buffer);
  SDL_DestroyWindow(window);
  SDL_Quit();
}
BENCHMARK(BM_PresentBareSDL2)->UseRealTime()->MinTime(1.0);

// The real main form started on the SDL2 backend, Body run, and the form torn down again.
template <class TBody>
void WithDemo(benchmark::State& State, TBody Body) {
  Application.Reset();
  ResetScene();
  Application.Initialize();  // exits when there is no display
  Application.CreateForm(Main);
  ImagePath = PictureDir;
  Application.ShowMainForm();
  AwaitExposed();
  if (!Main->DXDraw.Initialized()) {
    State.SkipWithError("the drawing area was not set up");
  } else {
    Body();
  }
  Application.DestroyMainForm();
  Main = nullptr;
}

// The SDL2 backend's present of the demo's back buffer alone, in a loop.
void BM_PresentBackend(benchmark::State& State) {
  WithDemo(State, [&] {
    for (auto _ : State) Main->DXDraw.Flip();
    State.SetItemsProcessed(State.iterations());
  });
}
BENCHMARK(BM_PresentBackend)->UseRealTime()->MinTime(1.0);

// A frame's pointer sample: the pointer's screen position and the client area's origin, one
// round trip to the X server (the origin comes with the pointer's reply).
void BM_PointerSample(benchmark::State& State) {
  WithDemo(State, [&] {
    for (auto _ : State) benchmark::DoNotOptimize(Main->DXDraw.ScreenToClient(Mouse.CursorPos()));
  });
}
BENCHMARK(BM_PointerSample)->UseRealTime()->MinTime(0.5);

// The demo's whole frames on the SDL2 backend: the real main form, its pointer samples from
// the X server, the frame's work and its present. With Moving the pointer is warped to the
// next point of the walk before each frame, outside the timing.
void DemoFrames(benchmark::State& State, bool Moving) {
  Display* pointer = XOpenDisplay(nullptr);
  if (!pointer) {
    State.SkipWithError("cannot open the X display for the pointer");
    return;
  }
  WithDemo(State, [&] {
    const TPoint origin = backend::input::SamplePointer().ClientOrigin;
    auto warp = [&](TPoint P) {
      XWarpPointer(pointer, 0, DefaultRootWindow(pointer), 0, 0, 0, 0, origin.X + P.X,
                   origin.Y + P.Y);
      XSync(pointer, False);
    };
    warp(TPoint{560, 100});
    uint64_t f = 0;
    for (; f < 200; f++) {  // the swarm gathers first
      if (Moving) warp(SwarmWalk(f));
      Main->DXTimerTimer(&Main->DXTimer, 0);
    }
    for (auto _ : State) {
      if (Moving) {
        State.PauseTiming();
        warp(SwarmWalk(f++));
        State.ResumeTiming();
      }
      Main->DXTimerTimer(&Main->DXTimer, 0);
    }
    State.SetItemsProcessed(State.iterations());
  });
  XCloseDisplay(pointer);
}

void BM_PresentDemoStill(benchmark::State& State) {
  DemoFrames(State, false);
}
BENCHMARK(BM_PresentDemoStill)->UseRealTime()->MinTime(1.0);

void BM_PresentDemoMoving(benchmark::State& State) {
  DemoFrames(State, true);
}
BENCHMARK(BM_PresentDemoMoving)->UseRealTime()->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "dm_present_bench: DISPLAY is not set; run it on an X server\n");
    return 1;
  }
  PictureDir = BenchPictureDir();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  RemoveBenchPictureDir(PictureDir);
  return 0;
}
