// The wide code paths of MoveDots, built in units of their own for the processors that have them.
#pragma once

#include "scene/scene.h"

struct TWideMotion {
  void (*Swarm)();  // one swarm-mode pass
  bool (*Morph)();  // one morph-mode pass; true when every dot was at the end of its glide
};

// The path's passes, or null when this build or this processor cannot run it. The scalar path
// is not among them: it is motion.cpp's own.
const TWideMotion* WideMotion(TMotionPath Path);
