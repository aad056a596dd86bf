// Files on POSIX systems: the bounded whole-file read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/backend.h"

namespace backend::sys {

TReadFile ReadFile(const std::string& FileName, size_t MaxBytes, std::vector<uint8_t>& Bytes) {
  Bytes.clear();
  // A name with a NUL in it would name another file.
  if (FileName.find('\0') != std::string::npos) return TReadFile::CannotOpen;
  // Non-blocking, so that a FIFO in the file's place can't hang the open.
  const int fd = open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return TReadFile::CannotOpen;
  struct TFdCloser {
    int Fd;
    ~TFdCloser() { close(Fd); }
  } closer{fd};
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

}  // namespace backend::sys
