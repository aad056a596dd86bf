// The title a program gets from its file name, for the framework and for the lines a backend
// writes on its own (a lost display, a start-up failure).
#pragma once

#include <cctype>
#include <string>

// The file name without its directory (any of Delimiters ends one), cut before the first full
// stop unless that is its first character, every character after the first in lower case. A
// name that starts with a full stop keeps it all: a title is never empty while there is a name.
inline std::string TitleOfFileName(const std::string& FileName, const char* Delimiters) {
  const size_t slash = FileName.find_last_of(Delimiters);
  std::string name = slash == std::string::npos ? FileName : FileName.substr(slash + 1);
  if (name.find('.') != 0) name = name.substr(0, name.find('.'));
  for (size_t i = 1; i < name.size(); i++) {
    name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
  }
  return name;
}
