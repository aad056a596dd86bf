// Draws our three pictures, Img/0.bmp to Img/2.bmp: a face, a landscape and a flower, 120 x 120.
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/bmp_writer.h"

namespace {

constexpr int Size = 120;
using TPainter = std::function<uint32_t(double X, double Y)>;

uint32_t Rgb(int R, int G, int B) {
  auto C = [](int V) { return static_cast<uint32_t>(V < 0 ? 0 : V > 255 ? 255 : V); };
  return C(R) << 16 | C(G) << 8 | C(B);
}

double Dist(double X, double Y, double Cx, double Cy) {
  return std::hypot(X - Cx, Y - Cy);
}

bool InEllipse(double X, double Y, double Cx, double Cy, double Rx, double Ry) {
  const double Dx = (X - Cx) / Rx, Dy = (Y - Cy) / Ry;
  return Dx * Dx + Dy * Dy <= 1.0;
}

// A yellow smiling face on a sky-blue field with a dark outline.
uint32_t Face(double X, double Y) {
  const double R = Dist(X, Y, 60, 60);
  if (R > 52) return Rgb(30 + static_cast<int>(Y), 120 + static_cast<int>(Y / 2), 235);
  if (R > 48) return Rgb(90, 40, 0);
  if (InEllipse(X, Y, 42, 46, 6, 10) || InEllipse(X, Y, 78, 46, 6, 10)) {
    const bool Glint = InEllipse(X, Y, 44, 42, 2, 3) || InEllipse(X, Y, 80, 42, 2, 3);
    return Glint ? Rgb(255, 255, 255) : Rgb(20, 20, 40);
  }
  // The smile: the lower half of a thick ring, with red lips.
  const double S = Dist(X, Y, 60, 62);
  if (Y > 66 && S > 22 && S < 30) return Rgb(200, 20, 40);
  // Rosy cheeks.
  if (Dist(X, Y, 30, 68) < 7 || Dist(X, Y, 90, 68) < 7) return Rgb(255, 130, 110);
  const int Shade = static_cast<int>(R * 1.2);
  return Rgb(255, 225 - Shade / 2, 30);
}

// A sunset over layered mountains with snow caps and a green meadow.
uint32_t Landscape(double X, double Y) {
  // Meadow in front.
  const double Meadow = 96 + 5 * std::sin(X / 11.0);
  if (Y > Meadow) return Rgb(40, 170 - static_cast<int>(Y - Meadow) * 3, 40);
  // Near mountain range, then the far one.
  const double Near = 70 + 22 * std::fabs(std::fmod(X + 10, 60) - 30) / 30.0 - 8;
  if (Y > Near) return Y < 68 ? Rgb(245, 245, 255) : Rgb(70, 40, 110);
  const double Far = 48 + 30 * std::fabs(std::fmod(X + 45, 80) - 40) / 40.0;
  if (Y > Far) return Y < 58 ? Rgb(255, 255, 255) : Rgb(120, 90, 170);
  // The sun with a glowing rim.
  const double R = Dist(X, Y, 84, 34);
  if (R < 15) return Rgb(255, 230, 40);
  if (R < 19) return Rgb(255, 160, 30);
  // Sky from deep blue at the top to orange at the horizon.
  const double T = Y / 80.0;
  return Rgb(static_cast<int>(30 + 225 * T), static_cast<int>(60 + 80 * T),
             static_cast<int>(200 - 150 * T));
}

// A magenta flower with a yellow heart on a stem with two leaves, on a dark teal ground.
uint32_t Flower(double X, double Y) {
  const double Cx = 60, Cy = 48;
  const double R = Dist(X, Y, Cx, Cy);
  const double A = std::atan2(Y - Cy, X - Cx);
  if (R < 11) return R < 9 ? Rgb(255, 220, 0) : Rgb(230, 120, 0);
  // Six petals: the radius of the outline swings with the angle.
  const double Petal = 20 + 16 * std::fabs(std::cos(3 * A));
  if (R < Petal) return R > Petal - 3 ? Rgb(150, 0, 110) : Rgb(255, 40, 180 - static_cast<int>(R));
  // Stem and leaves.
  if (X > 57 && X < 63 && Y > Cy) return Rgb(30, 150, 30);
  if (InEllipse(X, Y, 44, 92, 14, 6) || InEllipse(X, Y, 76, 82, 14, 6)) return Rgb(60, 200, 60);
  // Ground.
  if (Y > 108) return Rgb(110, 70, 30);
  return Rgb(0, 70 + static_cast<int>(Y / 3), 90);
}

// Each pixel is the mean of 4 x 4 samples, so the edges are smooth.
std::vector<uint32_t> Render(const TPainter& Paint) {
  std::vector<uint32_t> V(Size * Size);
  for (int Y = 0; Y < Size; ++Y) {
    for (int X = 0; X < Size; ++X) {
      int R = 0, G = 0, B = 0;
      for (int Sy = 0; Sy < 4; ++Sy) {
        for (int Sx = 0; Sx < 4; ++Sx) {
          const uint32_t C = Paint(X + (Sx + 0.5) / 4, Y + (Sy + 0.5) / 4);
          R += C >> 16 & 255, G += C >> 8 & 255, B += C & 255;
        }
      }
      V[Y * Size + X] = Rgb(R / 16, G / 16, B / 16);
    }
  }
  return V;
}

}  // namespace

int main(int Argc, char** Argv) {
  const std::string Dir = Argc > 1 ? Argv[1] : "Img";
  const TPainter Pictures[] = {Face, Landscape, Flower};
  for (int I = 0; I < 3; ++I) {
    const std::string Name = Dir + "/" + std::to_string(I) + ".bmp";
    if (!bmpw::WriteFile(Name,
                         bmpw::MakeBmp(bmpw::MakeLayout(Size, Size, 24), Render(Pictures[I])))) {
      std::fprintf(stderr, "mkpictures: cannot write %s\n", Name.c_str());
      return 1;
    }
  }
  return 0;
}
