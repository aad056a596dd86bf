// The demonstration's tour: frame 0, 1 and 2 in turn, swarming between them.
#pragma once

#include "platform/tour.h"

// The path through the picture frames' centres. Each leg keeps clear of the frames it does not
// join (the one from frame 2 back to frame 0 goes round frame 1 above it) and of the client
// area's edges, and spends more than two seconds outside every frame; each stop rests until the
// longest glide has ended and the picture has stood complete for two seconds.
TTourPath DemoTour();
