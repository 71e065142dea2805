// Stream reading: a chain walk once per opened stream (regular sectors or
// mini sectors), then plain copies out of the shared buffer.

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "quelmar/base/check.hpp"
#include "quelmar/cfb/compound_file.hpp"
#include "quelmar/cfb/stream_state.hpp"

namespace quelmar::cfb {

namespace detail {

namespace {

class LayoutBuilder {
 public:
  LayoutBuilder(const CompoundFile::Document& doc, const DirEntry& entry)
      : doc_(doc), entry_(entry) {
    out_.length = entry.size;
  }

  StreamLayout build() {
    if (out_.length == 0) return std::move(out_);
    if (out_.length < kMiniStreamCutoff)
      build_chain(doc_.minifat, kMiniSectorBytes, true);
    else
      build_chain(doc_.fat, doc_.sector_size, false);
    return finished();
  }

  // The same layout as `build`, with the first `kept` sectors of `was`
  // taken over instead of walked: nothing when they do not lie within the
  // buffer as the walk would need them to.
  std::optional<StreamLayout> build_from(const StreamLayout& was, std::uint64_t kept) {
    const std::uint64_t unit = doc_.sector_size;
    const std::uint64_t needed = out_.length / unit + (out_.length % unit != 0 ? 1 : 0);
    const std::vector<std::uint32_t>& table = doc_.fat;
    QUELMAR_CHECK(out_.length >= kMiniStreamCutoff && !was.fault && kept >= 1 && kept <= needed &&
                      kept * unit <= was.readable + unit - 1 && needed <= table.size(),
                  "a layout is taken over from a walk of the same chain");
    const std::uint64_t buffer_len = doc_.bytes.size();
    std::vector<std::uint64_t> seen((table.size() + 63) / 64, 0);
    std::uint64_t k = 0;
    std::uint64_t last = 0;
    for (const Run& run : was.runs) {
      if (k == kept) break;
      const std::uint64_t first = (run.file_offset >> doc_.sector_shift) - 1;
      const std::uint64_t n =
          std::min(run.length / unit + (run.length % unit != 0 ? 1 : 0), kept - k);
      // Whole sectors, but the stream's last takes only what its length needs.
      const std::uint64_t bytes =
          k + n == needed ? (n - 1) * unit + (out_.length - (needed - 1) * unit) : n * unit;
      if (first + n > table.size() || run.file_offset + bytes > buffer_len) return std::nullopt;
      add(run.file_offset, bytes);
      mark_range(seen, first, n);
      k += n;
      last = first + n - 1;
    }
    QUELMAR_CHECK(k == kept, "the kept sectors lie in the earlier layout");
    walk_regular(table, unit, k, needed, table[last], buffer_len, seen);
    return finished();
  }

 private:
  static void mark_range(std::vector<std::uint64_t>& seen, std::uint64_t first, std::uint64_t n) {
    for (std::uint64_t s = first; s < first + n;) {
      const std::uint64_t bit = s % 64;
      const std::uint64_t take = std::min<std::uint64_t>(64 - bit, first + n - s);
      const std::uint64_t mask = take == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << take) - 1);
      seen[s / 64] |= mask << bit;
      s += take;
    }
  }

  StreamLayout finished() {
    if (duplicate_) {
      // A chain that revisits a sector is a loop, even when the stream's
      // length cuts it short before it goes round twice: nothing of such a
      // stream is trusted.
      out_.fault = CfbError{fmt::format("Stream '{}' chain includes duplicate sector index {}",
                                        entry_.name_utf8, *duplicate_)};
      out_.runs.clear();
      out_.readable = 0;
    }
    QUELMAR_CHECK(out_.fault.has_value() == (out_.readable < out_.length),
                  "a stream layout has a fault exactly when it is short");
    return std::move(out_);
  }

  void fail(std::string message) {
    if (!out_.fault) out_.fault = CfbError{std::move(message)};
  }

  void add(std::uint64_t file_offset, std::uint64_t length) {
    if (!out_.runs.empty() &&
        out_.runs.back().file_offset + out_.runs.back().length == file_offset) {
      out_.runs.back().length += length;
      out_.runs.back().stream_end += length;
    } else {
      out_.runs.push_back(Run{out_.readable + length, file_offset, length});
    }
    out_.readable += length;
  }

  void build_chain(const std::vector<std::uint32_t>& table, std::uint64_t unit, bool mini) {
    const std::string& name = entry_.name_utf8;
    // Rounded up without `length + unit - 1`, which wraps for a claimed
    // length near 2^64 and would make a huge stream look empty.
    const std::uint64_t needed = out_.length / unit + (out_.length % unit != 0 ? 1 : 0);
    // The table bounds the chain: checked before anything is sized by it.
    if (needed > table.size()) {
      fail(fmt::format("Stream '{}' of {} bytes is longer than the {} can hold", name, out_.length,
                       mini ? "mini stream" : "file"));
      return;
    }
    const std::uint64_t buffer_len = doc_.bytes.size();
    // One bit per sector of the table marks the chain's sectors as it goes:
    // a large stream's chain is checked for repeats in one pass, not sorted
    // (each of a commit's opens of a 300 MB stream paid a sort).
    std::vector<std::uint64_t> seen((table.size() + 63) / 64, 0);
    std::uint32_t current = entry_.start_sector;
    if (!mini) {
      walk_regular(table, unit, 0, needed, current, buffer_len, seen);
      return;
    }
    finish_chain(table, unit, mini, 0, needed, current, buffer_len, seen);
  }

  // A regular chain's steps from sector `k` on (sector `current`).
  void walk_regular(const std::vector<std::uint32_t>& table, std::uint64_t unit, std::uint64_t k,
                    std::uint64_t needed, std::uint32_t current, std::uint64_t buffer_len,
                    std::vector<std::uint64_t>& seen) {
    // The whole sectors that lie in the buffer, in a loop of their own: a
    // large stream's chain is tens of thousands of them, and its runs are
    // gathered here and added once each. The last sector, and any sector
    // that ends the walk early, takes the general steps below.
    const std::uint64_t size = table.size();
    std::uint64_t run_offset = 0;
    std::uint64_t run_length = 0;
    for (; k + 1 < needed; ++k) {
      if (current >= size) break;  // every marker lies above the table
      const std::uint64_t file_offset = doc_.sector_offset(current);
      if (file_offset + unit > buffer_len) break;
      std::uint64_t& word = seen[current / 64];
      const std::uint64_t bit = std::uint64_t{1} << (current % 64);
      if ((word & bit) != 0 && (!duplicate_ || current < *duplicate_)) duplicate_ = current;
      word |= bit;
      if (run_length != 0 && run_offset + run_length == file_offset) {
        run_length += unit;
      } else {
        if (run_length != 0) add(run_offset, run_length);
        run_offset = file_offset;
        run_length = unit;
      }
      current = table[current];
    }
    if (run_length != 0) add(run_offset, run_length);
    finish_chain(table, unit, false, k, needed, current, buffer_len, seen);
  }

  // The chain's steps from sector `k` on, each checked and named on its own.
  void finish_chain(const std::vector<std::uint32_t>& table, std::uint64_t unit, bool mini,
                    std::uint64_t k, std::uint64_t needed, std::uint32_t current,
                    std::uint64_t buffer_len, std::vector<std::uint64_t>& seen) {
    const std::string& name = entry_.name_utf8;
    for (; k < needed; ++k) {
      if (current == kEndOfChain) {
        fail(fmt::format("Stream '{}' chain ends after {} of its {} sectors", name, k, needed));
        return;
      }
      if (current > kMaxRegSect) {
        fail(fmt::format("Stream '{}' chain includes invalid sector index {}", name, current));
        return;
      }
      if (current >= table.size()) {
        fail(fmt::format("Stream '{}' chain includes sector index {}, but sector count is only {}",
                         name, current, table.size()));
        return;
      }
      std::uint64_t& word = seen[current / 64];
      const std::uint64_t bit = std::uint64_t{1} << (current % 64);
      // The smallest repeated index is named, wherever the chain repeats it.
      if ((word & bit) != 0 && (!duplicate_ || current < *duplicate_)) duplicate_ = current;
      word |= bit;
      const std::uint64_t take = std::min(unit, out_.length - k * unit);
      if (mini) {
        const std::uint64_t at = std::uint64_t{current} * kMiniSectorBytes;
        if (at + take > doc_.mini_stream_bytes) {
          fail(fmt::format("Stream '{}' lies past the end of the mini stream (mini sector {})",
                           name, current));
          return;
        }
        const std::uint64_t file_offset =
            doc_.sector_offset(doc_.mini_stream_sectors[at >> doc_.sector_shift]) +
            (at & (doc_.sector_size - 1));
        add(file_offset, take);
      } else {
        const std::uint64_t file_offset = doc_.sector_offset(current);
        const std::uint64_t avail =
            file_offset < buffer_len ? std::min(unit, buffer_len - file_offset) : 0;
        if (avail < take) {
          if (avail > 0) add(file_offset, avail);
          fail(fmt::format("Stream '{}' runs past the end of the file (sector {})", name, current));
          return;
        }
        add(file_offset, take);
      }
      current = table[current];
    }
    if (doc_.validation == Validation::Strict && current != kEndOfChain) {
      // Strict opening refuses the document over this, so no reader sees it.
      fail(fmt::format("Stream '{}' chain is longer than its length of {}", name, out_.length));
      out_.runs.clear();
      out_.readable = 0;
    }
  }

  const CompoundFile::Document& doc_;
  const DirEntry& entry_;
  StreamLayout out_;
  std::optional<std::uint32_t> duplicate_;  // the smallest sector the chain visits twice
};

}  // namespace

StreamLayout stream_layout(const CompoundFile::Document& doc, std::uint32_t entry) {
  return LayoutBuilder(doc, doc.entries[entry]).build();
}

StreamLayout stream_layout_from(const CompoundFile::Document& doc, std::uint32_t entry,
                                const StreamLayout& was, std::uint64_t kept) {
  auto taken = LayoutBuilder(doc, doc.entries[entry]).build_from(was, kept);
  return taken ? std::move(*taken) : stream_layout(doc, entry);
}

std::shared_ptr<const StreamLayout> shared_stream_layout(const CompoundFile::Document& doc,
                                                         std::uint32_t entry) {
  LayoutCache* cache = doc.layouts.get();
  if (cache != nullptr) {
    std::lock_guard hold(cache->lock);
    if (entry < cache->by_entry.size() && cache->by_entry[entry]) return cache->by_entry[entry];
  }
  // Made outside the lock: a large stream's chain takes a while, and other
  // streams of the document are opened meanwhile. Two threads that make
  // the same layout make the same one; the first kept is handed out.
  auto made = std::make_shared<const StreamLayout>(stream_layout(doc, entry));
  if (cache == nullptr) return made;
  std::lock_guard hold(cache->lock);
  if (cache->by_entry.size() < doc.entries.size()) cache->by_entry.resize(doc.entries.size());
  auto& slot = cache->by_entry[entry];
  if (!slot) slot = std::move(made);
  return slot;
}

}  // namespace detail

namespace {

// From a page on, a read of a file read on demand goes straight from the
// file into the caller's buffer, a read per run of sectors: reading them
// into pages first and copying them out cost as much again as the reads
// (a stream read whole reads its sectors once), and the pages, read ahead
// past the stream's end and never given back, stayed beside the rest of the
// open: the tails of the partition streams and the streams read whole
// under 32 KB were a twentieth of a small project's peak heap (0.2 of its
// file's size on 2020_revit-walls_v20). So does the last read of a stream
// in regular sectors, however short: read into pages, it brought the read
// ahead's pages of other streams with it, at every partition stream's end.
// Other smaller reads go through the pages, which neighbouring small reads
// (a mini stream's streams, a parser's few bytes at a time) then share.
constexpr std::uint64_t kDirectReadBytes = 4096;

// The file extents behind stream bytes [position, end), in stream order.
std::vector<ByteExtent> extents_of(const StreamReader::State& s, std::uint64_t end) {
  std::vector<ByteExtent> extents;
  std::uint64_t at = s.position;
  for (std::size_t i = s.run; at < end && i < s.layout->runs.size(); ++i) {
    const detail::Run& run = s.layout->runs[i];
    if (run.stream_end <= at) continue;
    const std::uint64_t in_run = at - (run.stream_end - run.length);
    const std::uint64_t n = std::min(end - at, run.length - in_run);
    extents.push_back({run.file_offset + in_run, n});
    at += n;
  }
  return extents;
}

// Loads the file bytes behind stream bytes [position, end) in one call, so
// that a stream spread over many sectors costs as few reads as their layout
// allows.
std::expected<void, CfbError> load_runs(const StreamReader::State& s, std::uint64_t end) {
  auto loaded = s.doc->bytes.load(extents_of(s, end));
  if (!loaded) return std::unexpected(CfbError{loaded.error().text(), true});
  return {};
}

}  // namespace

std::uint64_t StreamReader::length() const { return state_->layout->length; }
std::uint64_t StreamReader::position() const { return state_->position; }

std::expected<std::size_t, CfbError> StreamReader::read(std::span<std::uint8_t> dest) {
  State& s = *state_;
  const auto& layout = *s.layout;
  if (s.position >= layout.length || dest.empty()) return 0;
  const std::uint64_t want = std::min<std::uint64_t>(dest.size(), layout.length - s.position);
  if (s.position >= layout.readable) return std::unexpected(*layout.fault);
  const std::uint64_t end = std::min(s.position + want, layout.readable);
  if (s.doc->bytes.reads_on_demand()) {
    if (end - s.position >= kDirectReadBytes ||
        (end == layout.length && layout.length >= kDirectReadBytes)) {
      const std::vector<ByteExtent> extents = extents_of(s, end);
      if (auto read = s.doc->bytes.read_into(extents, dest.data()); !read)
        return std::unexpected(CfbError{read.error().text(), true});
      const std::uint64_t n = end - s.position;
      if (auto moved = seek_to(end); !moved) return std::unexpected(moved.error());
      return static_cast<std::size_t>(n);
    }
    if (auto loaded = load_runs(s, end); !loaded) return std::unexpected(loaded.error());
  }
  std::uint8_t* out = dest.data();
  while (s.position < end) {
    while (layout.runs[s.run].stream_end <= s.position) ++s.run;
    const detail::Run& run = layout.runs[s.run];
    const std::uint64_t in_run = s.position - (run.stream_end - run.length);
    const std::uint64_t n = std::min(end - s.position, run.length - in_run);
    for (std::uint64_t done = 0; done < n;) {
      const auto part = s.doc->bytes.piece(run.file_offset + in_run + done, n - done);
      QUELMAR_CHECK(!part.empty(), "a stream's runs lie within the file");
      std::memcpy(out + done, part.data(), part.size());
      done += part.size();
    }
    out += n;
    s.position += n;
  }
  return static_cast<std::size_t>(out - dest.data());
}

std::optional<std::span<const std::uint8_t>> StreamReader::in_place(std::uint64_t position,
                                                                    std::uint64_t length) const {
  const State& s = *state_;
  const auto& layout = *s.layout;
  // A file read on demand holds only the pages loaded, and keeps them:
  // its bytes are read into the caller's buffer instead.
  if (s.doc->bytes.reads_on_demand() || position > layout.readable ||
      length > layout.readable - position)
    return std::nullopt;
  if (length == 0) return std::span<const std::uint8_t>();
  const auto& runs = layout.runs;
  const auto run =
      std::upper_bound(runs.begin(), runs.end(), position,
                       [](std::uint64_t pos, const detail::Run& r) { return pos < r.stream_end; });
  if (run == runs.end()) return std::nullopt;
  const std::uint64_t in_run = position - (run->stream_end - run->length);
  if (length > run->length - in_run) return std::nullopt;
  const auto bytes = s.doc->bytes.piece(run->file_offset + in_run, length);
  QUELMAR_CHECK(bytes.size() == length, "a stream's runs lie within the file");
  return bytes;
}

std::expected<void, CfbError> StreamReader::seek_to(std::uint64_t position) {
  State& s = *state_;
  s.position = position;
  const auto& runs = s.layout->runs;
  s.run = static_cast<std::size_t>(
      std::upper_bound(runs.begin(), runs.end(), position,
                       [](std::uint64_t pos, const detail::Run& r) { return pos < r.stream_end; }) -
      runs.begin());
  return {};
}

std::expected<void, CfbError> StreamReader::seek_relative(std::int64_t delta) {
  const std::uint64_t pos = state_->position;
  if (delta < 0) {
    const std::uint64_t back = static_cast<std::uint64_t>(-(delta + 1)) + 1;
    if (back > pos)
      return std::unexpected(CfbError{
          fmt::format("Cannot seek to {} bytes before the start of the stream", back - pos)});
    return seek_to(pos - back);
  }
  const std::uint64_t forward = static_cast<std::uint64_t>(delta);
  const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
  return seek_to(forward > limit - pos ? limit : pos + forward);
}

}  // namespace quelmar::cfb
