// Where the frames' pointer comes from: the live pointer, or a pointer script being played in
// its place; and the recording of what the frames saw, in the same script form.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/script.h"
#include "platform/types.h"

// What the player and the recorder need of the program that runs them, and all they know of
// it: the application is the host (platform/forms.h), and names itself ScriptHost as it is
// made. The framework reaches the player from its loop; the player reaches back only here.
class TScriptHost {
 public:
  // The focus as the script being played has it: on as a script starts, then as "inactive"
  // and "active" set it.
  virtual void SetScriptFocus(bool Focused) = 0;
  // A "close" line: the main window closes, as its close box would.
  virtual void CloseMainForm() = 0;
  // The program's title, which starts the recorder's messages.
  virtual std::string Title() const = 0;

 protected:
  ~TScriptHost() = default;
};
// Null until the application is made.
extern TScriptHost* ScriptHost;

// Plays a script in place of the live pointer. Each idle pass of the message loop, while the
// window system gives the application the focus, takes the script's next lines: "inactive"
// and "active" set the focus as the script has it, "close" closes the main window, and the
// next "X Y" is what the frame of that pass sees as the pointer (a pass without a frame, the
// script's focus being off, uses its line all the same). So a line is a pass, exactly as the
// replay tool runs it. When the lines run out, OnEnd is told and the live pointer takes over;
// the focus stays as the script left it until the window system's next change.
class TPointerPlayer {
 public:
  void Play(TScript Lines);
  bool Playing() const { return Running; }
  // Stops playing at once, without OnEnd.
  void Stop();
  // The script's positions taken so far, one a pass, and all that it holds up to a "close":
  // how far a play has come.
  int64_t PositionsPlayed() const { return Positions; }
  int64_t PositionsInScript() const { return ScriptPositions; }
  // Frames that saw a script position, and the time from the first pass to the end.
  std::function<void(int64_t Frames, double Seconds)> OnEnd;

  // For the application, at the start of an idle pass: applies the lines up to the next "X Y".
  // True when that pass has a position to give, so that the loop must not wait.
  bool NextPass();
  // For the frame's pointer sample: the pass's script position in place of the live one. False,
  // leaving Pointer alone, when the pass has none: the live pointer is the frame's then.
  bool Take(TPoint& Pointer);

 private:
  void End();
  TScript Lines;
  TScript::TCursor Next{Lines};
  bool Running = false;
  bool Started = false;
  bool Pending = false;  // the pass's position has not been taken yet
  TPoint Position;
  int64_t Frames = 0;
  int64_t Positions = 0;
  int64_t ScriptPositions = 0;
  std::chrono::steady_clock::time_point Start;
};

// Records the pointer as the frames see it, one "X Y" line a frame, and the application's
// focus changes as "inactive" and "active", into a file. Lines are kept in a small buffer and
// written whole, so the file is a valid script at every moment; the buffer is written out when
// full, when the run ends (Finish) and when the backend ends the program on its own. A write
// that fails or is cut short (a full disk) is cut back to the last whole line, and the
// recording stops there with a line on standard error; so it does at MaxBytes.
//
// The recording is made under a temporary name beside its file, and takes the file's place
// once the drawing area is set up (DrawingReady), or at the latest when it is finished: a
// program that can't start (no display) leaves an existing file as it was.
//
// The recording says how it was made in comment lines, which every reader skips: first
// "# dotmorph recording, PACE" (PACE is "--fps N", "display" or "uncapped"), and when it is
// finished "# N frames in S s: F frames a second", from its first frame to its end.
class TPointerRecorder {
 public:
  static constexpr size_t MaxBytes = MaxScriptBytes;  // what a script may hold

  // Creates or empties FileName and records into it from now on, at most Limit bytes (at most
  // MaxBytes), the frames' pace as Pace. False, with the reason.
  bool Start(const std::string& FileName, std::string& Error, const std::string& Pace = "uncapped",
             size_t Limit = MaxBytes);
  bool Recording() const { return File >= 0; }
  void Frame(TPoint Pointer);
  void Focus(bool Active);
  // The drawing area is set up: the recording takes its file's place.
  void DrawingReady();
  // Writes what is left and closes the file; later calls do nothing.
  void Finish();
  // Writes the whole lines not yet written, and nothing else, or removes a recording that
  // never took its file's place: safe in a signal handler.
  void LastWords();

 private:
  void Put(const TScriptLine& Line);
  bool Keep(const char* Text, size_t Size);
  bool Flush();
  bool Commit();
  void Stop(const std::string& Why);
  std::string BoundText() const;
  int File = -1;
  std::string FileName;
  char Buffer[8192];
  // The whole lines in Buffer, stored only once they are there, for the last words to see.
  std::atomic<size_t> Used{0};
  size_t Total = 0;
  // What the file holds: whole lines only.
  std::atomic<uint64_t> Written{0};
  std::atomic<bool> Committed{false};
  bool Failed = false;  // a write failed: nothing more is written
  size_t Bound = MaxBytes;
  int64_t Frames = 0;
  std::chrono::steady_clock::time_point FirstFrame;
};

// The pace a recording's first line names for a frame timer's FramesPerSecond: "uncapped"
// for 0, "display" for the display's rate (negative), else "--fps N".
std::string RecordingPace(int32_t FramesPerSecond);
// A recording's last line, without its line feed: "# N frames in S s: F frames a second".
std::string RecordedLine(int64_t Frames, double Seconds);

extern TPointerPlayer PointerPlayer;
extern TPointerRecorder PointerRecorder;

// Reads the script FileName whole, checks it and plays it, with the timedemo's line on standard
// output at its end. False, with Error ("cannot read the script FILE", "line 7: ..."), and
// nothing played, when the file can't be read, is too long or is bad.
bool PlayScriptFile(const std::string& FileName, std::string& Error);
// The program's exit status after its run: 1 when the timedemo's line could not be written
// (standard output full or closed), else 0.
int RunStatus();

// The timedemo's line: "played N frames in S s: F frames/s".
std::string PlayedLine(int64_t Frames, double Seconds);
