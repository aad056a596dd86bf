// The operating system on Linux: the program's file name and how it ends.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/backend.h"

namespace backend::sys {

std::string ExeName() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

void Fatal(const std::string& Line) {
  std::fprintf(stderr, "%s\n", Line.c_str());
  std::exit(1);
}

}  // namespace backend::sys
