// Pointer scripts, the text form of a run: one line a frame, read from a buffer or piece by
// piece, and written one line at a time. Standard C++ only, so every build and tool shares it.
//
//   X Y        the pointer at (X, Y), client coordinates of the drawing area (signed decimal
//              integers, magnitude at most MaxScriptCoordinate)
//   inactive   the application loses the focus
//   active     the application gets the focus back
//   close      the main window is closed; nothing after it is read
//   blank, or starting with '#': skipped
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

enum class TScriptLineKind { Point, Inactive, Active, Close };

struct TScriptLine {
  TScriptLineKind Kind = TScriptLineKind::Point;
  TPoint Pointer;  // for Point
  friend bool operator==(const TScriptLine&, const TScriptLine&) = default;
};

// A script's lines, held compactly and read back in order: a line is a byte or two for a
// pointer that moves little (its moves are kept, not its positions), at most ten.
class TScript {
 public:
  TScript() = default;
  TScript(const std::vector<TScriptLine>& Lines);  // NOLINT: a list of lines is a script
  void Add(const TScriptLine& Line);
  size_t Size() const { return Count; }
  bool Empty() const { return Count == 0; }
  const TScriptLine& Back() const { return Last; }  // when not Empty()
  // Empties the script and gives its memory back.
  void Clear();
  // The lines one at a time, from the first.
  class TCursor {
   public:
    explicit TCursor(const TScript& Script) : Script(&Script) {}
    // The next line into Line; false after the last.
    bool Next(TScriptLine& Line);

   private:
    const TScript* Script;
    size_t At = 0;
    TPoint Previous;
  };
  TCursor Cursor() const { return TCursor(*this); }
  // All of them, decoded.
  std::vector<TScriptLine> Lines() const;

 private:
  std::vector<uint8_t> Bytes;
  size_t Count = 0;
  TPoint Previous;  // the last point added
  TScriptLine Last;
};

constexpr int64_t MaxScriptCoordinate = 16000000;
// A script is at most this long: a longer one is refused, unless a "close" ends it within.
constexpr size_t MaxScriptBytes = size_t{64} << 20;
// At most this many bytes of an offending word are quoted in a message.
constexpr size_t MaxQuotedBytes = 40;

// A word from the input as a message quotes it: cut after MaxQuotedBytes, at a character's
// start, with "..." after it.
std::string QuoteWord(std::string_view Word);

// Reads a script as its bytes arrive. The first bad line ends the reading with Error set,
// "line 7: expected ..." (the caller puts its own name in front); so does input past
// MaxScriptBytes. A "close" ends it too, and the bytes after it are not looked at.
class TScriptReader {
 public:
  // Takes the next bytes. False once the reading is over: Closed(), or Error says why.
  bool Feed(std::string_view Bytes);
  // The input has ended: takes a last line that has no line feed. False when it is bad.
  bool Finish();
  bool Closed() const { return !Lines.Empty() && Lines.Back().Kind == TScriptLineKind::Close; }

  TScript Lines;      // up to and with the first "close"
  std::string Error;  // "" while the script is good

 private:
  bool Line(std::string_view Text);
  std::string Pending;  // the start of a line whose end has not come yet
  size_t Total = 0;     // bytes taken so far
  size_t Number = 0;    // lines read so far
};

// A whole script held in one buffer. False, with the reader's Error, for a bad one.
bool ParseScript(std::string_view Text, TScript& Lines, std::string& Error);

// The longest line ScriptLineText writes, its line feed included.
constexpr size_t MaxScriptLineBytes = 24;
// Writes one line as a script has it, ending in a line feed, into Out (at least
// MaxScriptLineBytes long); returns its length. Allocates nothing.
size_t ScriptLineText(const TScriptLine& Line, char* Out);
