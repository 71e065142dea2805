#include "quelmar/element_index/record_locations.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>

#include <tbb/parallel_for.h>

#include "quelmar/base/endian.hpp"
#include "quelmar/base/limits.hpp"
#include "quelmar/container/bch.hpp"
#include "quelmar/container/bch_parity.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/element_index/run_segments.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/schema/basic_file_info.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

struct KindRun {
  std::size_t first = 0;
  std::size_t last = 0;
};

struct StreamRecords {
  std::vector<RecordLocation> records;
  std::vector<SegmentTail> tails;
  std::vector<IdMention> mentions;
};

// The stored forms of the table's ids, one bit each: a window of a record's
// bytes mentions an id when its value is set here. Larger id ranges than
// this are not indexed (the bitmap, and the one of forms met that each scan
// of a run holds, would outweigh the saving).
constexpr std::uint64_t kMaxIndexedForm = std::uint64_t{1} << 26;
struct ListedForms {
  unsigned width = 4;
  std::uint64_t top = 0;
  std::vector<std::uint64_t> bits;

  bool has(std::uint64_t form) const {
    return form <= top && (bits[form >> 6] >> (form & 63) & 1) != 0;
  }
};

std::optional<ListedForms> listed_forms(const RvtFile& file, unsigned id_width) {
  auto ids = element_id_set(file);
  if (!ids || (*ids)->ordered.empty()) return std::nullopt;
  ListedForms out;
  out.width = id_width;
  const std::uint64_t mask = id_width == 8 ? ~std::uint64_t{0} : 0xFFFF'FFFFull;
  for (std::int64_t id : (*ids)->ordered) {
    const std::uint64_t form = static_cast<std::uint64_t>(id) & mask;
    if (form >= kMaxIndexedForm) return std::nullopt;
    out.top = std::max(out.top, form);
  }
  out.bits.assign(out.top / 64 + 1, 0);
  for (std::int64_t id : (*ids)->ordered) {
    const std::uint64_t form = static_cast<std::uint64_t>(id) & mask;
    out.bits[form >> 6] |= std::uint64_t{1} << (form & 63);
  }
  return out;
}

// Every listed form whose bytes stand anywhere in `bytes`, each once, in
// order; `hits` is the caller's buffer and `seen` its bitmap of the forms
// met (as many words as `listed.bits`, all clear between calls). Small ids
// stand in almost every record, so a form is kept once, when first met,
// instead of sorting every hit.
void mentioned_forms(std::span<const std::uint8_t> bytes, const ListedForms& listed,
                     std::vector<std::uint64_t>& hits, std::vector<std::uint64_t>& seen) {
  hits.clear();
  if (bytes.size() < listed.width) return;
  seen.resize(listed.bits.size());
  const auto note = [&](std::uint64_t v) {
    if (!listed.has(v)) return;
    std::uint64_t& word = seen[v >> 6];
    const std::uint64_t bit = std::uint64_t{1} << (v & 63);
    if ((word & bit) != 0) return;
    word |= bit;
    hits.push_back(v);
  };
  const std::uint8_t* p = bytes.data();
  const std::size_t last = bytes.size() - listed.width;
  if (listed.width == 8) {
    for (std::size_t i = 0; i <= last; ++i) note(load_u64le(p + i));
  } else {
    for (std::size_t i = 0; i <= last; ++i) note(load_u32le(p + i));
  }
  for (std::uint64_t v : hits) seen[v >> 6] = 0;
  std::sort(hits.begin(), hits.end());
}

// The locations of one stream's records, runs scanned on the pool and
// joined in run order.
RvtResult<StreamRecords> locate_in_stream(std::span<const std::uint8_t> payload,
                                          const PartitionIndex& index, std::uint32_t stream,
                                          unsigned id_width, const std::string& name,
                                          const ListedForms* listed) {
  const auto& frames = index.frames;
  std::vector<KindRun> runs;
  for (std::size_t first = 0; first < frames.size();) {
    const std::size_t last = run_end(frames, first);
    if (is_record_frame_kind(frames[first].frame_kind)) runs.push_back({first, last});
    first = last;
  }
  std::vector<std::vector<RecordLocation>> found(runs.size());
  std::vector<std::vector<SegmentTail>> tails(runs.size());
  std::vector<std::vector<IdMention>> mentions(runs.size());
  std::vector<std::optional<RvtError>> errors(runs.size());
  tbb::parallel_for(std::size_t{0}, runs.size(), [&](std::size_t i) {
    RunState segment;
    std::vector<std::uint64_t> hits, seen;
    auto done = for_each_run_segment(
        payload, frames, runs[i].first, runs[i].last, id_width, max_stream_bytes, name, segment,
        [&](RunState& seg) -> RvtResult<void> {
          const bool plain = seg.kind == kPlainFrameKind;
          const auto first = static_cast<std::uint32_t>(seg.frames.front());
          const auto count = static_cast<std::uint32_t>(seg.frames.size());
          bool last_listed = false;
          for (const RecordSpan& r : seg.records) {
            last_listed = plain || record_checksum_matches(seg.joined, r);
            if (last_listed) found[i].push_back({r.id, seg.kind, stream, first, count});
          }
          if (last_listed) tails[i].push_back({first, count, seg.records.back().id});
          if (listed != nullptr) {
            mentioned_forms(seg.joined, *listed, hits, seen);
            for (std::uint64_t form : hits) mentions[i].push_back({form, stream, first, count});
          }
          return {};
        },
        RunInflation::AheadOnPool);
    if (!done) errors[i] = done.error();
  });
  StreamRecords out;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (errors[i]) return fail(std::move(*errors[i]));
    out.records.insert(out.records.end(), found[i].begin(), found[i].end());
    out.tails.insert(out.tails.end(), tails[i].begin(), tails[i].end());
    out.mentions.insert(out.mentions.end(), mentions[i].begin(), mentions[i].end());
  }
  return out;
}

// Sorts by (id, kind, stream, first frame) records listed in (stream, first
// frame) order, as the scan lists them: a stable sort by (id, kind) alone
// gives that order. It is a radix sort on id and kind packed into one word
// (a scan lists some hundred thousand records, which a comparison sort took
// longer over than finding them), or a comparison sort where they do not fit.
void sort_scanned(std::vector<RecordLocation>& records) {
  std::uint64_t top = 0;
  bool packable = true;
  for (const RecordLocation& r : records) {
    packable = packable && r.id < (std::uint64_t{1} << 60) && r.frame_kind >= kPlainFrameKind &&
               r.frame_kind - kPlainFrameKind < 4;
    top = std::max(top, r.id);
  }
  if (!packable) {
    std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
      return std::tie(a.id, a.frame_kind) < std::tie(b.id, b.frame_kind);
    });
    return;
  }
  const auto key = [](const RecordLocation& r) {
    return (r.id << 2) | (r.frame_kind - kPlainFrameKind);
  };
  constexpr unsigned kDigitBits = 11;
  constexpr std::size_t kDigits = std::size_t{1} << kDigitBits;
  std::vector<RecordLocation> other(records.size());
  std::vector<std::size_t> count(kDigits);
  for (unsigned shift = 0; shift < 62 && ((top << 2) | 3) >> shift != 0; shift += kDigitBits) {
    std::fill(count.begin(), count.end(), 0);
    for (const RecordLocation& r : records) ++count[(key(r) >> shift) & (kDigits - 1)];
    std::size_t at = 0;
    for (std::size_t& c : count) at += std::exchange(c, at);
    for (const RecordLocation& r : records) other[count[(key(r) >> shift) & (kDigits - 1)]++] = r;
    records.swap(other);
  }
}

}  // namespace

std::span<const RecordLocation> RecordLocations::find(std::uint64_t id,
                                                      std::uint32_t frame_kind) const {
  const auto key = [](const RecordLocation& r) { return std::pair(r.id, r.frame_kind); };
  const auto lo =
      std::lower_bound(records.begin(), records.end(), std::pair(id, frame_kind),
                       [&](const RecordLocation& r, const auto& k) { return key(r) < k; });
  auto hi = lo;
  while (hi != records.end() && key(*hi) == std::pair(id, frame_kind)) ++hi;
  return {lo, hi};
}

std::span<const IdMention> RecordLocations::mentions_of(std::uint64_t form) const {
  const auto lo = std::lower_bound(mentions.begin(), mentions.end(), form,
                                   [](const IdMention& m, std::uint64_t f) { return m.form < f; });
  auto hi = lo;
  while (hi != mentions.end() && hi->form == form) ++hi;
  return {lo, hi};
}

const SegmentTail* LocatedStream::tail_of_segment(std::uint32_t first_frame) const {
  const auto at =
      std::lower_bound(segment_tails.begin(), segment_tails.end(), first_frame,
                       [](const SegmentTail& t, std::uint32_t f) { return t.first_frame < f; });
  return at != segment_tails.end() && at->first_frame == first_frame ? &*at : nullptr;
}

unsigned commit_id_width(const RvtFile& file) {
  const auto info = quelmar::basic_file_info(file);
  return info && info->version >= 2024 ? 8 : 4;
}

RvtResult<RecordLocations> find_record_locations(const RvtFile& file, unsigned id_width,
                                                 MentionIndex mentions) {
  RecordLocations out;
  out.id_width = id_width;
  const std::optional<ListedForms> listed =
      mentions == MentionIndex::Built ? listed_forms(file, id_width) : std::nullopt;
  out.mentions_indexed = listed.has_value();
  for (const std::string& name : file.list_streams()) {
    if (!name.starts_with("Partitions/") || name.size() <= 11) continue;
    // A stream cannot be longer than the file that holds it.
    auto stored = file.read_stream(name, file.bytes().size());
    if (!stored) return fail(stored.error());
    const bool final_reproduced = stored_final_block_reproduced(*stored);
    auto split = split_checksum_blocks_in_place(std::move(*stored));
    const PartitionIndex index = partition_frames_of(split.payload);
    if (index.frame_limit_reached)
      return fail(RvtError::limit_exceeded(name + ": too many partition frames"));
    auto found =
        locate_in_stream(split.payload, index, static_cast<std::uint32_t>(out.streams.size()),
                         id_width, name, listed ? &*listed : nullptr);
    if (!found) return fail(found.error());
    out.streams.push_back(
        {name, index.frames, std::move(split.blocks), final_reproduced, std::move(found->tails)});
    out.records.insert(out.records.end(), found->records.begin(), found->records.end());
    out.mentions.insert(out.mentions.end(), found->mentions.begin(), found->mentions.end());
  }
  sort_scanned(out.records);
  // Listed in (stream, first frame) order: a stable sort by form keeps it.
  std::stable_sort(out.mentions.begin(), out.mentions.end(),
                   [](const IdMention& a, const IdMention& b) { return a.form < b.form; });
  out.mentions.shrink_to_fit();
  // Kept for as long as the file is open: the room the streams' records were
  // appended into by doublings goes (a large partition followed by small ones
  // left nearly as much again unused).
  out.records.shrink_to_fit();
  return out;
}

RvtResult<std::shared_ptr<const RecordLocations>> record_locations(const RvtFile& file) {
  return file.cached<RecordLocations>(
      [&file]() { return find_record_locations(file, commit_id_width(file)); });
}

}  // namespace quelmar
