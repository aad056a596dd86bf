// End-to-end test harness: a private Xvfb, programs started on it, and X queries, XTest input
// and screenshots of their windows.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// True when an Xvfb executable can be found on PATH.
bool XvfbAvailable();

// A private X server on a free display (chosen by Xvfb itself), kept alive with -noreset so
// that the pointer stays where a test put it while clients come and go.
class TXvfb {
 public:
  TXvfb() = default;
  ~TXvfb();
  TXvfb(const TXvfb&) = delete;
  TXvfb& operator=(const TXvfb&) = delete;

  // Starts the server with one screen of 1024 x 768 (or Width x Height) at this depth; false
  // with a reason.
  bool Start(int Depth, std::string& Error, int Width = 1024, int Height = 768);
  void Stop();

  const std::string& Name() const { return DisplayName; }  // ":N"
  Display* Dpy() const { return Connection; }              // the test's own connection
  pid_t Id() const { return Pid; }
  // Kills the server outright, as a crash would; the test's connection is dropped unused.
  void Kill();

 private:
  pid_t Pid = -1;
  std::string DisplayName;
  Display* Connection = nullptr;
};

// A program started on a display in a process group of its own, so that it and any child it
// starts can be ended together.
class TProcess {
 public:
  TProcess() = default;
  ~TProcess();
  TProcess(const TProcess&) = delete;
  TProcess& operator=(const TProcess&) = delete;

  bool Start(const std::string& Path, const std::vector<std::string>& Args,
             const std::string& DisplayName, std::string& Error);
  pid_t Id() const { return Pid; }

  // Waits up to TimeoutMs for the program to end; its wait status, or nothing when it runs on.
  std::optional<int> WaitExit(int TimeoutMs);
  bool Running();
  // Kills the whole process group (the program and its children) and reaps it.
  void KillGroup();

  // Lines the program has written on stdout so far (all of them, oldest first).
  const std::vector<std::string>& Lines();
  // Waits up to TimeoutMs for a line that starts with Prefix, at or after index From.
  std::optional<std::string> WaitLine(const std::string& Prefix, size_t From, int TimeoutMs);
  std::string Stderr();  // everything written on stderr so far

 private:
  void Drain();
  pid_t Pid = -1;
  std::optional<int> ExitStatus;
  int OutFd = -1;
  std::string ErrFile;
  std::string Partial;
  std::vector<std::string> OutLines;
};

// Milliseconds of a monotonic clock.
int64_t NowMs();
void SleepMs(int Ms);

// The user and system CPU time a process has used so far, in seconds; -1 when unknown.
double CpuSeconds(pid_t Pid);

// The viewable top-level window of a process (_NET_WM_PID), waited for up to TimeoutMs.
Window FindWindowOfPid(Display* D, pid_t Pid, int TimeoutMs);
// The viewable top-level window with this UTF-8 title (_NET_WM_NAME), waited for.
Window FindWindowByTitle(Display* D, const std::string& Title, int TimeoutMs);

std::string Utf8Title(Display* D, Window W);  // _NET_WM_NAME
// Waits up to TimeoutMs until no top-level window is viewable; false if one stays.
bool WaitNoTopLevels(Display* D, int TimeoutMs);
// The titles of all viewable top-level windows, for failure messages ("a box is open").
std::string TopLevelTitles(Display* D);
// The 32-bit items of a property, empty when it is missing.
std::vector<long> LongProperty(Display* D, Window W, const char* Name);

struct TGeometry {
  int X = 0, Y = 0;  // the client area's top-left pixel on the screen
  int Width = 0, Height = 0;
};
TGeometry ClientGeometry(Display* D, Window W);

// Moves the pointer through XTest, as a real device would, and waits for the server.
void MovePointer(Display* D, int X, int Y);
void PressKey(Display* D, const char* KeySymName);
// Sends WM_DELETE_WINDOW, as a window manager does for the close box.
void SendDeleteWindow(Display* D, Window W);

// A small viewable window of the test's own, to move the input focus to.
Window MakeFocusWindow(Display* D);

// The raw pixel values of a window's area, row by row.
struct TShot {
  int Width = 0, Height = 0, Depth = 0;
  std::vector<uint32_t> Pixels;
  uint32_t At(int X, int Y) const { return Pixels[static_cast<size_t>(Y) * Width + X]; }
};
TShot Screenshot(Display* D, Window W, int X, int Y, int Width, int Height);
// The colour of a raw pixel value in the screen's default colour map, 8 bits a channel.
struct TRgb {
  int R = 0, G = 0, B = 0;
  int Luma() const { return (R * 299 + G * 587 + B * 114) / 1000; }
};
TRgb PixelColor(Display* D, uint32_t Pixel);
// Writes a screenshot as a PNG: RGB565 or 8-8-8 pixels widened to 8 bits per channel, or, given
// the display, the colours of its default colour map (any depth).
bool WritePng(const TShot& Shot, const std::string& FileName, Display* D = nullptr);

}  // namespace e2e
