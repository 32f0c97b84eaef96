// FrameStore, the first frame of the animation as the survey reads it, and
// the padding rule for rows.
//
// The frame reader fills FrameStore; the change tracker takes it as its
// starting reference and a writer shows it as the page's first frame.
// Nothing writes into it after the survey.

#ifndef TEXTREEL_CONVERTER_CLASSIC_FRAME_STORE_H_
#define TEXTREEL_CONVERTER_CLASSIC_FRAME_STORE_H_

#include <array>
#include <cstddef>

#include "converter/fixed_string.h"
#include "converter/reading/line_source.h"

namespace textreel {

// Rows 1..50 of the first frame, each as wide as any line can be, so a
// frame of any width fits.
class FrameStore {
 public:
  static constexpr int kRows = 50;
  using Row = LineText;

  Row& row(int number) { return rows_[static_cast<std::size_t>(number - 1)]; }
  const Row& row(int number) const {
    return rows_[static_cast<std::size_t>(number - 1)];
  }

 private:
  std::array<Row, kRows> rows_{};
};

// Appends blanks to `text` while it is shorter than `width`; a text of
// `width` bytes or more is returned unchanged.
template <std::size_t Capacity>
void PadToWidth(FixedString<Capacity>& text, std::size_t width) {
  text.PadTo(width);
}

}  // namespace textreel

#endif  // TEXTREEL_CONVERTER_CLASSIC_FRAME_STORE_H_
