#include "converter/classic/page_writer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "converter/classic/change_list.h"
#include "converter/work_split.h"

namespace textreel {

static_assert(WorkSplit{}.most_stream_characters == kLongestScriptString,
              "a run stops where its page would stop playing");

namespace {

constexpr std::string_view kFrameResetLine = " zeile = Name.split(\"\");";

// "<" and NUL, which a script string cannot carry safely as bytes, are
// written as hexadecimal escapes, still one character each.
constexpr std::string_view kLessThanEscape = "\\x3C";
constexpr std::string_view kZeroByteEscape = "\\x00";

// Appends `byte` to a script string as one character.
template <typename Text>
void AppendScriptByte(Text& text, char byte) {
  if (byte == '<') {
    text.Append(kLessThanEscape);
  } else if (byte == '\0') {
    text.Append(kZeroByteEscape);
  } else {
    text.Append(byte);
  }
}

// How the character stream's special entries are spelled in the page.
struct Spelling {
  // The script's text for the separator and the marker, between double
  // quotes.
  std::string_view separator;
  std::string_view marker;
  // For every byte of the change list's character stream, what the page's
  // string holds for it; an empty text keeps the byte as it is.
  std::array<std::string_view, 256> bytes;
};

enum class Separators { kTheirOwnBytes, kLineEnds };

constexpr Spelling MakeSpelling(Separators separators) {
  Spelling spelling{};
  spelling.bytes[static_cast<unsigned char>('<')] = kLessThanEscape;
  spelling.bytes[0] = kZeroByteEscape;
  if (separators == Separators::kTheirOwnBytes) {
    spelling.separator = "\xA7";
    spelling.marker = "\xE4";
    return spelling;
  }
  spelling.separator = "\\r";
  spelling.marker = "\\n";
  spelling.bytes[static_cast<unsigned char>(kFrameSeparator)] = "\\r";
  spelling.bytes[static_cast<unsigned char>(kBackslashMarker)] = "\\n";
  spelling.bytes[static_cast<unsigned char>(kSeparatorByteStandIn)] = "\xA7";
  spelling.bytes[static_cast<unsigned char>(kMarkerByteStandIn)] = "\xE4";
  return spelling;
}

// The usual page: separator 0xA7, marker 0xE4.
constexpr Spelling kByteSpelling = MakeSpelling(Separators::kTheirOwnBytes);
// For a stream with cells of those bytes: separator CR, marker LF, and the
// stand-ins back as the bytes they stand for.
constexpr Spelling kStandInSpelling = MakeSpelling(Separators::kLineEnds);

bool HoldsStandIns(const StreamPieces& character_stream) {
  bool holds = false;
  character_stream.ForEach([&](std::string_view piece) {
    holds = holds ||
            piece.find(kSeparatorByteStandIn) != std::string_view::npos ||
            piece.find(kMarkerByteStandIn) != std::string_view::npos;
  });
  return holds;
}

// The character stream in the usual spelling, where only "<" and NUL
// change: each found by memchr, which looks at many bytes at a time, and
// the runs between them appended whole.
void AppendWithScriptEscapes(PageText& page, std::string_view bytes) {
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  const auto next = [end](const char* from, char byte) {
    const void* found =
        std::memchr(from, byte, static_cast<std::size_t>(end - from));
    return found != nullptr ? static_cast<const char*>(found) : end;
  };
  const char* less_than = next(at, '<');
  const char* zero = next(at, '\0');
  for (;;) {
    const char* special = std::min(less_than, zero);
    page.Append(std::string_view(at, static_cast<std::size_t>(special - at)));
    if (special == end) return;
    at = special + 1;
    if (special == less_than) {
      page.Append(kLessThanEscape);
      less_than = next(at, '<');
    } else {
      page.Append(kZeroByteEscape);
      zero = next(at, '\0');
    }
  }
}

// Appends the character stream to the page inside its string literal,
// spelled byte by byte where needed; runs of bytes kept as they are go in
// whole.
void AppendCharacterStream(PageText& page, std::string_view bytes,
                           const Spelling& spelling) {
  if (&spelling == &kByteSpelling) {
    AppendWithScriptEscapes(page, bytes);
    return;
  }
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::string_view spelled =
        spelling.bytes[static_cast<unsigned char>(bytes[i])];
    if (!spelled.empty()) {
      page.Append(bytes.substr(start, i - start));
      page.Append(spelled);
      start = i + 1;
    }
  }
  page.Append(bytes.substr(start));
}

}  // namespace

std::uint64_t CharacterLiteralLength(const StreamPieces& character_stream) {
  const Spelling& spelling =
      HoldsStandIns(character_stream) ? kStandInSpelling : kByteSpelling;
  std::uint64_t length = 0;
  character_stream.ForEach([&](std::string_view piece) {
    length += piece.size();
    for (const char byte : piece) {
      const std::size_t spelled =
          spelling.bytes[static_cast<unsigned char>(byte)].size();
      if (spelled > 1) length += spelled - 1;
    }
  });
  return length;
}

void EscapeNameRow(std::string_view row, EscapedRow& text) {
  text.Clear();
  for (const char byte : row) {
    if (byte == '\\') {
      text.Append("\\\\");
    } else if (byte == '"') {
      text.Append('\'');
    } else {
      AppendScriptByte(text, byte);
    }
  }
}

Status PageInProgress::Begin(const FrameStore& frame_store,
                             int lines_per_frame) {
  positions_ = 0;
  begun_ = sink_.Begin(path_);
  if (!begun_.ok()) {
    sink_.Abort();
    return begun_;
  }
  PageText& page = page_.emplace(sink_);
  page.Line("<HTML><HEAD>");
  page.Line(
      "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
      "charset=windows-1252\">");
  page.Line("<script language=\"JavaScript\">");
  page.Line("<!--");
  page.Line("Name=");
  EscapedRow escaped;
  for (int k = 1; k <= lines_per_frame; ++k) {
    EscapeNameRow(frame_store.row(k).view(), escaped);
    page.Append('"');
    page.Append(escaped.view());
    page.Line(k < lines_per_frame ? "\\n\"+" : "\";");
  }
  if (mode_ == EncodingMode::kDelta) page.Line(kFrameResetLine);
  page.Append("Repla = \"");
  return Status();
}

void PageInProgress::Take(std::string_view positions) {
  if (!page_) return;
  positions_ += positions.size();
  page_->Append(positions);
}

Status PageInProgress::Finish(const StreamPieces& character_stream,
                              int lines_per_frame, int frame_width,
                              std::string_view delay_text, PageFacts* facts) {
  if (!page_) return begun_;
  const bool delta = mode_ == EncodingMode::kDelta;
  PageText& page = *page_;
  page.Line("\"");
  const Spelling& spelling =
      HoldsStandIns(character_stream) ? kStandInSpelling : kByteSpelling;
  page.Append("Replb = \"");
  const std::uint64_t character_literal_start = page.appended();
  character_stream.ForEach([&](std::string_view piece) {
    AppendCharacterStream(page, piece, spelling);
  });
  if (facts != nullptr) {
    facts->longest_literal = std::max<std::uint64_t>(
        positions_, page.appended() - character_literal_start);
  }
  page.Line("\"");
  page.Line("Posia = Repla.split(\",\");");
  page.Line("Posib = Replb.split(\"\");");
  page.Line("var p=0;");
  page.Append("var delay=");
  page.Append(PageDelayText(delay_text).view());
  page.Line(";");
  page.Line("function ani() {");
  if (!delta) page.Line(kFrameResetLine);
  page.Append("  while(Posib[p]!=\"");
  page.Append(spelling.separator);
  page.Line("\") {");
  page.Append("     if(Posib[p]==\"");
  page.Append(spelling.marker);
  page.Line("\") {zeile[Posia[p]]=\"\\\\\";}");
  page.Line("     else zeile[Posia[p]]=Posib[p];");
  page.Line("  p++; }");
  page.Line("  document.f.t.value=zeile.join(\"\")");
  page.Line("  p++;");
  page.Append("  if(Posib[p]==\"");
  page.Append(spelling.separator);
  page.Line("\") {p=0; zeile = Name.split(\"\");}");
  page.Line("  setTimeout(\"ani()\",delay);    }");
  page.Line("//--></script>");
  page.Line(
      "</HEAD><BODY BGCOLOR=\"#000000\" TEXT=\"#FFFFFF\" onload=\"ani()\">");
  page.Line("  <CENTER><FORM NAME=f>");
  page.Append("  <TEXTAREA NAME=t ROWS= ");
  page.AppendNumber(lines_per_frame + 2);
  page.Append(" COLS=");
  page.AppendNumber(frame_width + 2);
  page.Line("></TEXTAREA><BR>");
  page.Line(
      "  <INPUT TYPE=BUTTON VALUE=\"Delay -\" onClick=\"delay=delay/2\">");
  page.Line(
      "  <INPUT TYPE=BUTTON VALUE=\"Delay +\" onClick=\"delay=delay*2\">");
  page.Line("  </FORM></CENTER>");
  page.Line("</BODY></HTML>");
  page.Flush();
  if (facts != nullptr) facts->size = page.appended();
  const Status status = page.status();
  page_.reset();
  if (!status.ok()) {
    sink_.Abort();
    return status;
  }
  if (Status committed = sink_.Commit(); !committed.ok()) {
    sink_.Abort();
    return committed;
  }
  return Status();
}

void PageInProgress::Abort() {
  if (!page_) return;
  page_.reset();
  sink_.Abort();
}

Status WritePage(ByteSink& sink, std::string_view page_path,
                 const FrameStore& frame_store, int lines_per_frame,
                 int frame_width, const StreamPieces& position_stream,
                 const StreamPieces& character_stream,
                 std::string_view delay_text, EncodingMode mode,
                 PageFacts* facts) {
  PageInProgress page(sink, page_path, mode);
  if (Status status = page.Begin(frame_store, lines_per_frame); !status.ok()) {
    return status;
  }
  position_stream.ForEach([&](std::string_view piece) { page.Take(piece); });
  return page.Finish(character_stream, lines_per_frame, frame_width, delay_text,
                     facts);
}

}  // namespace textreel
