// Preloaded into textreel (LD_PRELOAD) by textreel_faults_test.sh. The
// first fsync, which textreel makes once the page's temporary file is
// whole and before it renames it, writes one line to descriptor 3 and then
// waits for a signal for ever: the test signals textreel at that point
// without timing anything.

#include <unistd.h>

extern "C" int fsync(int) {
  static const char kLine[] = "page written\n";
  if (::write(3, kLine, sizeof kLine - 1) < 0) _exit(99);
  for (;;) ::pause();
}
