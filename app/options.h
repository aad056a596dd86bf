// The program's options: one table, each option a row, read by the framework's reader and
// applied here, each in its place in the run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/command_line.h"

// What the command line asked for, as plain values.
struct TCommandLine {
  std::string ImgDir;      // "" for the pictures beside the program; else ends in a delimiter
  std::string PlayFile;    // "" for none
  std::string RecordFile;  // "" for none
  // Frames a second for the frame timer (TDXTimer::FramesPerSecond): 0 for as fast as frames
  // can be made, TDXTimer::FollowDisplay (-1) for the display's refresh rate.
  int32_t FramesPerSecond = 0;
  // A scaled or full-screen window (TForm::SetScreenMode), only when --scale or --fullscreen
  // asked for one.
  bool ScreenModeSet = false;
  TScreenMode ScreenMode;
  bool Tour = false;   // the built-in tour in place of the pointer until the user takes over
  bool Saver = false;  // a screen saver's: the tour until the program is ended
  // Windows' screen saver: /s, the whole screen until the user moves or presses anything; /c or
  // nothing, the box about its settings.
  bool SaverScreen = false;
  bool SaverSettings = false;
};

// The program's table, its rows filling in Options. To add an option: a row here, its field
// above, and its effect in ApplyBeforeWindow or ApplyToMainForm.
//   --img DIR      the pictures from DIR, in the formats the page takes, Img for the rest
//   --record FILE  the pointer as the frames see it, one line a frame, into FILE
//   --play FILE    the script FILE in place of the live pointer; at its end the timedemo line
//   --fps N        at most N frames a second (1 to 1000), or --fps display: the display's rate
//   --scale N      the window N times as large (1 to 8), or --scale auto: the screen's scale
//   --fullscreen   the whole screen, the picture at the largest whole scale that fits
//   --tour         the tour through the frames, paced to the display unless --fps says otherwise
//   --root         (also -root) a screen saver's: the tour in XSCREENSAVER_WINDOW or the root
//   --window-id ID (also -window-id) a screen saver's: the tour in the window ID
std::vector<TOption> CommandLineOptions(TCommandLine& Options);
// The row of --img alone, for a tool that takes the program's pictures.
TOption ImgOption(std::string& Folder);

// Reads the options into Options; nothing is applied yet. Named .scr, the program is a Windows
// screen saver and takes the arguments Windows gives one: /s (also /S, -s) to run, /p HWND
// (also /p:HWND) for the preview in that window, /c (also /c:HWND) or none for its settings. -1
// when the program is to run on; else the exit status it is to end with, its message written: 0
// after --help, 2 for a bad command line (with the usage).
int ReadCommandLine(int Argc, char** Argv, TCommandLine& Options);
// The arguments Windows gives a screen saver (above): true when Args are one of them, read into
// Options; else they are to be read as the program's options.
bool ReadSaverArguments(const std::vector<std::string>& Args, TCommandLine& Options);
// Before any window: the script of --play read and checked whole and handed to the player, the
// file of --record created. -1 when the program is to run on; else 2, its message written.
int ApplyBeforeWindow(const TCommandLine& Options);
// To the main form once it is created and before it is shown: the pictures' folder of --img,
// the frame rate of --fps, the screen mode of --scale and --fullscreen and the tour of --tour.
void ApplyToMainForm(const TCommandLine& Options);
// Once the window system is open, for the screen saver's /c: the box that says what it is and
// that it has no settings. True when it was shown, and the program is to end.
bool ShowSaverSettings(const TCommandLine& Options);
