// The automatic encoding: every byte of the frame file's data looked at as
// UTF-8 while the survey reads it, part by part, and the encoding that
// explains the file best chosen from what was found, with the line and
// column of the first byte that is no UTF-8 for the warning.
//
// How the survey splits and reads the data is the line tally's
// (reading/line_parts.h); how the bytes become cells is the line decoder's.

#ifndef TEXTREEL_CONVERTER_TEXT_ENCODING_SURVEY_H_
#define TEXTREEL_CONVERTER_TEXT_ENCODING_SURVEY_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "converter/reading/line_marks.h"
#include "converter/reading/line_source.h"
#include "converter/text/text_row.h"
#include "converter/text/utf8.h"

namespace textreel::text {

// What the survey found, over the parts the data reaches.
struct Utf8Totals {
  // Valid sequences of more than one byte, and invalid ones.
  std::int64_t multibyte = 0;
  std::int64_t invalid = 0;
  // Where the first invalid one begins, in bytes from the first part's
  // start; meaningful when `invalid` is above 0.
  std::uint64_t first_invalid = 0;
};

// The survey's inspector: a Utf8Census for each part. The parts are
// contiguous and each is inspected whole but for the last, which ends at
// the end of the data, so a part begins where the one before it ended.
class EncodingSurvey final : public ByteInspector {
 public:
  void Prepare(std::size_t parts) override { parts_.assign(parts, {}); }
  void Inspect(std::size_t part, std::string_view bytes) override {
    parts_[part].Feed(bytes);
  }
  // The first `parts` parts' findings as one, each part's open sequence
  // ended with it.
  Utf8Totals Totals(std::size_t parts);

 private:
  std::vector<Utf8Census> parts_;
};

// The encoding that explains the data best: UTF-8 when its valid
// sequences of more than one byte outnumber the invalid ones, or when it
// has no invalid one (plain ASCII), else windows-1252. A UTF-8 file with a
// few broken characters stays UTF-8, its broken sequences shown as
// U+FFFD; a windows-1252 file, whose bytes from 0x80 on rarely fall into
// valid sequences, is read as windows-1252.
TextEncoding ChooseEncoding(const Utf8Totals& totals);

// Where a byte stands: its line and, counted in code points, its column,
// both from 1.
struct TextPlace {
  std::int64_t line = 0;
  std::int64_t column = 0;
};

// The place of the byte at `offset` of the data, which is no line end and
// before which every byte of its line is valid UTF-8 (a byte order mark
// at the start of the file counts no column). Reads `source` from the
// mark of `marks` before it, the marks of a tally from the file's start;
// the source's reading position is then the caller's to reset.
TextPlace PlaceOfByte(LineSource& source, const LineMarks& marks,
                      std::uint64_t offset);

}  // namespace textreel::text

#endif  // TEXTREEL_CONVERTER_TEXT_ENCODING_SURVEY_H_
