#include "converter/conversion.h"

#include <algorithm>
#include <new>
#include <string>

#include "converter/classic/page_writer.h"
#include "converter/internal/workers.h"
#include "converter/json/reel_json.h"
#include "converter/player/player_page.h"
#include "converter/svg/svg_writer.h"
#include "converter/text/line_decoder.h"
#include "converter/text/screen.h"
#include "converter/text/text_frames.h"

namespace textreel {

namespace {

// More columns than any title given on a command line can take: 8 for
// each byte, a tab's most.
constexpr int kTitleColumnsMeasured = 1 << 30;

// The title a page gets when none is given: the frame file's name without
// its folders.
std::string_view DefaultTitle(std::string_view frame_path) {
  const std::size_t slash = frame_path.find_last_of('/');
  const std::string_view name =
      slash == frame_path.npos ? frame_path : frame_path.substr(slash + 1);
  return name.empty() ? frame_path : name;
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
};

WriteReel WriterFor(OutputFormat format) {
  for (const ReelWriterRow& row : kReelWriters) {
    if (row.format == format) return row.write;
  }
  return kReelWriters[0].write;
}

// The player page, the SVG or the JSON: the frame file read as characters,
// every frame kept.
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
  run.status =
      text::ReadTextReel(files.frame_file, frame_path, Framing(settings),
                         settings.encoding, reel, facts, &workers, split);
  if (!run.status.ok()) {
    result.status = run.status;
    return result;
  }
  run.frame_width = reel.width;
  run.frame_height = reel.height;
  run.line_count = facts.line_count;
  run.frame_count = run.frames_kept = reel.frame_count();
  run.ticks = run.ticks_kept = facts.ticks;
  run.findings = facts.findings;
  const std::optional<std::string_view> page_path = page_choice.ChoosePage(run);
  if (!page_path) return result;
  const std::string title = PageTitle(
      settings.title.empty() ? DefaultTitle(frame_path) : settings.title,
      result.title);
  // The delay text passed its range check when the settings were made.
  const std::optional<std::int64_t> delay =
      ParseFieldNumber(settings.delay_text.view());
  const int tick = static_cast<int>(
      std::clamp<std::int64_t>(delay.value_or(300), kMinDelay, kMaxDelay));
  const text::PlayOptions options{title, tick, settings.loop,
                                  settings.poster_frame, settings.still_frame};
  text::WrittenFacts written;
  result.status = WriterFor(settings.format)(files.page, *page_path, reel,
                                             options, &written, &workers);
  result.page_size = written.size;
  result.changed_cells = written.changed_cells;
  result.data_size = written.data_size;
  result.frames_too_short = written.frames_too_short;
  result.page_written = result.status.ok();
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
    return ConvertToClassicPage(storage, files, frame_path, settings,
                                page_choice, split);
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
