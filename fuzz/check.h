// How the fuzz target reports a broken invariant: Check prints what broke
// and aborts, which both libFuzzer and the corpus replay runner report as
// the input's failure. It knows nothing of what is checked; every other
// file of the target calls it.

#ifndef TEXTREEL_FUZZ_CHECK_H_
#define TEXTREEL_FUZZ_CHECK_H_

namespace textreel::fuzz {

// Prints "conversion check failed: " and `what` to standard error and
// aborts.
[[noreturn]] void Fail(const char* what);

inline void Check(bool condition, const char* what) {
  if (!condition) Fail(what);
}

}  // namespace textreel::fuzz

#endif  // TEXTREEL_FUZZ_CHECK_H_
