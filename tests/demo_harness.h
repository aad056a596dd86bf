// Runs the real main form on the headless backend, frame by frame.
#pragma once

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/main_form.h"
#include "platform/forms.h"
#include "platform/headless/headless.h"
#include "scene/scene.h"
#include "tests/bmp_fixture.h"

// A file's whole contents ("" when it can't be read).
inline std::string ReadText(const std::string& Name) {
  std::ifstream in(Name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A folder of three 120 x 120 pictures with distinct, position-dependent colours.
inline std::string MakePictureDir(const std::string& Name) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("dm-" + std::to_string(getpid()) + "-" + Name);
  std::filesystem::create_directories(dir);
  for (int p = 0; p < 3; p++) {
    WriteBmp24((dir / (std::to_string(p) + ".bmp")).string(), 120, 120, [p](int x, int y) {
      return static_cast<uint32_t>((x * 2) << 16 | (y * 2) << 8 | (p * 100 + 20));
    });
  }
  return dir.string() + "/";
}

class Demo {
 public:
  explicit Demo(const std::string& PictureDir, TPixelFormat Format = FormatRGB565) {
    headless::Reset();
    headless::SetFormat(Format);
    ResetScene();
    Application.Reset();
    Application.CreateForm(Main);
    FormImagePath = ImagePath;
    ImagePath = PictureDir;
  }
  std::string FormImagePath;  // what FormCreate made of it, before the test's own folder
  ~Demo() { Close(); }

  void Show() { Application.ShowMainForm(); }
  // One pass of the message loop with the pointer at a client position.
  void Frame(TPoint Client, uint32_t Ms = 16) {
    headless::SetClientPointer(Client);
    headless::AdvanceClock(Ms);
    Application.HandleMessage();
  }
  void Close() {
    if (!Main) return;
    Application.DestroyMainForm();
    Main = nullptr;
  }
  TDirectDrawSurface& Back() { return *Main->DXDraw.Surface; }
  // A pixel of what last reached the window (0 outside it, or before the first present).
  uint32_t Pixel(int X, int Y) {
    const headless::TImage& p = headless::Presented();
    if (X < 0 || Y < 0 || X >= p.Width || Y >= p.Height || p.Format.BitCount != 16) return 0;
    uint16_t v;
    std::memcpy(&v, p.Bits.data() + static_cast<size_t>(Y) * p.Pitch + static_cast<size_t>(X) * 2,
                2);
    return v;
  }
};
