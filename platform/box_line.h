// A message box as one line of text, for standard error: every backend and tool writes it so.
#pragma once

#include <string>

// "CAPTION: TEXT", a carriage return and a line feed in the text written as \r and \n.
inline std::string BoxLine(const std::string& Caption, const std::string& Text) {
  std::string line = Caption + ": ";
  for (char c : Text) {
    if (c == '\r') {
      line += "\\r";
    } else if (c == '\n') {
      line += "\\n";
    } else {
      line += c;
    }
  }
  return line;
}
