// The operating system on Windows: the program's file name and files, in UTF-16 underneath.
// rand_s, the C runtime's random numbers from the system, for the names of temporary files.
#define _CRT_RAND_S
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "platform/backend.h"
#include "platform/box_line.h"
#include "platform/last_words.h"
#include "platform/title.h"
#include "platform/win32/wide.h"

namespace win32 {

std::wstring Widen(const std::string& Utf8, bool* Ok) {
  if (Ok) *Ok = true;
  if (Utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Utf8.data(),
                                    static_cast<int>(Utf8.size()), nullptr, 0);
  if (n <= 0) {
    if (Ok) *Ok = false;
    return {};
  }
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Utf8.data(), static_cast<int>(Utf8.size()),
                      w.data(), n);
  return w;
}

std::string Narrow(const std::wstring& Utf16) {
  if (Utf16.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, Utf16.data(), static_cast<int>(Utf16.size()),
                                    nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, Utf16.data(), static_cast<int>(Utf16.size()), s.data(), n,
                      nullptr, nullptr);
  return s;
}

namespace {

bool Usable(HANDLE H) {
  return H != nullptr && H != INVALID_HANDLE_VALUE && GetFileType(H) != FILE_TYPE_UNKNOWN;
}

// The console of the process that started the program, for a standard handle it was not
// given: a GUI program started from a console without redirection gets none, but may write
// to that console once attached to it. Null when there is none (started from Explorer, or
// with start).
HANDLE ParentConsole() {
  static HANDLE console = nullptr;
  static bool tried = false;
  if (!tried) {
    tried = true;
    if (AttachConsole(ATTACH_PARENT_PROCESS) || GetLastError() == ERROR_ACCESS_DENIED) {
      console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
      if (console == INVALID_HANDLE_VALUE) console = nullptr;
    }
  }
  return console;
}

}  // namespace

// One line on a standard handle, or on the console the program was started from: a console
// gets UTF-16, a file or a pipe UTF-8.
TStdLine StdLine(DWORD Which, const std::string& Utf8) {
  HANDLE out = GetStdHandle(Which);
  if (!Usable(out)) out = ParentConsole();
  if (!out) return TStdLine::NoHandle;
  DWORD mode = 0, written = 0;
  bool whole = false;
  if (GetConsoleMode(out, &mode)) {
    const std::wstring w = Widen(Utf8 + "\n");
    whole = WriteConsoleW(out, w.data(), static_cast<DWORD>(w.size()), &written, nullptr) &&
            written == w.size();
  } else {
    const std::string line = Utf8 + "\n";  // a file or a pipe gets UTF-8
    whole = WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
            written == line.size();
  }
  return whole ? TStdLine::Written : TStdLine::Failed;
}

namespace {}  // namespace

bool ErrorLine(const std::string& Utf8) {
  return StdLine(STD_ERROR_HANDLE, Utf8) != TStdLine::NoHandle;
}

bool OutputLine(const std::string& Utf8) {
  return StdLine(STD_OUTPUT_HANDLE, Utf8) != TStdLine::NoHandle;
}

}  // namespace win32

namespace backend::sys {

// Where the installer records the program's folder, and the screen saver reads it.
constexpr const wchar_t* InstallKey = L"Software\\dotmorph";  // under HKEY_LOCAL_MACHINE
constexpr const wchar_t* InstallValue = L"InstallDir";

std::string InstalledFolder() {
  wchar_t folder[MAX_PATH];
  DWORD bytes = sizeof folder;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, InstallKey, InstallValue, RRF_RT_REG_SZ, nullptr, folder,
                   &bytes) != ERROR_SUCCESS) {
    return {};
  }
  return win32::Narrow(folder);
}

std::string ExeName() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) {
      buf.resize(n);
      return win32::Narrow(buf);
    }
    if (buf.size() >= 32768) return {};  // longer than any path Windows allows
    buf.resize(buf.size() * 2);
  }
}

// Windows always names the running module; argv[0] (in the ANSI code page) is not needed.
void SetArgv0(const std::string&) {}

namespace {

struct THandleCloser {
  HANDLE H;
  ~THandleCloser() { CloseHandle(H); }
};

// A file on a disk opened for reading, and its size; INVALID_HANDLE_VALUE when there is none
// of that name.
HANDLE OpenOnDisk(const std::string& FileName, uint64_t& Size) {
  // A name with a NUL in it would name another file; one that is not UTF-8 names none.
  if (FileName.empty() || FileName.find('\0') != std::string::npos) return INVALID_HANDLE_VALUE;
  bool ok = false;
  const std::wstring name = win32::Widen(FileName, &ok);
  if (!ok) return INVALID_HANDLE_VALUE;
  HANDLE h = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return h;
  // Only a file on a disk: a device (CON, COM1, NUL) or a pipe could block the read.
  LARGE_INTEGER size{};
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &size) || size.QuadPart < 0) {
    CloseHandle(h);
    return INVALID_HANDLE_VALUE;
  }
  Size = static_cast<uint64_t>(size.QuadPart);
  return h;
}

}  // namespace

TReadFile ReadFileInPieces(const std::string& FileName,
                           const std::function<bool(const char* Piece, size_t Size)>& Take) {
  uint64_t size = 0;
  HANDLE h = OpenOnDisk(FileName, size);
  if (h == INVALID_HANDLE_VALUE) return TReadFile::CannotOpen;
  const THandleCloser closer{h};
  std::vector<char> piece(size_t{1} << 16);
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(h, piece.data(), static_cast<DWORD>(piece.size()), &n, nullptr)) {
      return TReadFile::CannotOpen;
    }
    if (n == 0 || !Take(piece.data(), n)) return TReadFile::Ok;
  }
}

TReadFile ReadFile(const std::string& FileName, size_t MaxBytes, std::vector<uint8_t>& Bytes,
                   bool Whole) {
  Bytes.clear();
  uint64_t size = 0;
  HANDLE h = OpenOnDisk(FileName, size);
  if (h == INVALID_HANDLE_VALUE) return TReadFile::CannotOpen;
  const THandleCloser closer{h};
  if (size > MaxBytes && Whole) return TReadFile::TooLarge;
  // One byte more than the size, to notice a file that grows while it is read.
  Bytes.resize(static_cast<size_t>(std::min<uint64_t>(size, MaxBytes)) + 1);
  size_t got = 0;
  while (got < Bytes.size()) {
    const size_t want = std::min<size_t>(Bytes.size() - got, 1u << 30);
    DWORD n = 0;
    if (!::ReadFile(h, Bytes.data() + got, static_cast<DWORD>(want), &n, nullptr)) {
      Bytes.clear();
      return TReadFile::CannotOpen;
    }
    if (n == 0) break;
    got += n;
  }
  if (got > MaxBytes && Whole) {
    Bytes.clear();
    return TReadFile::TooLarge;
  }
  Bytes.resize(got);
  return TReadFile::Ok;
}

const char* PathDelimiters() {
  return "\\/:";
}

bool FileExists(const std::string& FileName) {
  bool ok = false;
  const std::wstring name = win32::Widen(FileName, &ok);
  return ok && !FileName.empty() && FileName.find('\0') == std::string::npos &&
         GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

namespace {
TLastWords LastWords;

// The caption of a box the program shows on its own, before or without a window: its title.
std::wstring OwnCaption() {
  return win32::Widen(TitleOfFileName(ExeName(), PathDelimiters()));
}
}  // namespace

namespace {

// The outputs being written under a temporary name: their name and the temporary one.
struct TOutput {
  int Fd = -1;
  std::wstring Name, Temp;
  bool Pending = false;  // still under its temporary name
};
TOutput Outputs[4];

TOutput* OutputOf(int Fd) {
  for (TOutput& o : Outputs) {
    if (o.Fd == Fd && Fd >= 0) return &o;
  }
  return nullptr;
}

}  // namespace

// The C runtime's descriptors over Windows' files, by wide names.
int OpenOutput(const std::string& FileName) {
  bool ok = false;
  const std::wstring name = win32::Widen(FileName, &ok);
  if (!ok || FileName.empty() || FileName.find('\0') != std::string::npos) {
    errno = ENOENT;
    return -1;
  }
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    errno = EISDIR;
    return -1;
  }
  TOutput* slot = nullptr;
  for (TOutput& o : Outputs) {
    if (o.Fd < 0) slot = &o;
  }
  if (!slot) {
    errno = EMFILE;
    return -1;
  }
  int fd = -1;
  std::wstring temp;
  for (int i = 0; i < 100 && fd < 0; i++) {
    unsigned random = 0;
    rand_s(&random);
    wchar_t suffix[24];
    swprintf(suffix, 24, L".%06x.tmp", random & 0xFFFFFF);
    temp = name + suffix;
    fd = _wopen(temp.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0 && errno != EEXIST) return -1;
  }
  if (fd < 0) return -1;
  *slot = TOutput{fd, name, temp, true};
  return fd;
}

// Windows renames no file that is open: the file is closed, renamed and opened again at its
// end under the same descriptor.
bool CommitOutput(int File) {
  TOutput* o = OutputOf(File);
  if (!o || !o->Pending) return true;
  if (_close(File) != 0) return false;
  const bool moved = MoveFileExW(o->Temp.c_str(), o->Name.c_str(), MOVEFILE_REPLACE_EXISTING);
  const int again = _wopen((moved ? o->Name : o->Temp).c_str(), _O_WRONLY | _O_BINARY);
  if (again < 0 || _lseeki64(again, 0, SEEK_END) < 0 ||
      (again != File && _dup2(again, File) != 0)) {
    if (again >= 0 && again != File) _close(again);
    o->Fd = -1;
    errno = EIO;
    return false;
  }
  if (again != File) _close(again);
  o->Pending = !moved;
  if (!moved) errno = EACCES;
  return moved;
}

bool TruncateOutput(int File, uint64_t Size) {
  return _chsize_s(File, static_cast<long long>(Size)) == 0 &&
         _lseeki64(File, static_cast<long long>(Size), SEEK_SET) >= 0;
}

void AbandonOutput(int File) {
  TOutput* o = OutputOf(File);
  if (o && o->Pending) {
    // An open file can't be removed: it is closed first.
    _close(File);
    DeleteFileW(o->Temp.c_str());
    *o = TOutput{};
  }
}

bool SameFile(const std::string& A, const std::string& B) {
  auto identity = [](const std::string& Name, BY_HANDLE_FILE_INFORMATION& Info) {
    bool ok = false;
    const std::wstring name = win32::Widen(Name, &ok);
    if (!ok || Name.empty() || Name.find('\0') != std::string::npos) return false;
    HANDLE h = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool got = GetFileInformationByHandle(h, &Info);
    CloseHandle(h);
    return got;
  };
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  return identity(A, a) && identity(B, b) && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
         a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

bool WriteOutput(int File, const char* Data, size_t Size) {
  while (Size > 0) {
    const unsigned chunk = static_cast<unsigned>(std::min<size_t>(Size, 1u << 30));
    const int n = _write(File, Data, chunk);
    if (n <= 0) return false;
    Data += n;
    Size -= static_cast<size_t>(n);
  }
  return true;
}

bool CloseOutput(int File) {
  if (TOutput* o = OutputOf(File)) {
    if (o->Pending) {
      AbandonOutput(File);
      return true;
    }
    *o = TOutput{};
  }
  return _close(File) == 0;
}

// Main's arguments are in the ANSI code page: the wide command line has every name as given.
std::vector<std::string> Arguments(int, char**) {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return args;
  for (int i = 1; i < count; i++) args.push_back(win32::Narrow(wide[i]));
  LocalFree(wide);
  return args;
}

namespace {

// A line for a program without a console or standard handles (started from Explorer): a box,
// owned by the program's active window if it has one, the usage laid out for it.
void LineBox(const std::string& Text, bool Error) {
  const std::wstring caption = OwnCaption();
  MessageBoxW(GetActiveWindow(), win32::Widen(UsageForBox(Text)).c_str(), caption.c_str(),
              MB_OK | (Error ? MB_ICONSTOP : MB_ICONINFORMATION) | MB_SETFOREGROUND);
}

}  // namespace

bool OutputLine(const std::string& Line) {
  switch (win32::StdLine(STD_OUTPUT_HANDLE, Line)) {
    case win32::TStdLine::Written:
      return true;
    case win32::TStdLine::NoHandle:
      LineBox(Line, false);
      return true;
    case win32::TStdLine::Failed:
      break;
  }
  return false;
}

void ErrorLine(const std::string& Line) {
  if (!win32::ErrorLine(Line)) LineBox(Line, true);
}

void StartupMessage(const std::string& Text, bool Error) {
  if (!(Error ? win32::ErrorLine(Text) : win32::OutputLine(Text))) LineBox(Text, Error);
}

void AtAbruptEnd(void (*Words)()) {
  LastWords.Keep(Words);
}

void Fatal(const std::string& Line) {
  LastWords.Say();
  win32::ErrorLine(Line);
  // A GUI program has no terminal to read it on: the line goes into a box as well, captioned
  // with the program's title.
  const std::wstring caption = OwnCaption();
  MessageBoxW(nullptr, win32::Widen(Line).c_str(), caption.c_str(),
              MB_OK | MB_ICONSTOP | MB_SETFOREGROUND);
  std::exit(1);
}

}  // namespace backend::sys
