// The scene's rules written plainly, one draw at a time, on a scene of their own: what every
// faster path of the program must reproduce dot for dot. Built into the tests and benchmarks.
#pragma once

#include <cstdint>

#include "scene/scene.h"

namespace reference {

// The reference scene: a grid of plain records, its own generator and pointer samples.
// PictureRects and PictureColors are the program's.
extern TDot Dots[DotRows][DotCols];
extern uint32_t RandSeed;
extern int32_t ActivePicture;
extern TPoint MousePos;
extern TPoint OldMousePos;

// Takes over the program's scene as it stands.
void CopyScene();
uint32_t Random(uint32_t n);
void SetDotTargets();
void MoveDots();
// The scene's part of one frame: the pointer sample, the frame under it, a new targeting when
// that changed, the motion.
void Frame(TPoint Pointer);
// The frame's picture: every pixel 0, the three outlines in Lime, every dot inside the
// 640 x 480 area plotted in row-major order with the shifts. Pitch is in bytes.
void Draw(uint8_t* Bits, int32_t Pitch, uint16_t Lime);

}  // namespace reference
