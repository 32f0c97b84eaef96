// textreel's warnings about an output a browser is slow to show: an SVG
// past its size and a player page past its data, each told only past its
// own limit and only for its own format.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/player/player_page.h"
#include "converter/svg/svg_writer.h"
#include "programs/textreel/messages.h"

namespace textreel {
namespace {

TEST(PageWarnings, TellAnOutputPastWhatABrowserShowsSoon) {
  struct Case {
    const char* name;
    OutputFormat format;
    std::uint64_t page_size;
    std::uint64_t data_size;
    std::vector<std::string> warnings;
  };
  const std::string slow = "; a browser takes more than a few seconds to show ";
  const Case cases[] = {
      {"an SVG at the limit",
       OutputFormat::kSvg,
       svg::kSvgBytesShownSoon,
       0,
       {}},
      {"an SVG a byte past it",
       OutputFormat::kSvg,
       svg::kSvgBytesShownSoon + 1,
       0,
       {"the SVG is 1000 KB" + slow + "an SVG past 1 MB"}},
      {"an SVG of 147 MB",
       OutputFormat::kSvg,
       147'400'000,
       0,
       {"the SVG is 147 MB" + slow + "an SVG past 1 MB"}},
      {"a player page's data at the limit",
       OutputFormat::kPlayer,
       player::kPlayerDataShownSoon,
       player::kPlayerDataShownSoon,
       {}},
      {"a player page's data a byte past it",
       OutputFormat::kPlayer,
       20'000'000,
       player::kPlayerDataShownSoon + 1,
       {"the page holds 100 MB of data" + slow + "a player page past 100 MB"}},
      // The element reads a fragment's and a .reel file's data alike.
      {"a fragment's data a byte past it",
       OutputFormat::kFragment,
       20'000'000,
       player::kPlayerDataShownSoon + 1,
       {"the page holds 100 MB of data" + slow + "a player page past 100 MB"}},
      {"a .reel file's data a byte past it",
       OutputFormat::kReel,
       20'000'000,
       player::kPlayerDataShownSoon + 1,
       {"the page holds 100 MB of data" + slow + "a player page past 100 MB"}},
      {"a large classic page is told by its own limits",
       OutputFormat::kClassic,
       400'000'000,
       0,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConversionSettings settings;
    settings.format = c.format;
    ConversionResult result;
    result.run.frame_count = 1;
    result.page_size = c.page_size;
    result.data_size = c.data_size;
    EXPECT_EQ(PageWarnings(result, settings), c.warnings);
  }
}

}  // namespace
}  // namespace textreel
