// How the program ends on the X11 backend: termination signals through a flag and a self-pipe,
// a deadline that ends a close the X server holds up, a bound on opening the display, a lost
// connection, and X errors about windows of ours that have gone.
#include "platform/sdl2/ending.h"

#include "platform/backend.h"  // before Xlib, whose macros collide with its names
#include "platform/posix/last_words.h"
#include "platform/title.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

volatile sig_atomic_t Stop = 0;
volatile sig_atomic_t Opening = 0;
int WakePipe[2] = {-1, -1};
timer_t Deadline;
bool HaveDeadline = false;
bool Installed = false;

// How long a close that a signal asked for may take, and how long opening the display may.
constexpr long CloseMs = 500;
constexpr long OpeningMs = 5000;

// Lines written from handlers, made beforehand: nothing there may allocate or format.
char OpeningLine[512];
size_t OpeningLength = 0;
char LostLine[512];
size_t LostLength = 0;

void Arm(long Ms) {
  if (!HaveDeadline) return;
  itimerspec t{};
  t.it_value.tv_sec = Ms / 1000;
  t.it_value.tv_nsec = (Ms % 1000) * 1000000L;
  timer_settime(Deadline, 0, &t, nullptr);  // async-signal-safe
}

void OnTerminate(int) {
  const int saved = errno;
  if (!Stop) {
    Stop = 1;
    Arm(CloseMs);
  }
  const char byte = 1;
  if (write(WakePipe[1], &byte, 1) < 0) {
  }  // a full pipe is awake already
  errno = saved;
}

void OnDeadline(int) {
  if (Stop) {
    posix::SayLastWords();
    _exit(0);
  }
  if (Opening) {
    if (write(STDERR_FILENO, OpeningLine, OpeningLength) < 0) {
    }
    _exit(1);
  }
}

// The program's name as the framework titles it; the name it was started by where the system
// can't name the executable.
std::string ProgramName() {
  const std::string name = TitleOfFileName(backend::sys::ExeName(), "/");
  return name.empty() ? TitleOfFileName(program_invocation_short_name, "/") : name;
}

std::string DisplayName() {
  const char* d = std::getenv("DISPLAY");
  return d ? d : "";
}

void Keep(char* Buffer, size_t Size, size_t& Length, const std::string& Line) {
  Length = std::min(Line.size(), Size - 1);
  std::memcpy(Buffer, Line.data(), Length);
  if (Length) Buffer[Length - 1] = '\n';  // also when cut short
}

// Holds the signals back while the deadline is set, so that a signal's shorter deadline is not
// overwritten.
struct TSignalsHeld {
  sigset_t Old;
  TSignalsHeld() {
    sigset_t block;
    sigemptyset(&block);
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGALRM}) sigaddset(&block, s);
    pthread_sigmask(SIG_BLOCK, &block, &Old);
  }
  ~TSignalsHeld() { pthread_sigmask(SIG_SETMASK, &Old, nullptr); }
};

// Windows of ours: the main window and the boxes, most recent last.
constexpr int OwnCount = 16;
::Window Own[OwnCount] = {};
int OwnNext = 0;
::Window MainWindow = 0;
bool Gone = false;

bool IsOwn(XID Id) {
  if (!Id) return false;
  for (::Window w : Own) {
    if (w == Id) return true;
  }
  return false;
}

XErrorHandler Previous = nullptr;

// Errors about a window of ours that has been destroyed (by another client, or by us with
// requests about it still under way) are expected; so is a focus request for a window that
// is not viewable any more. Everything else goes to the handler that was there before.
int OnXError(Display* D, XErrorEvent* E) {
  if (IsOwn(E->resourceid)) {
    if (E->resourceid == MainWindow && (E->error_code == BadWindow || E->error_code == BadDrawable))
      Gone = true;
    return 0;
  }
  if (E->request_code == X_SetInputFocus && E->error_code == BadMatch) return 0;
  return Previous ? Previous(D, E) : 0;
}

int OnIOError(Display*) {
  posix::SayLastWords();
  if (write(STDERR_FILENO, LostLine, LostLength) < 0) {
  }
  _exit(1);
}

}  // namespace

namespace ending {

void Install() {
  if (Installed) return;
  Installed = true;
  if (pipe2(WakePipe, O_CLOEXEC | O_NONBLOCK) != 0) WakePipe[0] = WakePipe[1] = -1;
  sigevent ev{};
  ev.sigev_notify = SIGEV_SIGNAL;
  ev.sigev_signo = SIGALRM;
  HaveDeadline = timer_create(CLOCK_MONOTONIC, &ev, &Deadline) == 0;
  struct sigaction a {};
  sigemptyset(&a.sa_mask);
  a.sa_flags = SA_RESTART;
  a.sa_handler = OnDeadline;
  sigaction(SIGALRM, &a, nullptr);
  a.sa_handler = OnTerminate;
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &a, nullptr);
  // A write to a server that has gone fails with EPIPE, which Xlib reports to the handler
  // that says so, instead of killing the program without a word.
  signal(SIGPIPE, SIG_IGN);
}

bool StopRequested() {
  return Stop != 0;
}

int WakeFd() {
  return WakePipe[0];
}

void WatchOpening() {
  const std::string display = DisplayName();
  Keep(OpeningLine, sizeof OpeningLine, OpeningLength,
       ProgramName() + ": no display: the X display \"" + display +
           "\" accepted the connection but did not answer\n");
  const TSignalsHeld held;
  Opening = 1;
  if (!Stop) Arm(OpeningMs);
}

void EndWatch() {
  const TSignalsHeld held;
  Opening = 0;
  if (!Stop) Arm(0);
}

void HandleXErrors() {
  Keep(LostLine, sizeof LostLine, LostLength,
       ProgramName() + ": lost the connection to the X display \"" + DisplayName() + "\"\n");
  XSetIOErrorHandler(OnIOError);
  const XErrorHandler old = XSetErrorHandler(OnXError);
  if (old != OnXError) Previous = old;
}

void Adopt(::Window W) {
  if (!W || IsOwn(W)) return;
  Own[OwnNext] = W;
  OwnNext = (OwnNext + 1) % OwnCount;
}

void WatchMainWindow(::Window W) {
  Adopt(W);
  MainWindow = W;
  Gone = false;
}

bool WindowGone() {
  return Gone;
}

void NoteDestroyed(::Window W) {
  if (W && W == MainWindow) Gone = true;
}

}  // namespace ending
