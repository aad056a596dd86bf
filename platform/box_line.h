// A message box's text: as one line for standard error, which every backend and tool writes,
// and with its line breaks as line feeds.
#pragma once

#include <string>

// Text that a terminal shows as it stands: a carriage return, a line feed and a tab are
// written as \r, \n and \t, and every other control character (below 0x20, and 0x7F) as \x
// and two lower-case hex digits, an escape (0x1B) as \x1b. Everything else, UTF-8 included,
// goes out as it is.
inline std::string EscapeControls(const std::string& Text) {
  std::string line;
  for (char c : Text) {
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
  return line;
}

// "CAPTION: TEXT" on one line that a terminal shows as it stands, the caption and the text
// escaped by EscapeControls.
inline std::string BoxLine(const std::string& Caption, const std::string& Text) {
  return EscapeControls(Caption) + ": " + EscapeControls(Text);
}

// A box's text with its line breaks as line feeds, for boxes that break lines only there: a
// carriage return, a line feed, or the two together make one line break. (Windows' own boxes
// read all three so.)
inline std::string BoxTextWithLineFeeds(const std::string& Text) {
  std::string out;
  out.reserve(Text.size());
  for (size_t i = 0; i < Text.size(); i++) {
    if (Text[i] == '\r') {
      out += '\n';
      if (i + 1 < Text.size() && Text[i + 1] == '\n') i++;
    } else {
      out += Text[i];
    }
  }
  return out;
}
