// Line breaking for the message box: a text's lines cut to a width, after a path separator or
// a space where the line has one, anywhere between two characters otherwise.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace msgbox {

// Breaks each LF-separated line of Text into lines no wider than MaxWidth, as Width measures
// them, after the line's last separator or space unless that leaves it less than half full; a
// single character wider than MaxWidth goes on a line of its own. UTF-8 sequences are
// never split, and a break after a space keeps the space at the end of its line.
inline std::vector<std::string> WrapLines(const std::string& Text, int MaxWidth,
                                          const std::function<int(const std::string&)>& Width) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t end = std::min(Text.find('\n', start), Text.size());
    const std::string line = Text.substr(start, end - start);
    std::string current;
    size_t lastBreak = std::string::npos;  // in current: the length up to a break opportunity
    size_t i = 0;
    while (i < line.size()) {
      size_t next = i + 1;  // past one UTF-8 character
      while (next < line.size() && (static_cast<unsigned char>(line[next]) & 0xC0) == 0x80) next++;
      const std::string ch = line.substr(i, next - i);
      if (!current.empty() && Width(current + ch) > MaxWidth) {
        // A break that would leave the line less than half full is not worth it.
        if (lastBreak != std::string::npos && lastBreak < current.size() &&
            2 * Width(current.substr(0, lastBreak)) >= MaxWidth) {
          out.push_back(current.substr(0, lastBreak));
          current.erase(0, lastBreak);
        } else {
          out.push_back(current);
          current.clear();
        }
        const size_t sep = current.find_last_of("/\\ ");
        lastBreak = sep == std::string::npos ? std::string::npos : sep + 1;
        continue;  // the character again, on the new line
      }
      current += ch;
      if (ch == "/" || ch == "\\" || ch == " ") lastBreak = current.size();
      i = next;
    }
    out.push_back(current);
    if (end >= Text.size()) break;
    start = end + 1;
  }
  return out;
}

}  // namespace msgbox
