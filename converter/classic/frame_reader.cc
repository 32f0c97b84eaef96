#include "converter/classic/frame_reader.h"

#include <algorithm>

#include "converter/internal/byte_compare.h"

namespace textreel {

FrameReader::FrameReader(ByteSource& bytes, const Framing& framing)
    : source_(bytes), framing_(framing) {}

Status FrameReader::Survey(std::string_view path, FrameStore& first_frame,
                           FrameSurvey& survey, internal::Workers* workers,
                           std::uint64_t least_bytes_a_part) {
  survey_ = FrameSurvey{};
  framer_.emplace(framing_);
  frames_handed_ = 0;
  rows_ended_ = false;
  for (KnownLine& known : known_lines_) known.valid = false;
  line_ = {};
  marks_.Clear();
  if (Status status = source_.Open(path); !status.ok()) return status;

  if (framing_.plain()) {
    const int lines = framing_.lines_per_frame;
    bool ended_at_end_byte = false;
    int error_number = 0;
    const bool in_parts = workers != nullptr && workers->size() > 1;
    const LineTally result =
        in_parts ? SurveyPassInParts(source_, lines, first_frame, marks_,
                                     *workers, ended_at_end_byte, error_number,
                                     least_bytes_a_part)
                 : SurveyPass(source_, lines, first_frame, &marks_);
    if (!source_.status().ok()) return source_.status();
    if (error_number != 0) {
      return Status::Failure("cannot read frame file", path, error_number);
    }
    if (!in_parts) ended_at_end_byte = source_.ended_at_end_byte();
    survey_.line_count = result.count;
    survey_.frame_width = static_cast<int>(result.longest);
    survey_.frame_height = lines;
    survey_.frame_count = result.count / lines;
    survey_.ticks = survey_.frame_count;
    survey_.findings.leftover_lines = result.count % lines;
    survey_.findings.lines_per_whole_frame = lines;
    survey_.findings.ended_inside_a_frame =
        survey_.findings.leftover_lines > 0 && ended_at_end_byte;
    survey_.findings.cut_lines = result.cut;
    survey_.findings.first_cut_line = result.first_cut;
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
  framer_.emplace(framing_);
  framer_->ResumeAt(lines_before, 1 + (lines_before - framing_.skip_lines) /
                                          framing_.lines_per_frame);
  frames_handed_ = 0;
  rows_ended_ = false;
  for (KnownLine& known : known_lines_) known.valid = false;
  line_ = {};
  if (Status status = source_.Open(path); !status.ok()) return status;
  source_.SkipToLine(lines_before, marks);
  return source_.status();
}

namespace {

// The classic survey as the framer's consumer: the widest row of the
// frames converted (the lines of a last, incomplete group count too when
// the range reaches them, as every line does without a range), the
// tallest frame, and the first frame's rows into FrameStore.
class SurveyOfFrames {
 public:
  explicit SurveyOfFrames(FrameStore& first_frame)
      : first_frame_(first_frame) {}

  void BeginFrame() { rows_in_frame_ = 0; }
  void Row(std::string_view line, std::int64_t) {
    ++rows_in_frame_;
    width_ = std::max(width_, line.size());
    if (frames_ended_ == 0 && rows_in_frame_ <= FrameStore::kRows) {
      first_frame_.row(static_cast<int>(rows_in_frame_)).Assign(line);
    }
  }
  void EndFrame(int) {
    // A first frame without a row (between two separators) is a blank
    // frame, not the "DDD" of a file without lines.
    if (frames_ended_++ == 0 && rows_in_frame_ == 0) first_frame_blank_ = true;
    tallest_ = std::max(tallest_, rows_in_frame_);
  }

  std::size_t width() const { return width_; }
  std::int64_t tallest() const { return tallest_; }
  bool first_frame_blank() const { return first_frame_blank_; }

 private:
  FrameStore& first_frame_;
  std::int64_t rows_in_frame_ = 0;
  std::int64_t frames_ended_ = 0;
  std::int64_t tallest_ = 0;
  std::size_t width_ = 0;
  bool first_frame_blank_ = false;
};

}  // namespace

void FrameReader::SurveyLineByLine(FrameStore& first_frame,
                                   FrameSurvey& survey) {
  survey = FrameSurvey{};
  Framer framer(framing_);
  SurveyOfFrames frames(first_frame);
  ReaderFindings& findings = survey.findings;
  while (!source_.AtEnd()) {
    marks_.Note(framer.line_count(), source_.offset());
    const std::string_view line = source_.NextLine(spill_);
    if (source_.last_line_cut() && findings.cut_lines++ == 0) {
      findings.first_cut_line = framer.line_count() + 1;
    }
    framer.Line(line, frames);
  }
  framer.End(source_.ended_at_end_byte(), frames);

  const std::int64_t cut_lines = findings.cut_lines;
  const std::int64_t first_cut_line = findings.first_cut_line;
  findings = framer.findings();
  findings.cut_lines = cut_lines;
  findings.first_cut_line = first_cut_line;
  survey.line_count = framer.line_count();
  survey.frame_count = framer.frame_count();
  survey.ticks = framer.ticks();
  survey.frame_width =
      static_cast<int>(std::min(frames.width(), kLineCapacity));
  survey.frame_height = framer.fixed()
                            ? framing_.fixed_rows()
                            : std::max<std::int64_t>(frames.tallest(), 1);
  if (frames.first_frame_blank()) first_frame.row(1).Clear();
  const int rows = static_cast<int>(
      std::min<std::int64_t>(survey.frame_height, FrameStore::kRows));
  for (int k = 1; k <= rows; ++k) {
    PadToWidth(first_frame.row(k),
               static_cast<std::size_t>(survey.frame_width));
  }
}

bool FrameReader::FrameNextLine(FramerEvents& events) {
  if (source_.AtEnd()) return false;
  line_ = source_.NextLine(spill_);
  framer_->Line(line_, events);
  return true;
}

bool FrameReader::NextFrame(int& ticks) {
  ticks = 1;
  if (frames_handed_ == survey_.frame_count) return false;
  // The header and the frames before the range, or the rest of the frame
  // before: with separators its separator, and any lines of a frame that
  // has grown since the survey.
  FramerEvents events;
  while (!framer_->AtFrameInRange() && FrameNextLine(events)) {
  }
  ++frames_handed_;
  rows_ended_ = false;
  if (framing_.count_line) {
    events = FramerEvents{};
    if (FrameNextLine(events)) {
      // A separator in the count line's place is a frame with no line.
      if (events.ended) {
        rows_ended_ = true;
      } else {
        ticks = framer_->frame_ticks();
      }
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
      rows_ended_ = true;
      return {CellRow(), false};
    }
    return {CellRow(line_), false};
  }
  std::string_view whole_line;
  line_ = source_.NextLine(spill_, &whole_line);
  FramerEvents events;
  framer_->Line(line_, events);
  if (!events.row) {
    // The frame's separator.
    rows_ended_ = true;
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
