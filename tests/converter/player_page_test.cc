#include "converter/player/player_page.h"

#include <gtest/gtest.h>
#include <libdeflate.h>

#include <memory>
#include <string>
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

// The part of the JSON from "styles" on.
std::string Body(const std::string& json) {
  return json.substr(json.find("\"styles\""));
}

TEST(PlayerPage, SpellsTheReelsData) {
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

// The base64 text of the page's data block, decoded.
std::string DataOfPage(const std::string& page) {
  const std::string open = "id=\"reel-data\">";
  const std::size_t from = page.find(open);
  if (from == page.npos) return {};
  const std::size_t begin = from + open.size();
  const std::string base64 = page.substr(begin, page.find('<', begin) - begin);
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  std::uint32_t bits = 0;
  int count = 0;
  for (const char letter : base64) {
    if (letter == '=') break;
    bits = bits << 6 | static_cast<std::uint32_t>(kAlphabet.find(letter));
    if ((count += 6) >= 8) {
      count -= 8;
      bytes += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return bytes;
}

std::string Gunzip(const std::string& bytes) {
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  std::string out(64 << 20, '\0');
  std::size_t size = 0;
  const libdeflate_result result = libdeflate_gzip_decompress(
      decompressor, bytes.data(), bytes.size(), out.data(), out.size(), &size);
  libdeflate_free_decompressor(decompressor);
  EXPECT_EQ(result, LIBDEFLATE_SUCCESS);
  out.resize(size);
  return out;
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
  const std::string json = Gunzip(DataOfPage(page));
  EXPECT_EQ(json, ReelJson(reel, options));
  EXPECT_EQ(facts.data_size, json.size());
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

TEST(PlayerPage, ConvertFrameFileWritesItForThePlayerFormat) {
  struct Case {
    const char* name;
    std::string title;
    std::string shown;
  };
  const Case cases[] = {
      {"no title: the frame file's name", "", "frames.txt"},
      {"a title as it is", "A <b> & c", "A &lt;b&gt; &amp; c"},
      {"bytes that are no UTF-8 and control bytes become visible characters",
       "\xFF\x01x", "\xEF\xBF\xBD\xE2\x90\x81x"},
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
    const std::string json = Gunzip(DataOfPage(sink.page()));
    EXPECT_NE(json.find(R"("tick":16,)"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("durations":[2,5])"), std::string::npos) << json;
  }
}

}  // namespace
}  // namespace textreel::player
