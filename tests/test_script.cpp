// The pointer script reader and writer: the grammar, its messages, reading piece by piece.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/script.h"

namespace {

using K = TScriptLineKind;

TScriptLine P(int32_t X, int32_t Y) {
  return TScriptLine{K::Point, TPoint{X, Y}};
}
TScriptLine L(K Kind) {
  return TScriptLine{Kind, TPoint{}};
}

// An empty Error means that parsing must succeed, and only then is Lines compared.
struct TCase {
  const char* Name;
  std::string Text;
  std::vector<TScriptLine> Lines;
  std::string Error;  // "" for a good script
};

const std::string Expected = "expected \"X Y\", \"inactive\", \"active\" or \"close\"";

std::vector<TCase> Cases() {
  return {
      {"empty", "", {}, ""},
      {"points and focus",
       "1 2\ninactive\n-3 +4\nactive\n",
       {P(1, 2), L(K::Inactive), P(-3, 4), L(K::Active)},
       ""},
      {"last line without a line feed", "5 6", {P(5, 6)}, ""},
      {"blanks, comments, tabs and CR LF", "\n  # a note\n\t7\t 8 \r\n\r\n#9 9\n", {P(7, 8)}, ""},
      {"limits", "16000000 -16000000\n-0 +0\n", {P(16000000, -16000000), P(0, 0)}, ""},
      {"close ends it; the rest is not read", "1 1\nclose\nnonsense\n", {P(1, 1), L(K::Close)}, ""},
      {"a bad line is named by its number", "1 1\n\n# c\nfoo\n", {P(1, 1)}, "line 4: " + Expected},
      {"three numbers", "1 2 3\n", {}, "line 1: " + Expected},
      {"one number", "1\n", {}, "line 1: " + Expected},
      {"a sign alone", "- 1\n", {}, "line 1: " + Expected},
      {"a word after close on its line", "close now\n", {}, "line 1: " + Expected},
      {"out of range",
       "0 0\n16000001 0\n",
       {P(0, 0)},
       "line 2: coordinate 16000001 is out of range (magnitude at most 16000000)"},
      {"past 64 bits",
       "0 -99999999999999999999999\n",
       {},
       "line 1: coordinate -99999999999999999999999 is out of range (magnitude at most "
       "16000000)"},
      {"a long word is quoted at most 40 bytes",
       "0 " + std::string(45, '9') + "\n",
       {},
       "line 1: coordinate " + std::string(40, '9') +
           "... is out of range (magnitude at most 16000000)"},
  };
}

TEST(Script, LinesAndMessagesWholeAndPieceByPiece) {
  for (const TCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    std::vector<TScriptLine> lines;
    std::string error;
    EXPECT_EQ(ParseScript(c.Text, lines, error), c.Error.empty());
    EXPECT_EQ(error, c.Error);
    if (c.Error.empty()) {
      EXPECT_EQ(lines, c.Lines);
    }

    // Byte by byte, as a stream may deliver it: the same result.
    TScriptReader reader;
    // A false from Feed ends the feeding, but Finish is still called: its verdict and Error must
    // match those of the whole-text parse.
    for (char ch : c.Text) {
      if (!reader.Feed(std::string_view(&ch, 1))) break;
    }
    // Needed for a last line without a line feed: after "5 6" another digit could still follow,
    // and only Finish tells the reader that none will.
    EXPECT_EQ(reader.Finish(), c.Error.empty());
    EXPECT_EQ(reader.Error, c.Error);
    if (c.Error.empty()) {
      EXPECT_EQ(reader.Lines, c.Lines);
    }
  }
}

TEST(Script, LongerThanTheBoundIsRefusedUnlessClosedWithin) {
  // One byte over the bound, and nothing but blanks, so that the length is the only ground for
  // refusal.
  std::string text(MaxScriptBytes + 1, ' ');
  std::vector<TScriptLine> lines;
  std::string error;
  EXPECT_FALSE(ParseScript(text, lines, error));
  EXPECT_EQ(error, "the script is longer than 64 MiB");

  // Six characters replace six blanks, so the text is still one byte too long. It passes because
  // close ends the script within the bound.
  text.replace(0, 6, "close\n");
  EXPECT_TRUE(ParseScript(text, lines, error)) << error;
  EXPECT_EQ(lines, std::vector<TScriptLine>{L(K::Close)});

  text.assign(MaxScriptBytes, ' ');  // exactly the bound is fine
  EXPECT_TRUE(ParseScript(text, lines, error)) << error;
}

TEST(Script, WrittenLinesReadBackTheSame) {
  // Takes in every line kind the cases use, and both ends of the coordinate range the reader
  // accepts.
  const std::vector<TScriptLine> script = {
      P(0, 0),   P(-16000000, 16000000), P(639, 479), L(K::Inactive),
      P(-1, -2), L(K::Active),           L(K::Close)};
  std::string text;
  for (const TScriptLine& line : script) {
    char buffer[MaxScriptLineBytes];
    // ScriptLineText fills the buffer while the arguments are evaluated, before append copies from
    // it. Its returned length bounds the copy, so no terminating zero is needed.
    text.append(buffer, ScriptLineText(line, buffer));
  }
  EXPECT_EQ(text, "0 0\n-16000000 16000000\n639 479\ninactive\n-1 -2\nactive\nclose\n");
  std::vector<TScriptLine> lines;
  std::string error;
  ASSERT_TRUE(ParseScript(text, lines, error)) << error;
  EXPECT_EQ(lines, script);

  char widest[MaxScriptLineBytes];
  // INT32_MIN takes 11 characters, so the line is 11 + 1 + 11 + 1 = 24 bytes with the blank and
  // the line feed. The constant has to equal that exactly, though the reader would refuse such
  // coordinates.
  EXPECT_EQ(ScriptLineText(P(INT32_MIN, INT32_MIN), widest), MaxScriptLineBytes);
}

}  // namespace
