#include "converter/classic/frame_reader.h"

#include <algorithm>
#include <charconv>

#include "converter/internal/byte_compare.h"

namespace textreel {

Framing::Framing(const ConversionSettings& settings)
    : lines_per_frame(std::clamp(settings.lines_per_frame, 1,
                                 MaxLinesPerFrame(settings.format))),
      separated(settings.separated),
      separator(settings.separator.view()),
      count_line(settings.count_line &&
                 (settings.separated || settings.lines_per_frame > 1)),
      skip_lines(std::max<std::int64_t>(settings.skip_lines, 0)),
      first_frame(std::max<std::int64_t>(settings.first_frame, 1)),
      last_frame(settings.last_frame) {}

bool Framing::plain() const {
  return !separated && !count_line && skip_lines == 0 && first_frame == 1 &&
         last_frame == ConversionSettings::kLastFrame;
}

FrameReader::FrameReader(ByteSource& bytes, const Framing& framing)
    : source_(bytes), framing_(framing) {}

int CountLineTicks(std::string_view line, std::int64_t* bad) {
  const std::size_t begin = line.find_first_not_of(" \t");
  const std::size_t end = line.find_last_not_of(" \t");
  std::int64_t value = 0;
  if (begin != std::string_view::npos) {
    const char* first = line.data() + begin;
    const char* last = line.data() + end + 1;
    const std::from_chars_result read = std::from_chars(first, last, value);
    if (read.ptr != last || value < 0) {
      value = 0;
    } else if (read.ec == std::errc::result_out_of_range) {
      value = kMaxFrameTicks;
    }
  }
  if (value == 0) {
    if (bad != nullptr) ++*bad;
    return 1;
  }
  return static_cast<int>(std::min<std::int64_t>(value, kMaxFrameTicks));
}

Status FrameReader::Survey(std::string_view path, FrameStore& first_frame,
                           FrameSurvey& survey, internal::Workers* workers) {
  survey_ = FrameSurvey{};
  frames_handed_ = 0;
  started_ = false;
  rows_ended_ = false;
  separator_pending_ = false;
  for (KnownLine& known : known_lines_) known.valid = false;
  line_ = {};
  marks_.Clear();
  if (Status status = source_.Open(path); !status.ok()) return status;

  if (framing_.plain()) {
    const int lines = framing_.lines_per_frame;
    bool ended_at_end_byte = false;
    int error_number = 0;
    const bool in_parts = workers != nullptr && workers->size() > 1;
    const SurveyResult result =
        in_parts ? SurveyPassInParts(source_, lines, first_frame, marks_,
                                     *workers, ended_at_end_byte, error_number)
                 : SurveyPass(source_, lines, first_frame, &marks_);
    if (!source_.status().ok()) return source_.status();
    if (error_number != 0) {
      return Status::Failure("cannot read frame file", path, error_number);
    }
    if (!in_parts) ended_at_end_byte = source_.ended_at_end_byte();
    survey_.line_count = result.line_count;
    survey_.frame_width = result.frame_width;
    survey_.frame_height = lines;
    survey_.frame_count = result.line_count / lines;
    survey_.ticks = survey_.frame_count;
    survey_.findings.leftover_lines = result.line_count % lines;
    survey_.findings.lines_per_whole_frame = lines;
    survey_.findings.ended_inside_a_frame =
        survey_.findings.leftover_lines > 0 && ended_at_end_byte;
    survey_.findings.cut_lines = result.cut_lines;
    survey_.findings.first_cut_line = result.first_cut_line;
  } else {
    SurveyLineByLine(first_frame, survey_);
    if (!source_.status().ok()) return source_.status();
  }
  survey = survey_;
  return source_.Rewind();
}

Status FrameReader::Resume(std::string_view path, const FrameSurvey& survey,
                           std::int64_t lines_before, const LineMarks& marks) {
  survey_ = survey;
  frames_handed_ = 0;
  started_ = true;
  rows_ended_ = false;
  separator_pending_ = false;
  for (KnownLine& known : known_lines_) known.valid = false;
  line_ = {};
  if (Status status = source_.Open(path); !status.ok()) return status;
  const LineMarks::Mark mark = marks.Before(lines_before);
  const std::int64_t skipped = source_.StartAt(mark.offset) ? mark.line : 0;
  source_.SkipLines(lines_before - skipped);
  return source_.status();
}

void FrameReader::SurveyLineByLine(FrameStore& first_frame,
                                   FrameSurvey& survey) {
  survey = FrameSurvey{};
  const bool fixed = !framing_.separated;
  const int group = framing_.lines_per_frame;
  survey.findings.lines_per_whole_frame = fixed ? group : 0;
  // The frame being read: its number (from 1), its lines so far (count
  // line included), its rows, its ticks.
  std::int64_t frame = 1;
  std::int64_t lines_in_frame = 0;
  std::int64_t rows_in_frame = 0;
  int ticks = 1;
  std::int64_t tallest = 0;
  // The widest row of the frames converted; the lines of a last,
  // incomplete group count too when the range reaches them, as every line
  // does without a range.
  std::size_t width = 0;
  const auto in_range = [&] {
    return frame >= framing_.first_frame && frame <= framing_.last_frame;
  };
  // A first frame without a row (between two separators) is a blank
  // frame, not the "DDD" of a file without lines.
  bool first_frame_blank = false;
  const auto end_frame = [&] {
    if (frame == framing_.first_frame && rows_in_frame == 0) {
      first_frame_blank = true;
    }
    if (in_range()) {
      ++survey.frame_count;
      survey.ticks += ticks;
      tallest = std::max(tallest, rows_in_frame);
    }
    ++frame;
    lines_in_frame = rows_in_frame = 0;
    ticks = 1;
  };

  while (!source_.AtEnd()) {
    marks_.Note(survey.line_count, source_.offset());
    const std::string_view line = source_.NextLine(spill_);
    ++survey.line_count;
    if (source_.last_line_cut()) {
      if (survey.findings.cut_lines++ == 0)
        survey.findings.first_cut_line = survey.line_count;
    }
    if (survey.line_count <= framing_.skip_lines) continue;
    if (IsSeparator(line)) {
      end_frame();
      continue;
    }
    const bool count = framing_.count_line && lines_in_frame == 0;
    ++lines_in_frame;
    if (count) {
      ticks = CountLineTicks(
          line, in_range() ? &survey.findings.bad_count_lines : nullptr);
    } else {
      ++rows_in_frame;
      if (in_range()) {
        width = std::max(width, line.size());
        if (frame == framing_.first_frame &&
            rows_in_frame <= FrameStore::kRows) {
          first_frame.row(static_cast<int>(rows_in_frame)).Assign(line);
        }
      }
    }
    if (fixed && lines_in_frame == group) end_frame();
  }
  if (framing_.separated) {
    // A last frame not followed by a separator is still a frame.
    if (lines_in_frame > 0) end_frame();
  } else {
    survey.findings.leftover_lines = lines_in_frame;
    survey.findings.ended_inside_a_frame =
        lines_in_frame > 0 && source_.ended_at_end_byte();
  }
  survey.frame_width = static_cast<int>(std::min(width, kLineCapacity));
  survey.frame_height = fixed ? group - (framing_.count_line ? 1 : 0)
                              : std::max<std::int64_t>(tallest, 1);
  if (first_frame_blank) first_frame.row(1).Clear();
  const int rows = static_cast<int>(
      std::min<std::int64_t>(survey.frame_height, FrameStore::kRows));
  for (int k = 1; k <= rows; ++k) {
    PadToWidth(first_frame.row(k),
               static_cast<std::size_t>(survey.frame_width));
  }
}

bool FrameReader::SkipNextLine() {
  if (source_.AtEnd()) return false;
  line_ = source_.NextLine(spill_);
  return true;
}

void FrameReader::SkipToSeparator() {
  while (SkipNextLine()) {
    if (IsSeparator(line_)) return;
  }
}

bool FrameReader::NextFrame(int& ticks) {
  ticks = 1;
  if (!started_) {
    // The header, then the frames before the range.
    started_ = true;
    for (std::int64_t k = 0; k < framing_.skip_lines && SkipNextLine(); ++k) {
    }
    for (std::int64_t f = 1; f < framing_.first_frame; ++f) {
      if (framing_.separated) {
        SkipToSeparator();
      } else {
        for (int k = 0; k < framing_.lines_per_frame && SkipNextLine(); ++k) {
        }
      }
    }
  } else if (separator_pending_) {
    // The last frame's rows are all read; its separator, and any lines of
    // a frame that has grown since the survey, follow.
    SkipToSeparator();
  }
  if (frames_handed_ == survey_.frame_count) return false;
  ++frames_handed_;
  rows_ended_ = false;
  separator_pending_ = framing_.separated;
  if (framing_.count_line && SkipNextLine()) {
    if (IsSeparator(line_)) {
      // A frame with no line at all.
      EndRows();
    } else {
      ticks = CountLineTicks(line_, nullptr);
    }
  }
  return true;
}

RowRead FrameReader::ReadRow(KnownLine& known) {
  known.valid = false;
  if (rows_ended_) return {CellRow(), false};
  if (source_.AtEnd()) {
    // A file that has become shorter since the survey: with separators
    // its frame ends here; otherwise the row stays as the last line read
    // (the line stays valid across AtEnd).
    if (framing_.separated) {
      EndRows();
      return {CellRow(), false};
    }
    return {CellRow(line_), false};
  }
  std::string_view whole_line;
  line_ = source_.NextLine(spill_, &whole_line);
  if (IsSeparator(line_)) {
    EndRows();
    return {CellRow(), false};
  }
  if (!whole_line.empty() && whole_line.size() <= known.bytes.capacity()) {
    internal::CopyBytes(known.bytes.data(), whole_line.data(),
                        whole_line.size());
    known.bytes.SetSize(whole_line.size());
    known.cells = line_.size();
    known.valid = true;
  }
  return {CellRow(line_), false};
}

}  // namespace textreel
