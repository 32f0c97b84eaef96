// The reader of asciicast recordings, versions 2 and 3: a header line (a
// JSON object), then one event a line, streamed to a RecordingConsumer.
//
// The file is read in blocks and each line is let go once its event is
// handed on, so memory holds one line, never the whole recording. Version
// 2 times its events from the start, version 3 by the interval since the
// event before and allows comment lines that begin with '#'. Output ("o"),
// resize ("r") and marker ("m") events are handed on; input ("i") and exit
// status ("x") events are dropped; events of other codes are dropped and
// counted. What the reader refuses comes back as `cannot read recording
// "x.cast": line 17: <reason>`, and what it takes in spite of the input is
// counted in RecordingWarnings.

#ifndef TEXTREEL_CONVERTER_RECORDING_ASCIICAST_READER_H_
#define TEXTREEL_CONVERTER_RECORDING_ASCIICAST_READER_H_

#include <string_view>

#include "converter/byte_io.h"
#include "converter/recording/recording_events.h"
#include "converter/status.h"

namespace textreel::recording {

// Whether `head`, the first bytes of a file, begins with a line that is a
// JSON object whose "version" is 2 or 3. A first line longer than `head`
// is not taken for one.
bool LooksLikeAsciicast(std::string_view head);

// Opens `path` through `source`, reads it whole as an asciicast recording
// into `consumer` and closes it. `warnings` is filled in on success.
Status ReadAsciicast(ByteSource& source, std::string_view path,
                     const IdleLimit& idle, RecordingConsumer& consumer,
                     RecordingWarnings& warnings);

}  // namespace textreel::recording

#endif  // TEXTREEL_CONVERTER_RECORDING_ASCIICAST_READER_H_
