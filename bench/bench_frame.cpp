// Benchmarks of the frame's parts and of a whole frame of the real main form, headless.
#include <benchmark/benchmark.h>

#include <cstring>

#include "app/main_form.h"
#include "bench/bench_common.h"
#include "platform/forms.h"
#include "platform/headless/headless.h"
#include "raster/raster.h"
#include "scene/scene.h"

namespace {

constexpr TPoint StillPointer{560, 100};
constexpr size_t BackBufferBytes = 640 * 480 * 2;

// The program started on the headless backend with its pictures loaded and first targeting made.
void StartDemo(const std::string& PictureDir) {
  headless::Reset();
  headless::SetFormat(FormatRGB565);
  ResetScene();
  Application.Reset();
  Application.CreateForm(Main);
  ImagePath = PictureDir;
  Application.ShowMainForm();
}

// The scene back at its start-up state (seeded, first targeting), keeping frames and colours.
void RestartScene() {
  RandSeed = 0;
  ActivePicture = -1;
  MousePos = OldMousePos = TPoint{};
  InitScene();
  SetDotTargets();
}

void SceneStep(TPoint Pointer) {
  OldMousePos = MousePos;
  MousePos = Pointer;
  MoveDots();
}

// A swarm that has gathered around a moving pointer.
void GatherSwarm() {
  RestartScene();
  for (uint64_t f = 0; f < 200; f++) SceneStep(SwarmWalk(f));
}

void BM_MoveDotsSwarmMoving(benchmark::State& State) {
  GatherSwarm();
  uint64_t f = 200;
  for (auto _ : State) SceneStep(SwarmWalk(f++));
}
BENCHMARK(BM_MoveDotsSwarmMoving);

void BM_MoveDotsSwarmStill(benchmark::State& State) {
  GatherSwarm();
  for (int f = 0; f < 100; f++) SceneStep(StillPointer);
  for (auto _ : State) SceneStep(StillPointer);
}
BENCHMARK(BM_MoveDotsSwarmStill);

// Glides into the pictures in turn: a new targeting every 32 frames, outside the timing, so
// the figure is the mean over whole glides (gliding and arrived dots mixed).
void BM_MoveDotsMorph(benchmark::State& State) {
  GatherSwarm();
  uint64_t f = 0;
  for (auto _ : State) {
    if (f % 32 == 0) {
      State.PauseTiming();
      ActivePicture = static_cast<int32_t>((f / 32) % PictureCount);
      SetDotTargets();
      State.ResumeTiming();
    }
    MoveDots();
    f++;
  }
  ActivePicture = -1;
}
BENCHMARK(BM_MoveDotsMorph);

void BM_SetDotTargetsSwarm(benchmark::State& State) {
  GatherSwarm();
  ActivePicture = -1;
  for (auto _ : State) SetDotTargets();
}
BENCHMARK(BM_SetDotTargetsSwarm);

void BM_SetDotTargetsMorph(benchmark::State& State) {
  GatherSwarm();
  ActivePicture = 1;
  for (auto _ : State) SetDotTargets();
  ActivePicture = -1;
}
BENCHMARK(BM_SetDotTargetsMorph);

// Plotting a field spread over the whole area, as seeded, and one gathered around the pointer.
void BM_DrawDotsSeeded(benchmark::State& State) {
  RestartScene();
  for (auto _ : State) {
    DrawDots(Main->DXDraw);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawDotsSeeded);

void BM_DrawDotsSwarm(benchmark::State& State) {
  GatherSwarm();
  for (auto _ : State) {
    DrawDots(Main->DXDraw);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawDotsSwarm);

// The floor: clearing the back buffer's 640 x 480 x 2 bytes with memset.
void BM_FillFloor(benchmark::State& State) {
  TSurfaceLock lock;
  TDirectDrawSurface& back = *Main->DXDraw.Surface;
  if (!back.Lock(lock)) {
    State.SkipWithError("the back buffer cannot be locked");
    return;
  }
  back.Unlock();
  for (auto _ : State) {
    std::memset(lock.Bits, 0, BackBufferBytes);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FillFloor);

void BM_SurfaceFill(benchmark::State& State) {
  TDirectDrawSurface& back = *Main->DXDraw.Surface;
  for (auto _ : State) {
    back.Fill(0);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SurfaceFill);

// Whole frames through the main form's timer handler: fill, sample, retarget when the picture
// under the pointer changes, outlines, motion, plotting, counter, present (a no-op here).
void Frame(TPoint Client) {
  headless::SetClientPointer(Client);
  headless::AdvanceClock(16);
  Main->DXTimerTimer(&Main->DXTimer, 0);
}

void WarmFrames(TPoint Client, int Count) {
  for (int f = 0; f < Count; f++) Frame(Client);
}

void BM_FrameSwarmMoving(benchmark::State& State) {
  RestartScene();
  for (uint64_t f = 0; f < 200; f++) Frame(SwarmWalk(f));
  uint64_t f = 200;
  for (auto _ : State) Frame(SwarmWalk(f++));
}
BENCHMARK(BM_FrameSwarmMoving);

void BM_FrameSwarmStill(benchmark::State& State) {
  RestartScene();
  WarmFrames(StillPointer, 300);
  for (auto _ : State) Frame(StillPointer);
}
BENCHMARK(BM_FrameSwarmStill);

// The pointer moves to the next picture frame every 32 frames: one retargeting per glide.
void BM_FrameMorph(benchmark::State& State) {
  RestartScene();
  WarmFrames(StillPointer, 200);
  uint64_t f = 0;
  for (auto _ : State) {
    const TRect& r = PictureRects[(f / 32) % PictureCount];
    Frame(TPoint{r.Left + 60, r.Top + 60});
    f++;
  }
}
BENCHMARK(BM_FrameMorph);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const std::string pictures = BenchPictureDir();
  StartDemo(pictures);
  // Warm up the counter's text so that no frame below opens the font.
  WarmFrames(StillPointer, 10);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Application.DestroyMainForm();
  Main = nullptr;
  RemoveBenchPictureDir(pictures);
  return 0;
}
