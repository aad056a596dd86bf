// The replay tool's frames drawn the straightforward way, for ./bench.sh to time beside the tool
// itself on the same script: the scene by its plain rules, and every frame the whole buffer
// filled, the outlines and every dot plotted, the counter drawn and the whole buffer copied to
// what the window would show.
//   dm_replay_model --img DIR < SCRIPT     prints frames=N
// Only "X Y" lines make frames (16 ms each); "close" ends the script; other lines are skipped.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "platform/forms.h"
#include "platform/headless/headless.h"
#include "scene/reference.h"
#include "scene/scene.h"
#include "util/dxfnc.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "--img") != 0) {
    std::fprintf(stderr, "usage: dm_replay_model --img DIR < SCRIPT\n");
    return 2;
  }
  std::vector<TPoint> frames;
  for (std::string line; std::getline(std::cin, line);) {
    if (line == "close") break;
    TPoint p;
    if (std::sscanf(line.c_str(), "%d %d", &p.X, &p.Y) == 2) frames.push_back(p);
  }
  // The program's start-up gives the seeded scene, the colour tables and the first targeting.
  headless::Reset();
  headless::KeepPresented(false);
  Application.CreateForm(Main);
  ImagePath = std::string(argv[2]) + "/";
  Application.ShowMainForm();
  if (!Main->DXDraw.Initialized()) return 1;
  reference::CopyScene();
  TDirectDrawSurface& back = *Main->DXDraw.Surface;
  const uint16_t lime = static_cast<uint16_t>(back.ColorMatch(clLime));
  std::vector<uint8_t> shown(static_cast<size_t>(ClientW) * ClientH * 2);
  uint32_t clock = 0, windowStart = 0;
  int32_t events = 0, rate = 0;
  for (const TPoint& p : frames) {
    clock += 16;
    events++;
    if (clock - windowStart >= 1000) {
      rate = FrameRateOf(events, static_cast<int32_t>(clock - windowStart));
      events = 0;
      windowStart = clock;
    }
    reference::Frame(p);
    TSurfaceLock lock;
    if (!back.Lock(lock)) return 1;
    reference::Draw(lock.Bits, lock.Pitch, lime);
    back.Unlock();
    DrawOutlineText(back, 10, 10, "F/S : " + std::to_string(rate), clSilver, clBlack, 10, false);
    const TSurfaceView v = back.View();
    for (int32_t y = 0; y < ClientH; y++) {
      std::memcpy(shown.data() + static_cast<size_t>(y) * ClientW * 2,
                  v.Bits + static_cast<size_t>(y) * v.Pitch, static_cast<size_t>(ClientW) * 2);
    }
  }
  std::printf("frames=%zu\n", frames.size());
  Application.DestroyMainForm();
  Main = nullptr;
  return 0;
}
