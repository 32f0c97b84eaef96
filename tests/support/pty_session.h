// Runs a program under a pseudo-terminal of a size the test sets, as a
// terminal would, and keeps what it wrote with the times it came: the
// sessions the recording tests record on this machine.
//
// RecordAsciicast spells such a session as an asciicast file of version 2
// or 3, as a recorder would, so that tests read real programs' output.

#ifndef TEXTREEL_TESTS_SUPPORT_PTY_SESSION_H_
#define TEXTREEL_TESTS_SUPPORT_PTY_SESSION_H_

#include <string>
#include <string_view>
#include <vector>

namespace textreel::testing {

struct PtySession {
  struct Chunk {
    // Seconds from the start of the session.
    double time = 0;
    // What the program wrote, or empty for a resize.
    std::string bytes;
    // A resize's new size, 0 otherwise.
    int columns = 0;
    int rows = 0;
  };
  std::vector<Chunk> chunks;
  // Whether the program ran and exited with status 0.
  bool succeeded = false;
};

struct PtyRun {
  // The program and its arguments, found on PATH.
  std::vector<std::string> argv;
  // The folder it runs in; the test's own where empty.
  std::string folder;
  int columns = 80;
  int rows = 24;
  // Once the output holds `resize_after`, the terminal becomes
  // `resized_columns` x `resized_rows`; never where it is empty.
  std::string resize_after;
  int resized_columns = 0;
  int resized_rows = 0;
};

// Runs `run` with TERM=xterm-256color, for at most 20 seconds.
PtySession RunUnderPty(const PtyRun& run);

// The session as an asciicast recording of `version` (2 or 3) at the
// run's first size.
std::string RecordAsciicast(const PtySession& session, const PtyRun& run,
                            int version);

}  // namespace textreel::testing

#endif  // TEXTREEL_TESTS_SUPPORT_PTY_SESSION_H_
