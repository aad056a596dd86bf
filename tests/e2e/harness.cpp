// End-to-end test harness: Xvfb, program processes, X queries, XTest input and screenshots.
#include "tests/e2e/harness.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

namespace e2e {

// Steady clock rather than wall time, so deadlines built as NowMs() plus a timeout keep their
// length when the system time is changed.
int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SleepMs(int Ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
}

namespace {

// Tries the PATH entries in order and returns the first executable match, or an empty string when
// there is none. An empty entry stands for the current directory, as in the shell.
std::string FindOnPath(const std::string& Name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string full = (dir.empty() ? "." : dir) + "/" + Name;
    if (access(full.c_str(), X_OK) == 0) return full;
  }
  return {};
}

// Reaps a child within TimeoutMs; its wait status, or nothing when it still runs.
std::optional<int> Reap(pid_t Pid, int TimeoutMs) {
  const int64_t end = NowMs() + TimeoutMs;
  // The child is polled before the clock is checked, so a TimeoutMs of 0 still makes one attempt.
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(Pid, &status, WNOHANG);
    if (r == Pid) return status;
    // waitpid fails when there is no such child left to wait for, for example one already reaped.
    // The caller then gets -1, which counts as ended, not as still running.
    if (r < 0) return -1;
    if (NowMs() >= end) return std::nullopt;
    SleepMs(5);
  }
}

// X errors are expected while windows come and go (a window destroyed under a query).
int IgnoreXError(Display*, XErrorEvent*) {
  return 0;
}

}  // namespace

bool XvfbAvailable() {
  return !FindOnPath("Xvfb").empty();
}

TXvfb::~TXvfb() {
  Stop();
}

bool TXvfb::Start(int Depth, std::string& Error, int Width, int Height) {
  const std::string xvfb = FindOnPath("Xvfb");
  if (xvfb.empty()) {
    Error = "Xvfb not found";
    return false;
  }
  int fds[2];
  if (pipe(fds) != 0) {
    Error = "pipe failed";
    return false;
  }
  const std::string screen =
      std::to_string(Width) + "x" + std::to_string(Height) + "x" + std::to_string(Depth);
  Pid = fork();
  if (Pid == 0) {
    // A process group of its own keeps signals sent to the test's group, such as Ctrl-C in the
    // terminal, from reaching the server directly.
    setpgid(0, 0);
    close(fds[0]);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    const std::string fd = std::to_string(fds[1]);
    execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
          "-noreset", "-nolisten", "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent must drop its copy of the write end. Otherwise the read below would not see end of
  // file when the server exits without reporting a display.
  close(fds[1]);
  if (Pid < 0) {
    close(fds[0]);
    Error = "fork failed";
    return false;
  }
  // Xvfb writes its display number once it accepts connections.
  std::string number;
  const int64_t end = NowMs() + 15000;
  while (NowMs() < end) {
    pollfd p{fds[0], POLLIN, 0};
    // Waits in slices of 100 ms so that the 15 s deadline is checked again even when nothing
    // arrives.
    if (poll(&p, 1, 100) <= 0) continue;
    char c;
    const ssize_t n = read(fds[0], &c, 1);
    // A newline ends the number; end of file means the child is gone, also when execl failed and
    // it left with 127. With nothing read by then, number stays empty and Start fails below.
    if (n <= 0 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    Error = "Xvfb did not report a display";
    Stop();
    return false;
  }
  DisplayName = ":" + number;
  // Xlib's default handler ends the process on an X error. The replacement applies to the whole
  // test process, so failed requests show up only through their return values.
  XSetErrorHandler(IgnoreXError);
  Connection = XOpenDisplay(DisplayName.c_str());
  if (!Connection) {
    Error = "cannot connect to Xvfb on " + DisplayName;
    Stop();
    return false;
  }
  return true;
}

void TXvfb::Stop() {
  // The connection is closed while the server still runs, because losing the server under an open
  // connection is a fatal I/O error in Xlib.
  if (Connection) XCloseDisplay(Connection);
  Connection = nullptr;
  if (Pid > 0) {
    kill(Pid, SIGTERM);
    // An empty result means the server outlived SIGTERM by 3 s; only then is it killed outright.
    if (!Reap(Pid, 3000)) {
      kill(Pid, SIGKILL);
      Reap(Pid, 3000);
    }
  }
  Pid = -1;
}

void TXvfb::Kill() {
  if (Pid > 0) {
    kill(Pid, SIGKILL);
    Reap(Pid, 3000);
  }
  Pid = -1;
  Connection = nullptr;  // a request on it now would end the test in Xlib's handler
}

TProcess::~TProcess() {
  KillGroup();
}

bool TProcess::Start(const std::string& Path, const std::vector<std::string>& Args,
                     const std::string& DisplayName, std::string& Error) {
  KillGroup();  // a process object started again is about the new program only
  ExitStatus.reset();
  Partial.clear();
  OutLines.clear();
  int out[2];
  if (pipe(out) != 0) {
    Error = "pipe failed";
    return false;
  }
  char tmpl[] = "/tmp/dotmorph-e2e-stderr-XXXXXX";
  const int err = mkstemp(tmpl);
  if (err < 0) {
    Error = "mkstemp failed";
    return false;
  }
  ErrFile = tmpl;
  Pid = fork();
  if (Pid == 0) {
    setpgid(0, 0);
    dup2(out[1], 1);
    // Stderr goes to a file, which needs no reader. Stdout is a pipe, so a program that writes a
    // lot blocks once the pipe is full, until Drain empties it.
    dup2(err, 2);
    close(out[0]);
    close(out[1]);
    close(err);
    // The environment is changed after the fork, so the test's own variables stay as they are.
    setenv("DISPLAY", DisplayName.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(Path.c_str()));
    for (const std::string& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(Path.c_str(), argv.data());
    // A program that cannot be executed does not make Start fail, since the fork has already
    // succeeded. It shows up later as exit code 127 from WaitExit.
    _exit(127);
  }
  close(out[1]);
  close(err);
  if (Pid < 0) {
    close(out[0]);
    Error = "fork failed";
    return false;
  }
  setpgid(Pid, Pid);  // also from here, so that the group exists before any kill
  OutFd = out[0];
  // Non-blocking, so that Drain returns when the pipe is empty instead of waiting for the program
  // to write more.
  fcntl(OutFd, F_SETFL, fcntl(OutFd, F_GETFL) | O_NONBLOCK);
  return true;
}

std::optional<int> TProcess::WaitExit(int TimeoutMs) {
  // A child can be reaped only once, so the first status is kept and handed out again, also after
  // KillGroup has reset Pid. For a program that was not started this is empty.
  if (Pid <= 0 || ExitStatus) return ExitStatus;
  ExitStatus = Reap(Pid, TimeoutMs);
  return ExitStatus;
}

bool TProcess::Running() {
  return Pid > 0 && !WaitExit(0);
}

void TProcess::KillGroup() {
  if (Pid > 0) {
    kill(-Pid, SIGKILL);  // the program and every child it started
    // The status of a program that had already ended by itself is kept, not replaced by that of
    // the kill.
    if (!ExitStatus) ExitStatus = Reap(Pid, 3000);
  }
  if (OutFd >= 0) close(OutFd);
  OutFd = -1;
  // Stderr() reads this file, so its text must be fetched before KillGroup; afterwards it returns
  // an empty string. Lines already collected from stdout remain until the next Start.
  if (!ErrFile.empty()) unlink(ErrFile.c_str());
  ErrFile.clear();
  Pid = -1;
}

void TProcess::Drain() {
  if (OutFd < 0) return;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(OutFd, buf, sizeof buf);
    // Covers both an empty pipe (the read fails at once) and end of file.
    if (n <= 0) break;
    Partial.append(buf, static_cast<size_t>(n));
  }
  size_t nl;
  // Only complete lines move to OutLines. After reading "ab\ncd", the line "ab" is stored and "cd"
  // waits in Partial for its newline, so a last line without one is not reported.
  while ((nl = Partial.find('\n')) != std::string::npos) {
    OutLines.push_back(Partial.substr(0, nl));
    Partial.erase(0, nl + 1);
  }
}

// The reference is to the live list, which grows with later calls to Lines or WaitLine; a
// reference to one of its elements may not survive that.
const std::vector<std::string>& TProcess::Lines() {
  Drain();
  return OutLines;
}

// Passing Lines().size() as From, taken before an action, skips older output: with 3 lines so far,
// the search starts at index 3. The pipe is drained before the deadline check, so a timeout of 0
// still looks once.
std::optional<std::string> TProcess::WaitLine(const std::string& Prefix, size_t From,
                                              int TimeoutMs) {
  const int64_t end = NowMs() + TimeoutMs;
  for (;;) {
    Drain();
    for (size_t i = From; i < OutLines.size(); i++) {
      if (OutLines[i].rfind(Prefix, 0) == 0) return OutLines[i];
    }
    if (NowMs() >= end) return std::nullopt;
    SleepMs(5);
  }
}

std::string TProcess::Stderr() {
  std::ifstream in(ErrFile);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

namespace {

template <class Match>
Window FindTopLevel(Display* D, int TimeoutMs, Match M) {
  const int64_t end = NowMs() + TimeoutMs;
  for (;;) {
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(D, DefaultRootWindow(D), &root, &parent, &children, &n)) {
      for (unsigned i = 0; i < n && !found; i++) {
        XWindowAttributes a;
        // A window may vanish between the tree query and this one; the attribute request then
        // fails and the window is skipped.
        if (!XGetWindowAttributes(D, children[i], &a) || a.map_state != IsViewable) continue;
        if (M(children[i])) found = children[i];
      }
      if (children) XFree(children);
    }
    if (found || NowMs() >= end) return found;
    SleepMs(10);
  }
}

}  // namespace

std::vector<long> LongProperty(Display* D, Window W, const char* Name) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::vector<long> out;
  // The length is counted in 32-bit units, so at most 64 items are read.
  if (XGetWindowProperty(D, W, XInternAtom(D, Name, False), 0, 64, False, AnyPropertyType, &type,
                         &format, &count, &after, &data) == Success &&
      data && format == 32) {
    const long* items = reinterpret_cast<const long*>(data);  // Xlib hands 32-bit items as long
    out.assign(items, items + count);
  }
  if (data) XFree(data);
  return out;
}

std::string Utf8Title(Display* D, Window W) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string out;
  // 1024 units of 32 bits limit the title to 4096 bytes.
  if (XGetWindowProperty(D, W, XInternAtom(D, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(D, "UTF8_STRING", False), &type, &format, &count, &after,
                         &data) == Success &&
      data && format == 8) {
    out.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data) XFree(data);
  return out;
}

std::string TopLevelTitles(Display* D) {
  std::string titles;
  // The callback rejects each window, which makes the single pass visit all viewable ones while it
  // collects their titles.
  FindTopLevel(D, 0, [&](Window W) {
    titles += (titles.empty() ? "\"" : ", \"") + Utf8Title(D, W) + "\"";
    return false;
  });
  return titles.empty() ? "none" : titles;
}

bool WaitNoTopLevels(Display* D, int TimeoutMs) {
  const int64_t end = NowMs() + TimeoutMs;
  for (;;) {
    if (!FindTopLevel(D, 0, [](Window) { return true; })) return true;
    if (NowMs() >= end) return false;
    SleepMs(10);
  }
}

double CpuSeconds(pid_t Pid) {
  std::ifstream in("/proc/" + std::to_string(Pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');  // the command name may hold spaces
  if (close == std::string::npos) return -1;
  // Skips the bracket and the space after it, so the first field read is number 3 of the stat
  // line. Fields 14 and 15 are the user and system time in clock ticks: 150 and 50 ticks at 100
  // ticks a second give 2.0 s.
  std::istringstream fields(stat.substr(close + 2));
  std::string f;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> f; i++) {
    if (i == 14) utime = std::stoll(f);
    if (i == 15) stime = std::stoll(f);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

Window FindWindowOfPid(Display* D, pid_t Pid, int TimeoutMs) {
  return FindTopLevel(D, TimeoutMs, [&](Window W) {
    const std::vector<long> pid = LongProperty(D, W, "_NET_WM_PID");
    return !pid.empty() && pid[0] == Pid;
  });
}

Window FindWindowByTitle(Display* D, const std::string& Title, int TimeoutMs) {
  return FindTopLevel(D, TimeoutMs, [&](Window W) { return Utf8Title(D, W) == Title; });
}

TGeometry ClientGeometry(Display* D, Window W) {
  TGeometry g;
  XWindowAttributes a;
  if (!XGetWindowAttributes(D, W, &a)) return g;
  Window child;
  // The window's own position is relative to its parent, so its origin is translated to root
  // coordinates instead.
  XTranslateCoordinates(D, W, DefaultRootWindow(D), 0, 0, &g.X, &g.Y, &child);
  g.Width = a.width;
  g.Height = a.height;
  return g;
}

void MovePointer(Display* D, int X, int Y) {
  XTestFakeMotionEvent(D, -1, X, Y, CurrentTime);
  // Returns once the server has handled the motion; the program under test may not have read its
  // event yet.
  XSync(D, False);
}

void PressKey(Display* D, const char* KeySymName) {
  const KeyCode code = XKeysymToKeycode(D, XStringToKeysym(KeySymName));
  // Press and release go out as a pair, so the key is not left held. No modifier is pressed with
  // it.
  XTestFakeKeyEvent(D, code, True, CurrentTime);
  XTestFakeKeyEvent(D, code, False, CurrentTime);
  XSync(D, False);
}

void SendDeleteWindow(Display* D, Window W) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = W;
  e.xclient.message_type = XInternAtom(D, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(D, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window,
  // whatever events it selected.
  XSendEvent(D, W, False, NoEventMask, &e);
  XSync(D, False);
}

Window MakeFocusWindow(Display* D) {
  const Window w = XCreateSimpleWindow(D, DefaultRootWindow(D), 1000, 740, 16, 16, 0, 0, 0);
  // Must come before the mapping, or the MapNotify awaited below could be missed and the loop
  // would block.
  XSelectInput(D, w, StructureNotifyMask);
  XMapWindow(D, w);
  XEvent e;
  do XWindowEvent(D, w, StructureNotifyMask, &e);
  while (e.type != MapNotify);
  return w;
}

TShot Screenshot(Display* D, Window W, int X, int Y, int Width, int Height) {
  TShot shot;
  XImage* img = XGetImage(D, W, X, Y, static_cast<unsigned>(Width), static_cast<unsigned>(Height),
                          AllPlanes, ZPixmap);
  // A failed request, for example for an area reaching outside the window, gives a shot of size 0
  // with no pixels.
  if (!img) return shot;
  shot.Width = Width;
  shot.Height = Height;
  shot.Depth = img->depth;
  shot.Pixels.resize(static_cast<size_t>(Width) * Height);
  for (int y = 0; y < Height; y++) {
    for (int x = 0; x < Width; x++) {
      shot.Pixels[static_cast<size_t>(y) * Width + x] = static_cast<uint32_t>(XGetPixel(img, x, y));
    }
  }
  XDestroyImage(img);
  return shot;
}

TRgb PixelColor(Display* D, uint32_t Pixel) {
  XColor c{};
  c.pixel = Pixel;
  XQueryColor(D, DefaultColormap(D, DefaultScreen(D)), &c);
  // X colour channels have 16 bits; the high byte is kept, so 0xFFFF becomes 255.
  return TRgb{c.red >> 8, c.green >> 8, c.blue >> 8};
}

namespace {

uint32_t Crc32(const uint8_t* P, size_t N, uint32_t Crc = 0) {
  Crc = ~Crc;
  for (size_t i = 0; i < N; i++) {
    Crc ^= P[i];
    // The subtraction turns the lowest bit into a mask of all ones or all zeros, which applies the
    // polynomial only when that bit is set.
    for (int k = 0; k < 8; k++) Crc = (Crc >> 1) ^ (0xEDB88320u & (0u - (Crc & 1)));
  }
  return ~Crc;
}

void Be32(std::string& S, uint32_t V) {
  for (int s = 24; s >= 0; s -= 8) S += static_cast<char>((V >> s) & 0xFF);
}

// The length counts the data alone, while the checksum covers the type as well. Type must have at
// least 4 characters.
void Chunk(std::string& Png, const char* Type, const std::string& Data) {
  Be32(Png, static_cast<uint32_t>(Data.size()));
  std::string body = std::string(Type, 4) + Data;
  Png += body;
  Be32(Png, Crc32(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
}

}  // namespace

bool WritePng(const TShot& Shot, const std::string& FileName, Display* D) {
  // Raw scanlines (filter 0) in stored deflate blocks: no compression library needed.
  std::string raw;
  std::map<uint32_t, TRgb> colors;
  for (int y = 0; y < Shot.Height; y++) {
    raw += '\0';
    for (int x = 0; x < Shot.Width; x++) {
      const uint32_t v = Shot.At(x, y);
      uint8_t r, g, b;
      if (D) {
        auto it = colors.find(v);
        // Each distinct pixel value costs one round trip to the server; the map spares the
        // repeats.
        if (it == colors.end()) it = colors.emplace(v, PixelColor(D, v)).first;
        r = static_cast<uint8_t>(it->second.R);
        g = static_cast<uint8_t>(it->second.G);
        b = static_cast<uint8_t>(it->second.B);
      } else if (Shot.Depth == 16) {
        // Scales 5 or 6 bits to the full range, so that the maximum reaches 255: green 63 gives
        // 255 and green 32 gives 129.
        r = static_cast<uint8_t>(((v >> 11) & 31) * 255 / 31);
        g = static_cast<uint8_t>(((v >> 5) & 63) * 255 / 63);
        b = static_cast<uint8_t>((v & 31) * 255 / 31);
      } else {
        r = static_cast<uint8_t>(v >> 16), g = static_cast<uint8_t>(v >> 8),
        b = static_cast<uint8_t>(v);
      }
      raw += static_cast<char>(r);
      raw += static_cast<char>(g);
      raw += static_cast<char>(b);
    }
  }
  std::string z = "\x78\x01";
  // Adler-32 of the uncompressed bytes, as the zlib format requires at its end. Reducing at each
  // step keeps both sums within 32 bits.
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  // A stored block holds at most 65535 bytes. A 1024 x 768 shot has 768 rows of 1 + 3 * 1024
  // bytes, 2360064 in all, which makes 36 full blocks and a last one of 804. The test for offset 0
  // gives empty data one block too.
  for (size_t off = 0; off < raw.size() || off == 0; off += 65535) {
    const size_t n = std::min<size_t>(65535, raw.size() - off);
    // The flag byte is 1 on the last block only. The length follows, low byte first, and then its
    // complement: 7 bytes give 07 00 F8 FF.
    z += static_cast<char>(off + n >= raw.size() ? 1 : 0);
    z += static_cast<char>(n & 0xFF);
    z += static_cast<char>(n >> 8);
    z += static_cast<char>(~n & 0xFF);
    z += static_cast<char>((~n >> 8) & 0xFF);
    z.append(raw, off, n);
    if (raw.empty()) break;
  }
  Be32(z, (b << 16) | a);
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  Be32(ihdr, static_cast<uint32_t>(Shot.Width));
  Be32(ihdr, static_cast<uint32_t>(Shot.Height));
  // 8 bits per channel, colour type 2 (RGB), then the default compression, filter and no
  // interlacing. The explicit length is needed because the zero bytes would otherwise end the
  // string.
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);
  Chunk(png, "IHDR", ihdr);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", "");
  std::ofstream out(FileName, std::ios::binary);
  out.write(png.data(), static_cast<std::streamsize>(png.size()));
  return static_cast<bool>(out);
}

}  // namespace e2e
