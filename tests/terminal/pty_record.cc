// Records a program under a pseudo-terminal of a fixed size and prints the
// session as an asciicast recording, for the suites that compare recorded
// programs with a reference emulator:
//
//   pty_record COLUMNS ROWS VERSION [--folder DIR]
//              [--resize-after TEXT COLUMNSxROWS] -- PROGRAM ARGUMENT...
//
// VERSION is 2 or 3. Once the program's output holds TEXT the terminal
// takes the new size, and the recording has a resize event there. Exits 1
// when the program did not run or exited with a status other than 0.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "tests/support/pty_session.h"

namespace {

int Usage() {
  std::cerr << "usage: pty_record COLUMNS ROWS VERSION [--folder DIR] "
               "[--resize-after TEXT COLUMNSxROWS] -- PROGRAM ARGUMENT...\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) return Usage();
  textreel::testing::PtyRun run;
  run.columns = std::atoi(argv[1]);
  run.rows = std::atoi(argv[2]);
  const int version = std::atoi(argv[3]);
  if (run.columns <= 0 || run.rows <= 0 || (version != 2 && version != 3)) {
    return Usage();
  }
  int k = 4;
  for (; k < argc && std::string_view(argv[k]) != "--"; ++k) {
    const std::string_view option = argv[k];
    if (option == "--folder" && k + 1 < argc) {
      run.folder = argv[++k];
    } else if (option == "--resize-after" && k + 2 < argc) {
      run.resize_after = argv[k + 1];
      if (std::sscanf(argv[k + 2], "%dx%d", &run.resized_columns,
                      &run.resized_rows) != 2) {
        return Usage();
      }
      k += 2;
    } else {
      return Usage();
    }
  }
  for (++k; k < argc; ++k) run.argv.emplace_back(argv[k]);
  if (run.argv.empty()) return Usage();
  const textreel::testing::PtySession session =
      textreel::testing::RunUnderPty(run);
  std::cout << textreel::testing::RecordAsciicast(session, run, version);
  if (!session.succeeded) {
    std::cerr << "pty_record: " << run.argv[0] << " failed\n";
    return 1;
  }
  return 0;
}
