// Presenting on an X display: the demo's whole frames through the SDL2 backend beside a bare
// SDL2 loop that presents a 640 x 480 RGB565 buffer and does nothing else, and beside the
// floor, the X server's own copy of whole frames.
#include "platform/backend.h"  // before Xlib, whose macros collide with its names

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <benchmark/benchmark.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <cstring>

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

// The bare SDL2 loop, what a developer would write first: a window surface without framebuffer
// acceleration, the buffer blitted onto it and the window surface updated (a put and a sync).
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

// The floor: what the X server's own copy of a whole 640 x 480 frame costs, with nothing else
// in the way. Two shared-memory images in the window's format, put in turn without a sync,
// each written again only once the server is done with it (its completion event); no scene,
// no copy into the images.
void BM_PresentFloor(benchmark::State& State) {
  Display* d = XOpenDisplay(nullptr);
  if (!d || !XShmQueryExtension(d)) {
    State.SkipWithError("no X display with MIT-SHM");
    if (d) XCloseDisplay(d);
    return;
  }
  const int screen = DefaultScreen(d);
  const Window w =
      XCreateSimpleWindow(d, RootWindow(d, screen), 192, 107, W, H, 0, 0, BlackPixel(d, screen));
  XSelectInput(d, w, ExposureMask);
  XMapWindow(d, w);
  for (XEvent e; XWindowEvent(d, w, ExposureMask, &e), e.type != Expose;) {
  }
  const GC gc = XCreateGC(d, w, 0, nullptr);
  struct {
    XShmSegmentInfo Segment{};
    XImage* Image = nullptr;
    bool Busy = false;
  } images[2];
  bool made = true;
  for (auto& i : images) {
    i.Image = XShmCreateImage(d, DefaultVisual(d, screen), DefaultDepth(d, screen), ZPixmap,
                              nullptr, &i.Segment, W, H);
    if (!i.Image) {
      made = false;
      break;
    }
    i.Segment.shmid =
        shmget(IPC_PRIVATE, static_cast<size_t>(i.Image->bytes_per_line) * H, IPC_CREAT | 0600);
    i.Segment.shmaddr = i.Image->data = static_cast<char*>(shmat(i.Segment.shmid, nullptr, 0));
    i.Segment.readOnly = False;
    XShmAttach(d, &i.Segment);
    XSync(d, False);
    shmctl(i.Segment.shmid, IPC_RMID, nullptr);
    std::memset(i.Image->data, 0x5A, static_cast<size_t>(i.Image->bytes_per_line) * H);
  }
  const int completion = XShmGetEventBase(d) + ShmCompletion;
  auto await = [&](auto& Image) {
    while (Image.Busy) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type != completion) continue;
      const ShmSeg seg = reinterpret_cast<XShmCompletionEvent*>(&e)->shmseg;
      for (auto& i : images) {
        if (i.Segment.shmseg == seg) i.Busy = false;
      }
    }
  };
  if (!made) {
    State.SkipWithError("the shared images cannot be made");
  } else {
    int next = 0;
    for (auto _ : State) {
      auto& i = images[next];
      await(i);
      XShmPutImage(d, w, gc, i.Image, 0, 0, 0, 0, W, H, True);
      i.Busy = true;
      XFlush(d);
      next ^= 1;
    }
    for (auto& i : images) await(i);
    State.SetItemsProcessed(State.iterations());
  }
  for (auto& i : images) {
    if (!i.Image) continue;
    XShmDetach(d, &i.Segment);
    i.Image->data = nullptr;
    XDestroyImage(i.Image);
    shmdt(i.Segment.shmaddr);
  }
  XFreeGC(d, gc);
  XDestroyWindow(d, w);
  XCloseDisplay(d);
}
BENCHMARK(BM_PresentFloor)->UseRealTime()->MinTime(1.0);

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

// The SDL2 backend's present of the demo's whole back buffer alone, in a loop (a repaint: a
// flip of a buffer that did not change presents nothing).
void BM_PresentBackend(benchmark::State& State) {
  WithDemo(State, [&] {
    for (auto _ : State) Main->DXDraw.OwnerRepaint();
    State.SetItemsProcessed(State.iterations());
  });
}
BENCHMARK(BM_PresentBackend)->UseRealTime()->MinTime(1.0);

// A frame's pointer sample with the pointer inside the window: the pointer's screen position
// and the client area's origin from SDL's state, no round trip to the X server.
void BM_PointerSample(benchmark::State& State) {
  WithDemo(State, [&] {
    for (auto _ : State) benchmark::DoNotOptimize(Main->DXDraw.ScreenToClient(Mouse.CursorPos()));
  });
}
BENCHMARK(BM_PointerSample)->UseRealTime()->MinTime(0.5);

// The demo's whole frames on the SDL2 backend: the real main form, its pointer samples (SDL's
// state inside the window, the X server's replies outside), the frame's work and its present.
// With Moving the pointer is warped to the next point of the walk around Centre before each
// frame, outside the timing; else it rests at Centre.
void DemoFrames(benchmark::State& State, bool Moving, TPoint Centre = TPoint{560, 100}) {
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
    warp(Centre);
    uint64_t f = 0;
    for (; f < 200; f++) {  // the swarm gathers first
      if (Moving) warp(SwarmWalk(f, Centre));
      Main->DXTimerTimer(&Main->DXTimer, 0);
    }
    for (auto _ : State) {
      if (Moving) {
        State.PauseTiming();
        warp(SwarmWalk(f++, Centre));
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

// The same with the pointer moving outside the window, right of it, where the X server is
// asked for it.
void BM_PresentDemoMovingOutside(benchmark::State& State) {
  DemoFrames(State, true, TPoint{710, 100});
}
BENCHMARK(BM_PresentDemoMovingOutside)->UseRealTime()->MinTime(1.0);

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
