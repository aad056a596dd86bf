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

// A usage laid out for a box, whose typeface is proportional and whose lines it wraps itself:
// each option's row ("  --img DIR      take the ...", with its indented continuation lines)
// becomes one paragraph, "--img DIR: take the ...", the usage line one paragraph with its
// other forms on lines of their own, and a paragraph of plain lines one line;
// the groups (what went wrong, the usage line, the options, the notes after them) are
// parted by an empty line. Lines in other shapes stay as they are.
inline std::string UsageForBox(const std::string& Text) {
  enum TKind { None, Plain, Usage, Row };
  std::string out;
  TKind last = None;
  size_t at = 0;
  while (at <= Text.size()) {
    size_t end = Text.find('\n', at);
    if (end == std::string::npos) end = Text.size();
    const std::string line = Text.substr(at, end - at);
    at = end + 1;
    const size_t text = line.find_first_not_of(' ');
    if (text == std::string::npos) continue;
    TKind kind = Plain;
    std::string part = line.substr(text);
    if (line.rfind("usage: ", 0) == 0) {
      kind = Usage;
    } else if (text == 2 && line.compare(2, 2, "--") == 0) {
      const size_t gap = line.find("  ", 2);
      const size_t words = gap == std::string::npos ? gap : line.find_first_not_of(' ', gap);
      kind = Row;
      part = words == std::string::npos ? line.substr(2)
                                        : line.substr(2, gap - 2) + ": " + line.substr(words);
    } else if (text >= 4 && last == Row) {
      out += ' ' + part;  // the row goes on
      continue;
    } else if (text >= 4 && last == Usage) {
      // The usage line goes on ("[--scale N]"), or its other form follows on a line of its own.
      out += (part[0] == '[' ? " " : "\n") + part;
      continue;
    }
    if (last == None) {
      out += part;
    } else if (kind == Plain && last == Plain) {
      out += ' ' + part;
    } else {
      out += kind == last && kind == Row ? "\n" : "\n\n";
      out += part;
    }
    last = kind;
  }
  return out;
}
