#include "converter/player/player_page.h"

#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "converter/internal/markup_text.h"
#include "converter/internal/workers.h"
#include "converter/player/player_assets.h"
#include "converter/player/reel_data.h"

namespace textreel::player {

namespace {

using text::PlayOptions;
using text::TextReel;
using text::WrittenFacts;

constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Appends `bytes` in base64, with its padding.
void AppendBase64(std::string& out, std::string_view bytes) {
  const std::size_t at = out.size();
  out.resize(at + (bytes.size() + 2) / 3 * 4);
  char* to = out.data() + at;
  const auto byte = [&](std::size_t k) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k]));
  };
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3, to += 4) {
    const std::uint32_t group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    to[0] = kBase64Alphabet[group >> 18];
    to[1] = kBase64Alphabet[(group >> 12) & 63];
    to[2] = kBase64Alphabet[(group >> 6) & 63];
    to[3] = kBase64Alphabet[group & 63];
  }
  if (const std::size_t left = bytes.size() - i; left > 0) {
    const std::uint32_t group =
        byte(i) << 16 | (left == 2 ? byte(i + 1) << 8 : 0);
    to[0] = kBase64Alphabet[group >> 18];
    to[1] = kBase64Alphabet[(group >> 12) & 63];
    to[2] = left == 2 ? kBase64Alphabet[(group >> 6) & 63] : '=';
    to[3] = '=';
  }
}

struct CompressorDeleter {
  void operator()(libdeflate_compressor* compressor) const {
    libdeflate_free_compressor(compressor);
  }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;

// The page's data, each member spelled, gzipped and in base64, on the
// threads of `workers`. Returns the JSON's bytes, or 0 when memory for a
// compressor ran out.
std::size_t CompressMembers(const ReelData& data, int level,
                            internal::Workers& workers,
                            std::vector<std::string>& texts) {
  const std::size_t members = data.member_count();
  texts.assign(members, std::string());
  std::vector<std::size_t> json_sizes(members, 0);
  std::atomic<std::size_t> next_member{0};
  workers.Run(std::min(workers.size(), members), [&](std::size_t) {
    const Compressor compressor(libdeflate_alloc_compressor(level));
    if (!compressor) return;
    // Each thread's buffers grow to the largest member it takes, once.
    std::string json;
    std::string gzip;
    for (std::size_t k; (k = next_member++) < members;) {
      json.clear();
      data.AppendMember(k, json);
      json_sizes[k] = json.size();
      const std::size_t bound =
          libdeflate_gzip_compress_bound(compressor.get(), json.size());
      if (gzip.size() < bound) gzip.resize(bound);
      const std::size_t size = libdeflate_gzip_compress(
          compressor.get(), json.data(), json.size(), gzip.data(), bound);
      if (size == 0) return;
      AppendBase64(texts[k], std::string_view(gzip.data(), size));
    }
  });
  // A thread without a compressor leaves its members to the others; a
  // member that none could compress is a failure.
  std::size_t json_size = 0;
  for (std::size_t k = 0; k < members; ++k) {
    if (texts[k].empty()) return 0;
    json_size += json_sizes[k];
  }
  return json_size;
}

// The page's Content-Security-Policy: nothing may load, and only the
// page's own style and script, by their hashes, may apply and run.
std::string ContentSecurityPolicy() {
  std::string policy = "default-src 'none'; script-src '";
  policy += kScriptHash;
  policy += "'; style-src '";
  policy += kStyleHash;
  policy += "'; base-uri 'none'; form-action 'none'";
  return policy;
}

// The fragment's and the .reel file's templates, with the placeholder of
// the page's template that each holds.
constexpr std::string_view kFragmentTemplate =
    "<text-reel controls autoplay>\n"
    "<script type=\"application/octet-stream\">{{DATA}}</script>\n"
    "</text-reel>\n";
constexpr std::string_view kReelTemplate = "{{DATA}}\n";

// `page_template` with its placeholders filled, its data compressed as
// `compression` says on `workers`.
Status WritePage(ByteSink& sink, std::string_view path, const TextReel& reel,
                 const PlayOptions& options, WrittenFacts* facts,
                 const DataCompression& compression, internal::Workers& workers,
                 std::string_view page_template);

// `page_template` filled, its data compressed as CompressionFor says for
// the threads of `workers`, or for the calling thread alone.
Status WriteWithWorkers(ByteSink& sink, std::string_view path,
                        const TextReel& reel, const PlayOptions& options,
                        WrittenFacts* facts, internal::Workers* workers,
                        std::string_view page_template) {
  // The rows' stored bytes and a token or two a row of every frame: about
  // the JSON's size, known before it is planned.
  const std::size_t about =
      reel.rows.StoredBytes() + 2 * reel.frame_rows.size();
  if (workers == nullptr) {
    internal::Workers one(1);
    return WritePage(sink, path, reel, options, facts, CompressionFor(about, 1),
                     one, page_template);
  }
  return WritePage(sink, path, reel, options, facts,
                   CompressionFor(about, workers->size()), *workers,
                   page_template);
}

}  // namespace

std::string HtmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  internal::AppendMarkupEscaped(out, text, internal::Quotes::kEscaped);
  return out;
}

DataCompression CompressionFor(std::size_t data_bytes, std::size_t processors) {
  // Measured on stand-ins of films, and of large files of few and of many
  // changes: up to 64 KiB, the strongest level costs at most a few tens of
  // milliseconds; up to a megabyte, level 9 keeps within that and saves a
  // few percent over level 6. Beyond, level 9 and up cost seconds on one
  // thread and hundreds of milliseconds on all of them for a few percent,
  // so larger data is level 6, in members enough for two each for the
  // threads, but of 256 KiB to a megabyte: every member starts its
  // dictionary afresh, which costs about 1% of the size at 256 KiB against
  // a megabyte, members of a megabyte leave most threads idle on data of a
  // few megabytes, and each thread holds a member's text and its gzip at
  // once, so that larger members cost memory for a percent of the size.
  DataCompression compression;
  if (data_bytes <= (64u << 10)) {
    compression.level = 12;
  } else if (data_bytes <= (1u << 20)) {
    compression.level = 9;
  } else {
    compression.level = 6;
    compression.member_bytes = std::clamp<std::size_t>(
        data_bytes / (2 * std::max<std::size_t>(processors, 1)), 256u << 10,
        1u << 20);
    compression.threads = std::clamp<std::size_t>(
        data_bytes / compression.member_bytes, 1, processors);
  }
  return compression;
}

std::string ReelJson(const TextReel& reel, const PlayOptions& options) {
  internal::Workers workers(1);
  const ReelData data(reel, options, static_cast<std::size_t>(-1), workers);
  std::string json;
  json.reserve(data.estimated_size());
  for (std::size_t k = 0; k < data.member_count(); ++k) {
    data.AppendMember(k, json);
  }
  return json;
}

Status WritePlayerPage(ByteSink& sink, std::string_view path,
                       const TextReel& reel, const PlayOptions& options,
                       WrittenFacts* facts, internal::Workers* workers) {
  return WriteWithWorkers(sink, path, reel, options, facts, workers,
                          kPageTemplate);
}

template <PlayerForm kForm>
Status WritePlayerIn(ByteSink& sink, std::string_view path,
                     const TextReel& reel, const PlayOptions& options,
                     WrittenFacts* facts, internal::Workers* workers) {
  return WriteWithWorkers(
      sink, path, reel, options, facts, workers,
      kForm == PlayerForm::kFragment ? kFragmentTemplate : kReelTemplate);
}
template Status WritePlayerIn<PlayerForm::kFragment>(
    ByteSink&, std::string_view, const TextReel&, const PlayOptions&,
    WrittenFacts*, internal::Workers*);
template Status WritePlayerIn<PlayerForm::kReel>(ByteSink&, std::string_view,
                                                 const TextReel&,
                                                 const PlayOptions&,
                                                 WrittenFacts*,
                                                 internal::Workers*);

Status WriteElementModule(ByteSink& sink, std::string_view path) {
  return WriteWholePage(
      sink, path, [](auto& put) { put(std::string_view(kPlayerScript)); });
}

Status WritePlayerPage(ByteSink& sink, std::string_view path,
                       const TextReel& reel, const PlayOptions& options,
                       WrittenFacts* facts,
                       const DataCompression& compression) {
  internal::Workers workers(compression.threads);
  return WritePage(sink, path, reel, options, facts, compression, workers,
                   kPageTemplate);
}

namespace {

Status WritePage(ByteSink& sink, std::string_view path, const TextReel& reel,
                 const PlayOptions& options, WrittenFacts* facts,
                 const DataCompression& compression, internal::Workers& workers,
                 std::string_view page_template) {
  std::vector<std::string> members;
  std::size_t json_size = 0;
  {
    const ReelData data(reel, options, compression.member_bytes, workers);
    json_size = CompressMembers(data, compression.level, workers, members);
  }
  if (json_size == 0) {
    return Status::Failure("cannot write page", path, ENOMEM);
  }
  const std::string title = HtmlEscaped(options.shown_page_title());
  const std::string policy = ContentSecurityPolicy();
  struct Placeholder {
    std::string_view name;
    std::string_view value;
  };
  const Placeholder placeholders[] = {
      {"{{CSP}}", policy},
      {"{{TITLE}}", title},
      {"{{STYLE}}", kPlayerStyle},
      {"{{SCRIPT}}", kPlayerScript},
      {"{{DATA}}", {}},
  };

  std::uint64_t size = 0;
  const Status status = WriteWholePage(sink, path, [&](auto& put) {
    const auto write = [&](std::string_view bytes) {
      size += bytes.size();
      put(bytes);
    };
    std::string_view rest = page_template;
    while (!rest.empty()) {
      // The next placeholder of the template, if any.
      std::size_t at = rest.size();
      const Placeholder* next = nullptr;
      for (const Placeholder& placeholder : placeholders) {
        const std::size_t found = rest.find(placeholder.name);
        if (found < at) {
          at = found;
          next = &placeholder;
        }
      }
      write(rest.substr(0, at));
      if (next != nullptr && next->name == "{{DATA}}") {
        // One member a line.
        for (std::size_t k = 0; k < members.size(); ++k) {
          if (k > 0) write("\n");
          write(members[k]);
        }
      } else if (next != nullptr) {
        write(next->value);
      }
      rest.remove_prefix(next != nullptr ? at + next->name.size() : at);
    }
  });
  if (!status.ok()) return status;
  if (facts != nullptr) {
    facts->size = size;
    facts->data_size = json_size;
  }
  return Status();
}

}  // namespace

}  // namespace textreel::player
