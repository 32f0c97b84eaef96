// The player page's data decompressed by libdeflate, which reads gzip by
// rules of its own and shares no code with the converter's writing of it.
// What the bytes hold is left to the caller.

#ifndef TEXTREEL_FUZZ_ORACLES_GZIP_H_
#define TEXTREEL_FUZZ_ORACLES_GZIP_H_

#include <string>
#include <string_view>

namespace textreel::fuzz {

// One gzip member, all of `compressed`, decompressed by libdeflate.
std::string Gunzip(std::string_view compressed);

}  // namespace textreel::fuzz

#endif  // TEXTREEL_FUZZ_ORACLES_GZIP_H_
