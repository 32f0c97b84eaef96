/*
 * Turns a stream of terminal bytes into calls on a handler: characters to print, controls to
 * execute, and finished escape, control and OSC sequences. Feed alternates between Ground, which
 * consumes text until it meets a control byte, and Step, which moves the state machine on by one
 * byte. The state, a half-read character and a half-read sequence are members, so a piece may end
 * at any byte and the next call resumes there. Each ESC clears the collected sequence before a new
 * one fills it.
 */
#include "converter/terminal/sequence_parser.h"

#include <algorithm>

#include "converter/text/cells.h"

namespace textreel::terminal {

namespace {

constexpr unsigned char kBell = 0x07;
constexpr unsigned char kCancel = 0x18;
constexpr unsigned char kSubstitute = 0x1A;
constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kDelete = 0x7F;

bool IsC0(unsigned char byte) { return byte < 0x20; }
// These ranges leave 0x30 to 0x3F between intermediates and finals, which Step treats as parameter
// and prefix bytes inside a control sequence.
bool IsIntermediate(unsigned char byte) { return byte >= 0x20 && byte < 0x30; }
bool IsFinal(unsigned char byte) { return byte >= 0x40 && byte < kDelete; }

}  // namespace

// Gives the same result as one Print per byte, since each byte of the run is its own code point.
void SequenceHandler::PrintAscii(std::string_view run) {
  for (const char byte : run) Print(static_cast<unsigned char>(byte));
}

void SequenceParser::Reset() {
  state_ = State::kGround;
  utf8_carried_ = 0;
  Clear();
}

void SequenceParser::Clear() {
  sequence_ = ControlSequence{};
  raw_size_ = 0;
  intermediate_count_ = 0;
  parameter_open_ = false;
}

void SequenceParser::Feed(std::string_view piece) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(piece.data());
  const std::size_t size = piece.size();
  std::size_t at = 0;
  while (at < size) {
    // Checked again for every byte, because Step may have left or re-entered the ground state.
    if (state_ == State::kGround) {
      at = Ground(bytes, size, at);
      // Ground may have used up the whole piece; without this, Step would read past its end.
      if (at >= size) break;
    }
    Step(bytes[at]);
    ++at;
  }
}

std::size_t SequenceParser::Ground(const unsigned char* bytes, std::size_t size,
                                   std::size_t at) {
  while (at < size) {
    const unsigned char byte = bytes[at];
    if (utf8_carried_ > 0) {
      if (!text::IsUtf8Continuation(byte)) {
        // The character was cut by a byte that cannot continue it.
        FlushUtf8();
        // The byte is not consumed: with the carry now empty, it is read again as the start of
        // something new.
        continue;
      }
      utf8_[utf8_carried_++] = byte;
      ++at;
      // Decoded again after each byte added. With E2 82 carried from the last piece, AC completes
      // U+20AC; while the bytes are still a valid beginning, neither branch below runs and the
      // carry waits for more.
      const text::Utf8Step step = text::ReadUtf8(utf8_, utf8_carried_);
      if (step.valid) {
        utf8_carried_ = 0;
        if (step.code_point >= 0xA0) {
          handler_.Print(text::ShowsAsReplacement(step.code_point)
                             ? text::kReplacementCharacter
                             : step.code_point);
        }
      } else if (step.length < utf8_carried_) {
        // A continuation byte out of range: the bytes before it are one
        // U+FFFD, and it is read again on its own.
        ++invalid_sequences_;
        handler_.Print(text::kReplacementCharacter);
        utf8_carried_ = 0;
        // Only the newest byte can be at fault, as the earlier ones passed this test before. E0
        // followed by 80 gives one U+FFFD for E0, then 80 is read alone.
        --at;
      }
      continue;
    }
    if (byte >= 0x20 && byte < kDelete) {
      const std::size_t run = text::PrintableAsciiLength(std::string_view(
          reinterpret_cast<const char*>(bytes) + at, size - at));
      handler_.PrintAscii(
          std::string_view(reinterpret_cast<const char*>(bytes) + at, run));
      at += run;
      continue;
    }
    // A C0 control or DEL is left unconsumed for Step.
    if (byte < 0x80) return at;
    const text::Utf8Step step = text::ReadUtf8(bytes + at, size - at);
    if (step.valid) {
      // C1 controls (U+0080 to U+009F) have no effect.
      if (step.code_point >= 0xA0) {
        handler_.Print(text::ShowsAsReplacement(step.code_point)
                           ? text::kReplacementCharacter
                           : step.code_point);
      }
    } else if (step.length == size - at && text::SequenceLength(byte) > 1) {
      // Cut by the end of this piece: carried into the next.
      std::copy(bytes + at, bytes + size, utf8_);
      utf8_carried_ = step.length;
    } else {
      ++invalid_sequences_;
      handler_.Print(text::kReplacementCharacter);
    }
    at += step.length;
  }
  return at;
}

void SequenceParser::FlushUtf8() {
  if (utf8_carried_ == 0) return;
  utf8_carried_ = 0;
  ++invalid_sequences_;
  handler_.Print(text::kReplacementCharacter);
}

void SequenceParser::Collect(unsigned char byte) {
  if (intermediate_count_ < 2) {
    sequence_.intermediates[static_cast<std::size_t>(intermediate_count_)] =
        static_cast<char>(byte);
  }
  // Counts on past the two that are stored, so that the dispatchers can tell a sequence with too
  // many intermediates and drop it.
  ++intermediate_count_;
}

void SequenceParser::Parameter(unsigned char byte) {
  if (raw_size_ < raw_.size()) raw_[raw_size_++] = static_cast<char>(byte);
  ControlSequence& s = sequence_;
  constexpr int kMax = ControlSequence::kMaxParameters;
  // The first byte opens parameter 0 even if it is a separator: ";5" gives two parameters, 0 and
  // 5, while a sequence without parameter bytes keeps the count Clear gave it.
  if (!parameter_open_) {
    parameter_open_ = true;
    parameter_index_ = 0;
    s.count = 1;
  }
  if (byte == ';' || byte == ':') {
    // Parameters past the capacity are read and dropped.
    if (++parameter_index_ < kMax) {
      s.count = parameter_index_ + 1;
      s.after_colon[static_cast<std::size_t>(parameter_index_)] = byte == ':';
    }
    return;
  }
  if (parameter_index_ >= kMax) return;
  std::uint32_t& value = s.values[static_cast<std::size_t>(parameter_index_)];
  // Capped after every digit, so a long run of digits stays at kMaxValue. Below the cap, "38" goes
  // from 3 to 3 * 10 + 8.
  value = std::min<std::uint32_t>(ControlSequence::kMaxValue,
                                  value * 10 + (byte - '0'));
}

void SequenceParser::DispatchEscape(unsigned char final) {
  EscapeSequence sequence;
  sequence.intermediates = sequence_.intermediates;
  sequence.final = static_cast<char>(final);
  if (intermediate_count_ <= 2) handler_.DispatchEscape(sequence);
  state_ = State::kGround;
}

void SequenceParser::DispatchControl(unsigned char final) {
  sequence_.final = static_cast<char>(final);
  // A view into this parser's own buffer, which later sequences overwrite; a handler that needs
  // the text after the call must copy it. The prefix byte is not in it.
  sequence_.raw = std::string_view(raw_.data(), raw_size_);
  if (intermediate_count_ <= 2) {
    handler_.DispatchControl(sequence_);
  }
  state_ = State::kGround;
}

void SequenceParser::EnterString(State state) {
  state_ = state;
  string_.clear();
  string_overflow_ = false;
}

void SequenceParser::EndString() {
  // An OSC that outgrew the limit is dropped whole, not handed over cut short.
  if (state_ == State::kOscString && !string_overflow_) {
    handler_.DispatchOsc(string_);
  }
  string_.clear();
}

void SequenceParser::Step(unsigned char byte) {
  // From any state: CAN and SUB abort what has begun, ESC starts anew.
  if (byte == kCancel || byte == kSubstitute) {
    FlushUtf8();
    // Emptied without EndString, so an aborted OSC never reaches the handler.
    string_.clear();
    state_ = State::kGround;
    handler_.Execute(byte);
    return;
  }
  if (byte == kEscape) {
    FlushUtf8();
    EndString();
    Clear();
    state_ = State::kEscape;
    return;
  }
  if (state_ == State::kGround) {
    FlushUtf8();
    if (byte != kDelete) handler_.Execute(byte);
    return;
  }
  // Inside an escape or control sequence a C0 control acts where it
  // stands and the sequence goes on; DEL is passed over.
  const bool in_sequence = state_ <= State::kCsiIgnore;
  // The test rests on the order in which State lists its values; moving one across kCsiIgnore
  // changes whether controls act inside it.
  if (in_sequence && IsC0(byte)) {
    handler_.Execute(byte);
    return;
  }
  switch (state_) {
    case State::kGround:
      return;
    case State::kEscape:
      if (IsIntermediate(byte)) {
        Collect(byte);
        state_ = State::kEscapeIntermediate;
      } else if (byte == '[') {
        state_ = State::kCsiEntry;
      } else if (byte == ']') {
        EnterString(State::kOscString);
      } else if (byte == 'P') {
        state_ = State::kDcsEntry;
      } else if (byte == 'X' || byte == '^' || byte == '_') {
        EnterString(State::kIgnoredString);
      } else if (byte >= 0x30 && byte < kDelete) {
        DispatchEscape(byte);
      }
      // DEL and bytes from 0x80 up match no branch, so they are skipped and the escape stays open.
      return;
    case State::kEscapeIntermediate:
      if (IsIntermediate(byte)) {
        Collect(byte);
      } else if (byte >= 0x30 && byte < kDelete) {
        DispatchEscape(byte);
      }
      return;
    case State::kCsiEntry:
    case State::kCsiParameter:
    case State::kCsiIntermediate:
      if (IsIntermediate(byte)) {
        Collect(byte);
        state_ = State::kCsiIntermediate;
      } else if (IsFinal(byte)) {
        DispatchControl(byte);
      } else if (byte >= 0x30 && byte < 0x40) {
        // Parameters after intermediates, and a prefix byte after the
        // first, make a sequence that is read to its end and ignored.
        const bool prefix = byte >= '<';
        if (state_ == State::kCsiIntermediate ||
            (prefix && state_ == State::kCsiParameter)) {
          state_ = State::kCsiIgnore;
        } else if (prefix) {
          // A prefix is accepted only as the first byte after the bracket, as moving to
          // kCsiParameter rules out another.
          sequence_.prefix = static_cast<char>(byte);
          state_ = State::kCsiParameter;
        } else {
          Parameter(byte);
          state_ = State::kCsiParameter;
        }
      }
      return;
    case State::kCsiIgnore:
      if (IsFinal(byte)) state_ = State::kGround;
      return;
    case State::kDcsEntry:
    case State::kDcsParameter:
    case State::kDcsIntermediate:
      // A device control string's header is read to find where its body
      // begins; no DCS has an effect here.
      if (IsFinal(byte)) {
        state_ = State::kDcsPassthrough;
      } else if (IsIntermediate(byte)) {
        state_ = State::kDcsIntermediate;
      } else if (byte >= 0x30 && byte < 0x40) {
        state_ = state_ == State::kDcsIntermediate ? State::kDcsIgnore
                                                   : State::kDcsParameter;
      }
      return;
    case State::kDcsPassthrough:
    case State::kDcsIgnore:
    case State::kIgnoredString:
      // BEL does not end these; only ESC, CAN or SUB, handled at the top, leads out.
      return;
    case State::kOscString:
      if (byte == kBell) {
        EndString();
        state_ = State::kGround;
      } else if (!IsC0(byte)) {
        // Bytes from 0x80 up are kept as they come, undecoded, and C0 controls other than BEL are
        // left out.
        if (string_.size() < kMaxStringBytes) {
          string_.push_back(static_cast<char>(byte));
        } else {
          string_overflow_ = true;
        }
      }
      return;
  }
}

}  // namespace textreel::terminal
