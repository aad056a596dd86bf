// dotmorph-replay: runs the real main form headless, one frame per line of a pointer script.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_form.h"
#include "app/options.h"
#include "platform/backend.h"
#include "platform/box_line.h"
#include "platform/command_line.h"
#include "platform/dx.h"
#include "platform/forms.h"
#include "platform/headless/headless.h"
#include "platform/script.h"
#include "platform/version.h"
#include "scene/scene.h"

namespace {

constexpr const char* Tool = "dotmorph-replay";

const char* const Usage =
    "usage: dotmorph-replay [--img DIR] [--format rgb565|rgb555|xrgb8888|index8]\n"
    "                       [--frame-ms N] [--dots FILE] [--bmp FILE]\n"
    "                       [--frames DIR [--every K]] [--check]  < SCRIPT\n"
    "       dotmorph-replay --help | --version\n"
    "SCRIPT: one frame a line, \"X Y\" (the pointer in client coordinates), or \"inactive\",\n"
    "\"active\", \"close\"; blank lines and lines starting with '#' are skipped.\n";

struct TOptions {
  TCommandLine Program;  // the options the tool shares with the program: --img
  TPixelFormat Format = FormatRGB565;
  uint32_t FrameMs = 16;
  std::string DotsFile;
  std::string BmpFile;
  std::string FramesDir;
  uint32_t Every = 1;
  bool HasEvery = false;
  bool Check = false;
};

// A failure that ends the run before any frame: the message and the exit status.
struct TFailure {
  std::string Message;
  int Status;
};

// An unsigned decimal option value within [Min, Max].
bool ParseUnsigned(std::string_view Word, uint32_t Min, uint32_t Max, uint32_t& Value) {
  if (Word.empty()) return false;
  for (char c : Word) {
    if (c < '0' || c > '9') return false;
  }
  uint64_t v = 0;
  const auto [end, ec] = std::from_chars(Word.data(), Word.data() + Word.size(), v);
  if (ec != std::errc{} || end != Word.data() + Word.size() || v < Min || v > Max) return false;
  Value = static_cast<uint32_t>(v);
  return true;
}

// Reads the script from Fd up to its end or its first "close", whose rest is not read; the
// first bad line fails the run before anything is shown. At most MaxScriptBytes are read.
bool ReadScript(int Fd, TScript& Script, TFailure& Failure) {
  TScriptReader reader;
  std::vector<char> chunk(size_t{1} << 16);
  bool more = true;
  while (more) {
    const ssize_t n = read(Fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Failure = {std::string(Tool) +
                     ": cannot read the script from standard input: " + std::strerror(errno),
                 2};
      return false;
    }
    if (n == 0) break;
    more = reader.Feed(std::string_view(chunk.data(), static_cast<size_t>(n)));
  }
  if (!reader.Finish()) {
    Failure = {std::string(Tool) + ": " + reader.Error, 2};
    return false;
  }
  Script = std::move(reader.Lines);
  return true;
}

// The tool's table: the program's --img, then its own rows. The usage above is written by hand.
std::vector<TOption> ReplayOptions(TOptions& O) {
  auto file = [](std::string& File) {
    return [&File](std::string_view V) {
      File = V;
      return std::string();
    };
  };
  return {
      ImgOption(O.Program.ImgDir),
      {"--format", "rgb565|rgb555|xrgb8888|index8", "a pixel format", "",
       [&O](std::string_view V) -> std::string {
         if (V == "rgb565") {
           O.Format = FormatRGB565;
         } else if (V == "rgb555") {
           O.Format = FormatRGB555;
         } else if (V == "xrgb8888") {
           O.Format = FormatXRGB8888;
         } else if (V == "index8") {
           O.Format = FormatIndex8;
         } else {
           return "unknown format: " + QuoteWord(V);
         }
         return "";
       }},
      {"--frame-ms", "N", "a whole number of milliseconds", "",
       [&O](std::string_view V) -> std::string {
         if (ParseUnsigned(V, 0, 1000000, O.FrameMs)) return "";
         return "--frame-ms wants a whole number of milliseconds from 0 to 1000000";
       }},
      {"--dots", "FILE", "a file name", "", file(O.DotsFile)},
      {"--bmp", "FILE", "a file name", "", file(O.BmpFile)},
      {"--frames", "DIR", "a folder", "", file(O.FramesDir)},
      {"--every", "K", "a whole number", "",
       [&O](std::string_view V) -> std::string {
         O.HasEvery = true;
         if (ParseUnsigned(V, 1, 1000000000, O.Every)) return "";
         return "--every wants a whole number from 1 to 1000000000";
       }},
      {"--check", "", "", "",
       [&O](std::string_view) {
         O.Check = true;
         return std::string();
       }},
  };
}

bool ParseOptions(int Argc, char** Argv, TOptions& O, TFailure& Failure) {
  auto usage = [&](const std::string& What) {
    Failure = {std::string(Tool) + ": " + What + "\n" + Usage, 2};
    return false;
  };
  const std::vector<std::string> args(Argv + std::min(Argc, 1), Argv + Argc);
  std::string error;
  switch (ReadOptions(args, ReplayOptions(O), error)) {
    case TOptionsRead::Run:
      break;
    case TOptionsRead::Help:
      Failure = {Usage, 0};
      return false;
    case TOptionsRead::Version:
      Failure = {std::string(VersionLine) + "\n", 0};
      return false;
    case TOptionsRead::Refused:
      return usage(error);
  }
  if (O.HasEvery && O.FramesDir.empty()) return usage("--every needs --frames DIR");
  return true;
}

// Every box goes to standard error as one line and counts as dismissed.
void PrintBox(const headless::TBox& Box) {
  const std::string line = BoxLine(Box.Caption, Box.Text) + '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void Put16(std::vector<uint8_t>& F, size_t At, uint32_t V) {
  F[At] = static_cast<uint8_t>(V);
  F[At + 1] = static_cast<uint8_t>(V >> 8);
}
void Put32(std::vector<uint8_t>& F, size_t At, uint32_t V) {
  for (int i = 0; i < 4; i++) F[At + i] = static_cast<uint8_t>(V >> (8 * i));
}

// Writes all of Data to Fd; false with errno set when a write fails.
bool WriteAll(int Fd, const uint8_t* Data, size_t Size) {
  while (Size > 0) {
    const ssize_t n = write(Fd, Data, Size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    Data += n;
    Size -= static_cast<size_t>(n);
  }
  return true;
}

// The temporary file being written, which a signal that ends the run removes; null when none.
std::atomic<const char*> PendingTemp{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

// The mode a new file gets: what the umask leaves of read and write for all.
mode_t NewFileMode = 0644;

// SIGINT, SIGTERM and SIGHUP remove the temporary file being written, then end the run as the
// signal itself would, with its usual status. Only async-signal-safe calls here.
void OnEndingSignal(int Signal) {
  if (const char* temp = PendingTemp.load()) unlink(temp);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(Signal, &dfl, nullptr);
  // Still blocked while the handler runs: delivered, by default, as the handler returns.
  raise(Signal);
}

sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
  return set;
}

// A signal that was ignored when the run started (nohup, a background job) stays ignored.
void CatchEndingSignals() {
  const mode_t mask = umask(0);
  umask(mask);
  NewFileMode = 0666 & ~mask;
  for (int s : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = OnEndingSignal;
    sa.sa_mask = EndingSignals();
    sigaction(s, &sa, nullptr);
  }
}

// The ending signals held off for a scope, so that a temporary file and PendingTemp change
// together; one that comes meanwhile is taken when the scope ends.
class THeldSignals {
 public:
  THeldSignals() {
    const sigset_t set = EndingSignals();
    sigprocmask(SIG_BLOCK, &set, &Saved);
  }
  ~THeldSignals() { sigprocmask(SIG_SETMASK, &Saved, nullptr); }
  THeldSignals(const THeldSignals&) = delete;
  THeldSignals& operator=(const THeldSignals&) = delete;

 private:
  sigset_t Saved;
};

// Writes a whole file. A regular file, or a new one, is written under a temporary name beside
// it and renamed over it once complete, so that a failed write (a full disk) leaves the old
// file or none, never a truncated one. The temporary file is made afresh under a name of its
// own that nobody can guess or have put there first (an existing file or link of that name is
// never opened), readable only by its owner until the rename gives it the usual mode; a signal
// that ends the run removes it. A symbolic link to a file is followed and that file replaced,
// the link staying a link; a link that names nothing is itself replaced by a regular file, so
// nothing is made where it points. A target that is not a regular file (a device, a pipe) is
// written in place.
bool WriteWholeFile(const std::string& Path, const std::vector<uint8_t>& Data, std::string& Error) {
  auto fail = [&Error] {
    Error = std::strerror(errno);
    return false;
  };
  struct stat st {};
  if (stat(Path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    const int fd = open(Path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return fail();
    const bool written = WriteAll(fd, Data.data(), Data.size());
    const int saved = errno;
    if (close(fd) != 0 || !written) {
      if (!written) errno = saved;
      return fail();
    }
    return true;
  }
  std::string target = Path;
  if (lstat(Path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = realpath(Path.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
  constexpr char Suffix[] = ".tmp";
  std::string temp = target + ".XXXXXX" + Suffix;
  int fd;
  {
    THeldSignals held;
    fd = mkostemps(temp.data(), sizeof Suffix - 1, O_CLOEXEC);
    if (fd >= 0) PendingTemp = temp.c_str();
  }
  if (fd < 0) return fail();
  bool ok = WriteAll(fd, Data.data(), Data.size());
  int saved = errno;
  if (ok && fchmod(fd, NewFileMode) != 0) {
    ok = false;
    saved = errno;
  }
  if (close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  {
    THeldSignals held;
    if (ok && rename(temp.c_str(), target.c_str()) != 0) {
      ok = false;
      saved = errno;
    }
    if (!ok) unlink(temp.c_str());
    PendingTemp = nullptr;
  }
  if (!ok) {
    errno = saved;
    return fail();
  }
  return true;
}

enum class TWrite { Written, Skipped, Failed };

// A 16-bit buffer as a BI_BITFIELDS bitmap with the buffer's own masks, rows bottom-up as the
// format stores them. No buffer, or one of another depth, is skipped; Error says why.
TWrite WriteBmp16(const std::string& Path, const TSurfaceView& View, std::string& Error) {
  if (!View.Bits || View.Width <= 0 || View.Height <= 0) {
    Error = "there is no back buffer";
    return TWrite::Skipped;
  }
  if (View.Format.BitCount != 16) {
    Error = "the back buffer has " + std::to_string(View.Format.BitCount) +
            " bits per pixel; only a 16-bit one is written";
    return TWrite::Skipped;
  }
  constexpr uint32_t headers = 14 + 40 + 12;
  const uint32_t rowBytes = (static_cast<uint32_t>(View.Width) * 2 + 3) & ~3u;
  const uint32_t dataSize = rowBytes * static_cast<uint32_t>(View.Height);
  std::vector<uint8_t> f(headers + dataSize, 0);
  f[0] = 'B';
  f[1] = 'M';
  Put32(f, 2, static_cast<uint32_t>(f.size()));
  Put32(f, 10, headers);
  Put32(f, 14, 40);
  Put32(f, 18, static_cast<uint32_t>(View.Width));
  Put32(f, 22, static_cast<uint32_t>(View.Height));
  Put16(f, 26, 1);   // planes
  Put16(f, 28, 16);  // bits per pixel
  Put32(f, 30, 3);   // BI_BITFIELDS
  Put32(f, 34, dataSize);
  Put32(f, 38, 2835);  // 72 dpi
  Put32(f, 42, 2835);
  Put32(f, 54, View.Format.RMask);
  Put32(f, 58, View.Format.GMask);
  Put32(f, 62, View.Format.BMask);
  for (int32_t y = 0; y < View.Height; y++) {
    const uint8_t* src = View.Bits + static_cast<ptrdiff_t>(y) * View.Pitch;
    uint8_t* dst = &f[headers + static_cast<size_t>(View.Height - 1 - y) * rowBytes];
    for (int32_t x = 0; x < View.Width; x++) {
      uint16_t v;
      std::memcpy(&v, src + 2 * x, 2);
      dst[2 * x] = static_cast<uint8_t>(v);
      dst[2 * x + 1] = static_cast<uint8_t>(v >> 8);
    }
  }
  return WriteWholeFile(Path, f, Error) ? TWrite::Written : TWrite::Failed;
}

bool WriteDots(const std::string& Path, std::string& Error) {
  std::vector<uint8_t> text;
  text.reserve(size_t{DotRows} * DotCols * 40);
  for (int row = 0; row < DotRows; row++) {
    for (int col = 0; col < DotCols; col++) {
      char line[128];
      const int n = std::snprintf(
          line, sizeof line, "%d %d %d %d %u %u %u %d %d\n", row, col, Dots.X[row][col],
          Dots.Y[row][col], unsigned{Dots.Color.R[row][col]}, unsigned{Dots.Color.G[row][col]},
          unsigned{Dots.Color.B[row][col]}, Dots.Step[row][col], Dots.Steps[row][col]);
      text.insert(text.end(), line, line + std::min(std::max(n, 0), int{sizeof line} - 1));
    }
  }
  return WriteWholeFile(Path, text, Error);
}

// What last reached the window: the back buffer as the last present showed it.
TSurfaceView PresentedView() {
  const headless::TImage& p = headless::Presented();
  if (p.Bits.empty()) return TSurfaceView{};
  return TSurfaceView{p.Bits.data(), p.Pitch, p.Width, p.Height, p.Format};
}

// Resident memory in kB, from the kernel's own count.
long ResidentKb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The scene's invariants after a frame: glide counters in range, the active picture a frame
// or none, and a morph that has run for longer than any glide has every dot exactly on its
// pixel with that pixel's colour. Returns the first violation, or "".
class TChecker {
 public:
  std::string AfterFrame() {
    if (ActivePicture < -1 || ActivePicture > 2) return "ActivePicture " + Num(ActivePicture);
    if (TargetingCount != Targetings || ActivePicture != Active) {
      Targetings = TargetingCount;
      Active = ActivePicture;
      MorphFrames = 0;
    }
    MorphFrames++;
    const bool settled = ActivePicture >= 0 && MorphFrames > 32;
    for (int i = 0; i < DotRows; i++) {
      for (int j = 0; j < DotCols; j++) {
        if (const char* what = Violation(i, j, settled)) {
          return "dot (" + Num(i) + ", " + Num(j) + "): " + what;
        }
      }
    }
    return "";
  }

 private:
  static std::string Num(int64_t V) { return std::to_string(V); }
  static const char* Violation(int I, int J, bool Settled) {
    if (Dots.Step[I][J] < 0) return "Step below 0";
    const int32_t steps = Dots.Steps[I][J];
    if (steps != 0 && (steps < 8 || steps > 31)) return "Steps outside 8..31";
    if (!Settled) return nullptr;
    const TRect& r = PictureRects[ActivePicture];
    const int32_t n = Dots.TargetX[I][J] - r.Left, m = Dots.TargetY[I][J] - r.Top;
    if (n < 0 || n >= PictureSize || m < 0 || m >= PictureSize) return "target outside the frame";
    if (Dots.X[I][J] != Dots.TargetX[I][J] || Dots.Y[I][J] != Dots.TargetY[I][J]) {
      return "not on its pixel";
    }
    const TDotColor& c = PictureColors[ActivePicture][n][m];
    if (Dots.Color.R[I][J] != c.R || Dots.Color.G[I][J] != c.G || Dots.Color.B[I][J] != c.B) {
      return "not its pixel's colour";
    }
    return nullptr;
  }
  uint32_t Targetings = 0;
  int32_t Active = -1;
  int64_t MorphFrames = 0;
};

// One pass of the message loop that dispatches the event just posted.
void PostAndDispatch(backend::EventKind Kind) {
  headless::Post(Kind);
  Application.HandleMessage();
}

}  // namespace

int main(int argc, char** argv) {
  TOptions options;
  TFailure failure;
  TScript script;
  if (!ParseOptions(argc, argv, options, failure) || !ReadScript(STDIN_FILENO, script, failure)) {
    if (failure.Status == 0) {
      // --help and --version: the text, which must reach standard output.
      if (std::fputs(failure.Message.c_str(), stdout) < 0 || std::fflush(stdout) != 0) return 1;
      return 0;
    }
    std::fputs(failure.Message.c_str(), stderr);
    if (failure.Message.back() != '\n') std::fputc('\n', stderr);
    return failure.Status;
  }
  if (!options.FramesDir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(options.FramesDir, ec);
    if (ec || !std::filesystem::is_directory(options.FramesDir)) {
      std::fprintf(stderr, "%s: cannot make the frame folder %s: %s\n", Tool,
                   options.FramesDir.c_str(), ec ? ec.message().c_str() : "not a folder");
      return 1;
    }
  }

  CatchEndingSignals();
  headless::SetFormat(options.Format);
  headless::OnBox(PrintBox);

  Application.Initialize(argc, argv);
  Application.CreateForm(Main);
  ApplyToMainForm(options.Program);

  // A frame is one timer event: counted around the form's own handler.
  int64_t frames = 0;
  long residentAt1000 = 0;
  TChecker checker;
  std::string violation;
  const TDXTimerEvent handler = Main->DXTimer.OnTimer;
  Main->DXTimer.OnTimer = [&](TObject* Sender, int32_t LagCount) {
    frames++;
    if (handler) handler(Sender, LagCount);
    if (!options.Check) return;
    if (frames == 1000) residentAt1000 = ResidentKb();
    if (violation.empty()) {
      const std::string v = checker.AfterFrame();
      if (!v.empty()) violation = "frame " + std::to_string(frames) + ": " + v;
    }
  };

  // The first reading touches stdio's own buffers and stack: take it before any frame.
  if (options.Check) ResidentKb();

  int status = 0;
  Application.ShowMainForm();
  TScript::TCursor cursor = script.Cursor();
  for (TScriptLine line; cursor.Next(line);) {
    if (Application.Terminated) break;
    switch (line.Kind) {
      case TScriptLineKind::Inactive:
        PostAndDispatch(backend::EventKind::FocusLost);
        continue;
      case TScriptLineKind::Active:
        PostAndDispatch(backend::EventKind::FocusGained);
        continue;
      case TScriptLineKind::Close:
        PostAndDispatch(backend::EventKind::Close);
        continue;
      case TScriptLineKind::Point:
        break;
    }
    if (!violation.empty()) break;
    const int64_t before = frames;
    headless::SetClientPointer(line.Pointer);
    headless::AdvanceClock(options.FrameMs);
    Application.HandleMessage();
    if (!options.FramesDir.empty() && frames != before && frames % options.Every == 0) {
      char name[32];
      std::snprintf(name, sizeof name, "%06lld.bmp", static_cast<long long>(frames));
      const std::string path = (std::filesystem::path(options.FramesDir) / name).string();
      std::string error;
      if (WriteBmp16(path, PresentedView(), error) == TWrite::Failed) {
        std::fprintf(stderr, "%s: frame %s not written: %s\n", Tool, path.c_str(), error.c_str());
        status = 1;
        break;
      }
    }
  }

  if (!violation.empty()) {
    std::fprintf(stderr, "%s: check failed at %s\n", Tool, violation.c_str());
    status = 3;
  }
  if (options.Check && frames >= 1000) {
    std::fprintf(stderr, "%s: resident memory %ld kB after 1000 frames, %ld kB after %lld\n", Tool,
                 residentAt1000, ResidentKb(), static_cast<long long>(frames));
  }

  std::string error;
  if (status == 0 && !options.DotsFile.empty() && !WriteDots(options.DotsFile, error)) {
    std::fprintf(stderr, "%s: %s not written: %s\n", Tool, options.DotsFile.c_str(), error.c_str());
    status = 1;
  }
  if (status == 0 && !options.BmpFile.empty()) {
    // A buffer that isn't 16-bit (the layout was refused) is noted and skipped, not an error.
    const TWrite result = WriteBmp16(options.BmpFile, PresentedView(), error);
    if (result != TWrite::Written) {
      std::fprintf(stderr, "%s: %s not written: %s\n", Tool, options.BmpFile.c_str(),
                   error.c_str());
    }
    if (result == TWrite::Failed) status = 1;
  }

  Application.DestroyMainForm();
  if (std::printf("frames=%lld\n", static_cast<long long>(frames)) < 0 ||
      std::fflush(stdout) != 0) {
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", Tool, std::strerror(errno));
    if (status == 0) status = 1;
  }
  return status;
}
