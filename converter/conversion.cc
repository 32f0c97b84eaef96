#include "converter/conversion.h"

#include <algorithm>
#include <new>
#include <string>

#include "converter/classic/page_writer.h"
#include "converter/internal/markup_text.h"
#include "converter/internal/workers.h"
#include "converter/json/reel_json.h"
#include "converter/player/player_page.h"
#include "converter/raster/picture_writers.h"
#include "converter/recording/asciicast_reader.h"
#include "converter/recording/recording_reel.h"
#include "converter/recording/theme_file.h"
#include "converter/recording/typescript_reader.h"
#include "converter/size_budget.h"
#include "converter/svg/svg_writer.h"
#include "converter/terminal/terminal_frames.h"
#include "converter/text/line_decoder.h"
#include "converter/text/screen.h"
#include "converter/text/text_frames.h"
#include "converter/text/theme.h"
#include "converter/text/utf8.h"

namespace textreel {

namespace {

// More columns than any title given on a command line can take: 8 for
// each byte, a tab's most.
constexpr int kTitleColumnsMeasured = 1 << 30;

// The title a page gets when none is given: the frame file's name without
// its folders and its extension ("parrot" for "art/parrot.txt"). A name
// whose one dot leads it (".parrot") keeps it.
std::string_view DefaultTitle(std::string_view frame_path) {
  const std::size_t slash = frame_path.find_last_of('/');
  std::string_view name =
      slash == frame_path.npos ? frame_path : frame_path.substr(slash + 1);
  if (name.empty()) return frame_path;
  const std::size_t dot = name.find_last_of('.');
  if (dot != name.npos && dot > 0) name = name.substr(0, dot);
  return name;
}

// The colour scheme of a page whose theme file has `background`: dark for
// a dark ground, so that what the page draws around the screen goes with
// it.
text::ColorScheme SchemeForGround(std::uint32_t background) {
  const std::uint32_t red = background >> 16 & 0xFF;
  const std::uint32_t green = background >> 8 & 0xFF;
  const std::uint32_t blue = background & 0xFF;
  // Rec. 601 luma, out of 255 * 1000.
  return 299 * red + 587 * green + 114 * blue < 128 * 1000
             ? text::ColorScheme::kDark
             : text::ColorScheme::kLight;
}

// The title as the page shows it: text as a row of a UTF-8 frame file
// would be, so that bytes that are no UTF-8 show as U+FFFD and control
// bytes as their pictures, and the page's data stays UTF-8. `facts` tell
// what of the title that changed beyond the look of its characters.
std::string PageTitle(std::string_view title, TitleFacts& facts) {
  text::CellStyle style;
  text::TextRow row;
  text::DecodeCounts counts;
  if (text::DecodeLine(title, text::TextEncoding::kUtf8, style, row, counts)) {
    // Decoded again without the cut, only to tell how wide it is.
    text::TextRow whole;
    text::RowBuilder builder(whole);
    text::CellStyle whole_style;
    text::DecodeCounts whole_counts;
    text::DecodeLineOnto(title, text::TextEncoding::kUtf8, whole_style,
                         whole_counts, builder, 0, kTitleColumnsMeasured);
    builder.Finish();
    facts.cut_from_columns = whole.columns;
  }
  facts.tabs = std::count(title.begin(), title.end(), '\t');
  facts.long_clusters = counts.long_clusters;
  facts.dropped_code_points = counts.dropped_code_points;
  return row.text;
}

// The writers over the character reel, one a format.
using WriteReel = Status (*)(ByteSink& sink, std::string_view path,
                             const text::TextReel& reel,
                             const text::PlayOptions& options,
                             text::WrittenFacts* facts,
                             internal::Workers* workers);
struct ReelWriterRow {
  OutputFormat format;
  WriteReel write;
};
constexpr ReelWriterRow kReelWriters[] = {
    {OutputFormat::kPlayer, player::WritePlayerPage},
    {OutputFormat::kSvg, svg::WriteSvg},
    {OutputFormat::kJson, json::WriteReelJson},
    {OutputFormat::kFragment,
     player::WritePlayerIn<player::PlayerForm::kFragment>},
    {OutputFormat::kReel, player::WritePlayerIn<player::PlayerForm::kReel>},
    {OutputFormat::kGif, raster::WriteGif},
    {OutputFormat::kWebp, raster::WriteWebp},
};

// The outputs --max-size holds to a size, by the name its warning gives
// them; empty for the others.
std::string_view SizeBudgetName(OutputFormat format) {
  switch (format) {
    case OutputFormat::kSvg:
      return "the SVG";
    case OutputFormat::kGif:
      return "the GIF";
    case OutputFormat::kWebp:
      return "the WebP";
    default:
      return "";
  }
}

WriteReel WriterFor(OutputFormat format) {
  for (const ReelWriterRow& row : kReelWriters) {
    if (row.format == format) return row.write;
  }
  return kReelWriters[0].write;
}

// The frame file, opened to look at its first bytes: through another
// reader of it where it has one, so that its own first pass is still to
// come, else by reading them and going back. A reader's first Open then
// takes it as it stands (standard input is read once, into a copy that
// closing it lets go); an Open after a Close opens it again.
class LookedInto final : public ByteSource {
 public:
  explicit LookedInto(ByteSource& source) : source_(source) {}

  // Opens the source at `path` and reads up to `most` of its first bytes.
  Status Look(std::string_view path, std::size_t most, std::string& head) {
    if (Status status = source_.Open(path); !status.ok()) return status;
    state_ = State::kUnread;
    std::unique_ptr<ByteSource> other = source_.Another();
    ByteSource& reader = other ? *other : source_;
    if (!other) state_ = State::kRead;
    head.assign(most, '\0');
    std::size_t size = 0;
    while (size < head.size()) {
      const ReadResult read =
          reader.Read(head.data() + size, head.size() - size);
      if (read.error_number != 0) {
        source_.Close();
        state_ = State::kClosed;
        return Status::Failure("cannot read frame file", path,
                               read.error_number);
      }
      if (read.size == 0) break;
      size += read.size;
    }
    head.resize(size);
    return Status();
  }

  // Lends the source to a pass before the reader's (the framing's guess),
  // until TakeBack: the pass's Open takes it as a reader's would, and its
  // Close leaves it open, so that the reader's Open reads it again from
  // its first byte (standard input is not read twice).
  void Lend() { lent_ = true; }
  void TakeBack() { lent_ = false; }

  // An Open that fails leaves nothing open, as a source's own does.
  Status Open(std::string_view path) override {
    const State state = state_;
    state_ = State::kClosed;
    if (state == State::kUnread) return Status();
    if (state == State::kClosed) return source_.Open(path);
    Status status = source_.Rewind();
    if (!status.ok()) source_.Close();
    return status;
  }
  ReadResult Read(char* buffer, std::size_t capacity) override {
    return source_.Read(buffer, capacity);
  }
  Status Rewind() override { return source_.Rewind(); }
  Status CheckUnchanged() override { return source_.CheckUnchanged(); }
  Status Seek(std::uint64_t offset) override { return source_.Seek(offset); }
  void Close() override {
    if (lent_) {
      state_ = State::kRead;
      return;
    }
    state_ = State::kClosed;
    source_.Close();
  }
  std::unique_ptr<ByteSource> Another() override { return source_.Another(); }
  std::uint64_t KnownSize() const override { return source_.KnownSize(); }

 private:
  // Open and not read; open and its first bytes read; closed, or opened by
  // a reader since.
  enum class State { kUnread, kRead, kClosed };
  ByteSource& source_;
  State state_ = State::kClosed;
  bool lent_ = false;
};

// The bytes looked at to tell a recording from a frame file: room for an
// asciicast header with a theme and an environment.
constexpr std::size_t kHeadBytes = 64 * 1024;

// Whether `head`, the first bytes of a file (all of it when `whole`), is
// UTF-8 with characters of more than one byte: text that a page of one
// byte a cell would show as mojibake.
bool IsUtf8BeyondAscii(std::string_view head, bool whole) {
  text::Utf8Census census;
  census.Feed(head);
  // A sequence the end of the head cuts is no fault of the file.
  if (whole) census.Finish();
  return census.invalid() == 0 && census.multibyte() > 0;
}

// What the frame file is, as the settings name it or its first bytes show
// through `looked_into`, which is then left open. A typescript is named
// (its timing file is), never guessed. Where the bytes were looked at,
// `utf8_text` tells whether they are UTF-8 beyond ASCII.
InputKind FindInputKind(LookedInto& looked_into, std::string_view path,
                        const ConversionSettings& settings, Status& status,
                        bool* utf8_text = nullptr) {
  if (settings.input != InputKind::kFound) return settings.input;
  if (!settings.timing_path.empty()) return InputKind::kTypescript;
  if (settings.terminal != TerminalChoice::kOff) return InputKind::kFrames;
  std::string head;
  status = looked_into.Look(path, kHeadBytes, head);
  if (!status.ok()) return InputKind::kFrames;
  if (utf8_text != nullptr) {
    *utf8_text = IsUtf8BeyondAscii(head, head.size() < kHeadBytes);
  }
  return recording::LooksLikeAsciicast(head) ? InputKind::kAsciicast
                                             : InputKind::kFrames;
}

// The settings a frame file is framed by: `settings` as they are, or,
// where they ask for the guess, framed as the file's lines suggest, the
// guess kept in `guess`. The guess reads the file through `frame_file`,
// lent to it and left open for the reader after it.
Status FramedSettings(LookedInto& frame_file, std::string_view path,
                      const ConversionSettings& settings,
                      ConversionSettings& framed,
                      std::optional<FramingGuess>& guess) {
  framed = settings;
  if (!settings.guess_framing) return Status();
  frame_file.Lend();
  Status status;
  {
    LineSource source(frame_file);
    status = source.Open(path);
    if (status.ok()) {
      guess = GuessFraming(source, MaxLinesPerFrame(settings.format));
      status = source.status();
    }
  }
  frame_file.TakeBack();
  if (status.ok()) UseGuess(*guess, framed);
  return status;
}

// For lines left over after the last whole frame: the frame heights that
// would divide the lines after the header, in `run`'s findings.
void NoteDividingHeights(const ConversionSettings& framed, RunResult& run) {
  ReaderFindings& findings = run.findings;
  if (findings.leftover_lines == 0 || findings.ended_inside_a_frame ||
      findings.lines_per_whole_frame == 0) {
    return;
  }
  const DividingHeights heights = HeightsThatDivide(
      run.line_count - std::max<std::int64_t>(framed.skip_lines, 0),
      findings.lines_per_whole_frame, MaxLinesPerFrame(framed.format));
  findings.shorter_dividing_frame = heights.shorter;
  findings.longer_dividing_frame = heights.longer;
}

bool IsRecording(InputKind kind) {
  return kind == InputKind::kAsciicast || kind == InputKind::kTypescript;
}

// A recording played into `reel`, a tick a millisecond.
Status ReadRecording(InputKind kind, const ConversionFiles& files,
                     ByteSource& frame_file, std::string_view frame_path,
                     const ConversionSettings& settings,
                     const text::Palette& palette, text::TextReel& reel,
                     ConversionResult& result, std::string& title) {
  recording::RecordingReel player(
      reel, {settings.terminal_columns, settings.terminal_rows,
             settings.cursor != CursorChoice::kHide, settings.first_frame,
             settings.last_frame, !settings.theme_given, &palette});
  recording::RecordingWarnings warnings;
  Status status;
  if (kind == InputKind::kAsciicast) {
    status = recording::ReadAsciicast(frame_file, frame_path,
                                      settings.idle_limit, player, warnings);
  } else if (files.timing == nullptr) {
    status = Status::Rejected("cannot read typescript", frame_path,
                              "it needs its timing file (--timing FILE)");
  } else {
    recording::TerminalSize size;
    if (settings.terminal_columns > 0) size.columns = settings.terminal_columns;
    if (settings.terminal_rows > 0) size.rows = settings.terminal_rows;
    status = recording::ReadTypescript(
        {&frame_file, frame_path, files.timing, settings.timing_path}, size,
        settings.idle_limit, player, warnings);
  }
  if (!status.ok()) return status;
  player.Finish();
  title = player.title();
  result.input_warnings =
      recording::RecordingWarningMessages(warnings, frame_path);
  // Options that mean something only for a frame file, told rather than
  // dropped without a word: the input's kind may have been found only now.
  const ConversionSettings defaults;
  if (settings.lines_per_frame != defaults.lines_per_frame ||
      settings.separated || settings.count_line || settings.skip_lines > 0) {
    result.input_warnings.push_back(
        "--lines, --separator, --count-line and --skip-lines frame a frame "
        "file; a recording's frames are its screens, so they were left "
        "unused");
  }
  if (settings.delay_text.view() != defaults.delay_text.view()) {
    result.input_warnings.push_back(
        "--delay times a frame file's frames; a recording keeps its own "
        "times");
  }
  result.run.findings.invalid_sequences = player.counts().invalid_sequences;
  for (const int duration : reel.durations) {
    result.recording_milliseconds += duration;
  }
  return Status();
}

// The chapters --marker gives, numbered as --first-frame numbers frames;
// those outside the frames kept are told in `warnings`.
void AddMarkers(const ConversionSettings& settings, text::TextReel& reel,
                std::vector<std::string>& warnings) {
  for (const FrameMarker& marker : settings.markers) {
    const std::int64_t frame = marker.frame - settings.first_frame;
    if (frame < 0 || frame >= reel.frame_count()) {
      warnings.push_back("--marker " + std::to_string(marker.frame) +
                         " names no frame the page holds; left out");
      continue;
    }
    reel.chapters.push_back({frame, marker.label});
  }
  std::stable_sort(reel.chapters.begin(), reel.chapters.end(),
                   [](const text::Chapter& a, const text::Chapter& b) {
                     return a.frame < b.frame;
                   });
}

// The player page, the SVG or the JSON: the frame file read as characters,
// or a recording played on a terminal, every frame kept.
ConversionResult ConvertToCharacterCells(const ConversionFiles& files,
                                         std::string_view frame_path,
                                         const ConversionSettings& settings,
                                         PageChoice& page_choice,
                                         const WorkSplit& split) {
  ConversionResult result;
  text::TextReel reel;
  text::TextReelFacts facts;
  RunResult& run = result.run;
  internal::Workers workers(internal::ThreadsForJobs(settings.jobs));
  // A theme file is read first: one that is no theme fails the run before
  // the frame file is read.
  text::Theme theme;
  if (settings.theme == ThemeChoice::kFile) {
    result.status =
        files.theme == nullptr
            ? Status::Rejected("cannot read theme file", settings.theme_path,
                               "no file to read it from was given")
            : recording::ReadThemeFile(*files.theme, settings.theme_path,
                                       theme);
    if (!result.status.ok()) {
      run.status = result.status;
      return result;
    }
  }
  // The theme's colours are those its colour numbers name as the reel is
  // read; a colour given as RGB stays as given.
  const text::Palette palette = settings.theme == ThemeChoice::kFile
                                    ? text::ThemePalette(theme)
                                    : text::XtermPalette();
  LookedInto frame_file(files.frame_file);
  const InputKind kind =
      FindInputKind(frame_file, frame_path, settings, run.status);
  std::string recording_title;
  ConversionSettings framed;
  if (!run.status.ok()) {
    // Looking into the file failed.
  } else if (IsRecording(kind)) {
    run.status = ReadRecording(kind, files, frame_file, frame_path, settings,
                               palette, reel, result, recording_title);
  } else if (run.status = FramedSettings(frame_file, frame_path, settings,
                                         framed, result.framing_guess);
             !run.status.ok()) {
    // The guess could not read the file.
  } else if (settings.terminal != TerminalChoice::kOff) {
    terminal::Terminal::Counts counts;
    run.status = terminal::PlayFrameFile(
        frame_file, frame_path, Framing(framed),
        {settings.terminal == TerminalChoice::kKeep, settings.terminal_columns,
         settings.terminal_rows, settings.cursor == CursorChoice::kShow,
         &palette},
        reel, facts, counts);
    facts.findings.invalid_sequences = counts.invalid_sequences;
  } else {
    run.status = text::ReadTextReel(frame_file, frame_path, Framing(framed),
                                    settings.encoding, reel, facts, &workers,
                                    split, palette);
  }
  if (!run.status.ok()) {
    files.frame_file.Close();
    result.status = run.status;
    return result;
  }
  AddMarkers(settings, reel, result.input_warnings);
  text::ColorScheme scheme = text::ColorScheme::kAuto;
  if (settings.theme == ThemeChoice::kFile) {
    reel.colors = {theme.foreground, theme.background};
    scheme = SchemeForGround(theme.background);
  } else if (settings.theme != ThemeChoice::kAuto) {
    scheme = settings.theme == ThemeChoice::kDark ? text::ColorScheme::kDark
                                                  : text::ColorScheme::kLight;
  }
  // Chapter labels are shown as the title is, as text a row could hold.
  for (text::Chapter& chapter : reel.chapters) {
    TitleFacts ignored;
    chapter.label = PageTitle(chapter.label, ignored);
  }
  run.frame_width = reel.width;
  run.frame_height = reel.height;
  if (!IsRecording(kind)) {
    run.line_count = facts.line_count;
    run.ticks = run.ticks_kept = facts.ticks;
    run.findings = facts.findings;
    NoteDividingHeights(framed, run);
  }
  run.frame_count = run.frames_kept = reel.frame_count();
  const std::optional<std::string_view> page_path = page_choice.ChoosePage(run);
  if (!page_path) return result;
  // The film's own name: the recording's title, else the frame file's.
  const std::string_view own_title = !recording_title.empty()
                                         ? std::string_view(recording_title)
                                         : DefaultTitle(frame_path);
  const std::string title =
      PageTitle(settings.title ? *settings.title : own_title, result.title);
  // A page without a heading is still named, after the film.
  TitleFacts unused;
  const std::string page_title =
      title.empty() ? PageTitle(own_title, unused) : std::string();
  std::string font;
  if (!settings.font.empty()) {
    internal::AppendCssString(font, PageTitle(settings.font, unused));
  }
  // The delay text passed its range check when the settings were made. A
  // recording's reel is timed in milliseconds.
  const std::optional<std::int64_t> delay =
      ParseFieldNumber(settings.delay_text.view());
  const int tick = IsRecording(kind)
                       ? 1
                       : static_cast<int>(std::clamp<std::int64_t>(
                             delay.value_or(300), kMinDelay, kMaxDelay));
  text::PlayOptions options{title,
                            tick,
                            settings.loop,
                            settings.poster_frame,
                            settings.still_frame,
                            page_title,
                            scheme,
                            font,
                            settings.fit,
                            settings.font_size};
  const WriteReel write = WriterFor(settings.format);
  const std::string_view budgeted = SizeBudgetName(settings.format);
  if (settings.max_size > 0 && !budgeted.empty()) {
    // Each size measured by writing the output where nothing keeps it.
    const MeasureReel measure = [&](const text::TextReel& trial) {
      DiscardingByteSink counted;
      text::WrittenFacts measured;
      (void)write(counted, *page_path, trial, options, &measured, &workers);
      return measured.size;
    };
    BudgetOutcome outcome;
    const std::int64_t frames = reel.frame_count();
    result.status =
        FitReelToSize(reel, settings.max_size, *page_path, measure, outcome);
    if (!result.status.ok()) return result;
    if (outcome.merged > 0 || outcome.cut > 0) {
      result.input_warnings.push_back(BudgetWarning(outcome, frames, budgeted,
                                                    settings.max_size_text,
                                                    settings.max_size));
      // The poster and the still are the frames that show them now, or the
      // last where they were cut.
      for (std::int64_t* frame :
           {&options.poster_frame, &options.still_frame}) {
        if (*frame <= 0 || *frame > frames) continue;
        const std::int64_t now =
            outcome.shown_by[static_cast<std::size_t>(*frame - 1)];
        *frame = (now >= 0 ? now : reel.frame_count() - 1) + 1;
      }
      run.frames_kept = reel.frame_count();
    }
  }
  text::WrittenFacts written;
  result.status =
      write(files.page, *page_path, reel, options, &written, &workers);
  result.page_size = written.size;
  result.changed_cells = written.changed_cells;
  result.data_size = written.data_size;
  result.frames_too_short = written.frames_too_short;
  result.page_written = result.status.ok();
  return result;
}

// The classic page holds one byte a cell: a recording is refused, found
// from the settings or from the file's first bytes, before any of it is
// converted.
std::optional<ConversionResult> RefusedForClassic(
    std::string_view frame_path, const ConversionSettings& settings,
    LookedInto& frame_file, bool& utf8_text) {
  ConversionResult result;
  const InputKind kind = FindInputKind(frame_file, frame_path, settings,
                                       result.status, &utf8_text);
  if (result.status.ok() && !IsRecording(kind)) return std::nullopt;
  frame_file.Close();
  if (result.status.ok()) {
    result.misuse = true;
    result.status = Status::Rejected(
        "cannot make a classic page of", frame_path,
        "it is a terminal recording, and the classic page holds one byte a "
        "cell; --format player plays it");
  }
  result.run.status = result.status;
  return result;
}

// The classic page: written as the run goes when the limits are lifted and
// the page's path is known before the run, in a sink that takes a failed
// page back; otherwise written after the run, from the streams it holds.
ConversionResult ConvertToClassicPage(ConversionStorage& storage,
                                      const ConversionFiles& files,
                                      std::string_view frame_path,
                                      const ConversionSettings& settings,
                                      PageChoice& page_choice,
                                      const WorkSplit& split) {
  const std::optional<std::string_view> path_before =
      page_choice.PathBeforeRun();
  const bool as_it_goes = path_before &&
                          settings.limits == StreamLimits::kLifted &&
                          files.page.TakesBack(*path_before);
  ConversionResult result;
  std::optional<PageInProgress> page;
  if (as_it_goes) page.emplace(files.page, *path_before, settings.mode);
  result.run = ConversionRun(storage, files.frame_file, frame_path, settings,
                             page ? &*page : nullptr, split);
  if (!result.run.status.ok()) {
    if (page) page->Abort();
    result.status = result.run.status;
    return result;
  }
  NoteDividingHeights(settings, result.run);
  const ChangeList& changes = storage.change_list;
  // The run counted the streams' bytes. The page spells a few bytes as
  // escapes of up to four characters, which can take the character
  // stream's string past what browsers take too; only a long one can.
  const std::uint64_t most = split.most_stream_characters;
  if (changes.character_pieces().size() > most / 4 &&
      CharacterLiteralLength(changes.character_pieces()) > most) {
    if (page) page->Abort();
    result.status = StreamTooLong(frame_path, most);
    return result;
  }
  const std::optional<std::string_view> page_path =
      page_choice.ChoosePage(result.run);
  if (!page_path) {
    if (page) page->Abort();
    return result;
  }
  if (!page) {
    page.emplace(files.page, *page_path, settings.mode);
    // A failure to begin is told by Finish.
    (void)page->Begin(storage.frame_store, result.run.frame_height);
    changes.position_pieces().ForEach(
        [&](std::string_view piece) { page->Take(piece); });
  }
  PageFacts facts;
  result.status =
      page->Finish(changes.character_pieces(), result.run.frame_height,
                   result.run.frame_width, settings.delay_text.view(), &facts);
  result.page_written = result.status.ok();
  result.page_size = facts.size;
  result.longest_literal = facts.longest_literal;
  return result;
}

}  // namespace

ConversionResult ConvertFrameFile(ConversionStorage& storage,
                                  const ConversionFiles& files,
                                  std::string_view frame_path,
                                  const ConversionSettings& settings,
                                  PageChoice& page_choice,
                                  const WorkSplit& split) {
  try {
    if (settings.format != OutputFormat::kClassic) {
      return ConvertToCharacterCells(files, frame_path, settings, page_choice,
                                     split);
    }
    LookedInto frame_file(files.frame_file);
    bool utf8_text = false;
    if (std::optional<ConversionResult> refused =
            RefusedForClassic(frame_path, settings, frame_file, utf8_text)) {
      return std::move(*refused);
    }
    // --lines auto guesses the classic page's framing too.
    ConversionSettings framed;
    std::optional<FramingGuess> guess;
    if (Status status =
            FramedSettings(frame_file, frame_path, settings, framed, guess);
        !status.ok()) {
      files.frame_file.Close();
      ConversionResult failed;
      failed.status = failed.run.status = status;
      return failed;
    }
    ConversionResult result =
        ConvertToClassicPage(storage, {frame_file, files.page, nullptr},
                             frame_path, framed, page_choice, split);
    result.utf8_for_classic = utf8_text;
    result.framing_guess = guess;
    return result;
  } catch (const std::bad_alloc&) {
    // Memory ran out on the way, on any thread: what the run held is given
    // back as the exception unwinds, the page begun is taken back and the
    // frame file closed, so that the next run starts afresh. (A program
    // whose new handler ends it never gets here from operator new.)
    files.page.Abort();
    files.frame_file.Close();
    ConversionResult result;
    result.status = OutOfMemory(frame_path);
    return result;
  }
}

}  // namespace textreel
