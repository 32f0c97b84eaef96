// Gunzip, with one decompressor kept for every input.

#include "fuzz/oracles/gzip.h"

#include <libdeflate.h>

#include <cstddef>
#include <cstdint>

#include "fuzz/check.h"

namespace textreel::fuzz {

std::string Gunzip(std::string_view compressed) {
  static libdeflate_decompressor* decompressor =
      libdeflate_alloc_decompressor();
  Check(decompressor != nullptr, "cannot make a decompressor");
  Check(compressed.size() >= 18, "the page's data is too short for gzip");
  // The member's last four bytes give the size of what it holds.
  std::uint32_t size = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    size |= std::uint32_t{static_cast<unsigned char>(
                compressed[compressed.size() - 4 + k])}
            << (8 * k);
  }
  Check(size <= (1u << 28), "the page's data claims to hold too much");
  std::string bytes(size, '\0');
  std::size_t read = 0;
  std::size_t written = 0;
  const libdeflate_result result = libdeflate_gzip_decompress_ex(
      decompressor, compressed.data(), compressed.size(), bytes.data(),
      bytes.size(), &read, &written);
  Check(result == LIBDEFLATE_SUCCESS, "the page's data is not gzip");
  Check(read == compressed.size() && written == size,
        "the page's data is not one whole gzip member");
  return bytes;
}

}  // namespace textreel::fuzz
