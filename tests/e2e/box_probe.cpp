// A probe program that shows the layout error box through the SDL2 backend, before any main
// window exists or, with --owned, owned by a shown main window; prints "dismissed" after it.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/backend.h"

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const bool owned = argc > 1 && std::strcmp(argv[1], "--owned") == 0;
  std::string error;
  if (!backend::video::Init(error)) {
    std::fprintf(stderr, "box_probe: %s\n", error.c_str());
    return 1;
  }
  if (owned) {
    backend::video::CreateMainWindow(
        TWindowStyle{"Vennaro 예제", 192, 107, 640, 480, bsSingle, biSystemMenu});
    backend::video::ShowMainWindow();
  }
  backend::dialog::ShowMessageBox(
      "오류", "마스크 설정에 실패했습니다.\r화면설정을 16 bit 컬러로 맞춰주셔요...",
      TMsgIcon::None);
  std::printf("dismissed\n");
  if (owned) backend::video::DestroyMainWindow();
  backend::video::Shutdown();
  return 0;
}
