// Benchmarks of the frame's parts and of a whole frame of the real main form, headless.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/main_form.h"
#include "bench/bench_common.h"
#include "codepath/codepath.h"
#include "platform/forms.h"
#include "platform/headless/headless.h"
#include "raster/raster.h"
#include "scene/reference.h"
#include "scene/scene.h"
#include "tests/dot_records.h"
#include "tests/processor.h"

namespace {

constexpr TPoint StillPointer{560, 100};
constexpr size_t BackBufferBytes = 640 * 480 * 2;

// The program started on the headless backend with its pictures loaded and first targeting made.
void StartDemo(const std::string& PictureDir) {
  if (Main) {
    Application.DestroyMainForm();
    Main = nullptr;
  }
  headless::Reset();
  headless::SetFormat(FormatRGB565);
  headless::KeepPresented(false);  // the frame's own work, without the tests' copy of it
  ResetScene();
  Application.Reset();
  Application.CreateForm(Main);
  ImagePath = PictureDir;
  Application.ShowMainForm();
}

// Whole frames through the main form's timer handler: clear, sample, retarget when the picture
// under the pointer changes, outlines, motion, plotting, counter, present (on this backend,
// set to discard presents, only counted).
void Frame(TPoint Client) {
  headless::SetClientPointer(Client);
  headless::AdvanceClock(16);
  Main->DXTimerTimer(&Main->DXTimer, 0);
}

void WarmFrames(TPoint Client, int Count) {
  for (int f = 0; f < Count; f++) Frame(Client);
}

std::string Pictures;

// The program freshly started, then frames with the pointer moving: a swarm gathered around it.
void GatherSwarm() {
  StartDemo(Pictures);
  for (uint64_t f = 0; f < 200; f++) Frame(SwarmWalk(f));
}

// MoveDots alone, on the scene that real frames left: after a frame whose pointer moved, every
// further call runs phase A again, as a frame with the pointer moving does.
void BM_MoveDotsSwarmMoving(benchmark::State& State) {
  GatherSwarm();
  for (auto _ : State) MoveDots();
}
BENCHMARK(BM_MoveDotsSwarmMoving);

void BM_MoveDotsSwarmStill(benchmark::State& State) {
  GatherSwarm();
  WarmFrames(StillPointer, 100);
  for (auto _ : State) MoveDots();
}
BENCHMARK(BM_MoveDotsSwarmStill);

// The plain statement of the rules on the same scene, for comparison: what the straightforward
// version of the motion costs.
void BM_MoveDotsPlainSwarmMoving(benchmark::State& State) {
  GatherSwarm();
  reference::CopyScene();
  for (auto _ : State) reference::MoveDots();
}
BENCHMARK(BM_MoveDotsPlainSwarmMoving);

// Glides into the pictures in turn: a new targeting every 32 frames, outside the timing, so
// the figure is the mean over whole glides (gliding, arrived and settled dots mixed).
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
  StartDemo(Pictures);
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

// The clear of what the last frame drew: a frame's dots and counter, drawn again outside the
// timing before every clear.
void BM_ClearBackBuffer(benchmark::State& State) {
  GatherSwarm();
  for (auto _ : State) {
    State.PauseTiming();
    Frame(SwarmWalk(0));
    State.ResumeTiming();
    Main->DXDraw.Surface->Fill(0);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ClearBackBuffer);

// The full clear: a lock that names no box leaves the surface written anywhere.
void BM_SurfaceFill(benchmark::State& State) {
  TDirectDrawSurface& back = *Main->DXDraw.Surface;
  for (auto _ : State) {
    TSurfaceLock lock;
    if (back.Lock(lock)) back.Unlock();
    back.Fill(0);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SurfaceFill);

void BM_FrameSwarmMoving(benchmark::State& State) {
  GatherSwarm();
  uint64_t f = 200;
  for (auto _ : State) Frame(SwarmWalk(f++));
}
BENCHMARK(BM_FrameSwarmMoving);

void BM_FrameSwarmStill(benchmark::State& State) {
  StartDemo(Pictures);
  WarmFrames(StillPointer, 300);
  for (auto _ : State) Frame(StillPointer);
}
BENCHMARK(BM_FrameSwarmStill);

// The pointer moves to the next picture frame every 32 frames: one retargeting per glide.
void BM_FrameMorph(benchmark::State& State) {
  StartDemo(Pictures);
  WarmFrames(StillPointer, 200);
  uint64_t f = 0;
  for (auto _ : State) {
    const TRect& r = PictureRects[(f / 32) % PictureCount];
    Frame(TPoint{r.Left + 60, r.Top + 60});
    f++;
  }
}
BENCHMARK(BM_FrameMorph);

// The other code paths, side by side with the frame's own (the widest this processor runs): the
// same benchmarks with the path switched for their length (TFramePathGuard), by the name of the
// path they take. The scalar one is the browser's (and any processor's without AVX2).
const struct {
  const char* Name;
  void (*Run)(benchmark::State&);
} PathBenchmarks[] = {
    {"BM_MoveDotsSwarmMoving", BM_MoveDotsSwarmMoving},
    {"BM_MoveDotsSwarmStill", BM_MoveDotsSwarmStill},
    {"BM_MoveDotsMorph", BM_MoveDotsMorph},
    {"BM_DrawDotsSwarm", BM_DrawDotsSwarm},
    {"BM_FrameSwarmMoving", BM_FrameSwarmMoving},
    {"BM_FrameSwarmStill", BM_FrameSwarmStill},
    {"BM_FrameMorph", BM_FrameMorph},
};

const struct {
  TFramePath Path;
  const char* Suffix;
} OtherPaths[] = {
    {fpScalar, "Scalar"},
    {fpAVX2, "AVX2"},
    {fpAVX512, "AVX512"},
};

// Registers each benchmark again on every other path that this processor runs, and says which
// it cannot.
void RegisterPathBenchmarks() {
  for (const auto& path : OtherPaths) {
    if (!FramePathRuns(path.Path)) {
      const std::string name = PathName(path.Path);
      std::printf("SKIPPED: the %s benchmarks: this processor (%s) does not run the %s path\n",
                  name.c_str(), ProcessorName().c_str(), name.c_str());
      continue;
    }
    for (const auto& b : PathBenchmarks) {
      benchmark::RegisterBenchmark((std::string(b.Name) + path.Suffix).c_str(),
                                   [&b, &path](benchmark::State& State) {
                                     const TFramePathGuard on(path.Path);
                                     b.Run(State);
                                   });
    }
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RegisterPathBenchmarks();
  const std::string pictures = BenchPictureDir();
  Pictures = pictures;
  StartDemo(pictures);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Application.DestroyMainForm();
  Main = nullptr;
  RemoveBenchPictureDir(pictures);
  return 0;
}
