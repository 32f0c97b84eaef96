// What the recording readers' tests share: a consumer that writes down
// what it is handed, what a reading came to, and a source that gives a
// few bytes a read.

#ifndef TEXTREEL_TESTS_CONVERTER_RECORDING_FIXTURES_H_
#define TEXTREEL_TESTS_CONVERTER_RECORDING_FIXTURES_H_

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "converter/byte_io.h"
#include "converter/recording/recording_events.h"

namespace textreel::recording {

// Writes each call down as one line: "o 1500000 text", "r 0 80x24",
// "m 0 label". Outputs at one time, one after the other, make one line, so
// that a trace does not depend on how a reader split its bytes.
class TraceConsumer : public RecordingConsumer {
 public:
  Status Begin(const RecordingHeader& header) override {
    header_ = header;
    ++begun_;
    return Status();
  }
  Status Output(Microseconds time, std::string_view bytes) override {
    const std::string head = "o " + std::to_string(time) + " ";
    if (joinable_ && trace_.back().compare(0, head.size(), head) == 0) {
      trace_.back().append(bytes);
    } else {
      trace_.push_back(head + std::string(bytes));
    }
    joinable_ = true;
    return Status();
  }
  Status Resize(Microseconds time, int columns, int rows) override {
    joinable_ = false;
    trace_.push_back("r " + std::to_string(time) + " " +
                     std::to_string(columns) + "x" + std::to_string(rows));
    return Status();
  }
  Status Marker(Microseconds time, std::string_view label) override {
    joinable_ = false;
    trace_.push_back("m " + std::to_string(time) + " " + std::string(label));
    return Status();
  }

  RecordingHeader header_;
  int begun_ = 0;
  std::vector<std::string> trace_;

 private:
  bool joinable_ = false;
};

// What a reader returned, with what it handed on and warned of.
struct ReadOutcome {
  Status status;
  TraceConsumer consumer;
  RecordingWarnings warnings;
};

// A trace of a session recorded here, taken apart: its output joined, its
// resizes, whether its times never went back, and when the output first
// held `first` and `second`, and how much was shown at each resize.
struct SessionSummary {
  std::string shown;
  std::vector<std::string> resizes;
  std::vector<std::size_t> shown_at_resizes;
  bool in_time_order = true;
  Microseconds first_at = -1;
  Microseconds second_at = -1;
};

inline SessionSummary Summarize(const std::vector<std::string>& trace,
                                std::string_view first,
                                std::string_view second) {
  SessionSummary summary;
  Microseconds last = 0;
  for (const std::string& line : trace) {
    const std::size_t space = line.find(' ', 2);
    const Microseconds time = std::stoll(line.substr(2, space - 2));
    if (time < last) summary.in_time_order = false;
    last = time;
    if (line[0] == 'r') {
      summary.resizes.push_back(line.substr(space + 1));
      summary.shown_at_resizes.push_back(summary.shown.size());
      continue;
    }
    summary.shown += line.substr(space + 1);
    if (summary.first_at < 0 &&
        summary.shown.find(first) != std::string::npos) {
      summary.first_at = time;
    }
    if (summary.second_at < 0 &&
        summary.shown.find(second) != std::string::npos) {
      summary.second_at = time;
    }
  }
  return summary;
}

// Gives at most `step` bytes a read, so that lines fall across reads.
class TrickleSource : public MemoryByteSource {
 public:
  TrickleSource(std::string_view bytes, std::size_t step)
      : MemoryByteSource(bytes), step_(step) {}
  ReadResult Read(char* buffer, std::size_t capacity) override {
    return MemoryByteSource::Read(buffer, std::min(capacity, step_));
  }

 private:
  std::size_t step_;
};

}  // namespace textreel::recording

#endif  // TEXTREEL_TESTS_CONVERTER_RECORDING_FIXTURES_H_
