// Files on POSIX systems: the bounded whole-file read, by names of any length.
#include "platform/posix/files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>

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

namespace {

// A regular file opened for reading, and its size; -1 when there is none of that name.
int OpenRegular(const std::string& FileName, uint64_t& Size) {
  // A name with a NUL in it would name another file.
  if (FileName.find('\0') != std::string::npos) return -1;
  // Non-blocking, so that a FIFO in the file's place can't hang the open.
  std::string base;
  const int dir = OpenParent(FileName, base);
  if (dir == -1) return -1;
  const TFdCloser dirCloser{dir};
  const int fd = openat(dir, base.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
    close(fd);
    return -1;
  }
  Size = static_cast<uint64_t>(st.st_size);
  return fd;
}

}  // namespace

TReadFile ReadFileInPieces(const std::string& FileName,
                           const std::function<bool(const char* Piece, size_t Size)>& Take) {
  uint64_t size = 0;
  const int fd = OpenRegular(FileName, size);
  if (fd < 0) return TReadFile::CannotOpen;
  const TFdCloser closer{fd};
  std::vector<char> piece(size_t{1} << 16);
  for (;;) {
    const ssize_t n = read(fd, piece.data(), piece.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return TReadFile::CannotOpen;
    if (n == 0 || !Take(piece.data(), static_cast<size_t>(n))) return TReadFile::Ok;
  }
}

TReadFile ReadFile(const std::string& FileName, size_t MaxBytes, std::vector<uint8_t>& Bytes,
                   bool Whole) {
  Bytes.clear();
  uint64_t size = 0;
  const int fd = OpenRegular(FileName, size);
  if (fd < 0) return TReadFile::CannotOpen;
  const TFdCloser closer{fd};
  if (size > MaxBytes && Whole) return TReadFile::TooLarge;
  // One byte more than the size, to notice a file that grows while it is read.
  Bytes.resize(static_cast<size_t>(std::min<uint64_t>(size, MaxBytes)) + 1);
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
  if (got > MaxBytes && Whole) {
    Bytes.clear();
    return TReadFile::TooLarge;
  }
  Bytes.resize(got);
  return TReadFile::Ok;
}

namespace {

// The outputs being written under a temporary name: the folder they are in (a descriptor, or
// AT_FDCWD), their name and the temporary one.
struct TOutput {
  int Fd = -1;
  int Dir = AT_FDCWD;
  std::string Base, Temp;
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

int OpenOutput(const std::string& FileName) {
  if (FileName.find('\0') != std::string::npos) {
    errno = ENOENT;
    return -1;
  }
  std::string base;
  const int parent = OpenParent(FileName, base);
  if (parent == -1) return -1;
  TFdCloser closer{parent == AT_FDCWD ? -1 : parent};
  // A device or a pipe in the name's place is written as it is.
  struct stat st {};
  if (fstatat(parent, base.c_str(), &st, 0) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      return -1;
    }
    return openat(parent, base.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  }
  TOutput* slot = nullptr;
  for (TOutput& o : Outputs) {
    if (o.Fd < 0) slot = &o;
  }
  if (!slot) {
    errno = EMFILE;
    return -1;
  }
  std::random_device random;
  int fd = -1;
  std::string temp;
  for (int i = 0; i < 100 && fd < 0; i++) {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%06x.tmp", static_cast<unsigned>(random() & 0xFFFFFF));
    temp = base + suffix;
    fd = openat(parent, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0 && errno != EEXIST) return -1;
  }
  if (fd < 0) return -1;
  closer.Fd = -1;  // kept for the rename
  *slot = TOutput{fd, parent, base, temp, true};
  return fd;
}

bool CommitOutput(int File) {
  TOutput* o = OutputOf(File);
  if (!o || !o->Pending) return true;
  const mode_t mask = umask(0);
  umask(mask);
  // The owner keeps reading and writing what it recorded, whatever the mask (the page's file
  // system reports 0777).
  if (fchmod(File, (0666 & ~mask) | 0600) != 0 ||
      renameat(o->Dir, o->Temp.c_str(), o->Dir, o->Base.c_str()) != 0) {
    return false;
  }
  o->Pending = false;
  return true;
}

// Only ftruncate(2), lseek(2) and unlinkat(2): safe in a signal handler.
bool TruncateOutput(int File, uint64_t Size) {
  return ftruncate(File, static_cast<off_t>(Size)) == 0 &&
         lseek(File, static_cast<off_t>(Size), SEEK_SET) >= 0;
}

void AbandonOutput(int File) {
  TOutput* o = OutputOf(File);
  if (o && o->Pending) {
    unlinkat(o->Dir, o->Temp.c_str(), 0);
    o->Pending = false;
  }
}

bool SameFile(const std::string& A, const std::string& B) {
  struct stat a {
  }, b{};
  return A.find('\0') == std::string::npos && B.find('\0') == std::string::npos &&
         stat(A.c_str(), &a) == 0 && stat(B.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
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
  if (TOutput* o = OutputOf(File)) {
    AbandonOutput(File);
    if (o->Dir >= 0) close(o->Dir);
    *o = TOutput{};
  }
  return close(File) == 0;
}

}  // namespace backend::sys
