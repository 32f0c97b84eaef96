// A strict base64 reader of the fuzz target's own, for the player page's
// data. Only the standard alphabet with its padding is read; what the
// bytes hold is left to the caller.

#ifndef TEXTREEL_FUZZ_ORACLES_BASE64_H_
#define TEXTREEL_FUZZ_ORACLES_BASE64_H_

#include <string>
#include <string_view>

namespace textreel::fuzz {

// The data's base64 text as bytes; fails on anything but the base64
// alphabet with its padding, or on padding bits that are not zero.
std::string DecodeBase64(std::string_view text);

}  // namespace textreel::fuzz

#endif  // TEXTREEL_FUZZ_ORACLES_BASE64_H_
