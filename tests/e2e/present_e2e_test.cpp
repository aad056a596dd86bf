// The real main form on the SDL2 backend, run in this process on a private Xvfb: after every
// pass of the message loop the window shows exactly the back buffer, at 16 bits (our own
// shared-memory present) and at 24 (SDL's window surface), over a walk that moves the swarm,
// assembles a picture, leaves it, goes off the window, grows and shrinks the counter, and
// has the window exposed and its focus taken away and given back.
#include <gtest/gtest.h>  // before Xlib, whose macros collide with gtest's names

#include "platform/backend.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "platform/forms.h"
#include "tests/e2e/harness.h"

namespace {

using namespace e2e;

class PresentE2E : public ::testing::TestWithParam<int> {};

TEST_P(PresentE2E, WindowShowsTheBackBufferAfterEveryPass) {
  if (!XvfbAvailable()) GTEST_SKIP() << "Xvfb is not installed";
  TXvfb x;
  std::string error;
  ASSERT_TRUE(x.Start(GetParam(), error)) << error;
  setenv("DISPLAY", x.Name().c_str(), 1);
  Application.Initialize();
  Application.CreateForm(Main);
  ImagePath = std::string(IMG_DIR) + "/";
  Application.ShowMainForm();
  ASSERT_TRUE(Main->DXDraw.Initialized());

  // The program's own connection and window: a request on it comes after its puts.
  SDL_Window* window = nullptr;
  for (Uint32 id = 1; id < 64 && !window; id++) window = SDL_GetWindowFromID(id);
  ASSERT_NE(window, nullptr);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info));
  Display* d = info.info.x11.display;
  const Window w = info.info.x11.window;
  int ox = 0, oy = 0;
  Window child;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &ox, &oy, &child);

  const TDirectDrawSurface& back = *Main->DXDraw.Surface;
  const TSurfaceView v = back.View();
  std::vector<uint32_t> wide(static_cast<size_t>(v.Width) * v.Height);
  int passes = 0;
  const auto check = [&]() -> bool {
    XImage* img = XGetImage(d, w, 0, 0, v.Width, v.Height, AllPlanes, ZPixmap);
    if (!img) {
      ADD_FAILURE() << "no image of the window";
      return false;
    }
    bool same = true;
    int row = -1;
    if (img->bits_per_pixel == 16) {
      for (int y = 0; y < v.Height && same; y++) {
        same = std::memcmp(img->data + static_cast<size_t>(y) * img->bytes_per_line,
                           v.Bits + static_cast<size_t>(y) * v.Pitch, v.Width * 2) == 0;
        row = y;
      }
    } else {
      // What SDL's own conversion makes of the buffer, as its window surface holds it.
      SDL_ConvertPixels(v.Width, v.Height, SDL_PIXELFORMAT_RGB565, v.Bits, v.Pitch,
                        SDL_PIXELFORMAT_RGB888, wide.data(), v.Width * 4);
      for (int y = 0; y < v.Height && same; y++) {
        row = y;
        for (int px = 0; px < v.Width && same; px++) {
          uint32_t got;
          std::memcpy(&got, img->data + static_cast<size_t>(y) * img->bytes_per_line + px * 4, 4);
          same = (got & 0xFFFFFF) == (wide[static_cast<size_t>(y) * v.Width + px] & 0xFFFFFF);
        }
      }
    }
    XDestroyImage(img);
    EXPECT_TRUE(same) << "pass " << passes << ": the window differs from the back buffer in row "
                      << row;
    return same;
  };

  struct {
    int FromX, FromY, ToX, ToY;
    int Passes;
    int SleepMs;  // before each pass: long sleeps make the rate fall to one digit
    const char* Before;
  } legs[] = {
      {560, 100, 560, 100, 1500, 0, ""},        // gathering: a rate in the thousands
      {560, 100, 300, 400, 300, 0, ""},         // moving
      {130, 120, 130, 120, 200, 0, ""},         // assembling picture 0
      {130, 120, 630, 470, 12, 150, ""},        // leaving it, slowly: the counter shrinks
      {320, 240, -300, 240, 300, 0, "expose"},  // off the window, after an expose
      {400, 300, 400, 300, 300, 0, "focus"},    // after the focus went and came back
  };
  bool grew = false, shrank = false;
  size_t digits = 0;
  for (const auto& leg : legs) {
    if (std::strcmp(leg.Before, "expose") == 0) {
      XClearArea(d, w, 0, 0, 0, 0, True);
      XFlush(d);
    } else if (std::strcmp(leg.Before, "focus") == 0) {
      const auto await = [&](bool Active) {
        for (int i = 0; i < 200 && Application.Active != Active; i++) Application.HandleMessage();
        EXPECT_EQ(Application.Active, Active);
      };
      XSetInputFocus(d, None, RevertToNone, CurrentTime);
      XSync(d, False);
      await(false);
      XSetInputFocus(d, w, RevertToParent, CurrentTime);
      XSync(d, False);
      await(true);
    }
    for (int f = 0; f < leg.Passes; f++) {
      XTestFakeMotionEvent(d, -1, ox + leg.FromX + (leg.ToX - leg.FromX) * f / leg.Passes,
                           oy + leg.FromY + (leg.ToY - leg.FromY) * f / leg.Passes, CurrentTime);
      XFlush(d);
      if (leg.SleepMs) SDL_Delay(leg.SleepMs);
      Application.HandleMessage();
      passes++;
      // Every pass of the slow legs, every 7th of the fast ones (a screenshot costs more than
      // a frame), and every one just after an event.
      if ((leg.SleepMs || f % 7 == 0 || f < 10) && !check()) break;
      const size_t n = std::to_string(Main->DXTimer.FrameRate()).size();
      grew |= digits && n > digits;
      shrank |= n < digits;
      digits = n;
    }
  }
  EXPECT_TRUE(grew && shrank) << "the counter should grow and shrink";
  Application.DestroyMainForm();
  Main = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Depth, PresentE2E, ::testing::Values(16, 24),
                         [](const auto& I) { return std::to_string(I.param) + "bit"; });

}  // namespace
