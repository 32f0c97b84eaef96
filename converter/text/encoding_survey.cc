#include "converter/text/encoding_survey.h"

namespace textreel::text {

Utf8Totals EncodingSurvey::Totals(std::size_t parts) {
  Utf8Totals totals;
  std::uint64_t before = 0;
  for (std::size_t k = 0; k < parts && k < parts_.size(); ++k) {
    Utf8Census& part = parts_[k];
    part.Finish();
    if (part.invalid() > 0 && totals.invalid == 0) {
      totals.first_invalid = before + part.first_invalid();
    }
    totals.multibyte += part.multibyte();
    totals.invalid += part.invalid();
    before += part.size();
  }
  return totals;
}

TextEncoding ChooseEncoding(const Utf8Totals& totals) {
  return totals.invalid == 0 || totals.multibyte > totals.invalid
             ? TextEncoding::kUtf8
             : TextEncoding::kWindows1252;
}

TextPlace PlaceOfByte(LineSource& source, const LineMarks& marks,
                      std::uint64_t offset) {
  LineMarks::Mark from{0, 0};
  marks.ForEach([&](const LineMarks::Mark& mark) {
    if (mark.offset <= offset) from = mark;
  });
  source.SkipToLine(from.line, marks);
  TextPlace place{from.line, 0};
  WholeLine spill;
  while (!source.AtEnd()) {
    const std::uint64_t start = source.offset();
    std::string_view line = source.NextWholeLine(spill);
    ++place.line;
    if (source.offset() <= offset) continue;
    line = line.substr(0, static_cast<std::size_t>(offset - start));
    if (place.line == 1) line = WithoutByteOrderMark(line);
    place.column = static_cast<std::int64_t>(CountCodePoints(line)) + 1;
    break;
  }
  return place;
}

}  // namespace textreel::text
