// The program's command line: pictures from a folder of one's own, the pointer recorded into
// a script or played from one, and a frame rate to keep to.
#pragma once

#include <cstdint>
#include <string>

struct TCommandLine {
  std::string ImgDir;  // "" for the pictures beside the program; else ends in a delimiter
  // Frames a second for the frame timer (TDXTimer::FramesPerSecond): 0 for as fast as frames
  // can be made, TDXTimer::FollowDisplay (-1) for the display's refresh rate.
  int32_t FramesPerSecond = 0;
};

// Reads the options and sets up what they ask for: the script of --play is read and checked
// whole, the file of --record created, both before any window opens. -1 when the program is to
// run on; else the exit status it is to end with, its message written: 0 after --help, 2 for
// a bad command line or a script that is bad or can't be read.
//   --img DIR      0.bmp, 1.bmp and 2.bmp from DIR
//   --record FILE  the pointer as the frames see it, one line a frame, into FILE
//   --play FILE    the script FILE in place of the live pointer; at its end the timedemo line
//   --fps N        at most N frames a second (1 to 1000), or --fps display: the display's rate
int ReadCommandLine(int Argc, char** Argv, TCommandLine& Options);
