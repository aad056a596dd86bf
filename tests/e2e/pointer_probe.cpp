// A probe program on the SDL2 backend and the framework: the program's main window with its
// drawing area and frame timer, reporting on stdout what each timer event samples.
//   pointer SX SY CX CY   the pointer in screen and in client coordinates, when it changes
//   buttons L R           the asynchronous state of the left and right button, when it changes
//   frames N              the count of timer events, at most every 20 ms while they run
#include <cstdio>

#include "app/main_form.h"
#include "platform/dx.h"
#include "platform/forms.h"

namespace {

// The program's own main form, with its stored settings and its creation, whose frame reports
// instead of drawing the scene; nothing is loaded for the drawing area.
class TProbe : public TMain {
 public:
  TProbe() {
    DXDraw.OnInitialize = nullptr;
    DXDraw.OnFinalize = nullptr;
    DXTimer.OnTimer = [this](TObject*, int32_t) { Tick(); };
  }

 private:
  void Tick() {
    Frames++;
    const TPoint screen = Mouse.CursorPos();
    const TPoint client = DXDraw.ScreenToClient(screen);
    if (!(screen == LastScreen) || !(client == LastClient)) {
      LastScreen = screen;
      LastClient = client;
      std::printf("pointer %d %d %d %d\n", screen.X, screen.Y, client.X, client.Y);
    }
    const bool left_down = GetAsyncKeyState(VK_LBUTTON) & 0x8000;
    const bool right_down = GetAsyncKeyState(VK_RBUTTON) & 0x8000;
    if (left_down != LeftDown || right_down != RightDown || Frames == 1) {
      LeftDown = left_down;
      RightDown = right_down;
      std::printf("buttons %d %d\n", left_down, right_down);
    }
    const uint32_t now = backend::events::Milliseconds();
    if (now - LastReport >= 20) {
      LastReport = now;
      std::printf("frames %ld\n", Frames);
    }
    if (DXDraw.Surface) {
      DXDraw.Surface->Fill(static_cast<uint32_t>(Frames & 0x1F));
      DXDraw.Flip();
    }
  }

  long Frames = 0;
  TPoint LastScreen{-1000000, -1000000}, LastClient;
  bool LeftDown = false, RightDown = false;
  uint32_t LastReport = 0;
};

TProbe* Probe = nullptr;

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  Application.Initialize();
  Application.CreateForm(Probe);
  Application.Run();
  Application.DestroyMainForm();
  std::printf("exit\n");
  return 0;
}
