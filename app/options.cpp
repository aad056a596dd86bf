// The program's table of options and the one place where the options take effect.
#include "app/options.h"

#include <charconv>
#include <string_view>

#include "app/main_form.h"
#include "platform/pointer.h"
#include "platform/script.h"
#include "platform/tour.h"

namespace {

// Follows the rows' text in the usage.
const char* const ScriptNote =
    "A script has one frame a line: \"X Y\" (the pointer in client coordinates), or\n"
    "\"inactive\", \"active\", \"close\"; blank lines and lines starting with '#' are skipped.";

// Accepts any text, since the file is first opened in ApplyBeforeWindow. Like the other Take
// functions here that return a string, it gives "" for an accepted value and the message to show
// for a refused one.
std::string TakeFile(std::string_view Value, std::string& File) {
  File = Value;
  return "";
}

// The frames' pace: --fps's, or the display's for the tour without --fps (which never gives 0).
int32_t PaceOf(const TCommandLine& Options) {
  // A bare --tour gives FollowDisplay, --tour with --fps 30 gives 30, and neither option gives 0,
  // as fast as frames can be made.
  return Options.Tour && Options.FramesPerSecond == 0 ? TDXTimer::FollowDisplay
                                                      : Options.FramesPerSecond;
}

// Whether Value is a whole decimal number from Low to High; N is set to it only then.
bool WholeNumber(std::string_view Value, int32_t Low, int32_t High, int32_t& N) {
  int32_t n = 0;
  const auto [end, error] = std::from_chars(Value.data(), Value.data() + Value.size(), n);
  // The end test refuses trailing text: "30x" parses as 30 but stops at the x. An empty value, a
  // leading space or plus sign and a number too large for 32 bits are refused as well.
  if (error != std::errc() || end != Value.data() + Value.size() || n < Low || n > High) {
    return false;
  }
  N = n;
  return true;
}

// The word is tested first because FollowDisplay is -1, which the range from 1 to 1000 keeps
// anyone from typing as a number.
std::string TakeFramesPerSecond(std::string_view Value, int32_t& FramesPerSecond) {
  if (Value == "display") {
    FramesPerSecond = TDXTimer::FollowDisplay;
    return "";
  }
  if (!WholeNumber(Value, 1, 1000, FramesPerSecond)) {
    return "--fps wants a number of frames a second from 1 to 1000, or \"display\": " +
           QuoteWord(Value);
  }
  return "";
}

std::string TakeScale(std::string_view Value, TCommandLine& O) {
  // Needed for "auto" as well: ApplyToMainForm hands ScreenMode to the form only when this flag is
  // set.
  O.ScreenModeSet = true;
  if (Value == "auto") {
    O.ScreenMode.Scale = TScreenMode::AutoScale;
    return "";
  }
  if (!WholeNumber(Value, MinScale, MaxScale, O.ScreenMode.Scale)) {
    // The limits are spelled out in this text and in the table's help, so a change to MinScale or
    // MaxScale must be made there too.
    return "--scale wants a whole number from 1 to 8, or \"auto\": " + QuoteWord(Value);
  }
  return "";
}

// A screen saver's window: the tour in it, at the largest whole scale that fits, until the
// program is ended (the screen saver watches the user).
std::string TakeSaverWindow(uint64_t Into, TCommandLine& O) {
  // Without this flag Into would never reach the form. Setting Tour along with Saver also makes
  // PaceOf follow the display when no --fps is given, and makes ApplyToMainForm start the tour.
  O.ScreenModeSet = true;
  O.ScreenMode.Into = Into;
  O.Tour = O.Saver = true;
  return "";
}

std::string TakeWindowId(std::string_view Value, TCommandLine& O) {
  uint64_t id = 0;
  // from_chars takes no 0x prefix of its own, so it is cut off here: "0x1F" becomes "1F", read in
  // base 16 as 31. A lone "0x" is too short to count as hexadecimal; read as decimal it stops at
  // the x and is refused.
  const bool hex = Value.size() > 2 && Value[0] == '0' && (Value[1] == 'x' || Value[1] == 'X');
  const std::string_view digits = hex ? Value.substr(2) : Value;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), id, hex ? 16 : 10);
  // IntoSaverWindow is the marker that --root stores in Into, so a typed number equal to it would
  // be taken for --root.
  if (error != std::errc() || end != digits.data() + digits.size() || id == 0 ||
      id == TScreenMode::IntoSaverWindow) {
    return "--window-id wants a window's number, decimal or 0x hexadecimal: " + QuoteWord(Value);
  }
  return TakeSaverWindow(id, O);
}

}  // namespace

// The row keeps a reference to Folder, which must outlive it.
TOption ImgOption(std::string& Folder) {
  return {"--img", "DIR", "a folder",
          "take picture N (0 to 2) from DIR, the first of N.png, N.jpg, N.jpeg,\n"
          "N.gif, N.webp and N.bmp there, its centred square scaled to the frame;\n"
          "one that DIR lacks or can't give comes from Img beside the program",
          [&Folder](std::string_view V) { return TakeFolder(V, Folder); }};
}

// Every row's function writes through a reference to O, so O must outlive the returned table.
// Building the table changes nothing in O; only calling a row's function does.
std::vector<TOption> CommandLineOptions(TCommandLine& O) {
  return {
      ImgOption(O.ImgDir),
      {"--record", "FILE", "a file name",
       "write the pointer as the frames see it into FILE, one line a frame",
       [&O](std::string_view V) { return TakeFile(V, O.RecordFile); }},
      {"--play", "FILE", "a file name",
       "play the pointer script FILE, as fast as frames can be made, then print\n"
       "\"played N frames in S s: F frames/s\" and follow the live pointer again",
       [&O](std::string_view V) { return TakeFile(V, O.PlayFile); }},
      {"--fps", "N|display", "a number of frames a second or \"display\"",
       "at most N frames a second (1 to 1000), waiting in between; --fps display\n"
       "keeps to the display's refresh rate (60 where it can't be told)",
       [&O](std::string_view V) { return TakeFramesPerSecond(V, O.FramesPerSecond); }},
      {"--scale", "N|auto", "a whole number or \"auto\"",
       "show every pixel as an N x N block (1 to 8) in a window N times as large;\n"
       "--scale auto takes N from the screen (Xft.dpi or GDK_SCALE, Windows' DPI)",
       [&O](std::string_view V) { return TakeScale(V, O); }},
      {"--fullscreen", "", "",
       "cover the screen, the picture at the largest whole scale that fits, black\n"
       "around; with --scale or --fullscreen, F11 (and Alt+Enter on Windows) goes\n"
       "in and out of full screen and Escape leaves it",
       [&O](std::string_view) {
         // Only FullScreen is touched, so --scale and --fullscreen combine in either order.
         O.ScreenModeSet = true;
         O.ScreenMode.FullScreen = true;
         return std::string();
       }},
      {"--tour", "", "",
       "glide through the three frames by itself, round and round, at the display's\n"
       "rate unless --fps says otherwise, until the pointer moves over the window or\n"
       "a key or a button is pressed",
       [&O](std::string_view) {
         // Saver stays false, which is why the user can end this tour but not the one of --root or
         // --window-id.
         O.Tour = true;
         return std::string();
       }},
      {"--root", "", "",
       "as a screen saver (XScreenSaver's hack): the tour in the window\n"
       "XSCREENSAVER_WINDOW names, or in the root window, until ended",
       [&O](std::string_view) { return TakeSaverWindow(TScreenMode::IntoSaverWindow, O); }},
      {"-root", "", "", "",
       [&O](std::string_view) { return TakeSaverWindow(TScreenMode::IntoSaverWindow, O); }},
      {"--window-id", "ID", "a window's number",
       "as a screen saver: the tour in the window ID (decimal or 0x hexadecimal)",
       [&O](std::string_view V) { return TakeWindowId(V, O); }},
      {"-window-id", "ID", "a window's number", "",
       [&O](std::string_view V) { return TakeWindowId(V, O); }},
  };
}

namespace {

// A window handle as Windows writes it, in decimal.
bool TakeHandle(std::string_view Value, uint64_t& Handle) {
  // Handle may already be written when this returns false, as "12x" stores 12 before the end test
  // fails, so callers must use it only on true.
  const auto [end, error] = std::from_chars(Value.data(), Value.data() + Value.size(), Handle);
  return error == std::errc() && end == Value.data() + Value.size() && Handle != 0 &&
         Handle != TScreenMode::IntoSaverWindow;
}

}  // namespace

// Returns false only with O untouched, so ReadCommandLine can go on to read the same arguments as
// ordinary options.
bool ReadSaverArguments(const std::vector<std::string>& Args, TCommandLine& O) {
  if (Args.empty()) {
    O.SaverSettings = true;
    return true;
  }
  std::string first = Args[0];
  // Only a copy of the first argument is lowered, and only A to Z, so "/S" and "/P:123" match the
  // tests below.
  for (char& c : first) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if ((first == "/s" || first == "-s") && Args.size() == 1) {
    TakeSaverWindow(TScreenMode::IntoSaverWindow, O);
    // Tells the whole-screen saver from the preview: ApplyToMainForm lets the user end this one
    // and closes the form then.
    O.SaverScreen = true;
    return true;
  }
  // rfind with position 0 is a prefix test. What follows "/c:" is ignored, and so are further
  // arguments.
  if (first == "/c" || first == "-c" || first.rfind("/c:", 0) == 0) {
    O.SaverSettings = true;
    return true;
  }
  uint64_t handle = 0;
  // The handle comes either as a second argument or joined on: substr(3) turns "/p:1234" into
  // "1234", and runs only once the prefix has matched.
  const bool preview = (first == "/p" && Args.size() == 2 && TakeHandle(Args[1], handle)) ||
                       (first.rfind("/p:", 0) == 0 && Args.size() == 1 &&
                        TakeHandle(std::string_view(first).substr(3), handle));
  if (preview) TakeSaverWindow(handle, O);
  return preview;
}

namespace {}  // namespace

int ReadCommandLine(int Argc, char** Argv, TCommandLine& Options) {
  // The name is tested first, so a program not named as a screen saver never has "/s" or an empty
  // command line read as a saver's.
  if (NamedScreenSaver(Argc, Argv) && ReadSaverArguments(ProgramArguments(Argc, Argv), Options)) {
    return -1;
  }
  const int status = ReadArguments(Argc, Argv, CommandLineOptions(Options), ScriptNote);
  // The recording would replace the script being played, which is read whole first.
  if (status < 0 && !Options.PlayFile.empty() && !Options.RecordFile.empty() &&
      SameFileNames(Options.PlayFile, Options.RecordFile)) {
    // The table's rows must bind to some TCommandLine; this spare one serves just for the usage.
    TCommandLine unused;
    return RefuseWithUsage("--record " + Options.RecordFile + " names the script that --play plays",
                           CommandLineOptions(unused), ScriptNote);
  }
  return status;
}

bool ShowSaverSettings(const TCommandLine& Options) {
  if (!Options.SaverSettings) return false;
  MessageBox(
      "dotmorph: 14,400 coloured dots swarm and glide into three pictures, one lime frame "
      "after another, round and round, until the mouse moves or a key is pressed.\n\n"
      "This screen saver has no settings.",
      Application.Title(), TMsgIcon::None);
  return true;
}

int ApplyBeforeWindow(const TCommandLine& Options) {
  std::string error;
  // Also refuses --play with --root or --window-id, since those set Tour too.
  if (Options.Tour && !Options.PlayFile.empty()) {
    return RefuseStart("--tour and --play both give the pointer: one of them, please");
  }
  // The script goes before the recording, so a script that is refused ends the program before the
  // recording file is started.
  if (!Options.PlayFile.empty() && !PlayScriptFile(Options.PlayFile, error)) {
    return RefuseStart(error);
  }
  if (!Options.RecordFile.empty() &&
      !PointerRecorder.Start(Options.RecordFile, error, RecordingPace(PaceOf(Options)))) {
    return RefuseStart("cannot write the recording " + Options.RecordFile + ": " + error);
  }
  return -1;
}

void ApplyToMainForm(const TCommandLine& Options) {
  OwnImagePath = Options.ImgDir;
  // The same PaceOf that ApplyBeforeWindow gave the recorder, so the recording's pace and the
  // timer's agree.
  Main->DXTimer.FramesPerSecond = PaceOf(Options);
  if (Options.ScreenModeSet) Main->SetScreenMode(Options.ScreenMode);
  // A screen saver in a window given to it runs until it is ended; over the whole screen, until
  // the user moves the pointer anywhere or presses anything, and then the program ends.
  PointerTour.UserEnds = !Options.Saver || Options.SaverScreen;
  PointerTour.EndsAnywhere = Options.SaverScreen;
  // Set for the whole-screen saver alone: when the user ends a plain --tour, nothing here closes
  // the form.
  if (Options.SaverScreen) PointerTour.OnEnd = [] { Main->Close(); };
  // A screen saver that stands alone, in the system folder, takes the pictures of the
  // program's folder as the installer recorded it.
  if (Options.Saver) ImagePath = PicturesOrInstalled(ImagePath);
  // Comes last, once the ending rules above are set; main has already assigned PointerTour.Path.
  if (Options.Tour) PointerTour.Start();
}
