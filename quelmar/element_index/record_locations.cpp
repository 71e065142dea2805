#include "quelmar/element_index/record_locations.hpp"

#include <algorithm>
#include <bit>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>

#include <tbb/parallel_for.h>

#include "quelmar/base/endian.hpp"
#include "quelmar/base/limits.hpp"
#include "quelmar/base/recent_by_bytes.hpp"
#include "quelmar/base/shared_bytes.hpp"
#include "quelmar/container/bch.hpp"
#include "quelmar/container/bch_parity.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/element_index/kept_segments.hpp"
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
  std::vector<FormSegment> form_segments;
};

// The stored forms of the table's ids, one bit each: a window of a record's
// bytes mentions an id when its value is set here. Larger id ranges than
// kMaxIndexedForm are not indexed (the bitmap, and the forms each segment
// keeps, would outweigh the saving).
struct ListedForms {
  unsigned width = 4;
  std::uint64_t top = 0;
  std::vector<std::uint64_t> bits;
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

// Every value below `below` of `width` bytes at any offset of `bytes`,
// ascending, each once: the forms a segment keeps, so that a scan of the
// same frames under another element table (a commit adds and removes ids)
// still tells which of its ids the segment mentions. `seen` is the
// caller's bitmap of `below` bits, all clear between calls; a form is kept
// once, when first met, instead of sorting every window.
std::vector<std::uint32_t> small_forms(std::span<const std::uint8_t> bytes, unsigned width,
                                       std::uint64_t below, std::vector<std::uint64_t>& seen) {
  std::vector<std::uint32_t> out;
  if (bytes.size() < width) return out;
  seen.resize((below + 63) / 64);
  const auto note = [&](std::uint64_t v) {
    if (v >= below) return;
    std::uint64_t& word = seen[v >> 6];
    const std::uint64_t bit = std::uint64_t{1} << (v & 63);
    if ((word & bit) != 0) return;
    word |= bit;
    out.push_back(static_cast<std::uint32_t>(v));
  };
  const std::uint8_t* p = bytes.data();
  const std::size_t last = bytes.size() - width;
  if (width == 8) {
    for (std::size_t i = 0; i <= last; ++i) note(load_u64le(p + i));
  } else {
    for (std::size_t i = 0; i <= last; ++i) note(load_u32le(p + i));
  }
  for (const std::uint32_t v : out) seen[v >> 6] = 0;
  std::sort(out.begin(), out.end());
  out.shrink_to_fit();
  return out;
}

// The bound below which a scan keeps each segment's forms for a table whose
// greatest form is `top`: twice the power of two above it, so that the
// ids the next commits add above the table's greatest are still told apart
// in the segments kept.
std::uint64_t kept_forms_bound(std::uint64_t top) {
  return std::min<std::uint64_t>(kMaxIndexedForm, std::bit_ceil(top + 1) * 2);
}

// The segment's inflated frames kept for the walk after the scan, where
// `held` has room for them, with the stored bytes they inflated from (all
// within the payload: they inflated).
void hold_segment(HeldFrames& held, const std::string& name, std::span<const std::uint8_t> payload,
                  std::span<const PartitionFrame> frames, const RunState& seg) {
  std::vector<HeldFramePlace> places;
  places.reserve(seg.frames.size());
  for (std::size_t k = 0; k < seg.frames.size() && k < seg.ends.size(); ++k) {
    const PartitionFrame& f = frames[seg.frames[k]];
    if (f.member_offset > payload.size() || f.stored_len > payload.size() - f.member_offset) return;
    places.push_back(
        {f.member_offset, payload.subspan(f.member_offset, f.stored_len), seg.ends[k]});
  }
  (void)held.hold(name, seg.joined, places);
}

// The locations of one stream's records, runs scanned on the pool and
// joined in run order. The segments inflated are kept only with `keep`.
RvtResult<StreamRecords> locate_in_stream(std::span<const std::uint8_t> payload,
                                          const PartitionIndex& index, std::uint32_t stream,
                                          unsigned id_width, const std::string& name,
                                          const ListedForms* listed, KeptSegments& kept, bool keep,
                                          HeldFrames* held) {
  const auto& frames = index.frames;
  std::vector<KindRun> runs;
  for (std::size_t first = 0; first < frames.size();) {
    const std::size_t last = run_end(frames, first);
    if (is_record_frame_kind(frames[first].frame_kind)) runs.push_back({first, last});
    first = last;
  }
  std::vector<std::vector<RecordLocation>> found(runs.size());
  std::vector<std::vector<SegmentTail>> tails(runs.size());
  std::vector<std::vector<FormSegment>> form_segments(runs.size());
  std::vector<std::optional<RvtError>> errors(runs.size());
  const bool with_forms = listed != nullptr;
  // Each segment's forms are kept complete up to this bound, and only kept
  // segments whose forms reach the table's greatest form are taken.
  const std::uint64_t forms_bound = with_forms ? kept_forms_bound(listed->top) : 0;
  const std::uint64_t forms_needed = with_forms ? listed->top + 1 : 0;
  // Findings neither kept nor indexed by their forms go once they are
  // taken: each run fills one buffer of its own again, where a block per
  // segment was most of the blocks the open's scan beside the oldest
  // partition took.
  const bool findings_shared = keep || with_forms;
  tbb::parallel_for(std::size_t{0}, runs.size(), [&](std::size_t i) {
    const auto take = [&](std::uint32_t kind, std::uint32_t first, std::uint32_t count,
                          const SegmentFindings& findings,
                          const std::shared_ptr<const SegmentFindings>& shared) {
      for (const std::uint64_t id : findings.listed)
        found[i].push_back({id, kind, stream, first, count});
      if (findings.tail) tails[i].push_back({first, count, *findings.tail});
      if (with_forms) form_segments[i].push_back({stream, first, count, shared});
    };
    const KnownSegments known = [&](std::size_t at) -> std::size_t {
      const auto seen =
          kept.find(payload, frames, at, runs[i].last, id_width, max_stream_bytes, forms_needed);
      if (!seen) return 0;
      take(frames[at].frame_kind, static_cast<std::uint32_t>(at),
           static_cast<std::uint32_t>(seen->frames), *seen->findings, seen->findings);
      return seen->frames;
    };
    RunState segment;
    std::vector<std::uint64_t> seen;
    SegmentFindings own;
    auto done = for_each_run_segment(
        payload, frames, runs[i].first, runs[i].last, id_width, max_stream_bytes, name, segment,
        [&](RunState& seg) -> RvtResult<void> {
          const bool plain = seg.kind == kPlainFrameKind;
          std::shared_ptr<SegmentFindings> shared;
          if (findings_shared) shared = std::make_shared<SegmentFindings>();
          SegmentFindings& findings = findings_shared ? *shared : own;
          findings.listed.clear();
          findings.tail.reset();
          bool last_listed = false;
          for (const RecordSpan& r : seg.records) {
            last_listed = plain || record_checksum_matches(seg.joined, r);
            if (last_listed) findings.listed.push_back(r.id);
          }
          if (last_listed) findings.tail = seg.records.back().id;
          if (with_forms) {
            findings.forms = small_forms(seg.joined, id_width, forms_bound, seen);
            findings.forms_below = forms_bound;
          }
          take(seg.kind, static_cast<std::uint32_t>(seg.frames.front()),
               static_cast<std::uint32_t>(seg.frames.size()), findings, shared);
          if (held && !keep) hold_segment(*held, name, payload, frames, seg);
          if (!keep) return {};
          // A segment cut at its run's end is known again only where the
          // run ends there too.
          kept.remember(payload, frames, seg.frames, id_width, seg.joined.size(),
                        seg.frames.back() + 1 < runs[i].last, std::move(shared));
          return {};
        },
        RunInflation::AheadOnPool, known);
    if (!done) errors[i] = done.error();
  });
  StreamRecords out;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (errors[i]) return fail(std::move(*errors[i]));
    out.records.insert(out.records.end(), found[i].begin(), found[i].end());
    out.tails.insert(out.tails.end(), tails[i].begin(), tails[i].end());
    out.form_segments.insert(out.form_segments.end(), form_segments[i].begin(),
                             form_segments[i].end());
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

std::vector<IdMention> RecordLocations::mentions_of(std::uint64_t form) const {
  const auto lo = std::lower_bound(mentions.begin(), mentions.end(), form,
                                   [](const IdMention& m, std::uint64_t f) { return m.form < f; });
  auto hi = lo;
  while (hi != mentions.end() && hi->form == form) ++hi;
  std::vector<IdMention> out(lo, hi);
  const bool listed = listed_forms && form < kMaxIndexedForm &&
                      (form >> 6) < listed_forms->size() &&
                      ((*listed_forms)[form >> 6] >> (form & 63) & 1) != 0;
  if (!listed) return out;
  const std::size_t own = out.size();
  for (const FormSegment& s : form_segments)
    if (std::binary_search(s.findings->forms->begin(), s.findings->forms->end(),
                           static_cast<std::uint32_t>(form)))
      out.push_back({form, s.stream, s.first_frame, s.frames});
  if (own != 0 && own != out.size())
    std::ranges::sort(out, {},
                      [](const IdMention& m) { return std::pair(m.stream, m.first_frame); });
  return out;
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
                                                 MentionIndex mentions, KeptSegments& kept,
                                                 std::string_view left_out, HeldFrames* held) {
  RecordLocations out;
  out.id_width = id_width;
  out.whole = left_out.empty();
  std::optional<ListedForms> listed =
      mentions == MentionIndex::Built ? listed_forms(file, id_width) : std::nullopt;
  out.mentions_indexed = listed.has_value();
  // What a scan without the mentions finds lacks the forms a scan with them
  // asks of a kept segment, and it is the open's: no later scan of the file
  // would take it, and keying each segment by its stored bytes was a third
  // of the scan.
  const bool keep = mentions == MentionIndex::Built;
  for (const std::string& name : file.list_streams()) {
    if (!name.starts_with("Partitions/") || name.size() <= 11) continue;
    if (!left_out.empty() && name == left_out) {
      out.streams.push_back({name, {}, {}, false, {}});
      continue;
    }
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
                         id_width, name, listed ? &*listed : nullptr, kept, keep, held);
    if (!found) return fail(found.error());
    out.streams.push_back(
        {name, index.frames, std::move(split.blocks), final_reproduced, std::move(found->tails)});
    out.records.insert(out.records.end(), found->records.begin(), found->records.end());
    out.form_segments.insert(out.form_segments.end(), found->form_segments.begin(),
                             found->form_segments.end());
  }
  sort_scanned(out.records);
  if (listed)
    out.listed_forms = std::make_shared<const std::vector<std::uint64_t>>(std::move(listed->bits));
  // Kept for as long as the file is open: the room the streams' records were
  // appended into by doublings goes (a large partition followed by small ones
  // left nearly as much again unused).
  out.records.shrink_to_fit();
  return out;
}

namespace {

// The locations of small files found lately, by the files' bytes: the commit
// after a writer's check, a save tried again and each round of edits that
// starts from the same project scan the very bytes scanned a moment before.
// A larger file is not kept: its key would be a copy of it.
RecentByBytes<std::shared_ptr<const RecordLocations>>& recent_locations() {
  static RecentByBytes<std::shared_ptr<const RecordLocations>> recent(4, std::size_t{8} << 20);
  return recent;
}

}  // namespace

RvtResult<std::shared_ptr<const RecordLocations>> record_locations(const RvtFile& file) {
  return file.cached_shared<RecordLocations>(
      [&file]() -> RvtResult<std::shared_ptr<const RecordLocations>> {
        const SharedBytes& bytes = file.bytes();
        const auto whole = bytes.reads_on_demand() ? std::span<const std::uint8_t>()
                                                   : bytes.piece(0, bytes.size());
        if (!whole.empty())
          if (auto known = recent_locations().find(whole)) return std::move(*known);
        auto found = find_record_locations(file, commit_id_width(file));
        if (!found) return fail(found.error());
        auto shared = std::make_shared<const RecordLocations>(std::move(*found));
        if (!whole.empty()) recent_locations().remember(whole, shared);
        return shared;
      });
}

}  // namespace quelmar
