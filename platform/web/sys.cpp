// The operating system in a browser: the program's file name in the page's file system, and
// how it ends. Files are read from that file system by platform/posix/files.cpp.
#include <emscripten.h>

#include <cstdio>

#include "platform/backend.h"
#include "platform/last_words.h"
#include "platform/web/web.h"

namespace backend::sys {

// The program sits at the root of the page's file system, its pictures in /Img/.
std::string ExeName() {
  return "/dotmorph";
}

void SetArgv0(const std::string&) {}

std::string InstalledFolder() {
  return {};
}

// The page's file system is a POSIX one.
const char* PathDelimiters() {
  return "/";
}

namespace {
TLastWords LastWords;
}  // namespace

// The page decodes pictures with the browser's own decoders before it hands them in.
bool DecodePicture(const uint8_t*, size_t, TPictureKind, TPicture&, std::string& Why) {
  Why = "the page decodes its pictures itself";
  return false;
}

// The page has no command line: a script or pictures of its own come through the page.
std::vector<std::string> Arguments(int, char**) {
  return {};
}

// Both go to the browser's console.
bool OutputLine(const std::string& Line) {
  std::printf("%s\n", Line.c_str());
  std::fflush(stdout);
  return true;
}

void ErrorLine(const std::string& Line) {
  std::fprintf(stderr, "%s\n", Line.c_str());
}

void StartupMessage(const std::string& Text, bool Error) {
  std::fprintf(Error ? stderr : stdout, "%s\n", Text.c_str());
}

void AtAbruptEnd(void (*Words)()) {
  LastWords.Keep(Words);
}

void Fatal(const std::string& Line) {
  LastWords.Say();
  std::fprintf(stderr, "%s\n", Line.c_str());
  web::SayFatal(Line);
  emscripten_force_exit(1);
}

}  // namespace backend::sys
