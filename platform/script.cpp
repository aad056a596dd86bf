// Pointer scripts: the line grammar, its range check and its messages, and the writing of a line.
#include "platform/script.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// A carriage return counts as a blank, so lines ending in CR LF read like those ending in LF. The
// line feed itself is not listed: Feed cuts it off before a line gets here.
bool IsBlank(char C) {
  return C == ' ' || C == '\t' || C == '\r' || C == '\v' || C == '\f';
}

// The line's first words: at most Max, and the count of all of them.
size_t Words(std::string_view Line, std::string_view* Out, size_t Max) {
  size_t count = 0, i = 0;
  while (i < Line.size()) {
    while (i < Line.size() && IsBlank(Line[i])) i++;
    const size_t start = i;
    while (i < Line.size() && !IsBlank(Line[i])) i++;
    if (i > start) {
      // Words past Max are counted but not stored, so "1 2 3" with Max 2 gives 3 and the caller
      // can refuse the line.
      if (count < Max) Out[count] = Line.substr(start, i - start);
      count++;
    }
  }
  return count;
}

enum class TNumber { Ok, NotANumber, OutOfRange };

// A signed decimal integer, the whole word: an optional sign and at least one digit.
TNumber ParseSigned(std::string_view Word, int64_t& Value) {
  std::string_view digits = Word;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return TNumber::NotANumber;
  // With every character known to be a digit, the conversion below can fail only by overflow. So
  // "12x" is NotANumber, while twenty-five nines are OutOfRange. Value is written only on Ok.
  for (char c : digits) {
    if (c < '0' || c > '9') return TNumber::NotANumber;
  }
  uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  if (ec != std::errc{} || end != digits.data() + digits.size() ||
      magnitude > static_cast<uint64_t>(MaxScriptCoordinate)) {
    return TNumber::OutOfRange;
  }
  Value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  return TNumber::Ok;
}

// Seven bits a byte, lowest first, the top bit set on all but the last: 300 becomes 0xAC 0x02.
void PutVarint(std::vector<uint8_t>& Out, uint64_t Value) {
  while (Value >= 0x80) {
    Out.push_back(static_cast<uint8_t>(Value | 0x80));
    Value >>= 7;
  }
  Out.push_back(static_cast<uint8_t>(Value));
}

// At must stand at the start of a number PutVarint wrote, since the end of In is not checked; it
// is left just past that number.
uint64_t GetVarint(const std::vector<uint8_t>& In, size_t& At) {
  uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    const uint8_t b = In[At++];
    value |= uint64_t{b & 0x7Fu} << shift;
    if (b < 0x80) return value;
  }
}

// A move as a count: 0, -1, 1, -2, 2 ... are 0, 1, 2, 3, 4 ...
uint64_t ZigZag(int64_t Value) {
  // The right shift gives all ones for a negative value, which flips the doubled bits: -2 doubled
  // is -4, and flipped it is 3. Small moves either way thus stay small counts.
  return (static_cast<uint64_t>(Value) << 1) ^ static_cast<uint64_t>(Value >> 63);
}

int64_t UnZigZag(uint64_t Value) {
  return static_cast<int64_t>(Value >> 1) ^ -static_cast<int64_t>(Value & 1);
}

}  // namespace

// A line is a count whose lowest bit tells its kind: 0 for a point, whose other bits are its
// move across and which a count of its move down follows; 1 for the others, "inactive",
// "active" and "close" as 0, 1 and 2 in the other bits.
TScript::TScript(const std::vector<TScriptLine>& Lines) {
  for (const TScriptLine& line : Lines) Add(line);
}

// Previous changes with points only, so a focus line between two points leaves the next move
// measured from the last point. A first point (5, -3) is a move from the origin: 5 becomes 10,
// doubled 20, and -3 becomes 5, giving the bytes 0x14 0x05.
void TScript::Add(const TScriptLine& Line) {
  switch (Line.Kind) {
    case TScriptLineKind::Point:
      // Widened first, as the difference of two 32-bit coordinates may not fit in 32 bits.
      PutVarint(Bytes, ZigZag(int64_t{Line.Pointer.X} - Previous.X) << 1);
      PutVarint(Bytes, ZigZag(int64_t{Line.Pointer.Y} - Previous.Y));
      Previous = Line.Pointer;
      Last = Line;
      break;
    case TScriptLineKind::Inactive:
    case TScriptLineKind::Active:
    case TScriptLineKind::Close:
      // Relies on Point being first in the enumeration and the others following in this order;
      // Next adds the 1 back. The bytes are 1, 3 and 5.
      PutVarint(Bytes, (static_cast<uint64_t>(Line.Kind) - 1) << 1 | 1);
      Last = TScriptLine{Line.Kind, TPoint{}};
      break;
  }
  Count++;
}

void TScript::Clear() {
  // Swapping with an empty vector releases the storage, which clear() would keep.
  std::vector<uint8_t>().swap(Bytes);
  Count = 0;
  // Back to the origin, where a new cursor starts too; otherwise the first point added afterwards
  // would decode shifted.
  Previous = TPoint{};
  Last = TScriptLine{};
}

// Mirrors Add, summing the moves in the cursor's own Previous. It reads the script's bytes in
// place, so the script must outlive the cursor, and a Clear() leaves an old cursor's position
// meaningless.
bool TScript::TCursor::Next(TScriptLine& Line) {
  if (At >= Script->Bytes.size()) return false;
  const uint64_t first = GetVarint(Script->Bytes, At);
  if (first & 1) {
    Line = TScriptLine{static_cast<TScriptLineKind>((first >> 1) + 1), TPoint{}};
    return true;
  }
  const int64_t x = Previous.X + UnZigZag(first >> 1);
  const int64_t y = Previous.Y + UnZigZag(GetVarint(Script->Bytes, At));
  Previous = TPoint{static_cast<int32_t>(x), static_cast<int32_t>(y)};
  Line = TScriptLine{TScriptLineKind::Point, Previous};
  return true;
}

std::vector<TScriptLine> TScript::Lines() const {
  std::vector<TScriptLine> lines;
  lines.reserve(Count);
  TCursor cursor = Cursor();
  for (TScriptLine line; cursor.Next(line);) lines.push_back(line);
  return lines;
}

std::string QuoteWord(std::string_view Word) {
  if (Word.size() <= MaxQuotedBytes) return std::string(Word);
  // Word[cut] is the first byte left out. While it is a UTF-8 continuation byte the cut steps
  // back, so a two-byte character at bytes 39 and 40 is dropped whole.
  size_t cut = MaxQuotedBytes;
  while (cut > 0 && (static_cast<unsigned char>(Word[cut]) & 0xC0) == 0x80) cut--;
  return std::string(Word.substr(0, cut)) + "...";
}

bool TScriptReader::Line(std::string_view Text) {
  // Counted before anything is skipped, so blank lines and remarks keep the numbers in messages in
  // step with the text.
  ++Number;
  std::string_view words[2];
  const size_t count = Words(Text, words, 2);
  if (count == 0 || words[0][0] == '#') return true;
  TScriptLine line;
  if (count == 1 && words[0] == "inactive") {
    line.Kind = TScriptLineKind::Inactive;
  } else if (count == 1 && words[0] == "active") {
    line.Kind = TScriptLineKind::Active;
  } else if (count == 1 && words[0] == "close") {
    line.Kind = TScriptLineKind::Close;
  } else {
    bool ok = count == 2;
    int64_t xy[2] = {0, 0};
    for (size_t i = 0; ok && i < 2; i++) {
      switch (ParseSigned(words[i], xy[i])) {
        case TNumber::Ok:
          break;
        case TNumber::NotANumber:
          ok = false;
          break;
        case TNumber::OutOfRange:
          // Words are judged left to right: "99999999 x" is reported as out of range, "x 99999999"
          // as a malformed line.
          Error = "line " + std::to_string(Number) + ": coordinate " + QuoteWord(words[i]) +
                  " is out of range (magnitude at most " + std::to_string(MaxScriptCoordinate) +
                  ")";
          return false;
      }
    }
    if (!ok) {
      Error = "line " + std::to_string(Number) +
              ": expected \"X Y\", \"inactive\", \"active\" or \"close\"";
      return false;
    }
    line.Pointer = TPoint{static_cast<int32_t>(xy[0]), static_cast<int32_t>(xy[1])};
  }
  Lines.Add(line);
  return true;
}

bool TScriptReader::Feed(std::string_view Bytes) {
  if (!Error.empty() || Closed()) return false;
  // Total never passes MaxScriptBytes, so the subtraction can't wrap.
  const size_t take = std::min(Bytes.size(), MaxScriptBytes - Total);
  Total += take;
  // Lines are read where they are; only a line that runs on into the next piece is kept.
  std::string_view rest = Bytes.substr(0, take);
  // "10 2" followed by "0\n" is joined here and read as "10 20".
  if (!Pending.empty()) {
    const size_t end = rest.find('\n');
    if (end == std::string_view::npos) {
      Pending.append(rest);
      rest = {};
    } else {
      Pending.append(rest.substr(0, end));
      rest.remove_prefix(end + 1);
      const bool ok = Line(Pending);
      std::string().swap(Pending);
      if (!ok || Closed()) return false;
    }
  }
  for (size_t end; (end = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(end + 1)) {
    if (!Line(rest.substr(0, end))) return false;
    if (Closed()) return false;
  }
  Pending.append(rest);
  // Tested only after the lines within the limit are read, so a "close" or a bad line among them
  // decides the outcome first.
  if (take < Bytes.size()) {
    Error = "the script is longer than " + std::to_string(MaxScriptBytes >> 20) + " MiB";
    return false;
  }
  return true;
}

bool TScriptReader::Finish() {
  if (!Error.empty()) return false;
  if (Closed() || Pending.empty()) return true;
  const bool ok = Line(Pending);
  std::string().swap(Pending);
  return ok;
}

bool ParseScript(std::string_view Text, TScript& Lines, std::string& Error) {
  TScriptReader reader;
  // The result can be ignored: Finish fails if an Error is set and succeeds after a "close". Lines
  // receives what was read before a bad line, even on failure.
  reader.Feed(Text);
  const bool ok = reader.Finish();
  Lines = std::move(reader.Lines);
  Error = std::move(reader.Error);
  return ok;
}

// No terminating NUL is written, so callers must go by the length: (-5, 12) gives "-5 12" and a
// line feed, 6 bytes.
size_t ScriptLineText(const TScriptLine& Line, char* Out) {
  const char* word = nullptr;
  switch (Line.Kind) {
    case TScriptLineKind::Inactive:
      word = "inactive\n";
      break;
    case TScriptLineKind::Active:
      word = "active\n";
      break;
    case TScriptLineKind::Close:
      word = "close\n";
      break;
    case TScriptLineKind::Point: {
      // Two 32-bit integers of at most 11 characters each, a space and a line feed.
      char* p = std::to_chars(Out, Out + 11, Line.Pointer.X).ptr;
      *p++ = ' ';
      p = std::to_chars(p, p + 11, Line.Pointer.Y).ptr;
      *p++ = '\n';
      return static_cast<size_t>(p - Out);
    }
  }
  const size_t n = std::strlen(word);
  std::memcpy(Out, word, n);
  return n;
}
