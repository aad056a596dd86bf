// A message box as one line of text, for standard error: every backend and tool writes it so.
#pragma once

#include <string>

// "CAPTION: TEXT" on one line that a terminal shows as it stands: in the caption and the text,
// a carriage return, a line feed and a tab are written as \r, \n and \t, and every other
// control character (below 0x20, and 0x7F) as \x and two lower-case hex digits, an escape
// (0x1B) as \x1b. Everything else, UTF-8 included, goes out as it is.
inline std::string BoxLine(const std::string& Caption, const std::string& Text) {
  std::string line;
  auto put = [&line](const std::string& Part) {
    for (char c : Part) {
      const unsigned char u = static_cast<unsigned char>(c);
      if (c == '\r') {
        line += "\\r";
      } else if (c == '\n') {
        line += "\\n";
      } else if (c == '\t') {
        line += "\\t";
      } else if (u < 0x20 || u == 0x7F) {
        const char* const hex = "0123456789abcdef";
        line += "\\x";
        line += hex[u >> 4];
        line += hex[u & 15];
      } else {
        line += c;
      }
    }
  };
  put(Caption);
  line += ": ";
  put(Text);
  return line;
}
