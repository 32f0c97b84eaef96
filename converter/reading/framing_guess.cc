#include "converter/reading/framing_guess.h"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <vector>

#include "converter/text/utf8.h"

namespace textreel {

namespace {

// A line's length as the guess keeps it, when NextLine cut it.
constexpr std::uint16_t kCutLength = kLineCapacity + 1;
// The longest line that may be a separator.
constexpr std::size_t kLongestSeparator = 32;
// How many times the middle block between separators the tallest may be,
// and the most lines it may have: more than any screen's rows, fewer than
// the sections of a document.
constexpr std::int64_t kMostBlockSpread = 8;
constexpr std::int64_t kTallestBlock = 250;
// The separator lines tried, the most frequent first.
constexpr std::size_t kSeparatorsTried = 4;
// How much more alike than lines taken at random the lines a period apart
// must be for any period to count: this share of the way from the chance
// likeness to lines all alike.
constexpr double kLeastLikeness = 0.3;

// A line as the guess keeps it: the hash of its text, for a separator,
// and of what it draws (its text without the blanks around it, so that a
// figure that moves across draws the same rows), for its shape.
struct LineShape {
  std::uint64_t hash = 0;
  std::uint64_t drawn_hash = 0;
  // Without its trailing blanks, and what it draws; kCutLength when
  // NextLine cut it.
  std::uint16_t length = 0;
  std::uint16_t drawn_length = 0;
  // Nothing but blanks and tabs, or nothing.
  bool blank = false;
  // Nothing but a count: decimal digits, blanks and tabs around them.
  bool count = false;
};

// A line that could be a separator, and where it stands in the look.
struct SeparatorLine {
  FixedString<kLongestSeparator> text;
  std::uint16_t length = 0;
  std::int64_t count = 0;
  std::int64_t first = 0;
  std::int64_t last = 0;
  // Two of it in a row, which would make a frame of no line.
  bool adjacent = false;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view WithoutTrailingBlanks(std::string_view line) {
  while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
  return line;
}

// The count `line` holds alone (at most nine digits), or -1.
std::int64_t OnlyCount(std::string_view line) {
  while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
  line = WithoutTrailingBlanks(line);
  if (line.empty() || line.size() > 9) return -1;
  std::int64_t value = 0;
  for (const char c : line) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Whether `line` could be a separator: short, beginning at its first
// column, and made of ASCII punctuation other than brackets (blanks
// inside allowed), as "%", "---" or "= = =" are. A row of art seldom begins at
// the first column with punctuation alone; one that does is usually as wide as
// the frame, which a separator is not (see SeparatorFits).
bool CouldSeparate(std::string_view line) {
  if (line.empty() || line.size() > kLongestSeparator || IsBlank(line[0])) {
    return false;
  }
  for (const char c : line) {
    const bool letter_or_digit = (c >= '0' && c <= '9') ||
                                 (c >= 'A' && c <= 'Z') ||
                                 (c >= 'a' && c <= 'z');
    // A bracket alone closes a block of code or data rather than a frame.
    const bool bracket =
        std::string_view("()[]{}<>").find(c) != std::string_view::npos;
    if (!IsBlank(c) && (c < '!' || c > '~' || letter_or_digit || bracket)) {
      return false;
    }
  }
  return true;
}

// Whether a line that is `text` alone makes a rule: the same mark over
// and over ("%", "-----"), the one kind of separator trusted when it stands
// in the file once.
bool IsRule(std::string_view text) {
  return text.find_first_not_of(text.front()) == std::string_view::npos;
}

// The lines looked at, and how many the file has.
struct Look {
  std::vector<LineShape> lines;
  std::int64_t line_count = 0;
  // The count the first line holds alone, or -1.
  std::int64_t first_count = -1;
  std::unordered_map<std::uint64_t, SeparatorLine> separators;
};

Look LookAt(LineSource& source) {
  Look look;
  LineText spill;
  while (static_cast<std::int64_t>(look.lines.size()) < kLookLines &&
         !source.AtEnd()) {
    std::string_view line = source.NextLine(spill);
    const std::int64_t at = static_cast<std::int64_t>(look.lines.size());
    if (at == 0) line = text::WithoutByteOrderMark(line);
    LineShape shape;
    shape.hash = std::hash<std::string_view>()(line);
    const std::string_view kept = WithoutTrailingBlanks(line);
    const std::size_t ink = kept.find_first_not_of(" \t");
    shape.blank = ink == std::string_view::npos;
    const std::string_view drawn =
        shape.blank ? std::string_view() : kept.substr(ink);
    shape.drawn_hash = std::hash<std::string_view>()(drawn);
    const bool cut = source.last_line_cut();
    shape.length = cut ? kCutLength : static_cast<std::uint16_t>(kept.size());
    shape.drawn_length =
        cut ? kCutLength : static_cast<std::uint16_t>(drawn.size());
    const std::int64_t count = OnlyCount(line);
    shape.count = count >= 0;
    if (at == 0) look.first_count = count;
    if (!shape.blank && !shape.count && CouldSeparate(line)) {
      SeparatorLine& separator = look.separators[shape.hash];
      if (separator.count == 0) {
        separator.text.Assign(line);
        separator.length = shape.length;
        separator.first = at;
      } else if (separator.last + 1 == at) {
        separator.adjacent = true;
      }
      ++separator.count;
      separator.last = at;
    }
    look.lines.push_back(shape);
  }
  look.line_count = static_cast<std::int64_t>(look.lines.size()) +
                    source.TallyRemainingLines().count;
  return look;
}

// The rules over a look, each giving its framing or false.
class Rules {
 public:
  Rules(const Look& look, int most) : look_(look), most_(most) {}

  // A first line holding only N, the height of the frames after it: they
  // divide into frames of N rows and a count line, or of N lines, with
  // count lines or without. A first line that is the first of count lines
  // is theirs.
  bool Header(FramingGuess& guess) const {
    const std::int64_t height = look_.first_count;
    const std::int64_t framed = look_.line_count - 1;
    if (height < 2 || height > most_ || CountLinePeriod(0) != 0) return false;
    guess.count_line = true;
    if (CountLinesEvery(1, height + 1)) {
      guess.lines_per_frame = static_cast<int>(height + 1);
    } else if (framed >= height && framed % height == 0) {
      guess.lines_per_frame = static_cast<int>(height);
      guess.count_line = CountLinesEvery(1, height);
    } else {
      guess.count_line = false;
      return false;
    }
    guess.found = FramingFound::kHeader;
    guess.skip_lines = 1;
    return true;
  }

  bool CountLines(FramingGuess& guess) const {
    const int period = CountLinePeriod(0);
    if (period == 0) return false;
    guess.found = FramingFound::kCountLines;
    guess.count_line = true;
    guess.lines_per_frame = period;
    return true;
  }

  // The most frequent separator line that fits, among the few most
  // frequent.
  bool Separator(FramingGuess& guess) const {
    std::vector<const SeparatorLine*> tried;
    for (const auto& [hash, separator] : look_.separators) {
      if (!separator.adjacent) tried.push_back(&separator);
    }
    std::sort(tried.begin(), tried.end(),
              [](const SeparatorLine* a, const SeparatorLine* b) {
                return a->count != b->count ? a->count > b->count
                                            : a->first < b->first;
              });
    if (tried.size() > kSeparatorsTried) tried.resize(kSeparatorsTried);
    for (const SeparatorLine* separator : tried) {
      if (!SeparatorFits(*separator)) continue;
      guess.found = FramingFound::kSeparator;
      guess.separated = true;
      guess.separator.Assign(separator->text.view());
      // A separator before the first frame would make a frame of none.
      guess.skip_lines = separator->first == 0 ? 1 : 0;
      return true;
    }
    return false;
  }

  // The shortest period at which lines are clearly more alike than lines
  // taken at random, preferring one that divides the file. Clearly: half
  // way from chance to the likeness of the best period, or, for a period
  // that divides the best one, as far as any period must be (frames that
  // take turns, as arms up and arms down, are most alike two frames
  // apart, but each is still a frame).
  bool Period(FramingGuess& guess) const {
    const std::vector<LineShape>& lines = look_.lines;
    const std::int64_t seen = static_cast<std::int64_t>(lines.size());
    // Two whole frames at least are seen.
    const std::int64_t longest = std::min<std::int64_t>(most_, seen / 2);
    if (longest < 2) return false;
    std::vector<double> likeness(static_cast<std::size_t>(longest) + 1, 0);
    std::int64_t best = 2;
    for (std::int64_t period = 2; period <= longest; ++period) {
      std::int64_t points = 0;
      for (std::int64_t k = 0; k + period < seen; ++k) {
        points += Alike(lines[k], lines[k + period]);
      }
      likeness[period] = static_cast<double>(points) /
                         static_cast<double>(2 * (seen - period));
      if (likeness[period] > likeness[best]) best = period;
    }
    const double chance = ChanceLikeness();
    const double least = chance + kLeastLikeness * (1 - chance);
    if (likeness[best] <= chance || likeness[best] < least) return false;
    const double enough = chance + (likeness[best] - chance) / 2;
    int chosen = 0;
    for (std::int64_t period = 2; period <= longest; ++period) {
      const bool clear = likeness[period] >= enough ||
                         (best % period == 0 && likeness[period] >= least);
      if (!clear) continue;
      if (chosen == 0) chosen = static_cast<int>(period);
      if (look_.line_count % period == 0) {
        chosen = static_cast<int>(period);
        break;
      }
    }
    guess.found = FramingFound::kPeriod;
    guess.lines_per_frame = chosen;
    return true;
  }

 private:
  // How alike two lines are, in points: 2 for both blank or drawing the
  // same, 1 for drawings of the same length, 0 otherwise.
  static int Alike(const LineShape& a, const LineShape& b) {
    if (a.blank || b.blank) return a.blank && b.blank ? 2 : 0;
    if (a.drawn_length != b.drawn_length) return 0;
    return a.drawn_hash == b.drawn_hash ? 2 : 1;
  }

  // How alike, in Alike's points over 2, two lines of the look taken at
  // random are: both blank, or drawing the same, or half for drawings of
  // the same length.
  double ChanceLikeness() const {
    const std::vector<LineShape>& lines = look_.lines;
    const double seen = static_cast<double>(lines.size());
    std::unordered_map<std::uint64_t, std::int64_t> texts;
    std::vector<std::int64_t> lengths(kCutLength + 1, 0);
    std::int64_t blank = 0;
    for (const LineShape& line : lines) {
      if (line.blank) {
        ++blank;
      } else {
        ++texts[line.drawn_hash];
        ++lengths[line.drawn_length];
      }
    }
    // The chance that two lines taken at random are both of a kind of
    // `count` lines.
    const auto both = [seen](std::int64_t count) {
      const double share = static_cast<double>(count) / seen;
      return share * share;
    };
    double same_text = 0;
    for (const auto& entry : texts) same_text += both(entry.second);
    double same_length = 0;
    for (const std::int64_t count : lengths) same_length += both(count);
    return both(blank) + same_text + (same_length - same_text) / 2;
  }

  // Whether the line at `first` and every `period`th line after it in the
  // look hold only a count, the lines from `first` make two whole frames
  // or more, and some line among them holds more than a count.
  bool CountLinesEvery(std::int64_t first, std::int64_t period) const {
    const std::vector<LineShape>& lines = look_.lines;
    const std::int64_t seen = static_cast<std::int64_t>(lines.size());
    const std::int64_t framed = look_.line_count - first;
    if (period < 2 || period > most_ || framed % period != 0 ||
        framed / period < 2) {
      return false;
    }
    for (std::int64_t k = first; k < seen; k += period) {
      if (!lines[k].count) return false;
    }
    for (std::int64_t k = first; k < seen; ++k) {
      if (!lines[k].count) return true;
    }
    return false;
  }

  // The shortest period of count lines from line `first`, or 0.
  int CountLinePeriod(std::int64_t first) const {
    const std::vector<LineShape>& lines = look_.lines;
    const std::int64_t seen = static_cast<std::int64_t>(lines.size());
    if (first >= seen || !lines[first].count) return 0;
    for (std::int64_t k = first + 2; k < seen && k - first <= most_; ++k) {
      if (lines[k].count && CountLinesEvery(first, k - first)) {
        return static_cast<int>(k - first);
      }
    }
    return 0;
  }

  // Whether `separator` stands between two blocks of lines or more, at
  // most half as wide as their widest line; standing once, it must be a
  // rule. The blocks are frames: none taller than a frame may be or than
  // kTallestBlock, nor than kMostBlockSpread times the middle one (a
  // document's short lines between sections of every length are no
  // separators).
  bool SeparatorFits(const SeparatorLine& separator) const {
    if (separator.count == 1 && !IsRule(separator.text.view())) return false;
    const std::int64_t blocks = separator.count - 1 +
                                (separator.first > 0 ? 1 : 0) +
                                (separator.last + 1 < look_.line_count ? 1 : 0);
    if (blocks < 2) return false;
    const std::uint64_t hash =
        std::hash<std::string_view>()(separator.text.view());
    int widest = 0;
    std::vector<std::int64_t> heights;
    std::int64_t height = 0;
    for (const LineShape& line : look_.lines) {
      if (line.hash == hash && line.length == separator.length) {
        if (height > 0) heights.push_back(height);
        height = 0;
      } else {
        widest = std::max<int>(widest, line.length);
        ++height;
      }
    }
    if (height > 0) heights.push_back(height);
    if (2 * separator.length > widest || heights.empty()) return false;
    const std::int64_t tallest =
        *std::max_element(heights.begin(), heights.end());
    const auto middle = heights.begin() + heights.size() / 2;
    std::nth_element(heights.begin(), middle, heights.end());
    return tallest <= std::min<std::int64_t>(most_, kTallestBlock) &&
           tallest <= kMostBlockSpread * *middle;
  }

  const Look& look_;
  const int most_;
};

}  // namespace

FramingGuess GuessFraming(LineSource& source, int most_lines_per_frame) {
  const int most = std::max(most_lines_per_frame, 1);
  const Look look = LookAt(source);
  FramingGuess guess;
  guess.line_count = look.line_count;
  if (look.line_count == 0) return guess;
  const Rules rules(look, most);
  if (rules.Header(guess) || rules.CountLines(guess) ||
      rules.Separator(guess) || rules.Period(guess)) {
    return guess;
  }
  guess.found = FramingFound::kWholeFile;
  guess.lines_per_frame =
      static_cast<int>(std::min<std::int64_t>(look.line_count, most));
  return guess;
}

void UseGuess(const FramingGuess& guess, ConversionSettings& settings) {
  if (guess.found == FramingFound::kNoLines) return;
  settings.lines_per_frame = guess.lines_per_frame;
  settings.separated = guess.separated;
  settings.separator.Assign(guess.separator.view());
  settings.count_line = guess.count_line;
  settings.skip_lines = guess.skip_lines;
}

DividingHeights HeightsThatDivide(std::int64_t lines, int lines_per_frame,
                                  int most_lines_per_frame) {
  DividingHeights heights;
  const int most = static_cast<int>(std::min<std::int64_t>(
      most_lines_per_frame, std::max<std::int64_t>(lines, 0)));
  for (int height = std::min(lines_per_frame - 1, most); height >= 2;
       --height) {
    if (lines % height == 0) {
      heights.shorter = height;
      break;
    }
  }
  for (int height = std::max(lines_per_frame + 1, 2); height <= most;
       ++height) {
    if (lines % height == 0) {
      heights.longer = height;
      break;
    }
  }
  return heights;
}

}  // namespace textreel
