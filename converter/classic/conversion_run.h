// One conversion run: a frame file in, the classic page's first frame and
// change streams out, ready for the page writer.
//
// The run wires the three stages: the frame reader surveys the file and
// hands out its frames row by row, the change tracker compares each with
// its reference, and the change list (the classic page's writer) records
// the changes. ConversionStorage is the converter's working storage, made
// once for the life of the program; every run reuses it and allocates
// nothing under capped limits. The run reads the frame file twice and
// closes it before it returns. Choosing files and showing messages are the
// caller's.

#ifndef TEXTREEL_CONVERTER_CLASSIC_CONVERSION_RUN_H_
#define TEXTREEL_CONVERTER_CLASSIC_CONVERSION_RUN_H_

#include <cstdint>
#include <string_view>

#include "converter/byte_io.h"
#include "converter/classic/change_list.h"
#include "converter/classic/change_tracker.h"
#include "converter/classic/frame_reader.h"
#include "converter/classic/frame_store.h"
#include "converter/classic/page_writer.h"
#include "converter/settings.h"
#include "converter/status.h"
#include "converter/work_split.h"

namespace textreel {

struct ConversionStorage {
  FrameStore frame_store;
  ChangeTracker change_tracker;
  ChangeList change_list;
};

struct [[nodiscard]] RunResult {
  // A frame file that cannot be opened or read ends the run at once.
  Status status;
  int frame_width = 0;
  // Rows of every frame on the page: the lines per frame (one fewer with
  // count lines), or with a separator the tallest frame's.
  int frame_height = 0;
  std::int64_t line_count = 0;
  // Whole frames converted (within --first-frame and --last-frame), and
  // how many of them the streams hold; fewer only when the capped stream
  // limits were reached.
  std::int64_t frame_count = 0;
  std::int64_t frames_kept = 0;
  // The ticks of the frames converted, each frame's count summed (one a
  // frame without count lines), and of the frames kept.
  std::int64_t ticks = 0;
  std::int64_t ticks_kept = 0;

  // What the reader met on the way, for the warnings.
  ReaderFindings findings;
};

// The refusal of a page whose change stream would pass `most` characters,
// the longest string browsers run a script with: the run stops there.
Status StreamTooLong(std::string_view path, std::uint64_t most);

// The failure of a run on `path` that ran out of memory.
Status OutOfMemory(std::string_view path);

// Converts the frame file at `path`, read through `frame_file`, with the
// lines per frame, mode and limits of `settings`. On success FrameStore
// rows 1..lines_per_frame hold the first frame, each padded to the frame
// width, and the change list holds the finished streams. Rows 2..50 are
// emptied and row 1 set to "DDD" first, so a file too short to fill them
// shows blank rows, and an empty file the page's "DDD".
// With the limits lifted and a `page`, the run begins the page once the
// survey is done and the position stream goes to it as it is made instead
// of staying in the change list; finishing the page is the caller's.
// `split` says how a lifted run on threads splits its work, and how long
// its page's change streams may grow: a lifted run that passes that fails
// with StreamTooLong where it passes it.
RunResult ConversionRun(ConversionStorage& storage, ByteSource& frame_file,
                        std::string_view path,
                        const ConversionSettings& settings,
                        PageInProgress* page = nullptr,
                        const WorkSplit& split = WorkSplit{});

}  // namespace textreel

#endif  // TEXTREEL_CONVERTER_CLASSIC_CONVERSION_RUN_H_
