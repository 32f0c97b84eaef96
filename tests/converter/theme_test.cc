// Theme files read as a recording's theme is spelled, and the colours a
// theme gives a frame file's lines: its 16 in place of xterm's, and no
// colour given as RGB changed.

#include "converter/text/theme.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/recording/theme_file.h"
#include "converter/text/line_decoder.h"
#include "converter/text/sgr.h"

namespace textreel {
namespace {

// Palette entry n holds the value n + 1, so the sixteen values all differ and a colour stored at
// the wrong index fails a comparison. The adjacent literals join into one string; the colon that
// ends the first palette row is what separates entry 7 from entry 8.
constexpr char kSixteen[] =
    R"({"fg": "#d0d0d0", "bg": "#1c1c1c", "palette": )"
    R"("#000001:#000002:#000003:#000004:#000005:#000006:#000007:#000008:)"
    R"(#000009:#00000a:#00000b:#00000c:#00000d:#00000e:#00000f:#000010"})";

TEST(Theme, ReadsAThemeOf8Or16Colours) {
  text::Theme theme;
  std::string reason;
  ASSERT_TRUE(recording::ReadTheme(kSixteen, theme, reason)) << reason;
  EXPECT_EQ(theme.foreground, 0xD0D0D0u);
  EXPECT_EQ(theme.background, 0x1C1C1Cu);
  for (std::uint32_t n = 0; n < 16; ++n) EXPECT_EQ(theme.palette[n], n + 1);

  // Eight: the bright colours are the eight again. Members it does not
  // know, and white space of several lines, are passed over.
  ASSERT_TRUE(recording::ReadTheme(
      "{\n  \"name\": \"x\",\n  \"fg\": \"#FFFFFF\",\n  \"bg\": \"#000000\",\n"
      "  \"palette\": \"#010101:#020202:#030303:#040404:#050505:#060606:"
      "#070707:#080808\"\n}\n",
      theme, reason))
      << reason;
  // The same theme object is read into a second time, so the values of the first read must be
  // overwritten. palette[9] held 0x0A and now repeats entry 9 - 8 = 1; palette[15] repeats entry
  // 7.
  EXPECT_EQ(theme.foreground, 0xFFFFFFu);
  EXPECT_EQ(theme.palette[1], 0x020202u);
  EXPECT_EQ(theme.palette[9], 0x020202u);
  EXPECT_EQ(theme.palette[15], 0x080808u);
}

TEST(Theme, RefusesWhatIsNoThemeAndSaysWhy) {
  // Eight valid colours, from which the cases build bad palettes. Cutting the last 8 characters
  // removes a colon and "#777777" and leaves seven colours; adding a lone colon leaves an empty
  // ninth entry, which is refused as a bad colour and not as a wrong count.
  const std::string eight =
      "#000000:#111111:#222222:#333333:#444444:#555555:#666666:#777777";
  const struct {
    std::string text;
    // Compared as a prefix of the real reason, so the first case fixes the words up to its colon
    // and leaves open what follows them.
    std::string reason;
  } cases[] = {
      {"", "it is no JSON: "},
      {"[1]", "it is no JSON object"},
      {R"({"bg": "#000000", "palette": ")" + eight + "\"}",
       "it has no \"fg\" colour (\"#rrggbb\")"},
      {R"({"fg": "red", "bg": "#000000", "palette": ")" + eight + "\"}",
       "its \"fg\" is no colour \"#rrggbb\""},
      {R"({"fg": "#000000", "bg": "#00000", "palette": ")" + eight + "\"}",
       "its \"bg\" is no colour \"#rrggbb\""},
      {R"({"fg": "#000000", "bg": "#000000"})",
       "it has no \"palette\" (8 or 16 colours \"#rrggbb\" joined by :)"},
      // Seven, nine, and a palette of colours that are no #rrggbb.
      {R"({"fg": "#000000", "bg": "#000000", "palette": ")" +
           eight.substr(0, eight.size() - 8) + "\"}",
       "its palette has 7 colours; a theme has 8 or 16"},
      {R"({"fg": "#000000", "bg": "#000000", "palette": ")" + eight +
           ":#888888\"}",
       "its palette has 9 colours; a theme has 8 or 16"},
      {R"({"fg": "#000000", "bg": "#000000", "palette": "#000000::#111111"})",
       "its palette's colour 2 is no colour \"#rrggbb\""},
      {R"({"fg": "#000000", "bg": "#000000", "palette": ")" + eight + ":\"}",
       "its palette's colour 9 is no colour \"#rrggbb\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    text::Theme theme;
    std::string reason;
    EXPECT_FALSE(recording::ReadTheme(c.text, theme, reason));
    EXPECT_TRUE(reason.starts_with(c.reason)) << reason;
  }
}

TEST(Theme, ReadsAThemeFileAndRefusesOneTooLong) {
  MemoryByteSource source(kSixteen);
  text::Theme theme;
  ASSERT_TRUE(recording::ReadThemeFile(source, "t.json", theme).ok());
  EXPECT_EQ(theme.palette[15], 0x10u);

  // White space after the closing brace is still valid JSON, so the length alone can cause the
  // refusal. The text is longer than the limit by the length of kSixteen.
  const std::string long_theme =
      std::string(kSixteen) + std::string(recording::kMaxThemeBytes, ' ');
  source.SetBytes(long_theme);
  const Status status = recording::ReadThemeFile(source, "t.json", theme);
  EXPECT_EQ(status.Message(),
            "cannot read theme file \"t.json\": it is longer than a theme's "
            "64 KiB");
  // A short file that is JSON but no theme gets the same reason as ReadTheme gives for a missing
  // "fg", with the file's path put before it.
  source.SetBytes("{}");
  EXPECT_EQ(recording::ReadThemeFile(source, "t.json", theme).Message(),
            "cannot read theme file \"t.json\": it has no \"fg\" colour "
            "(\"#rrggbb\")");
}

TEST(Theme, NamesItsSixteenColoursAndLeavesTheOthersXterms) {
  text::Theme theme;
  std::string reason;
  ASSERT_TRUE(recording::ReadTheme(kSixteen, theme, reason)) << reason;
  const text::Palette palette = text::ThemePalette(theme);
  for (std::uint32_t n = 0; n < 256; ++n) {
    // The expected value switches at n = 16: entry 15 is 0x10 from the theme, entry 16 is whatever
    // PaletteColor gives.
    EXPECT_EQ(palette[n], n < 16 ? n + 1 : text::PaletteColor(n)) << n;
  }
}

TEST(Theme, ColoursTheColourNumbersOfALineAndNoColourGivenAsRgb) {
  text::Theme theme;
  std::string reason;
  ASSERT_TRUE(recording::ReadTheme(kSixteen, theme, reason)) << reason;
  // Red and green (31, 32) become theme colours 2 and 3, bright red (91)
  // 10, a red ground (41) 2, and 256-colour 1 (38;5;1) 2; the cube's 196
  // stays xterm's, and so does an RGB colour, even one that is xterm's red
  // (205, 0, 0) or the theme's own green.
  text::TextRow row;
  text::CellStyle style;
  text::DecodeCounts counts;
  // One letter follows each colour change, so each style can be told by its letter. The reset
  // after b drops the bright red before the ground is set for G, and the reset after G drops that
  // ground again; from n onwards each sequence simply replaces the foreground.
  text::DecodeLine(
      "\x1b[31mr\x1b[32mg\x1b[91mb\x1b[0m\x1b[41mG\x1b[0m"
      "\x1b[38;5;1mn\x1b[38;5;196mc\x1b[38;2;205;0;0mx\x1b[38;2;0;0;3my",
      text::TextEncoding::kUtf8, style, row, counts, text::ThemePalette(theme));
  EXPECT_EQ(row.text, "rgbGncxy");
  std::vector<std::pair<std::uint32_t, std::uint32_t>> colors;
  // Neighbouring letters differ in style, so the eight letters must give eight runs, in the order
  // of the text.
  for (const text::StyleRun& run : row.runs) {
    colors.emplace_back(run.style.foreground, run.style.background);
  }
  // A colour the line does not set stays marked as the default; the theme's own foreground and
  // background are not put in its place here.
  const std::uint32_t kDefault = text::kDefaultColor;
  // Number 31 picks palette index 1, whose value is 2, and 91 picks index 8 + 1 = 9, whose value
  // is 10. Cube colour 196 is 16 + 5 * 36, full red and nothing else, hence 0xFF0000. The last two
  // come straight from their RGB numbers: 205 is 0xCD, and 0;0;3 is 3.
  EXPECT_EQ(colors, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                        {2, kDefault},
                        {3, kDefault},
                        {10, kDefault},
                        {kDefault, 2},
                        {2, kDefault},
                        {0xFF0000, kDefault},
                        {0xCD0000, kDefault},
                        {3, kDefault}}));
}

}  // namespace
}  // namespace textreel
