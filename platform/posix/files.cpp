// Files on POSIX systems: the bounded whole-file read, by names of any length.
#include "platform/posix/files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/backend.h"

namespace {

// A descriptor closed when it goes out of scope; AT_FDCWD and -1 are left alone.
struct TFdCloser {
  int Fd;
  ~TFdCloser() {
    if (Fd >= 0) close(Fd);
  }
};

#ifdef O_PATH
constexpr int FolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

}  // namespace

int OpenParent(const std::string& Name, std::string& Base) {
  if (Name.size() < PATH_MAX) {
    Base = Name;
    return AT_FDCWD;
  }
  // Folder by folder, each step well inside PATH_MAX and ending at a slash.
  int dir = AT_FDCWD;
  size_t at = 0;
  if (Name[0] == '/') {
    dir = open("/", FolderFlags);
    if (dir < 0) return -1;
    at = 1;
  }
  while (Name.size() - at >= PATH_MAX) {
    const size_t slash = Name.rfind('/', at + PATH_MAX / 2);
    if (slash == std::string::npos || slash < at) {  // one name longer than a step
      if (dir >= 0) close(dir);
      return -1;
    }
    if (slash == at) {  // a doubled slash
      at++;
      continue;
    }
    const std::string step = Name.substr(at, slash - at + 1);
    const int next = openat(dir, step.c_str(), FolderFlags);
    if (dir >= 0) close(dir);
    if (next < 0) return -1;
    dir = next;
    at = slash + 1;
  }
  Base = Name.substr(at);
  return dir;
}

bool IsExecutableFile(const std::string& Name) {
  std::string base;
  const int dir = OpenParent(Name, base);
  if (dir == -1) return false;
  const TFdCloser closer{dir};
  struct stat st {};
  return fstatat(dir, base.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode) &&
         faccessat(dir, base.c_str(), X_OK, 0) == 0;
}

namespace backend::sys {

bool FileExists(const std::string& FileName) {
  struct stat st {};
  return FileName.find('\0') == std::string::npos && lstat(FileName.c_str(), &st) == 0;
}

TReadFile ReadFile(const std::string& FileName, size_t MaxBytes, std::vector<uint8_t>& Bytes) {
  Bytes.clear();
  // A name with a NUL in it would name another file.
  if (FileName.find('\0') != std::string::npos) return TReadFile::CannotOpen;
  // Non-blocking, so that a FIFO in the file's place can't hang the open.
  std::string base;
  const int dir = OpenParent(FileName, base);
  if (dir == -1) return TReadFile::CannotOpen;
  const TFdCloser dirCloser{dir};
  const int fd = openat(dir, base.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return TReadFile::CannotOpen;
  const TFdCloser closer{fd};
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return TReadFile::CannotOpen;
  if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > MaxBytes) return TReadFile::TooLarge;
  // One byte more than the size, to notice a file that grows while it is read.
  Bytes.resize(static_cast<size_t>(st.st_size) + 1);
  size_t got = 0;
  while (got < Bytes.size()) {
    const ssize_t n = read(fd, Bytes.data() + got, Bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Bytes.clear();
      return TReadFile::CannotOpen;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  if (got > MaxBytes) {
    Bytes.clear();
    return TReadFile::TooLarge;
  }
  Bytes.resize(got);
  return TReadFile::Ok;
}

int OpenOutput(const std::string& FileName) {
  std::string base;
  const int parent = OpenParent(FileName, base);
  if (parent == -1) return -1;
  TFdCloser closer{parent == AT_FDCWD ? -1 : parent};
  return openat(parent, base.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
}

// Only write(2) and errno: safe in a signal handler.
bool WriteOutput(int File, const char* Data, size_t Size) {
  while (Size > 0) {
    const ssize_t n = write(File, Data, Size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    Data += n;
    Size -= static_cast<size_t>(n);
  }
  return true;
}

bool CloseOutput(int File) {
  return close(File) == 0;
}

}  // namespace backend::sys
