/*
 * Runs a real program on a pseudo-terminal and turns what it wrote into asciicast text.
 * RunUnderPty forks, gathers timed chunks from the master side and reaps the child;
 * RecordAsciicast then needs only those chunks and the same PtyRun for the first size. A chunk
 * with nonzero columns marks a resize, and the two functions rely on that convention.
 */
#include "tests/support/pty_session.h"

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "converter/internal/json_text.h"

namespace textreel::testing {
namespace {

// `bytes` as a JSON string, as a recorder writes the program's bytes.
std::string JsonString(std::string_view bytes) {
  std::string out;
  internal::AppendJsonString(out, bytes);
  return out;
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", seconds);
  return text;
}

}  // namespace

PtySession RunUnderPty(const PtyRun& run) {
  PtySession session;
  winsize size{};
  size.ws_col = static_cast<unsigned short>(run.columns);
  size.ws_row = static_cast<unsigned short>(run.rows);
  int master = -1;
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) return session;
  if (child == 0) {
    // From here to _exit this is the child. _exit skips the exit handlers and stdio buffers copied
    // from the parent, and both 126 and 127 make succeeded false.
    if (!run.folder.empty() && chdir(run.folder.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    std::vector<char*> argv;
    for (const std::string& word : run.argv) {
      // execvp takes pointers to non-const char and needs a null pointer after the last word. The
      // strings in run.argv outlive the call.
      argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  const auto now = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                         start)
        .count();
  };
  // Keeps all output so far, because a read may end inside resize_after: "rea" and then "dy" must
  // still match "ready".
  std::string seen;
  bool resized = run.resize_after.empty();
  while (now() < 20) {
    pollfd poll_fd{master, POLLIN, 0};
    // A wait of at most 50 ms lets the loop check its 20-second limit even when the program is
    // silent.
    if (poll(&poll_fd, 1, 50) <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(master, buffer, sizeof buffer);
    // The pseudo-terminal gives EIO once the program's side is closed.
    if (got <= 0) break;
    const std::string_view bytes(buffer, static_cast<std::size_t>(got));
    session.chunks.push_back({now(), std::string(bytes), 0, 0});
    seen.append(bytes);
    if (!resized && seen.find(run.resize_after) != std::string::npos) {
      winsize next{};
      next.ws_col = static_cast<unsigned short>(run.resized_columns);
      next.ws_row = static_cast<unsigned short>(run.resized_rows);
      // The kernel tells the foreground programs of the new size by SIGWINCH. The resize chunk
      // follows the output that set it off, so the recording keeps that order.
      ioctl(master, TIOCSWINSZ, &next);
      session.chunks.push_back(
          {now(), "", run.resized_columns, run.resized_rows});
      resized = true;
    }
  }
  // Closing the master hangs up the terminal, which sends SIGHUP to a program still running at the
  // time limit, so this comes before the wait.
  close(master);
  int status = 0;
  waitpid(child, &status, 0);
  session.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return session;
}

std::string RecordAsciicast(const PtySession& session, const PtyRun& run,
                            int version) {
  std::string cast;
  const std::string term_type = JsonString("xterm-256color");
  if (version == 2) {
    cast = "{\"version\": 2, \"width\": " + std::to_string(run.columns) +
           ", \"height\": " + std::to_string(run.rows) +
           ", \"env\": {\"TERM\": " + term_type + "}}\n";
  } else {
    cast =
        "{\"version\": 3, \"term\": {\"cols\": " + std::to_string(run.columns) +
        ", \"rows\": " + std::to_string(run.rows) + ", \"type\": " + term_type +
        "}}\n# recorded by the tests\n";
  }
  double before = 0;
  for (const PtySession::Chunk& chunk : session.chunks) {
    // Version 2 takes times from the start, version 3 the interval since the last event. Chunks at
    // 0.5 and 1.25 give 0.500000 and 1.250000 in version 2, but 0.500000 and 0.750000 in version
    // 3.
    const double time = version == 2 ? chunk.time : chunk.time - before;
    before = chunk.time;
    cast += "[" + Seconds(time) + ", ";
    if (chunk.columns != 0) {
      cast += "\"r\", \"" + std::to_string(chunk.columns) + "x" +
              std::to_string(chunk.rows) + "\"]\n";
    } else {
      cast += "\"o\", " + JsonString(chunk.bytes) + "]\n";
    }
  }
  return cast;
}

}  // namespace textreel::testing
