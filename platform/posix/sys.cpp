// The operating system on Linux: the program's file name and how it ends.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/backend.h"
#include "platform/posix/exe_name.h"

namespace backend::sys {

namespace {
std::string Argv0;
}  // namespace

void SetArgv0(const std::string& Name) {
  Argv0 = Name;
}

std::string ExeName() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) return std::string(buf, static_cast<size_t>(n));
  // No /proc (a chroot, a container): where the shell found the program.
  std::string cwd;
  if (getcwd(buf, sizeof buf)) cwd = buf;
  const char* path = std::getenv("PATH");
  return ResolveExeName(Argv0, cwd, path ? path : "", [](const std::string& Name) {
    struct stat st {};
    return stat(Name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(Name.c_str(), X_OK) == 0;
  });
}

const char* PathDelimiters() {
  return "/";
}

void Fatal(const std::string& Line) {
  std::fprintf(stderr, "%s\n", Line.c_str());
  std::exit(1);
}

}  // namespace backend::sys
