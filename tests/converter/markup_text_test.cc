// AppendMarkupEscaped on its own: every byte value, alone and among others,
// against the rule its header states, for text in an attribute value and
// for character data alone.

#include "converter/internal/markup_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/converter/test_support.h"

namespace textreel::internal {
namespace {

using textreel::testing::Bytes;

const char* QuotesName(Quotes quotes) {
  return quotes == Quotes::kEscaped ? "quotes escaped" : "quotes kept";
}

constexpr Quotes kBothQuotes[] = {Quotes::kEscaped, Quotes::kKept};

// The rule: & < > always become character references, " and ' only where
// the quotes are escaped, and every other byte stays as it is.
std::string ExpectedForByte(unsigned char byte, Quotes quotes) {
  if (byte == '&') return "&amp;";
  if (byte == '<') return "&lt;";
  if (byte == '>') return "&gt;";
  if (quotes == Quotes::kEscaped && byte == '"') return "&quot;";
  if (quotes == Quotes::kEscaped && byte == '\'') return "&#39;";
  return std::string(1, static_cast<char>(byte));
}

std::string Escaped(std::string_view text, Quotes quotes) {
  std::string out;
  AppendMarkupEscaped(out, text, quotes);
  return out;
}

TEST(AppendMarkupEscaped, EscapesEachByteValueByTheRule) {
  for (const Quotes quotes : kBothQuotes) {
    SCOPED_TRACE(QuotesName(quotes));
    for (int value = 0; value < 256; ++value) {
      SCOPED_TRACE(::testing::Message() << "byte " << value);
      const auto byte = static_cast<unsigned char>(value);
      const std::string alone(1, static_cast<char>(byte));
      EXPECT_EQ(Escaped(alone, quotes), ExpectedForByte(byte, quotes));
      // Between letters, so that a byte's reference is seen not to swallow
      // or change its neighbours.
      EXPECT_EQ(Escaped("a" + alone + "b", quotes),
                "a" + ExpectedForByte(byte, quotes) + "b");
    }
  }
}

TEST(AppendMarkupEscaped, EscapesAllByteValuesInOneText) {
  std::string text;
  for (int value = 0; value < 256; ++value) {
    text += static_cast<char>(value);
  }
  for (const Quotes quotes : kBothQuotes) {
    SCOPED_TRACE(QuotesName(quotes));
    std::string expected;
    for (const char byte : text) {
      expected += ExpectedForByte(static_cast<unsigned char>(byte), quotes);
    }
    EXPECT_EQ(Escaped(text, quotes), expected);
  }
}

struct EscapeCase {
  const char* name;
  std::string text;
  std::string quotes_escaped;
  std::string quotes_kept;
};

TEST(AppendMarkupEscaped, EscapesTexts) {
  const std::vector<EscapeCase> cases = {
      {"empty text", "", "", ""},
      {"text with nothing to escape", "frame 1 of 3", "frame 1 of 3",
       "frame 1 of 3"},
      {"a tag stays text", "<b>x</b>", "&lt;b&gt;x&lt;/b&gt;",
       "&lt;b&gt;x&lt;/b&gt;"},
      {"a character reference is escaped again, not kept", "&amp;&lt;",
       "&amp;amp;&amp;lt;", "&amp;amp;&amp;lt;"},
      {"the end of a CDATA section cannot appear", "]]>", "]]&gt;", "]]&gt;"},
      {"quotes that would end an attribute value", "say \"hi\", it's",
       "say &quot;hi&quot;, it&#39;s", "say \"hi\", it's"},
      {"runs of the same byte", "<<&&>>", "&lt;&lt;&amp;&amp;&gt;&gt;",
       "&lt;&lt;&amp;&amp;&gt;&gt;"},
      {"UTF-8 passes through byte for byte", "\xC3\xA9\xE2\x94\x80<",
       "\xC3\xA9\xE2\x94\x80&lt;", "\xC3\xA9\xE2\x94\x80&lt;"},
      {"NUL and control bytes pass through", Bytes("a\0\t\x1B<"),
       Bytes("a\0\t\x1B&lt;"), Bytes("a\0\t\x1B&lt;")},
  };
  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Escaped(c.text, Quotes::kEscaped), c.quotes_escaped);
    EXPECT_EQ(Escaped(c.text, Quotes::kKept), c.quotes_kept);
  }
}

// The writers build a page in one string; escaping a text must add to it,
// not replace it.
TEST(AppendMarkupEscaped, AppendsToWhatTheStringHolds) {
  for (const Quotes quotes : kBothQuotes) {
    SCOPED_TRACE(QuotesName(quotes));
    std::string out = "<title>";
    AppendMarkupEscaped(out, "a&b", quotes);
    AppendMarkupEscaped(out, "", quotes);
    AppendMarkupEscaped(out, "<c>", quotes);
    EXPECT_EQ(out, "<title>a&amp;b&lt;c&gt;");
  }
}

// A font's name is user text put into a <style> of HTML or XML: nothing in
// it may end the string, the rule or the element.
TEST(AppendCssString, QuotesTextSoThatNothingInItEndsTheStringOrTheStyle) {
  const struct {
    const char* name;
    std::string text;
    std::string css;
  } cases[] = {
      {"plain", "Fira Code", R"("Fira Code")"},
      {"empty", "", R"("")"},
      {"quotes and backslashes", R"(a"b\c'd)", R"("a\22 b\5c c'd")"},
      {"markup", "</style><b>&amp;", R"("\3c /style\3e \3c b\3e \26 amp;")"},
      {"a line end and control bytes; a hex digit after an escape",
       Bytes("a\nb\x01"
             "c\x7F"),
       R"("a\a b\1 c\7f ")"},
      {"UTF-8 passes through", "\xE6\x98\x8E\xE6\x9C\x9D",
       "\"\xE6\x98\x8E\xE6\x9C\x9D\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = "font-family:";
    AppendCssString(out, c.text);
    EXPECT_EQ(out, "font-family:" + c.css);
  }
}

}  // namespace
}  // namespace textreel::internal
