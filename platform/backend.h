// The seam between the framework and a platform: everything the framework needs from an
// operating system and its window system, in six groups. Each group has one implementation
// per platform, chosen at link time (SDL2 + Xlib, Win32, the browser, headless); only the
// framework in platform/ calls them, and nothing here knows about the scene.
//
// When each call comes, in the order of a run. The framework keeps to it, so a backend does
// no step on behalf of another: each teardown call undoes only its own set-up.
//
//   start-up   sys::SetArgv0 (when main was given an argv[0]), then video::Init; once each.
//   window     video::CreateMainWindow, once. SetClientSize and HideCursorOverClient while
//              the window exists, any number of times (the form's create handler calls them
//              while it is still hidden). SetScreenMode at most once, after the form's create
//              handler, only when the program was asked for it. ShowMainWindow, once, at the
//              start of the loop.
//   drawing    on that first show, video::InitDrawing, at most once per window, and after it
//              succeeds BackBufferFormat; Present and LockRefused only from then on.
//   the loop   events::RunLoop, once, runs the passes. Each pass takes one PollEvent; with
//              nothing waiting it is an idle pass, which may run a frame (input::SamplePointer,
//              text::Render for a string not drawn before,
//              video::LockRefused at each lock, events::Milliseconds, video::Present) and
//              then, when it has nothing more to do, events::WaitEvent. An Expose event
//              presents the back buffer again.
//   any time   from Init on: dialog::ShowMessageBox (with or without the main window) and
//              input::AsyncKeyState. Even before Init: the sys calls and text::Render.
//              sys::Fatal ends the run on the spot.
//   teardown   video::ReleaseDrawing (only after a successful InitDrawing), then
//              DestroyMainWindow, then Shutdown; once each, in this order.
//
// Test drivers that run several applications in one process go through the whole order again
// after a teardown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/placement.h"
#include "platform/types.h"

struct TPicture;
enum class TPictureKind;

// A pixel layout: bits per pixel and the field of each channel.
struct TPixelFormat {
  int BitCount = 0;
  uint32_t RMask = 0, GMask = 0, BMask = 0;
  friend bool operator==(const TPixelFormat&, const TPixelFormat&) = default;
};

constexpr TPixelFormat FormatRGB565{16, 0xF800, 0x07E0, 0x001F};
constexpr TPixelFormat FormatRGB555{16, 0x7C00, 0x03E0, 0x001F};
constexpr TPixelFormat FormatXRGB8888{32, 0xFF0000, 0x00FF00, 0x0000FF};
constexpr TPixelFormat FormatIndex8{8, 0xE0, 0x1C, 0x03};  // a 3-3-2 colour cube

// A read-only view of a surface's pixels, top-left first.
struct TSurfaceView {
  const uint8_t* Bits = nullptr;
  int32_t Pitch = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  TPixelFormat Format;
};

// The rows of a present that may differ from what the window shows, as runs from top to
// bottom, each Top <= row < Bottom within the buffer; or the whole buffer (the first present,
// a repaint, or any doubt). No runs and not Whole: the window already shows the buffer.
struct TChangedRows {
  static constexpr int MaxRuns = 8;
  struct TRun {
    int32_t Top = 0, Bottom = 0;
  };
  bool Whole = true;
  int Count = 0;
  TRun Runs[MaxRuns];

  // The walk every present makes: Each(Top, Bottom) for each run cut to the rows 0 to
  // Height - 1 that keeps a row, in order; for Whole, once for all of them.
  template <class TEach>
  void ForEachRun(int32_t Height, TEach&& Each) const {
    if (Whole) {
      if (Height > 0) Each(0, Height);
      return;
    }
    for (int i = 0; i < Count; i++) {
      const int32_t top = Runs[i].Top > 0 ? Runs[i].Top : 0;
      const int32_t bottom = Runs[i].Bottom < Height ? Runs[i].Bottom : Height;
      if (top < bottom) Each(top, bottom);
    }
  }
};

// How the main window looks: the form's stored settings.
struct TWindowStyle {
  std::string Caption;  // UTF-8
  int32_t Left = 0;     // the outer top-left corner, in screen pixels
  int32_t Top = 0;
  int32_t ClientWidth = 0;
  int32_t ClientHeight = 0;
  TBorderStyle BorderStyle = bsSizeable;
  int BorderIcons = biSystemMenu | biMinimize | biMaximize;  // TBorderIcon flags
};

enum class TMsgIcon { None, Stop };

// How the main window shows the back buffer when the program is asked for more than its plain
// window: a client area Scale times the form's client size, every pixel an N x N block; or the
// whole monitor, the picture at the largest whole scale that fits, centred, black around, the
// pointer hidden. The form's client size, the back buffer and the pointer as the frames see it
// stay the form's (the sample's placement maps it back). With a mode set the window's keys
// work: F11 (and Alt+Enter on Windows) goes in and out of full screen, Escape out of it.
struct TScreenMode {
  static constexpr int32_t AutoScale = 0;  // from the screen's resolution
  int32_t Scale = 1;                       // MinScale to MaxScale, or AutoScale
  bool FullScreen = false;                 // at the start
  // A screen saver's: the picture drawn into a window of the window system's instead (an X
  // window's id, a Windows window's handle), at the largest whole scale that fits it, centred,
  // black around, for as long as that window is there; IntoSaverWindow stands for the window
  // the screen saver names (XSCREENSAVER_WINDOW on X), or else the root window. The window's
  // keys and focus are the screen saver's: frames run whatever they do.
  static constexpr uint64_t IntoSaverWindow = UINT64_MAX;
  uint64_t Into = 0;  // 0: the program's own window
};

namespace backend {

// The operating system: the program's own file name and files. ---------------------------
namespace sys {

// The full file name of the running executable in UTF-8, "" when it can't be told. Where
// the system can't name it, the program's argv[0] as given to SetArgv0 tells where it was
// started from.
std::string ExeName();
void SetArgv0(const std::string& Argv0);
// The program's folder as its installer recorded it, in UTF-8, "" where there is none (every
// system but Windows): for a copy of the program that stands apart from its pictures, such as
// a screen saver in the system folder.
std::string InstalledFolder();

enum class TReadFile { Ok, CannotOpen, TooLarge };
// Reads a whole regular file. CannotOpen when it is missing, not a regular file or not
// readable; TooLarge when it holds more than MaxBytes. Never blocks on a device or a pipe.
// With Whole false, a longer file is no error: its first MaxBytes + 1 bytes are read (so that
// the caller sees that there was more).
TReadFile ReadFile(const std::string& FileName, size_t MaxBytes, std::vector<uint8_t>& Bytes,
                   bool Whole = true);

// Reads a regular file as ReadFile opens it, a piece at a time: each piece goes to Take, until
// the file ends or Take returns false. CannotOpen as ReadFile has it, or when a read fails.
TReadFile ReadFileInPieces(const std::string& FileName,
                           const std::function<bool(const char* Piece, size_t Size)>& Take);

// Whether something of that name exists, a file or not.
bool FileExists(const std::string& FileName);

// Decodes a PNG, JPEG, GIF or WebP file held in memory with the system's own decoders: the
// first frame of an animation, transparency laid over black, 0x00RRGGBB per pixel. False,
// with a reason for the user in Why ("WebP pictures can't be decoded on this system"), when
// it can't be, or it has more than MaxOwnPicturePixels pixels.
bool DecodePicture(const uint8_t* Data, size_t Size, TPictureKind Kind, TPicture& Out,
                   std::string& Why);

// The characters that end a directory in a file name, the system's own separator first:
// "/" on POSIX systems; "\\/:" on Windows, whose names take either slash and a drive's colon.
const char* PathDelimiters();

// A file the program writes as it runs (a recording), by a small number. OpenOutput makes it
// as a new temporary file beside FileName, readable only by its owner, made under a random name
// that nothing else had (FILE.XXXXXX.tmp), so that an existing FileName is left as it is until
// CommitOutput puts the file in its place with the usual mode; a name that is no regular file
// (a device, a pipe) is written in place. -1, with errno set, when it can't be made.
// WriteOutput writes all of Data, at once: false, errno set, when it can't; it may be called
// from the last words, in a signal handler too, and so may TruncateOutput, which cuts the file
// back to Size bytes and goes on writing there, and AbandonOutput, which removes a file that
// was never committed. CloseOutput closes it, removing it if it was never committed: false,
// errno set, when what was written could not be kept.
int OpenOutput(const std::string& FileName);
bool CommitOutput(int File);
bool WriteOutput(int File, const char* Data, size_t Size);
bool TruncateOutput(int File, uint64_t Size);
void AbandonOutput(int File);
bool CloseOutput(int File);
// Whether two names name one file (the same device and inode, or on Windows volume and file
// index): false when either does not exist.
bool SameFile(const std::string& A, const std::string& B);

// The program's arguments after its name, in UTF-8, from main's Argc and Argv (Windows reads
// its own wide command line instead).
std::vector<std::string> Arguments(int Argc, char** Argv);

// One line on standard output, or on standard error. A Windows program started from a console
// writes to that console; one started from Explorer, which has neither, shows the line in a
// box. OutputLine is false when the line could not be written (a full disk, a closed pipe).
bool OutputLine(const std::string& Line);
void ErrorLine(const std::string& Line);

// Says, before any window opens, why the program will not run (Error) or its usage: on standard
// error or output, or, where the program has neither (a Windows program started from Explorer
// or a console), in a box.
void StartupMessage(const std::string& Text, bool Error);

// The framework's last words: called once when the backend ends the program on its own
// (Fatal, a lost display, a close after a signal that the window system held up) before it
// does, with the window system gone or not to be trusted, maybe in a signal handler: they may
// only write outputs (WriteOutput).
void AtAbruptEnd(void (*LastWords)());

// Ends the program at once with status 1, after telling the user why: one line on standard
// error ("dotmorph: no display: ..."), or in the page where there is no terminal.
[[noreturn]] void Fatal(const std::string& Line);

}  // namespace sys

// The window system: the main window and presenting into it. ----------------------------
namespace video {

// Opens the window system. False, with a reason, when there is no display at all; the
// program then ends through sys::Fatal. Shutdown closes it, after DestroyMainWindow.
bool Init(std::string& Error);
void Shutdown();

// The main window, created hidden in the form's style. Raises EPlatformError when it can't be.
void CreateMainWindow(const TWindowStyle& Style);
void SetClientSize(int32_t ClientWidth, int32_t ClientHeight);
void SetScreenMode(const TScreenMode& Mode);
// Where the back buffer stands in the client area now: at 1 at the origin in the plain window.
// It changes only as the loop handles the window system's events.
TPlacement Placement();
void ShowMainWindow();  // returns once the window is visible
void HideCursorOverClient(bool Hidden);
void DestroyMainWindow();  // after ReleaseDrawing, when drawing was set up

// Drawing objects of the drawing area. The back buffer's format is the backend's choice.
// InitDrawing returns false with the text of the failure ("Primary Surface cannot be made").
TPixelFormat BackBufferFormat();
bool InitDrawing(int32_t Width, int32_t Height, std::string& Error);
// Copies the buffer's changed rows to the client area. A backend presents the whole buffer
// on its own when it knows the window may show something else (an expose, a focus change,
// its first present, another buffer).
void Present(const TSurfaceView& BackBuffer, const TChangedRows& Changed);
void ReleaseDrawing();  // undoes a successful InitDrawing
// True when the display system refuses a lock of a surface at this moment.
bool LockRefused();
// The display's refresh rate in frames a second; 0 where the backend can't tell it.
int32_t RefreshRate();

}  // namespace video

// KeyDown: a key went down while the window had the focus; ButtonDown: a pointer button went
// down, or a finger touched, over the client area.
enum class EventKind { Close, Expose, FocusGained, FocusLost, KeyDown, ButtonDown };
struct Event {
  EventKind Kind;
};

// The message loop: its events, its clock and who drives it. ------------------------------
namespace events {

// One waiting event, if any; WaitEvent blocks until one is waiting or TimeoutMs milliseconds
// of the loop's clock have passed (or, where nothing may block, returns at once).
bool PollEvent(Event& E);
constexpr uint32_t NoTimeout = UINT32_MAX;
void WaitEvent(uint32_t TimeoutMs = NoTimeout);
// The loop's clock in milliseconds; wraps at 2^32.
uint32_t Milliseconds();

// Runs the message loop: calls Pass until it returns false. A desktop backend loops here and
// returns; End is the caller's to do. A browser backend, where nothing may block, never
// returns to its caller: it hands control back to the browser, which calls Pass once per
// animation frame and, once Pass has returned false, End.
void RunLoop(bool (*Pass)(), void (*End)());

}  // namespace events

// Pointer and keys. -------------------------------------------------------------------
namespace input {

// The pointer's position and the client area's top-left pixel, both in screen coordinates,
// sampled together.
struct TPointerSample {
  TPoint Pointer;
  TPoint ClientOrigin;
};
TPointerSample SamplePointer();
uint16_t AsyncKeyState(int VirtualKey);

}  // namespace input

// Message boxes. --------------------------------------------------------------------
namespace dialog {

// A modal box with an OK button, owned by the main window; returns once dismissed. Where
// nothing may block, the box stays up after the return and the loop runs no pass until it
// has been dismissed.
void ShowMessageBox(const std::string& Caption, const std::string& Text, TMsgIcon Icon);

}  // namespace dialog

// Text in the canvas typeface. ------------------------------------------------------------
namespace text {

// The canvas typeface's name, as asked for.
constexpr const char* Typeface = "MS Sans Serif";
// Render's reason when the typeface can't be had.
inline std::string NotFoundText() {
  return std::string("Font \"") + Typeface + "\" cannot be found";
}

// Renders a UTF-8 string at a character height into a 1-bit mask (one byte a pixel, row by
// row, Width bytes a row). False, with a reason, when no font can be had; an empty string
// gives an empty mask.
bool Render(const std::string& Utf8, int32_t PixelHeight, std::vector<uint8_t>& Bits,
            int32_t& Width, int32_t& Height, std::string& Error);

}  // namespace text

}  // namespace backend
