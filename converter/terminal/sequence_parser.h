// The state machine that splits a terminal's byte stream into printed
// characters, C0 controls and escape sequences (ESC, CSI, OSC, and the DCS,
// SOS, PM and APC strings), in the DEC/ANSI manner: a sequence may arrive
// in any number of pieces, C0 controls inside a sequence are executed
// where they stand, CAN and SUB abort it, and a malformed sequence is
// passed over to its end without being dispatched.
//
// What the characters and sequences do to a screen is left to the
// SequenceHandler the parser is given (the terminal); text reaches it as
// code points, UTF-8 read as utf8.h reads it, with an invalid sequence as
// U+FFFD.

#ifndef TEXTREEL_CONVERTER_TERMINAL_SEQUENCE_PARSER_H_
#define TEXTREEL_CONVERTER_TERMINAL_SEQUENCE_PARSER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "converter/text/utf8.h"

namespace textreel::terminal {

// The parameters, intermediates and final byte of ESC [ ... final.
struct ControlSequence {
  static constexpr int kMaxParameters = 32;
  // The most parameter bytes kept for `raw`; a longer run keeps its first.
  static constexpr std::size_t kMaxRawBytes = 256;

  // Each parameter's value, saturated at kMaxValue; an empty one is 0.
  std::array<std::uint32_t, kMaxParameters> values{};
  // Whether a parameter followed ':' (a sub-parameter of the one before).
  std::array<bool, kMaxParameters> after_colon{};
  int count = 0;
  // The parameter bytes as they came (digits, ';', ':'), for SGR.
  std::string_view raw;
  // '?', '>', '<' or '=' when the sequence began with one, else 0.
  char prefix = 0;
  // Up to two intermediate bytes (0x20 to 0x2F), 0 where absent.
  std::array<char, 2> intermediates{};
  char final = 0;

  static constexpr std::uint32_t kMaxValue = 99999;

  // Parameter `index`, or `fallback` when it is absent or 0, as most
  // sequences read their counts and positions.
  std::uint32_t Get(int index, std::uint32_t fallback) const {
    if (index >= count || values[index] == 0) return fallback;
    return values[index];
  }
  // Parameter `index` as given, 0 when absent.
  std::uint32_t Value(int index) const {
    return index < count ? values[index] : 0;
  }
};

// ESC intermediates final, outside CSI and the strings.
struct EscapeSequence {
  std::array<char, 2> intermediates{};
  char final = 0;
};

class SequenceHandler {
 public:
  virtual ~SequenceHandler() = default;
  // A code point to print (never a C0 or C1 control).
  virtual void Print(char32_t code_point) = 0;
  // A run of printable ASCII (0x20 to 0x7E), as Print would take it byte by
  // byte.
  virtual void PrintAscii(std::string_view run);
  // A C0 control (0x00 to 0x1F), or DEL.
  virtual void Execute(unsigned char control) = 0;
  virtual void DispatchEscape(const EscapeSequence& sequence) = 0;
  virtual void DispatchControl(const ControlSequence& sequence) = 0;
  // The body of an OSC string, without its terminator; a body longer than
  // kMaxStringBytes is not dispatched.
  virtual void DispatchOsc(std::string_view body) = 0;
};

class SequenceParser {
 public:
  // The most bytes of an OSC body kept.
  static constexpr std::size_t kMaxStringBytes = 4096;

  explicit SequenceParser(SequenceHandler& handler) : handler_(handler) {}

  // Reads `bytes`, the next piece of the stream, calling the handler as
  // each character and sequence completes. A sequence or UTF-8 character
  // that the piece cuts is carried into the next Feed.
  void Feed(std::string_view bytes);

  // Back to the ground state, forgetting any sequence begun.
  void Reset();

  // Invalid UTF-8 sequences read so far, each printed as one U+FFFD.
  std::int64_t invalid_sequences() const { return invalid_sequences_; }

  // Whether the parser is inside a sequence or a UTF-8 character.
  bool InSequence() const {
    return state_ != State::kGround || utf8_carried_ != 0;
  }

 private:
  // The states from kEscape to kCsiIgnore are those of escape and control
  // sequences, where a C0 control acts: Step relies on their order.
  enum class State : std::uint8_t {
    kGround,
    kEscape,
    kEscapeIntermediate,
    kCsiEntry,
    kCsiParameter,
    kCsiIntermediate,
    kCsiIgnore,
    kDcsEntry,
    kDcsParameter,
    kDcsIntermediate,
    kDcsPassthrough,
    kDcsIgnore,
    kOscString,
    kIgnoredString,
  };

  // Reads UTF-8 text and printable ASCII from `at` in the ground state,
  // up to a control byte; returns where it stopped.
  std::size_t Ground(const unsigned char* bytes, std::size_t size,
                     std::size_t at);
  // Takes one byte in any state but the ground.
  void Step(unsigned char byte);
  // Ends a UTF-8 character the stream cut (at a control byte): U+FFFD.
  void FlushUtf8();

  void Clear();
  void Collect(unsigned char byte);
  void Parameter(unsigned char byte);
  void DispatchEscape(unsigned char final);
  void DispatchControl(unsigned char final);
  void EnterString(State state);
  void EndString();

  SequenceHandler& handler_;
  State state_ = State::kGround;

  ControlSequence sequence_;
  std::array<char, ControlSequence::kMaxRawBytes> raw_{};
  std::size_t raw_size_ = 0;
  int intermediate_count_ = 0;
  // Whether a parameter byte has come, and which parameter it fills.
  bool parameter_open_ = false;
  int parameter_index_ = 0;

  std::string string_;
  bool string_overflow_ = false;

  unsigned char utf8_[text::kMaxUtf8Bytes] = {};
  std::size_t utf8_carried_ = 0;
  std::int64_t invalid_sequences_ = 0;
};

}  // namespace textreel::terminal

#endif  // TEXTREEL_CONVERTER_TERMINAL_SEQUENCE_PARSER_H_
