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

// How long a close that a signal asked for may take, and how long opening the display may.
constexpr long CloseMs = 500;
constexpr long OpeningMs = 5000;

// Windows of ours: the main window and the boxes, most recent last.
constexpr int OwnCount = 16;

// The unit's state, which the signal handlers share: plain members of static storage.
struct TState {
  volatile sig_atomic_t Stop = 0;
  volatile sig_atomic_t Opening = 0;
  int WakePipe[2] = {-1, -1};
  timer_t Deadline;
  bool HaveDeadline = false;
  bool Installed = false;
  // Lines written from handlers, made beforehand: nothing there may allocate or format.
  char OpeningLine[512];
  size_t OpeningLength = 0;
  char LostLine[512];
  size_t LostLength = 0;
  ::Window Own[OwnCount] = {};
  int OwnNext = 0;
  ::Window MainWindow = 0;
  bool Gone = false;
  XErrorHandler Previous = nullptr;
};

TState S;

void Arm(long Ms) {
  if (!S.HaveDeadline) return;
  itimerspec t{};
  t.it_value.tv_sec = Ms / 1000;
  t.it_value.tv_nsec = (Ms % 1000) * 1000000L;
  timer_settime(S.Deadline, 0, &t, nullptr);  // async-signal-safe
}

void OnTerminate(int) {
  const int saved = errno;
  if (!S.Stop) {
    S.Stop = 1;
    Arm(CloseMs);
  }
  const char byte = 1;
  if (write(S.WakePipe[1], &byte, 1) < 0) {
  }  // a full pipe is awake already
  errno = saved;
}

void OnDeadline(int) {
  if (S.Stop) {
    posix::SayLastWords();
    _exit(0);
  }
  if (S.Opening) {
    if (write(STDERR_FILENO, S.OpeningLine, S.OpeningLength) < 0) {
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

bool IsOwn(XID Id) {
  if (!Id) return false;
  for (::Window w : S.Own) {
    if (w == Id) return true;
  }
  return false;
}

// Errors about a window of ours that has been destroyed (by another client, or by us with
// requests about it still under way) are expected; so is a focus request for a window that
// is not viewable any more. Everything else goes to the handler that was there before.
int OnXError(Display* D, XErrorEvent* E) {
  if (IsOwn(E->resourceid)) {
    if (E->resourceid == S.MainWindow &&
        (E->error_code == BadWindow || E->error_code == BadDrawable))
      S.Gone = true;
    return 0;
  }
  if (E->request_code == X_SetInputFocus && E->error_code == BadMatch) return 0;
  return S.Previous ? S.Previous(D, E) : 0;
}

int OnIOError(Display*) {
  posix::SayLastWords();
  if (write(STDERR_FILENO, S.LostLine, S.LostLength) < 0) {
  }
  _exit(1);
}

}  // namespace

namespace ending {

void Install() {
  if (S.Installed) return;
  S.Installed = true;
  if (pipe2(S.WakePipe, O_CLOEXEC | O_NONBLOCK) != 0) S.WakePipe[0] = S.WakePipe[1] = -1;
  sigevent ev{};
  ev.sigev_notify = SIGEV_SIGNAL;
  ev.sigev_signo = SIGALRM;
  S.HaveDeadline = timer_create(CLOCK_MONOTONIC, &ev, &S.Deadline) == 0;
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
  return S.Stop != 0;
}

int WakeFd() {
  return S.WakePipe[0];
}

void WatchOpening() {
  const std::string display = DisplayName();
  Keep(S.OpeningLine, sizeof S.OpeningLine, S.OpeningLength,
       ProgramName() + ": no display: the X display \"" + display +
           "\" accepted the connection but did not answer\n");
  const TSignalsHeld held;
  S.Opening = 1;
  if (!S.Stop) Arm(OpeningMs);
}

void EndWatch() {
  const TSignalsHeld held;
  S.Opening = 0;
  if (!S.Stop) Arm(0);
}

void HandleXErrors() {
  Keep(S.LostLine, sizeof S.LostLine, S.LostLength,
       ProgramName() + ": lost the connection to the X display \"" + DisplayName() + "\"\n");
  XSetIOErrorHandler(OnIOError);
  const XErrorHandler old = XSetErrorHandler(OnXError);
  if (old != OnXError) S.Previous = old;
}

void Adopt(::Window W) {
  if (!W || IsOwn(W)) return;
  S.Own[S.OwnNext] = W;
  S.OwnNext = (S.OwnNext + 1) % OwnCount;
}

void WatchMainWindow(::Window W) {
  Adopt(W);
  S.MainWindow = W;
  S.Gone = false;
}

bool WindowGone() {
  return S.Gone;
}

void NoteDestroyed(::Window W) {
  if (W && W == S.MainWindow) S.Gone = true;
}

std::string Name() {
  return ProgramName();
}

}  // namespace ending
