// A whole conversion, from the settings and a frame file to a written page:
// the one use case that the window's Start command and the textreel
// command both call.
//
// It runs the conversion, closes the frame file, then asks the caller's
// PageChoice where the page goes (the window asks the user at this point,
// and may tell of dropped frames first) and writes the page there. It
// shows nothing itself; what failed comes back in the result.

#ifndef TEXTREEL_CONVERTER_CONVERSION_H_
#define TEXTREEL_CONVERTER_CONVERSION_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "converter/byte_io.h"
#include "converter/classic/conversion_run.h"
#include "converter/reading/framing_guess.h"
#include "converter/settings.h"
#include "converter/status.h"
#include "converter/work_split.h"

namespace textreel {

// Where a conversion reads the frame file and writes the page.
struct ConversionFiles {
  ByteSource& frame_file;
  ByteSink& page;
  // A typescript's timing file, where one is read (settings.timing_path).
  ByteSource* timing = nullptr;
  // The theme file, where one is read (settings.theme_path).
  ByteSource* theme = nullptr;
};

class PageChoice {
 public:
  virtual ~PageChoice() = default;
  // Called once the frame file has been read and closed, with what the run
  // found: the path of the page to write, or nothing to write none. The
  // text stays valid until the page is written.
  virtual std::optional<std::string_view> ChoosePage(const RunResult& run) = 0;
  // The path ChoosePage will give, when it is known before the run. A
  // classic page with the limits lifted whose sink takes it back should
  // the run fail (ByteSink::TakesBack) is then written as the run goes, so
  // that its position stream is never held whole. Nothing by default.
  virtual std::optional<std::string_view> PathBeforeRun() const { return {}; }
};

// A PageChoice whose page goes to one path, known beforehand.
class FixedPageChoice : public PageChoice {
 public:
  explicit FixedPageChoice(std::string_view path) : path_(path) {}
  std::optional<std::string_view> ChoosePage(const RunResult&) override {
    return path_;
  }
  std::optional<std::string_view> PathBeforeRun() const override {
    return path_;
  }

 private:
  std::string_view path_;
};

// What showing the title changed in it (the player page and the SVG show
// it as a row of cells is shown).
struct TitleFacts {
  // Its columns, when it is wider than a row may be and cut there.
  std::int64_t cut_from_columns = 0;
  // Its tabs, each shown as blanks to the next multiple of 8 columns.
  std::int64_t tabs = 0;
  // Its clusters of more code points than a cell keeps, and the code
  // points dropped from them.
  std::int64_t long_clusters = 0;
  std::int64_t dropped_code_points = 0;
};

struct [[nodiscard]] ConversionResult {
  // What the run found; its status is the frame file's.
  RunResult run;
  // The first failure, reading the frame file or writing the page.
  Status status;
  // False when the run failed or no page was chosen.
  bool page_written = false;
  // The bytes of the page written.
  std::uint64_t page_size = 0;
  // The page's longest string literal, which browsers cap (see
  // kLongestScriptString in classic/page_writer.h).
  std::uint64_t longest_literal = 0;
  // For the SVG: the cells its frames change, every cell of the first
  // included.
  std::int64_t changed_cells = 0;
  // For the player page: the bytes of its data before compression.
  std::uint64_t data_size = 0;
  // For the player page and the SVG: what showing the title changed.
  TitleFacts title;
  // The frames the page could not time on their own, each shown as part of
  // the frame before it.
  std::int64_t frames_too_short = 0;
  // For the classic page: the frame file's first bytes are UTF-8 with
  // characters of more than one byte, which it shows a byte a cell.
  bool utf8_for_classic = false;
  // The status tells of a use that cannot work (a recording for the
  // classic page), found only in the frame file's content.
  bool misuse = false;
  // For a recording: how long it plays, in milliseconds, and what its
  // reader took in spite of it, a line each.
  std::int64_t recording_milliseconds = 0;
  std::vector<std::string> input_warnings;
  // For a frame file framed by a guess (settings.guess_framing): what the
  // guess found.
  std::optional<FramingGuess> framing_guess;
};

// `split` says how a run on threads splits its work.
ConversionResult ConvertFrameFile(ConversionStorage& storage,
                                  const ConversionFiles& files,
                                  std::string_view frame_path,
                                  const ConversionSettings& settings,
                                  PageChoice& page_choice,
                                  const WorkSplit& split = WorkSplit{});

}  // namespace textreel

#endif  // TEXTREEL_CONVERTER_CONVERSION_H_
