// The pointer script reader and writer: the grammar, its messages, reading piece by piece.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/script.h"
#include "tests/script_cases.h"

namespace {

using namespace script_cases;

// Each case's text goes through ParseScript in one call and then through a fresh TScriptReader;
// the parsed lines are compared only where no error is expected.
TEST(Script, LinesAndMessagesWholeAndPieceByPiece) {
  for (const TCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    TScript lines;
    std::string error;
    EXPECT_EQ(ParseScript(c.Text, lines, error), c.Error.empty());
    EXPECT_EQ(error, c.Error);
    if (c.Error.empty()) {
      EXPECT_EQ(lines.Lines(), c.Lines);
    }

    // Byte by byte, as a stream may deliver it: the same result.
    TScriptReader reader;
    for (char ch : c.Text) {
      // A false from Feed only ends the loop; the verdict comes from Finish, which must still
      // return false for a refused script, with its message in Error.
      if (!reader.Feed(std::string_view(&ch, 1))) break;
    }
    EXPECT_EQ(reader.Finish(), c.Error.empty());
    EXPECT_EQ(reader.Error, c.Error);
    if (c.Error.empty()) {
      EXPECT_EQ(reader.Lines.Lines(), c.Lines);
    }
  }
}

TEST(Script, LongerThanTheBoundIsRefusedUnlessClosedWithin) {
  std::string text(MaxScriptBytes + 1, ' ');
  TScript lines;
  std::string error;
  EXPECT_FALSE(ParseScript(text, lines, error));
  EXPECT_EQ(error, "the script is longer than 64 MiB");

  // The six characters of "close\n" replace six spaces, so the text is still one byte over the
  // bound and only the close line can make it acceptable.
  text.replace(0, 6, "close\n");
  EXPECT_TRUE(ParseScript(text, lines, error)) << error;
  EXPECT_EQ(lines.Lines(), std::vector<TScriptLine>{L(K::Close)});

  text.assign(MaxScriptBytes, ' ');  // exactly the bound is fine
  EXPECT_TRUE(ParseScript(text, lines, error)) << error;
}

TEST(Script, WrittenLinesReadBackTheSame) {
  const std::vector<TScriptLine> script = {
      P(0, 0),   P(-16000000, 16000000), P(639, 479), L(K::Inactive),
      P(-1, -2), L(K::Active),           L(K::Close)};
  std::string text;
  for (const TScriptLine& line : script) {
    char buffer[MaxScriptLineBytes];
    // The returned length bounds the append, so the buffer needs no terminating zero.
    text.append(buffer, ScriptLineText(line, buffer));
  }
  // Comparing the exact text catches a writer and reader that share the same mistake, which
  // reading back alone would miss.
  EXPECT_EQ(text, "0 0\n-16000000 16000000\n639 479\ninactive\n-1 -2\nactive\nclose\n");
  TScript lines;
  std::string error;
  ASSERT_TRUE(ParseScript(text, lines, error)) << error;
  EXPECT_EQ(lines.Lines(), script);

  char widest[MaxScriptLineBytes];
  // INT32_MIN takes 11 characters, so the widest line is 11 + 1 + 11 + 1 = 24 bytes with its space
  // and newline, filling the buffer exactly.
  EXPECT_EQ(ScriptLineText(P(INT32_MIN, INT32_MIN), widest), MaxScriptLineBytes);
}

}  // namespace
