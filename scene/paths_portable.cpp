// The wide paths on processors without any: every pass takes the scalar path.
#include "scene/motion_wide.h"

const TWideMotion* WideMotion(TMotionPath) {
  return nullptr;
}
