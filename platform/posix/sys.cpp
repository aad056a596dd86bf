// The operating system on Linux: the program's file name and how it ends.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/backend.h"
#include "platform/last_words.h"
#include "platform/posix/exe_name.h"
#include "platform/posix/files.h"
#include "platform/posix/last_words.h"

namespace backend::sys {

namespace {

// The unit's state: the name the program was started by, and the framework's last words.
struct TState {
  std::string Argv0;
  TLastWords LastWords;
};

TState S;

// False when the line could not be written whole.
bool Line(std::FILE* Stream, const std::string& Text) {
  const bool written = std::fwrite(Text.data(), 1, Text.size(), Stream) == Text.size() &&
                       std::fputc('\n', Stream) != EOF;
  return std::fflush(Stream) == 0 && written;
}

// The target of a symbolic link, however long; "" when it can't be read.
std::string ReadLink(const char* Link) {
  for (size_t size = 256; size <= (1u << 20); size *= 2) {
    std::string buf(size, '\0');
    const ssize_t n = readlink(Link, buf.data(), size);
    if (n < 0) return {};
    if (static_cast<size_t>(n) < size) return buf.substr(0, static_cast<size_t>(n));
  }
  return {};
}

// The working directory, also when it is deeper than PATH_MAX (the C library then walks up
// the tree itself); "" when it can't be told.
std::string WorkingDirectory() {
  const std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
  return cwd ? std::string(cwd.get()) : std::string();
}

}  // namespace

void SetArgv0(const std::string& Name) {
  S.Argv0 = Name;
}

// Installed programs here find their pictures beside their real file.
std::string InstalledFolder() {
  return {};
}

std::string ExeName() {
  // The kernel names the program unless its path is longer than a page, or there is no /proc
  // (a chroot, a container): then where the shell found it.
  std::string name = ReadLink("/proc/self/exe");
  if (!name.empty() && name[0] == '/') return name;
  const char* path = std::getenv("PATH");
  return ResolveExeName(S.Argv0, WorkingDirectory(), path ? path : "", IsExecutableFile);
}

const char* PathDelimiters() {
  return "/";
}

std::vector<std::string> Arguments(int Argc, char** Argv) {
  std::vector<std::string> args;
  for (int i = 1; i < Argc && Argv; i++) args.emplace_back(Argv[i] ? Argv[i] : "");
  return args;
}

bool OutputLine(const std::string& Text) {
  return Line(stdout, Text);
}

void ErrorLine(const std::string& Text) {
  Line(stderr, Text);
}

void StartupMessage(const std::string& Text, bool Error) {
  Line(Error ? stderr : stdout, Text);
}

void AtAbruptEnd(void (*Words)()) {
  S.LastWords.Keep(Words);
}

void Fatal(const std::string& Text) {
  posix::SayLastWords();
  Line(stderr, Text);
  std::exit(1);
}

}  // namespace backend::sys

namespace posix {

void SayLastWords() {
  backend::sys::S.LastWords.Say();
}

}  // namespace posix
