// The pointer scripts' grammar as one table of cases, which both the reader (test_script.cpp)
// and the replay tool (test_replay.cpp) run: what each script reads as, or the message that
// refuses it.
#pragma once

#include <string>
#include <vector>

#include "platform/script.h"

namespace script_cases {

using K = TScriptLineKind;

// The parameters are the values after parsing, so the text "-3 +4" is matched by P(-3, 4), the
// plus sign leaving no trace.
inline TScriptLine P(int32_t X, int32_t Y) {
  return TScriptLine{K::Point, TPoint{X, Y}};
}
// For the kinds that carry no coordinates; the empty braces zero the point, so no field is left
// indeterminate.
inline TScriptLine L(K Kind) {
  return TScriptLine{Kind, TPoint{}};
}

struct TCase {
  const char* Name;
  std::string Text;
  std::vector<TScriptLine> Lines;  // up to the bad line, for a bad script
  std::string Error;               // "" for a good script
};

// The tail of each refusal that isn't about range; a case puts "line N: " before it.
inline const std::string Expected = "expected \"X Y\", \"inactive\", \"active\" or \"close\"";

// Word is text, not a number, because it may exceed 64 bits. It goes in unchanged, so the caller
// does any shortening: 45 nines are passed as 40 and "...".
inline std::string OutOfRange(int Line, const std::string& Word) {
  return "line " + std::to_string(Line) + ": coordinate " + Word +
         " is out of range (magnitude at most 16000000)";
}

// Each call builds a new table, so keep the returned vector alive while using references into it.
// The range cases sit on both sides of the limit: 16000000 reads, 16000001 is refused, and
// likewise below zero.
inline std::vector<TCase> Cases() {
  return {
      {"empty", "", {}, ""},
      {"points and focus",
       "1 2\ninactive\n-3 +4\nactive\n",
       {P(1, 2), L(K::Inactive), P(-3, 4), L(K::Active)},
       ""},
      {"last line without a line feed", "5 6", {P(5, 6)}, ""},
      {"blanks, comments, tabs and CR LF",
       "\n  # a note\n\t7\t 8 \r\n\r\n#9 9\n\tinactive \r\nactive\t\n",
       {P(7, 8), L(K::Inactive), L(K::Active)},
       ""},
      {"limits", "16000000 -16000000\n-0 +0\n", {P(16000000, -16000000), P(0, 0)}, ""},
      {"close ends it; the rest is not read", "1 1\nclose\nnonsense\n", {P(1, 1), L(K::Close)}, ""},
      {"a bad line is named by its number", "1 1\n\n# c\nfoo\n", {P(1, 1)}, "line 4: " + Expected},
      {"three numbers", "1 2 3\n", {}, "line 1: " + Expected},
      {"one number", "1\n", {}, "line 1: " + Expected},
      {"a sign alone", "- 1\n", {}, "line 1: " + Expected},
      {"a fraction", "1.5 2\n", {}, "line 1: " + Expected},
      {"a number with a letter after it", "1 2x\n", {}, "line 1: " + Expected},
      {"a word in capitals", "Close\n", {}, "line 1: " + Expected},
      {"a word after inactive", "1 1\ninactive now\n", {P(1, 1)}, "line 2: " + Expected},
      {"a number after inactive", "inactive 5\n", {}, "line 1: " + Expected},
      {"a word after active", "active now\n", {}, "line 1: " + Expected},
      {"a word after close on its line", "close now\n", {}, "line 1: " + Expected},
      {"out of range", "0 0\n16000001 0\n", {P(0, 0)}, OutOfRange(2, "16000001")},
      {"out of range below", "-16000001 0\n", {}, OutOfRange(1, "-16000001")},
      {"past 64 bits",
       "0 -99999999999999999999999\n",
       {},
       OutOfRange(1, "-99999999999999999999999")},
      {"a long word is quoted at most 40 bytes",
       "0 " + std::string(45, '9') + "\n",
       {},
       OutOfRange(1, std::string(40, '9') + "...")},
  };
}

}  // namespace script_cases
