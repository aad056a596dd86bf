// Drives the scene the way one frame does, without any window.
#pragma once

#include "scene/scene.h"
#include "util/fnc.h"

// Process start, seeding and the start-up targeting.
inline void StartScene() {
  ResetScene();
  InitScene();
  SetDotTargets();
}

// The scene part of one frame: sample, find the frame under the pointer, retarget, move.
inline void SceneFrame(TPoint Pointer) {
  const int32_t old = ActivePicture;
  ActivePicture = -1;
  OldMousePos = MousePos;
  MousePos = Pointer;
  for (int32_t i = 0; i < PictureCount; i++) {
    if (PointInRect(MousePos, PictureRects[i])) ActivePicture = i;
  }
  if (ActivePicture != old) SetDotTargets();
  MoveDots();
}
