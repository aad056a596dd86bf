// Executable directory and mouse-button state over the framework.
#include "util/fnc.h"

#include "platform/forms.h"

// Cuts directories out of file names by text alone, without touching the disk, and polls mouse
// buttons directly.
std::string DirectoryOf(const std::string& FileName, const char* Delimiters) {
  const char separator = Delimiters[0];
  const size_t slash = FileName.find_last_of(Delimiters);
  if (slash == std::string::npos) return std::string(".") + separator;
  std::string dir = FileName.substr(0, slash + 1);
  // With delimiters "\:", "C:a.exe" is cut to "C:" and becomes "C:\".
  if (dir.back() != '/' && dir.back() != '\\') dir += separator;  // after a drive's colon
  return dir;
}

std::string GetAppPath(const TApplication& App) {
  return DirectoryOf(App.ExeName());
}

bool MouseButtonDown(uint8_t Button) {
  int key;
  switch (Button) {
    case 0:
      key = VK_LBUTTON;
      break;
    case 1:
      key = VK_RBUTTON;
      break;
    default:
      return false;
  }
  // The high bit means down now; the mask drops the other bits.
  return (GetAsyncKeyState(key) & 0x8000u) != 0;
}
