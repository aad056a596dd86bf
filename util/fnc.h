// Small free functions: containment test, signed random number, executable directory, mouse
// buttons.
#pragma once

#include <cstdint>
#include <string>

#include "platform/forms.h"
#include "platform/types.h"
#include "scene/scene.h"

class TApplication;

// Left and Top inclusive, Right and Bottom exclusive, signed.
inline bool PointInRect(const TPoint& APoint, const TRect& ARect) {
  return ARect.Left <= APoint.X && APoint.X < ARect.Right && ARect.Top <= APoint.Y &&
         APoint.Y < ARect.Bottom;
}

// A uniform integer in -Range..+Range; exactly one draw from Random, also for Range 0. The
// seed program's interface: the motion's passes give the swarm's scatter exactly as this
// would draw it, from the seeds of its draws (scene/motion.cpp); the tests compare with it.
inline int32_t SignedRandom(uint16_t Range) {
  const uint32_t n = 2u * Range + 1u;
  return static_cast<int32_t>(Random(n)) - static_cast<int32_t>(Range);
}

// The directory part of a full file name, up to and including its last delimiter; the system's
// own separator (the first delimiter) is appended when that is a drive's colon. A name without
// a directory gives "." and the separator.
std::string DirectoryOf(const std::string& FileName, const char* Delimiters = PathDelimiters());

// The directory of the running executable, ending in the system's separator.
std::string GetAppPath(const TApplication& App);

// 0 = left, 1 = right; any other code reads nothing and gives false. The seed program's
// interface, through GetAsyncKeyState: nothing in the frame reads the buttons.
bool MouseButtonDown(uint8_t Button);
