// The frame's code paths: which implementation of the motion and the plotting a frame runs.
//
// Every path gives the same dots, draws and pixels; the wide ones need processor features.
// The path is decided once, at start-up, by the one unit that knows this build's processors
// (paths_x86.cpp or paths_portable.cpp); MoveDots and DrawDots then call its passes.
#pragma once

struct TPlotArea;  // raster/plot.h
struct TPlotRows;

enum TFramePath { fpScalar, fpAVX2, FramePathCount };

// The path the frame takes: at start-up the widest one that this processor runs. Tests switch
// it (with a scoped guard) to run every path.
extern TFramePath FramePath;

// Whether this build and processor can run a path.
bool FramePathRuns(TFramePath Path);

// The passes of one path.
struct TFramePasses {
  void (*Swarm)();  // one swarm-mode pass of MoveDots
  bool (*Morph)();  // one morph-mode pass; true when every dot was at the end of its glide
  TPlotRows (*Plot)(const TPlotArea& Area);  // DrawDots' plotting loop
};

// The passes of FramePath, or of the scalar path when FramePath cannot run here.
const TFramePasses& FramePasses();
