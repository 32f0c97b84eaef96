#include "converter/player/player_page.h"

#include <gtest/gtest.h>
#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "converter/byte_io.h"
#include "converter/conversion.h"
#include "converter/player/player_assets.h"
#include "tests/converter/reel_fixtures.h"

namespace textreel::player {
namespace {

using text::CellShape;
using text::CellStyle;
using text::StyleRun;
using text::TextReel;
using text::TextRow;

using testing::Plain;
using testing::Reel;
using testing::ReelOfHeights;

// The part of the JSON from "styles" on.
std::string Body(const std::string& json) {
  return json.substr(json.find("\"styles\""));
}

// A row of a wide cell and a cluster in red, bold and inverse, and a plain
// cell after them.
TextRow StyledRow() {
  TextRow styled;
  styled.text =
      "\xE4\xB8\x96"
      "e\xCC\x81!";
  styled.shapes = {{1, 2}, {2, 1}, {1, 1}};
  CellStyle red;
  red.foreground = 0xcd0000;
  red.flags = text::kBold | text::kInverse;
  styled.runs = {{red, 2}, {CellStyle{}, 1}};
  styled.columns = 4;
  return styled;
}

TEST(PlayerPage, SpellsTheReelsData) {
  const TextRow styled = StyledRow();

  std::vector<TextRow> twelve;
  for (int k = 0; k < 12; ++k) twelve.push_back(Plain(std::string(1, 'a' + k)));

  struct Case {
    const char* name;
    TextReel reel;
    std::string body;
  };
  const Case cases[] = {
      {"a row shown again in its place is '.', a new one '+', an earlier one "
       "its index",
       Reel({Plain("ab"), Plain("cd")}, 2, {1, 2, 1, 1, 2, 1}, {1, 3, 2}),
       R"("styles":[[-1,-1,0]],"rows":["ab","cd"],"frames":["++",".0,","1,."],)"
       R"("durations":[1,3,2]})"},
      {"indexes are in base 36",
       Reel(twelve, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 12, 11},
            std::vector<int>(14, 1)),
       R"("styles":[[-1,-1,0]],"rows":["a","b","c","d","e","f","g","h","i","j","k","l"],)"
       R"("frames":["+","+","+","+","+","+","+","+","+","+","+","+",".","a,"],)"
       R"("durations":[1,1,1,1,1,1,1,1,1,1,1,1,1,1]})"},
      {"wide cells, clusters and styles make a row of three parts",
       Reel({styled, Plain("\"\\")}, 2, {1, 2}, {1}),
       R"("styles":[[-1,-1,0],[13434880,-1,17]],)"
       "\"rows\":[[\"\xE4\xB8\x96"
       "e\xCC\x81!\",\"120\",[1,2,0,1]],"
       R"("\"\\"],"frames":["++"],)"
       R"("durations":[1]})"},
      {"rows that are spelled alike are one",
       Reel({Plain("x"), Plain("x")}, 1, {1, 2, 1}, {1, 1, 1}),
       R"("styles":[[-1,-1,0]],"rows":["x"],"frames":["+",".","."],)"
       R"("durations":[1,1,1]})"},
      {"a frame shorter than the reel sends its own rows alone, and a row "
       "past the frame before's own is no '.'",
       ReelOfHeights({Plain("x"), Plain("y"), Plain("z")}, 3,
                     {{1, 2, 3}, {1}, {}, {1, 2, 3}}, {1, 1, 1, 1}),
       R"("styles":[[-1,-1,0]],"rows":["x","y","z"],)"
       R"("frames":["+++",".","","0,1,2,"],"durations":[1,1,1,1]})"},
      {"a reel of empty frames has no rows, and its data its head",
       ReelOfHeights({}, 1, {{}, {}}, {2, 1}),
       R"("styles":[[-1,-1,0]],"rows":[],"frames":["",""],"durations":[2,1]})"},
      {"a reel of no frames gets one frame of empty rows", Reel({}, 2, {}, {}),
       R"("styles":[[-1,-1,0]],"rows":[""],"frames":["+0,"],"durations":[1]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Body(ReelJson(c.reel, text::PlayOptions{})), c.body);
  }
}

TEST(PlayerPage, SpellsHowThePagePlays) {
  const TextReel reel = Reel({Plain("a"), Plain("b")}, 1, {1, 2}, {1, 1});
  struct Case {
    const char* name;
    text::PlayOptions options;
    std::string head;
  };
  const Case cases[] = {
      {"the defaults", text::PlayOptions{"t", 300, {}, 1},
       R"({"version":1,"title":"t","width":1,"height":1,"tick":300,"loop":"forever","poster":0,)"},
      {"once, a title to escape, a poster past the end",
       text::PlayOptions{
           "a \"b\" \\ \x01", 67, {LoopSetting::Kind::kOnce, 0}, 9},
       R"({"version":1,"title":"a \"b\" \\ \u0001","width":1,"height":1,"tick":67,"loop":"once","poster":1,)"},
      {"a number of plays",
       text::PlayOptions{"", 1, {LoopSetting::Kind::kTimes, 3}, 2},
       R"({"version":1,"title":"","width":1,"height":1,"tick":1,"loop":3,"poster":1,)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string json = ReelJson(reel, c.options);
    EXPECT_EQ(json.substr(0, json.find("\"styles\"")), c.head);
  }
}

// The page's data block: one base64 text a line, one gzip member each.
std::vector<std::string> MembersOfPage(const std::string& page) {
  const std::string open = "<script type=\"application/octet-stream\">";
  const std::size_t from = page.find(open);
  if (from == page.npos) return {};
  const std::size_t begin = from + open.size();
  std::vector<std::string> members;
  std::string_view block(page.data() + begin, page.find('<', begin) - begin);
  while (!block.empty()) {
    const std::size_t end = std::min(block.find('\n'), block.size());
    members.emplace_back(block.substr(0, end));
    block.remove_prefix(std::min(end + 1, block.size()));
  }
  return members;
}

std::string Base64Decoded(const std::string& base64) {
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  std::uint32_t bits = 0;
  int count = 0;
  for (const char letter : base64) {
    if (letter == '=') break;
    const std::size_t value = kAlphabet.find(letter);
    EXPECT_NE(value, kAlphabet.npos) << "not base64: " << letter;
    bits = bits << 6 | static_cast<std::uint32_t>(value);
    if ((count += 6) >= 8) {
      count -= 8;
      bytes += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return bytes;
}

// One whole gzip member, and nothing after it, decompressed.
std::string Gunzip(const std::string& bytes) {
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  // The member's last four bytes hold its size, little-endian.
  std::uint32_t stated = 0;
  for (std::size_t i = bytes.size();
       i-- > bytes.size() - std::min<std::size_t>(4, bytes.size());) {
    stated = stated << 8 | static_cast<unsigned char>(bytes[i]);
  }
  std::string out(stated, '\0');
  std::size_t in_size = 0;
  std::size_t size = 0;
  const libdeflate_result result =
      libdeflate_gzip_decompress_ex(decompressor, bytes.data(), bytes.size(),
                                    out.data(), out.size(), &in_size, &size);
  libdeflate_free_decompressor(decompressor);
  EXPECT_EQ(result, LIBDEFLATE_SUCCESS);
  EXPECT_EQ(in_size, bytes.size()) << "more than one gzip member on a line";
  out.resize(size);
  return out;
}

// The JSON of the page's data: its members' contents one after another.
std::string JsonOfPage(const std::string& page) {
  std::string json;
  for (const std::string& member : MembersOfPage(page)) {
    json += Gunzip(Base64Decoded(member));
  }
  return json;
}

TEST(PlayerPage, WritesOneSelfContainedPage) {
  // Frame text that looks like markup stays in the data, which the page's
  // script sets as text.
  const TextReel reel =
      Reel({Plain("<img src=x onerror=alert(1)>"), Plain("</script><!--&amp;")},
           2, {1, 2}, {1});
  const text::PlayOptions options{"<b>\"T\" & 'U'</script>", 50, {}, 1};
  MemoryByteSink sink;
  text::WrittenFacts facts;
  ASSERT_TRUE(WritePlayerPage(sink, "page.htm", reel, options, &facts).ok());
  const std::string& page = sink.page();
  EXPECT_EQ(facts.size, page.size());

  EXPECT_NE(page.find("<title>&lt;b&gt;&quot;T&quot; &amp; &#39;U&#39;&lt;/"
                      "script&gt;</title>"),
            page.npos);
  for (const char* placeholder :
       {"{{CSP}}", "{{TITLE}}", "{{STYLE}}", "{{SCRIPT}}", "{{DATA}}"}) {
    EXPECT_EQ(page.find(placeholder), page.npos) << placeholder;
  }
  // The style and the script are the embedded files, byte for byte, so
  // that the hashes in the policy are theirs.
  EXPECT_NE(page.find(kPlayerStyle), page.npos);
  EXPECT_NE(page.find(kPlayerScript), page.npos);
  EXPECT_NE(
      page.find(std::string("script-src '") + std::string(kScriptHash) + "'"),
      page.npos);
  EXPECT_NE(
      page.find(std::string("style-src '") + std::string(kStyleHash) + "'"),
      page.npos);
  EXPECT_NE(page.find("default-src 'none'"), page.npos);
  // Nothing of the frames or the title is markup: the page's only tags are
  // the template's, and the data is the reel's JSON.
  EXPECT_EQ(page.find("<img"), page.npos);
  EXPECT_EQ(page.find("<b>"), page.npos);
  const std::string json = JsonOfPage(page);
  EXPECT_EQ(json, ReelJson(reel, options));
  EXPECT_EQ(facts.data_size, json.size());
}

TEST(PlayerPage, FragmentAndReelHoldThePagesDataAlone) {
  const TextReel reel =
      Reel({Plain("</text-reel><script>"), Plain("b")}, 2, {1, 2}, {1});
  const text::PlayOptions options{"<title>", 50, {}, 1};
  MemoryByteSink page_sink, fragment_sink, reel_sink;
  ASSERT_TRUE(WritePlayerPage(page_sink, "p.htm", reel, options).ok());
  ASSERT_TRUE(WritePlayerIn<PlayerForm::kFragment>(fragment_sink, "f.htm", reel,
                                                   options)
                  .ok());
  ASSERT_TRUE(
      WritePlayerIn<PlayerForm::kReel>(reel_sink, "f.reel", reel, options)
          .ok());
  const std::vector<std::string> members = MembersOfPage(page_sink.page());
  ASSERT_FALSE(members.empty());
  std::string lines;
  for (const std::string& member : members) lines += member + "\n";

  // The fragment is the element and its data block, no more: the page it
  // goes into brings the module, and the title is in the data.
  EXPECT_EQ(fragment_sink.page(),
            "<text-reel controls autoplay>\n"
            "<script type=\"application/octet-stream\">" +
                lines.substr(0, lines.size() - 1) +
                "</script>\n</text-reel>\n");
  EXPECT_EQ(JsonOfPage(fragment_sink.page()), ReelJson(reel, options));
  // The .reel file is the data's lines, each ended.
  EXPECT_EQ(reel_sink.page(), lines);
}

// The "frames" of the data for frames of `height` rows, `spelling` giving
// for each row of each frame (frame by frame) a number that rows spelled
// alike share, as the rules of player/README.md say: '+' for a row not
// shown before, '.' for the row shown there in the frame before, else the
// page row's number in base 36 and ','. `first_shown` receives each new
// page row's spelling, in order.
std::string SpelledFrames(const std::vector<std::uint32_t>& spelling,
                          std::size_t height,
                          std::vector<std::uint32_t>& first_shown) {
  std::string frames;
  std::unordered_map<std::uint32_t, std::int64_t> page_row;
  std::vector<std::int64_t> shown(height, -1);
  for (std::size_t f = 0; f * height < spelling.size(); ++f) {
    frames += f == 0 ? "\"" : ",\"";
    for (std::size_t r = 0; r < height; ++r) {
      const auto [found, fresh] = page_row.try_emplace(
          spelling[f * height + r], static_cast<std::int64_t>(page_row.size()));
      if (fresh) {
        first_shown.push_back(found->first);
        frames += '+';
      } else if (f > 0 && shown[r] == found->second) {
        frames += '.';
      } else {
        std::array<char, 16> digits;
        frames.append(
            digits.data(),
            std::to_chars(digits.data(), digits.data() + digits.size(),
                          found->second, 36)
                .ptr);
        frames += ',';
      }
      shown[r] = found->second;
    }
    frames += '"';
  }
  return frames;
}

TEST(PlayerPage, DataCutIntoMembersAnywhereIsTheSameJson) {
  // Rows of each spelling (a styled row of a wide cell and a cluster, plain
  // rows, one with a quote and a backslash, one spelled like another), and
  // frames of each token.
  const TextRow styled = StyledRow();
  const TextReel reel = Reel({styled, Plain("ab"), Plain("\"\\"), Plain("ab")},
                             2, {1, 2, 1, 2, 3, 4, 2, 1}, {1, 3, 2, 5});
  const std::string expected =
      R"({"version":1,"title":"","width":4,"height":2,"tick":300,)"
      R"("loop":"forever","poster":0,"styles":[[-1,-1,0],[13434880,-1,17]],)"
      "\"rows\":[[\"\xE4\xB8\x96"
      "e\xCC\x81!\",\"120\",[1,2,0,1]],"
      R"("ab","\"\\"],"frames":["++","..","+.","1,0,"],)"
      R"("durations":[1,3,2,5]})";
  EXPECT_EQ(ReelJson(reel, text::PlayOptions{}), expected);

  // Members of every size from one item each to the whole, on one thread
  // and on several, at the fastest and the strongest level.
  for (std::size_t member_bytes = 1; member_bytes <= expected.size() + 1;
       ++member_bytes) {
    for (const DataCompression compression :
         {DataCompression{1, member_bytes, 1},
          DataCompression{12, member_bytes, 4}}) {
      SCOPED_TRACE(::testing::Message()
                   << "members of " << member_bytes << " bytes, level "
                   << compression.level << ", " << compression.threads
                   << " threads");
      MemoryByteSink sink;
      text::WrittenFacts facts;
      ASSERT_TRUE(WritePlayerPage(sink, "page.htm", reel, text::PlayOptions{},
                                  &facts, compression)
                      .ok());
      EXPECT_EQ(JsonOfPage(sink.page()), expected);
      EXPECT_EQ(facts.data_size, expected.size());
      // Every row, frame and duration is an item that a member may end
      // after: 3 + 4 + 4 of them.
      if (member_bytes == 1) {
        EXPECT_EQ(MembersOfPage(sink.page()).size(), 11u);
      }
    }
  }
}

TEST(PlayerPage, SpellsARecordingsColoursChaptersAndCursors) {
  // Three frames of a screen of 3 x 2: a block cursor, a hidden one, a bar
  // and then an underline; chapters at frames 1 and 3 and one past the
  // frames; the theme's foreground alone.
  TextReel reel = Reel({Plain("abc"), Plain("d")}, 2, {1, 2, 1, 1, 2, 1, 1, 2},
                       {4, 5, 6, 7});
  reel.cursors = {{1, 0, true, text::CursorShape::kBlock, true},
                  {2, 1, false, text::CursorShape::kBlock, false},
                  {2, 1, true, text::CursorShape::kBar, false},
                  {0, 1, true, text::CursorShape::kUnderline, false}};
  reel.chapters = {{0, "intro"}, {2, ""}, {4, "past the end"}};
  reel.colors.foreground = 0xffffff;
  const std::string expected =
      R"({"version":1,"title":"","width":3,"height":2,"tick":300,)"
      R"("loop":"forever","poster":0,"colors":[16777215,-1],)"
      R"("chapters":[[0,"intro"],[2,""]],"styles":[[-1,-1,0]],)"
      R"("rows":["abc","d"],"frames":["++",".0,","1,.","0,1,"],)"
      R"("durations":[4,5,6,7],"cursors":[1,0,1,0,0,0,2,1,3,0,1,2]})";
  EXPECT_EQ(ReelJson(reel, text::PlayOptions{}), expected);

  // A cursor off the screen is not drawn, nor any where the reel has no
  // colours or chapters of its own: those keys are left out.
  TextReel off = Reel({Plain("ab")}, 1, {1}, {1});
  off.cursors = {{2, 0, true, text::CursorShape::kBlock, false}};
  EXPECT_EQ(Body(ReelJson(off, text::PlayOptions{})),
            R"("styles":[[-1,-1,0]],"rows":["ab"],"frames":["+"],)"
            R"("durations":[1],"cursors":[0,0,0]})");

  // Every cursor is an item a member may end after, as a duration is.
  for (std::size_t member_bytes = 1; member_bytes <= expected.size() + 1;
       ++member_bytes) {
    SCOPED_TRACE(::testing::Message() << "members of " << member_bytes);
    MemoryByteSink sink;
    ASSERT_TRUE(WritePlayerPage(sink, "page.htm", reel, text::PlayOptions{},
                                nullptr, DataCompression{1, member_bytes, 1})
                    .ok());
    EXPECT_EQ(JsonOfPage(sink.page()), expected);
    if (member_bytes == 1) {
      EXPECT_EQ(MembersOfPage(sink.page()).size(), 2u + 3 * 4);
    }
  }
}

TEST(PlayerPage, SpellsHundredsOfThousandsOfColoursAndRows) {
  // 400,000 rows of one cell, each of a colour of its own but every
  // seventh, which takes the colour of the row three before it and so is
  // spelled like it; 2000 frames of 200 rows. The expected data follows
  // from the rules of player/README.md alone.
  constexpr int kRows = 200;
  constexpr int kFrames = 2000;
  TextReel reel;
  std::vector<std::uint32_t> colours;
  std::vector<std::uint32_t> frame_rows;
  for (int i = 0; i < kRows * kFrames; ++i) {
    const std::uint32_t colour = i % 7 == 6
                                     ? colours[static_cast<std::size_t>(i - 3)]
                                     : static_cast<std::uint32_t>(i);
    colours.push_back(colour);
    TextRow row = Plain("x");
    row.runs[0].style.foreground = colour;
    frame_rows.push_back(reel.rows.Add(row));
  }
  reel.width = 1;
  reel.height = kRows;
  reel.frame_rows.Clear(kRows);
  for (int f = 0; f < kFrames; ++f) {
    reel.frame_rows.AddFrame(
        std::span<const std::uint32_t>(frame_rows)
            .subspan(static_cast<std::size_t>(f * kRows), kRows));
  }
  reel.durations.assign(kFrames, 1);

  std::vector<std::uint32_t> first_shown;
  const std::string frames = SpelledFrames(colours, kRows, first_shown);
  std::string styles = "[[-1,-1,0]";
  std::string rows;
  for (std::size_t k = 0; k < first_shown.size(); ++k) {
    styles += ",[" + std::to_string(first_shown[k]) + ",-1,0]";
    if (k > 0) rows += ',';
    rows += "[\"x\",\"\",[" + std::to_string(k + 1) + ",1]]";
  }
  std::string durations;
  for (int f = 0; f < kFrames; ++f) durations += f == 0 ? "1" : ",1";
  const std::string expected =
      R"({"version":1,"title":"","width":1,"height":200,"tick":300,)"
      R"("loop":"forever","poster":0,"styles":)" +
      styles + "],\"rows\":[" + rows + "],\"frames\":[" + frames +
      "],\"durations\":[" + durations + "]}";

  EXPECT_EQ(ReelJson(reel, text::PlayOptions{}), expected);
  // And in members on threads, whose rows are compared in shares of their
  // own.
  MemoryByteSink sink;
  ASSERT_TRUE(WritePlayerPage(sink, "page.htm", reel, text::PlayOptions{},
                              nullptr, DataCompression{1, 1 << 16, 4})
                  .ok());
  EXPECT_GT(MembersOfPage(sink.page()).size(), 1u);
  EXPECT_EQ(JsonOfPage(sink.page()), expected);
}

TEST(PlayerPage, RowsMetAgainFarApartAreNumberedByTheirFirstShowing) {
  // 3000 frames of 100 rows from a pool of 4000 plain rows that opens up as
  // the frames go, so that rows are first shown all along and shown again
  // long after; every ninth row of the pool is spelled like the one four
  // before it, and the last 50 frames show only rows of the first frames.
  constexpr std::size_t kRows = 100;
  constexpr std::size_t kFrames = 3000;
  constexpr std::uint32_t kPool = 4000;
  TextReel reel;
  std::vector<std::uint32_t> pool_spelling;
  std::vector<std::uint32_t> pool_row;
  for (std::uint32_t k = 0; k < kPool; ++k) {
    pool_spelling.push_back(k % 9 == 8 ? pool_spelling[k - 4] : k);
    pool_row.push_back(
        reel.rows.Add(Plain("r" + std::to_string(pool_spelling.back()))));
  }
  std::vector<std::uint32_t> spelling;
  std::vector<std::uint32_t> frame_rows;
  for (std::size_t f = 0; f < kFrames; ++f) {
    const std::size_t open =
        f + 50 >= kFrames ? 150 : std::min<std::size_t>(kPool, 150 + f * 4 / 3);
    for (std::size_t r = 0; r < kRows; ++r) {
      // Most rows stay as they were for a few frames.
      const std::size_t k = ((f / 3) * 2654435761u + r * r * 40503u) % open;
      spelling.push_back(pool_spelling[k]);
      frame_rows.push_back(pool_row[k]);
    }
  }
  reel.width = 5;
  reel.height = kRows;
  reel.frame_rows.Clear(kRows);
  for (std::size_t f = 0; f < kFrames; ++f) {
    reel.frame_rows.AddFrame(
        std::span<const std::uint32_t>(frame_rows).subspan(f * kRows, kRows));
  }
  reel.durations.assign(kFrames, 1);

  std::vector<std::uint32_t> first_shown;
  const std::string frames = SpelledFrames(spelling, kRows, first_shown);
  std::string rows;
  for (const std::uint32_t shown : first_shown) {
    rows += (rows.empty() ? "\"r" : ",\"r") + std::to_string(shown) + '"';
  }
  std::string durations = "1";
  for (std::size_t f = 1; f < kFrames; ++f) durations += ",1";
  const std::string expected =
      R"({"version":1,"title":"","width":5,"height":100,"tick":300,)"
      R"("loop":"forever","poster":0,"styles":[[-1,-1,0]],"rows":[)" +
      rows + "],\"frames\":[" + frames + "],\"durations\":[" + durations + "]}";

  EXPECT_EQ(ReelJson(reel, text::PlayOptions{}), expected);
  for (const std::size_t threads : {2u, 7u}) {
    SCOPED_TRACE(::testing::Message() << threads << " threads");
    MemoryByteSink sink;
    ASSERT_TRUE(WritePlayerPage(sink, "page.htm", reel, text::PlayOptions{},
                                nullptr, DataCompression{1, 1 << 16, threads})
                    .ok());
    EXPECT_EQ(JsonOfPage(sink.page()), expected);
  }
}

class FailingSink : public ByteSink {
 public:
  Status Begin(std::string_view) override { return Status(); }
  Status Write(std::string_view) override {
    return Status::Failure("cannot write page", "page.htm", ENOSPC);
  }
  Status Commit() override {
    committed = true;
    return Status();
  }
  void Abort() override { aborted = true; }

  bool committed = false;
  bool aborted = false;
};

TEST(PlayerPage, AFailedWriteLeavesNoPage) {
  FailingSink sink;
  const Status status = WritePlayerPage(
      sink, "page.htm", Reel({Plain("a")}, 1, {1}, {1}), text::PlayOptions{});
  EXPECT_EQ(status.error_number(), ENOSPC);
  EXPECT_TRUE(sink.aborted);
  EXPECT_FALSE(sink.committed);
}

TEST(PlayerPage, ElementModuleIsThePagesScriptAndNoData) {
  MemoryByteSink sink;
  ASSERT_TRUE(WriteElementModule(sink, "textreel-element.js").ok());
  EXPECT_EQ(sink.page(), kPlayerScript);
  // The module defines the element (in whichever quotes the minifier
  // chose).
  const std::size_t define = sink.page().find("customElements.define(");
  ASSERT_NE(define, sink.page().npos);
  EXPECT_EQ(sink.page().substr(define + 22, 11).substr(1, 9), "text-reel");
  FailingSink failing;
  EXPECT_EQ(WriteElementModule(failing, "e.js").error_number(), ENOSPC);
  EXPECT_TRUE(failing.aborted);
}

TEST(PlayerPage, ConvertFrameFileWritesItForThePlayerFormat) {
  struct Case {
    const char* name;
    std::optional<std::string> title;
    // The page's <title>, and the heading's in the data.
    std::string shown;
    std::string heading;
  };
  const Case cases[] = {
      {"no title: the frame file's name without its extension", std::nullopt,
       "frames", R"("title":"frames")"},
      {"an empty title: no heading, and the page still named after the file",
       "", "frames", R"("title":"")"},
      {"a title as it is", "A <b> & c", "A &lt;b&gt; &amp; c",
       R"("title":"A <b> & c")"},
      {"bytes that are no UTF-8 and control bytes become visible characters",
       "\xFF\x01x", "\xEF\xBF\xBD\xE2\x90\x81x",
       "\"title\":\"\xEF\xBF\xBD\xE2\x90\x81x\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConversionSettings settings;
    settings.format = OutputFormat::kPlayer;
    settings.lines_per_frame = 3;
    settings.count_line = true;
    settings.delay_text.Assign("$10");
    settings.title = c.title;
    MemoryByteSource source("2\n\xE4\xB8\x96x\nab\n5\ncd\n\n");
    MemoryByteSink sink;
    FixedPageChoice choice("page.htm");
    auto storage = std::make_unique<ConversionStorage>();
    const ConversionResult result = ConvertFrameFile(
        *storage, {source, sink}, "/some/folder/frames.txt", settings, choice);
    ASSERT_TRUE(result.status.ok());
    EXPECT_TRUE(result.page_written);
    EXPECT_EQ(result.page_size, sink.page().size());
    EXPECT_EQ(result.run.frame_count, 2);
    EXPECT_EQ(result.run.frames_kept, 2);
    EXPECT_EQ(result.run.ticks, 7);
    EXPECT_EQ(result.run.frame_width, 3);
    EXPECT_EQ(result.run.frame_height, 2);
    EXPECT_NE(sink.page().find("<title>" + c.shown + "</title>"),
              std::string::npos);
    const std::string json = JsonOfPage(sink.page());
    EXPECT_NE(json.find(c.heading), std::string::npos) << json;
    EXPECT_NE(json.find(R"("tick":16,)"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("durations":[2,5])"), std::string::npos) << json;
  }
}

// The theme a page shows: a recording's own unless --theme is given, a
// theme file's palette in place of xterm's 16 colours, and the scheme and
// font the page's script applies.
TEST(PlayerPage, TakesTheThemeGivenOverTheRecordingsOwn) {
  const std::string recording =
      R"({"version": 2, "width": 2, "height": 1, "theme": {"fg": "#d0d0d0",)"
      R"( "bg": "#101010", "palette": "#000000:#ff2020"}})"
      "\n[0.5, \"o\", \"\\u001b[31mr\\u001b[38;2;205;0;0mx\"]\n";
  const std::string theme_file =
      R"({"fg": "#202020", "bg": "#fefefe", "palette": )"
      R"("#000000:#00aa00:#000000:#000000:#000000:#000000:#000000:#000000"})";
  const struct {
    const char* name;
    ThemeChoice theme;
    bool given;
    std::string font;
    // What the data holds, in its order: the scheme and the font, the
    // reel's own colours, and the styles of the cells of colour 1 and of
    // xterm's red given as RGB, which no theme changes.
    std::vector<std::string> members;
    std::vector<std::string> absent;
  } cases[] = {
      {"the recording's own theme",
       ThemeChoice::kAuto,
       false,
       "",
       {R"("colors":[13684944,1052688])",
        R"([16719904,-1,0],[13434880,-1,0]],"rows")"},
       {R"("scheme")", R"("font")"}},
      {"--theme auto sets it aside",
       ThemeChoice::kAuto,
       true,
       "",
       {R"(,[13434880,-1,0]],"rows")"},
       {R"("scheme")", R"("colors")"}},
      {"--theme dark and a font",
       ThemeChoice::kDark,
       true,
       "A \"b\"",
       {R"("scheme":"dark","font":"\"A \\22 b\\22 \"")",
        R"(,[13434880,-1,0]],"rows")"},
       {R"("colors")"}},
      {"a theme file: its colours, and the scheme of its light ground",
       ThemeChoice::kFile,
       true,
       "",
       {R"("scheme":"light")", R"("colors":[2105376,16711422])",
        R"([43520,-1,0],[13434880,-1,0]],"rows")"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConversionSettings settings;
    settings.format = OutputFormat::kPlayer;
    settings.theme = c.theme;
    settings.theme_given = c.given;
    settings.theme_path = c.theme == ThemeChoice::kFile ? "t.json" : "";
    settings.font = c.font;
    MemoryByteSource source(recording);
    MemoryByteSource theme(theme_file);
    MemoryByteSink sink;
    FixedPageChoice choice("page.htm");
    auto storage = std::make_unique<ConversionStorage>();
    const ConversionResult result =
        ConvertFrameFile(*storage, {source, sink, nullptr, &theme}, "rec.cast",
                         settings, choice);
    ASSERT_TRUE(result.status.ok()) << result.status.Message();
    const std::string json = JsonOfPage(sink.page());
    std::size_t at = 0;
    for (const std::string& member : c.members) {
      const std::size_t found = json.find(member, at);
      EXPECT_NE(found, json.npos) << member << " in " << json;
      if (found != json.npos) at = found;
    }
    for (const std::string& member : c.absent) {
      EXPECT_EQ(json.find(member), json.npos) << member << " in " << json;
    }
  }
}

// A theme file colours the colour numbers of every kind of input, as it
// is read, and no colour given as RGB: the frame file's lines, the same
// drawn on a terminal, and a recording.
TEST(PlayerPage, AThemeFileColoursColourNumbersAndNoRgbColour) {
  const std::string theme_file =
      R"({"fg": "#202020", "bg": "#fefefe", "palette": )"
      R"("#000000:#00aa00:#000000:#000000:#000000:#000000:#000000:#000000"})";
  const std::string line = "\x1b[31mr\x1b[38;2;205;0;0mx\x1b]104\x07\x1b[31mr";
  const struct {
    const char* name;
    std::string input;
    std::string path;
    TerminalChoice terminal;
  } cases[] = {
      {"a frame file", line + "\n", "f.txt", TerminalChoice::kOff},
      {"a frame file on a terminal", line + "\n", "f.txt",
       TerminalChoice::kClear},
      {"a recording",
       R"({"version": 2, "width": 3, "height": 1})"
       "\n[0.5, \"o\", \"\\u001b[31mr\\u001b[38;2;205;0;0mx"
       "\\u001b]104\\u0007\\u001b[31mr\"]\n",
       "rec.cast", TerminalChoice::kOff},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConversionSettings settings;
    settings.format = OutputFormat::kPlayer;
    settings.theme = ThemeChoice::kFile;
    settings.theme_given = true;
    settings.theme_path = "t.json";
    settings.terminal = c.terminal;
    settings.lines_per_frame = 1;
    MemoryByteSource source(c.input);
    MemoryByteSource theme(theme_file);
    MemoryByteSink sink;
    FixedPageChoice choice("page.htm");
    auto storage = std::make_unique<ConversionStorage>();
    const ConversionResult result = ConvertFrameFile(
        *storage, {source, sink, nullptr, &theme}, c.path, settings, choice);
    ASSERT_TRUE(result.status.ok()) << result.status.Message();
    const std::string json = JsonOfPage(sink.page());
    EXPECT_NE(json.find(R"([43520,-1,0],[13434880,-1,0]],"rows")"), json.npos)
        << json;
  }
}

TEST(PlayerPage, AThemeFileThatIsNoThemeFailsBeforeThePage) {
  ConversionSettings settings;
  settings.format = OutputFormat::kPlayer;
  settings.theme = ThemeChoice::kFile;
  settings.theme_given = true;
  settings.theme_path = "t.json";
  MemoryByteSource source("a\n");
  MemoryByteSource theme(R"({"fg": "#000000"})");
  MemoryByteSink sink;
  FixedPageChoice choice("page.htm");
  auto storage = std::make_unique<ConversionStorage>();
  const ConversionResult result = ConvertFrameFile(
      *storage, {source, sink, nullptr, &theme}, "f.txt", settings, choice);
  EXPECT_EQ(result.status.Message(),
            "cannot read theme file \"t.json\": it has no \"bg\" colour "
            "(\"#rrggbb\")");
  EXPECT_FALSE(result.page_written);
  EXPECT_TRUE(sink.page().empty());
}

}  // namespace
}  // namespace textreel::player
