// The pointer script player, the recorder of the frames' pointer, and the timedemo's line.
#include "platform/pointer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/backend.h"
#include "platform/box_line.h"

constinit TScriptHost* ScriptHost = nullptr;
TPointerPlayer PointerPlayer;
bool OutputLost = false;

int RunStatus() {
  return OutputLost ? 1 : 0;
}
TPointerRecorder PointerRecorder;

namespace {

std::string HostTitle() {
  return ScriptHost ? ScriptHost->Title() : "Application";
}

}  // namespace

void TPointerPlayer::Play(TScript Script) {
  Lines = std::move(Script);
  Next = Lines.Cursor();
  Running = true;
  Started = false;
  Pending = false;
  Frames = 0;
  // The positions up to a "close", after which nothing plays.
  Positions = 0;
  ScriptPositions = 0;
  TScript::TCursor cursor = Lines.Cursor();
  for (TScriptLine line; cursor.Next(line) && line.Kind != TScriptLineKind::Close;) {
    if (line.Kind == TScriptLineKind::Point) ScriptPositions++;
  }
  // A script starts with the focus on, as a run does, whatever the last one ended with.
  if (ScriptHost) ScriptHost->SetScriptFocus(true);
}

bool TPointerPlayer::NextPass() {
  Pending = false;
  if (!Running) return false;
  if (!Started) {
    Started = true;
    Start = std::chrono::steady_clock::now();
  }
  for (TScriptLine line; Next.Next(line);) {
    switch (line.Kind) {
      case TScriptLineKind::Inactive:
        if (ScriptHost) ScriptHost->SetScriptFocus(false);
        break;
      case TScriptLineKind::Active:
        if (ScriptHost) ScriptHost->SetScriptFocus(true);
        break;
      case TScriptLineKind::Close:
        End();
        if (ScriptHost) ScriptHost->CloseMainForm();
        return false;
      case TScriptLineKind::Point:
        Position = line.Pointer;
        Pending = true;
        Positions++;
        return true;
    }
  }
  End();
  return false;
}

bool TPointerPlayer::Take(TPoint& Pointer) {
  if (!Pending) return false;
  Pending = false;
  Pointer = Position;
  Frames++;
  return true;
}

void TPointerPlayer::Stop() {
  Running = Pending = false;
  Lines.Clear();
  Next = Lines.Cursor();
}

void TPointerPlayer::End() {
  Running = false;
  Lines.Clear();
  Next = Lines.Cursor();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - Start;
  if (OnEnd) OnEnd(Frames, took.count());
}

bool PlayScriptFile(const std::string& FileName, std::string& Error) {
  // The replay tool's rule: at most MaxScriptBytes are read, and a longer script is refused
  // unless a "close" ends it within them; the reader tells. It takes the file a piece at a
  // time, so that only its compact lines are held.
  TScriptReader reader;
  if (backend::sys::ReadFileInPieces(FileName, [&reader](const char* Piece, size_t Size) {
        return reader.Feed(std::string_view(Piece, Size));
      }) != backend::sys::TReadFile::Ok) {
    Error = "cannot read the script " + FileName;
    return false;
  }
  if (!reader.Finish()) {
    Error = std::move(reader.Error);
    return false;
  }
  PointerPlayer.OnEnd = [](int64_t Frames, double Seconds) {
    const std::string line = PlayedLine(Frames, Seconds);
    if (!backend::sys::OutputLine(line)) {
      const int error = errno;
      backend::sys::ErrorLine(HostTitle() + ": the line \"" + line +
                              "\" could not be written: " + std::strerror(error));
      OutputLost = true;
    }
  };
  PointerPlayer.Play(std::move(reader.Lines));
  return true;
}

std::string PlayedLine(int64_t Frames, double Seconds) {
  const double rate = Seconds > 0 ? static_cast<double>(Frames) / Seconds : 0.0;
  char line[128];
  std::snprintf(line, sizeof line, "played %lld frames in %.3f s: %.0f frames/s",
                static_cast<long long>(Frames), Seconds, rate);
  return line;
}

std::string RecordingPace(int32_t FramesPerSecond) {
  if (FramesPerSecond == 0) return "uncapped";
  if (FramesPerSecond < 0) return "display";
  return "--fps " + std::to_string(FramesPerSecond);
}

std::string RecordedLine(int64_t Frames, double Seconds) {
  const double rate = Seconds > 0 ? static_cast<double>(Frames) / Seconds : 0.0;
  char line[128];
  std::snprintf(line, sizeof line, "# %lld frames in %.3f s: %.0f frames a second",
                static_cast<long long>(Frames), Seconds, rate);
  return line;
}

namespace {

// Room kept at the bound for the recording's last line and its line feed.
constexpr size_t LastLineRoom = 96;

void RecorderLastWords() {
  PointerRecorder.LastWords();
}

}  // namespace

// "64 MiB", or a bound of no whole MiB in bytes.
std::string TPointerRecorder::BoundText() const {
  if (Bound % (size_t{1} << 20) == 0) return std::to_string(Bound >> 20) + " MiB";
  return std::to_string(Bound) + " bytes";
}

bool TPointerRecorder::Start(const std::string& Name, std::string& Error, const std::string& Pace,
                             size_t Limit) {
  Finish();
  File = backend::sys::OpenOutput(Name);
  if (File < 0) {
    Error = std::strerror(errno);
    return false;
  }
  FileName = Name;
  Used = 0;
  Total = 0;
  Written = 0;
  Committed = false;
  Failed = false;
  Bound = std::min(Limit, MaxBytes);
  Frames = 0;
  backend::sys::AtAbruptEnd(RecorderLastWords);
  const std::string first = "# dotmorph recording, " + Pace + "\n";
  Keep(first.data(), first.size());
  return true;
}

void TPointerRecorder::Frame(TPoint Pointer) {
  if (File < 0) return;
  // A script holds coordinates of a bounded magnitude; no window is anywhere near it.
  auto bound = [](int32_t V) {
    return static_cast<int32_t>(std::clamp<int64_t>(V, -MaxScriptCoordinate, MaxScriptCoordinate));
  };
  if (Frames == 0) FirstFrame = std::chrono::steady_clock::now();
  Put(TScriptLine{TScriptLineKind::Point, TPoint{bound(Pointer.X), bound(Pointer.Y)}});
  if (File >= 0) Frames++;
}

void TPointerRecorder::Focus(bool Active) {
  if (File < 0) return;
  Put(TScriptLine{Active ? TScriptLineKind::Active : TScriptLineKind::Inactive, TPoint{}});
}

void TPointerRecorder::Put(const TScriptLine& Line) {
  char text[MaxScriptLineBytes];
  const size_t n = ScriptLineText(Line, text);
  // The last line always fits within the bound.
  if (Total + n + LastLineRoom > Bound) {
    Stop("the recording has reached its bound of " + BoundText() + " after " +
         std::to_string(Frames) + " frames; the rest of the run is not recorded");
    return;
  }
  if (!Keep(text, n)) {
    Stop("the recording " + FileName + " could not be written: " + std::strerror(errno));
  }
}

// Puts whole lines into the buffer, writing it out first when they don't fit.
bool TPointerRecorder::Keep(const char* Text, size_t Size) {
  if (Used + Size > sizeof Buffer && !Flush()) return false;
  const size_t used = Used.load(std::memory_order_relaxed);
  std::memcpy(Buffer + used, Text, Size);
  Used.store(used + Size, std::memory_order_release);
  Total += Size;
  return true;
}

// The buffer counts as written from the moment the write starts, so that the last words never
// write a line twice. A write cut short leaves part of a line: the file is cut back to the
// lines written before it.
bool TPointerRecorder::Flush() {
  const size_t n = Used.exchange(0);
  if (n == 0) return true;
  if (Failed) {
    errno = EIO;
    return false;
  }
  if (backend::sys::WriteOutput(File, Buffer, n)) {
    Written += n;
    return true;
  }
  const int error = errno;
  Failed = true;
  backend::sys::TruncateOutput(File, Written);
  errno = error;
  return false;
}

void TPointerRecorder::LastWords() {
  if (File < 0) return;
  if (!Committed) {
    backend::sys::AbandonOutput(File);
    return;
  }
  const size_t n = Used.exchange(0);
  if (n > 0 && !Failed && !backend::sys::WriteOutput(File, Buffer, n)) {
    backend::sys::TruncateOutput(File, Written);
  }
}

bool TPointerRecorder::Commit() {
  if (Committed) return true;
  if (!backend::sys::CommitOutput(File)) return false;
  Committed = true;
  return true;
}

void TPointerRecorder::DrawingReady() {
  if (File < 0 || Committed) return;
  if (!Commit()) {
    const int error = errno;
    Stop("the recording could not take the place of " + FileName + ": " + std::strerror(error));
  }
}

// Ends the recording early, saying why on standard error; what was written stays valid.
void TPointerRecorder::Stop(const std::string& Why) {
  Finish();
  backend::sys::ErrorLine(BoxLine(HostTitle(), Why));
}

void TPointerRecorder::Finish() {
  if (File < 0) return;
  const std::chrono::duration<double> took =
      Frames > 0 ? std::chrono::steady_clock::now() - FirstFrame : std::chrono::duration<double>{};
  const std::string last = RecordedLine(Frames, took.count()) + "\n";
  const bool failedBefore = Failed;
  const bool written = failedBefore || (Keep(last.data(), last.size()) && Flush());
  int error = errno;
  // A run whose drawing area was never set up is recorded all the same once it has run.
  const bool placed = Commit();
  if (!placed) error = errno;
  const int f = File;
  File = -1;
  const bool closed = backend::sys::CloseOutput(f);
  if (!placed) {
    backend::sys::ErrorLine(BoxLine(HostTitle(), "the recording could not take the place of " +
                                                     FileName + ": " + std::strerror(error)));
  } else if (!written || !closed) {
    backend::sys::ErrorLine(BoxLine(
        HostTitle(), "the recording " + FileName +
                         " could not be written: " + std::strerror(written ? errno : error)));
  }
}
