// The program's file name from argv[0]: relative to the working directory or found on PATH.
#include "platform/posix/exe_name.h"

#include <filesystem>

namespace {

// Turns the name a program was started by into an absolute, normalised path, working on text alone
// apart from the caller's IsExecutable test. A name with a slash and a PATH candidate both go
// through Absolute, which gives "" for a relative name when Cwd is empty.
std::string Absolute(const std::string& Name, const std::string& Cwd) {
  std::filesystem::path p(Name);
  if (p.is_relative()) {
    if (Cwd.empty()) return {};
    p = std::filesystem::path(Cwd) / p;
  }
  return p.lexically_normal().string();
}

}  // namespace

std::string ResolveExeName(const std::string& Argv0, const std::string& Cwd,
                           const std::string& Path,
                           const std::function<bool(const std::string&)>& IsExecutable) {
  if (Argv0.empty()) return {};
  if (Argv0.find('/') != std::string::npos) return Absolute(Argv0, Cwd);
  size_t start = 0;
  // The <= gives an empty last entry its turn: for "/bin:" start reaches 5, the size, and "." is
  // tried.
  while (start <= Path.size()) {
    size_t end = Path.find(':', start);
    if (end == std::string::npos) end = Path.size();
    const std::string dir = Path.substr(start, end - start);
    const std::string candidate = Absolute((dir.empty() ? "." : dir) + "/" + Argv0, Cwd);
    if (!candidate.empty() && IsExecutable(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}
