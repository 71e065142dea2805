#include "quelmar/element_index/segment_index.hpp"

#include <algorithm>
#include <bit>
#include <iterator>
#include <tuple>

#include "quelmar/base/endian.hpp"
#include "quelmar/element_index/kept_segments.hpp"

namespace quelmar {
namespace {

bool has_form(const std::vector<std::uint64_t>& bits, std::uint64_t form) {
  return (form >> 6) < bits.size() && (bits[form >> 6] >> (form & 63) & 1) != 0;
}

// Mentions are kept for header and element records, where references to
// other elements are stored; graphics records hold geometry.
bool mentions_kept(std::uint32_t kind) {
  return kind == kPlainFrameKind || kind == kElementFrameKind;
}

std::optional<std::uint16_t> class_tag_of(std::span<const std::uint8_t> bytes,
                                          const RecordSpan& span) {
  if (span.len < 2 || span.offset + 2 > bytes.size()) return std::nullopt;
  return load_u16le(bytes.data() + span.offset);
}

// Appends the records of `s`, numbered `segment`, and the covered forms its
// bytes hold. `seen` is a bitmap as large as `covered`, clear between calls.
void add_segment(const ScannedSegment& s, std::uint32_t segment,
                 const std::vector<std::uint64_t>& covered, std::vector<std::uint64_t>& seen,
                 std::vector<IndexedRecord>& records, std::vector<IndexedMention>& mentions) {
  for (const RecordSpan& span : s.records)
    records.push_back({span.id, s.frame_kind, segment, class_tag_of(s.bytes, span)});
  if (covered.empty() || !mentions_kept(s.frame_kind) || s.bytes.size() < 4) return;
  seen.resize(covered.size());
  const std::size_t first = mentions.size();
  const std::uint8_t* p = s.bytes.data();
  const std::size_t n = s.bytes.size();
  const auto note = [&](std::size_t at) {
    const std::uint32_t v = load_u32le(p + at);
    if (!has_form(covered, v)) return;
    std::uint64_t& word = seen[v >> 6];
    const std::uint64_t bit = std::uint64_t{1} << (v & 63);
    if ((word & bit) != 0) return;
    word |= bit;
    mentions.push_back({v, segment});
  };
  // A window is a covered form only if its two top bytes are no greater
  // than the greatest form's: eight windows at a time are passed over when
  // none of their top bytes can be (an exact test of each byte of the words
  // holding them).
  const std::uint64_t top = covered.size() * 64 - 1;
  const auto above = [](std::uint64_t limit) {  // the bits no byte up to `limit` has
    return (~(std::bit_ceil(std::min<std::uint64_t>(limit, 255) + 1) - 1) & 0xFF) *
           0x0101'0101'0101'0101ull;
  };
  const std::uint64_t top_bits = above(top >> 24);
  const std::uint64_t next_bits = (top >> 24) == 0 ? above((top >> 16) & 0xFF) : 0;
  constexpr std::uint64_t kLow7 = 0x7F7F'7F7F'7F7F'7F7Full;
  const auto zero_bytes = [&](std::uint64_t x) { return ~(((x & kLow7) + kLow7) | x | kLow7); };
  std::size_t i = 0;
  for (; i + 11 <= n; i += 8) {
    for (std::uint64_t may = zero_bytes(load_u64le(p + i + 3) & top_bits) &
                             zero_bytes(load_u64le(p + i + 2) & next_bits);
         may != 0; may &= may - 1)
      note(i + static_cast<std::size_t>(std::countr_zero(may) >> 3));
  }
  for (; i + 4 <= n; ++i) note(i);
  for (std::size_t k = first; k < mentions.size(); ++k) seen[mentions[k].form >> 6] = 0;
}

bool record_order(const IndexedRecord& a, const IndexedRecord& b) {
  return std::tie(a.id, a.frame_kind, a.segment) < std::tie(b.id, b.frame_kind, b.segment);
}

bool mention_order(const IndexedMention& a, const IndexedMention& b) {
  return std::tie(a.form, a.segment) < std::tie(b.form, b.segment);
}

// Entries are listed in segment order as segments are added: a stable sort
// by key alone gives (key, segment).
void sort_entries(std::vector<IndexedRecord>& records, std::vector<IndexedMention>& mentions) {
  std::ranges::stable_sort(records, [](const IndexedRecord& a, const IndexedRecord& b) {
    return std::tie(a.id, a.frame_kind) < std::tie(b.id, b.frame_kind);
  });
  std::ranges::stable_sort(mentions, {}, &IndexedMention::form);
}

std::vector<std::vector<FrameMark>> marks_of(
    std::span<const std::span<const PartitionFrame>> frames) {
  std::vector<std::vector<FrameMark>> out(frames.size());
  for (std::size_t s = 0; s < frames.size(); ++s)
    for (const PartitionFrame& f : frames[s]) out[s].push_back(FrameMark::of(f));
  return out;
}

}  // namespace

FrameMark FrameMark::of(const PartitionFrame& frame) {
  return {frame.stored_len,  frame.records_len, frame.frame_kind,
          frame.frame_extra, frame.tag_a,       frame.tag_b};
}

std::span<const IndexedRecord> SegmentIndex::find(std::uint64_t id,
                                                  std::uint32_t frame_kind) const {
  const auto key = [](const IndexedRecord& r) { return std::pair(r.id, r.frame_kind); };
  const auto lo =
      std::lower_bound(records.begin(), records.end(), std::pair(id, frame_kind),
                       [&](const IndexedRecord& r, const auto& k) { return key(r) < k; });
  auto hi = lo;
  while (hi != records.end() && key(*hi) == std::pair(id, frame_kind)) ++hi;
  return {lo, hi};
}

bool SegmentIndex::covers_form(std::uint64_t form) const {
  return mentions_indexed && has_form(mentioned_forms, form);
}

std::span<const IndexedMention> SegmentIndex::mentions_of(std::uint32_t form) const {
  const auto lo =
      std::lower_bound(mentions.begin(), mentions.end(), form,
                       [](const IndexedMention& m, std::uint32_t f) { return m.form < f; });
  auto hi = lo;
  while (hi != mentions.end() && hi->form == form) ++hi;
  return {lo, hi};
}

std::shared_ptr<const SegmentIndex> SegmentIndexCarry::index_of(const SharedBytes& other) const {
  if (!index || bytes.reads_on_demand() || other.reads_on_demand() || bytes.size() != other.size())
    return nullptr;
  // Held bytes never change while they are shared: the same buffer is the
  // same bytes.
  if (bytes.data() == other.data() || std::ranges::equal(bytes.span(), other.span())) return index;
  return nullptr;
}

SegmentIndex build_segment_index(std::vector<std::string> streams,
                                 std::span<const std::span<const PartitionFrame>> frames,
                                 std::span<const ScannedSegment> segments) {
  SegmentIndex out;
  out.streams = std::move(streams);
  out.marks = marks_of(frames);
  std::uint64_t top = 0;
  bool fits = true;
  for (const ScannedSegment& s : segments)
    for (const RecordSpan& span : s.records) {
      fits = fits && span.id < kMaxIndexedForm;
      top = std::max(top, span.id);
    }
  out.mentions_indexed = fits && !segments.empty();
  if (out.mentions_indexed) {
    out.mentioned_forms.assign(top / 64 + 1, 0);
    for (const ScannedSegment& s : segments)
      for (const RecordSpan& span : s.records)
        out.mentioned_forms[span.id >> 6] |= std::uint64_t{1} << (span.id & 63);
  }
  std::vector<std::uint64_t> seen;
  for (const ScannedSegment& s : segments) {
    const auto at = static_cast<std::uint32_t>(out.segments.size());
    out.segments.push_back({s.stream, s.frame_kind, s.first_frame, s.frames});
    add_segment(s, at, out.mentioned_forms, seen, out.records, out.mentions);
  }
  sort_entries(out.records, out.mentions);
  return out;
}

std::optional<SegmentIndex> patched_segment_index(
    const SegmentIndex& before, const std::vector<std::string>& streams,
    std::span<const std::span<const PartitionFrame>> frames,
    std::span<const ScannedSegment> written) {
  if (streams != before.streams || frames.size() != streams.size()) return std::nullopt;
  // The indexed segments each written one stands for: those of its stream
  // and kind holding one of its records.
  constexpr std::uint32_t kKept = UINT32_MAX;
  std::vector<std::uint32_t> replaced_by(before.segments.size(), kKept);
  for (std::uint32_t wi = 0; wi < written.size(); ++wi) {
    const ScannedSegment& w = written[wi];
    if (w.stream >= streams.size() || w.frames == 0) return std::nullopt;
    for (const RecordSpan& span : w.records)
      for (const IndexedRecord& r : before.find(span.id, w.frame_kind)) {
        const IndexedSegment& seg = before.segments[r.segment];
        if (seg.stream != w.stream) continue;
        if (replaced_by[r.segment] != kKept && replaced_by[r.segment] != wi) return std::nullopt;
        replaced_by[r.segment] = wi;
      }
  }
  // Per stream, the frames each written segment takes the place of: the
  // adjacent frames of the segments it stands for.
  struct Group {
    std::uint32_t old_first = 0, old_frames = 0;
    std::uint32_t written = 0;
  };
  std::vector<std::vector<Group>> groups(streams.size());
  for (std::uint32_t wi = 0; wi < written.size(); ++wi) {
    std::optional<Group> g;
    for (std::uint32_t i = 0; i < before.segments.size(); ++i) {
      if (replaced_by[i] != wi) continue;
      const IndexedSegment& seg = before.segments[i];
      if (!g) {
        g = Group{seg.first_frame, seg.frames, wi};
      } else if (seg.first_frame == g->old_first + g->old_frames) {
        g->old_frames += seg.frames;
      } else {
        return std::nullopt;
      }
    }
    if (!g) return std::nullopt;  // records a commit added: not accounted for here
    groups[written[wi].stream].push_back(*g);
  }
  // Every frame kept must be the one indexed, where the groups before it
  // moved it; the written frames must be where the groups put them.
  std::vector<std::vector<std::int64_t>> moved(streams.size());  // old frame -> new, -1 replaced
  for (std::size_t s = 0; s < streams.size(); ++s) {
    std::ranges::sort(groups[s], {}, &Group::old_first);
    const std::vector<FrameMark>& old = before.marks[s];
    moved[s].assign(old.size(), -1);
    std::int64_t shift = 0;
    std::size_t next = 0;
    for (std::uint32_t f = 0; f < old.size();) {
      if (next < groups[s].size() && groups[s][next].old_first == f) {
        const Group& g = groups[s][next++];
        const ScannedSegment& w = written[g.written];
        if (static_cast<std::int64_t>(w.first_frame) != f + shift) return std::nullopt;
        if (w.first_frame + std::uint64_t{w.frames} > frames[s].size()) return std::nullopt;
        for (std::uint32_t k = 0; k < w.frames; ++k)
          if (frames[s][w.first_frame + k].frame_kind != w.frame_kind) return std::nullopt;
        shift += static_cast<std::int64_t>(w.frames) - g.old_frames;
        f += g.old_frames;
        continue;
      }
      const std::int64_t to = f + shift;
      if (to < 0 || to >= static_cast<std::int64_t>(frames[s].size()) ||
          FrameMark::of(frames[s][static_cast<std::size_t>(to)]) != old[f])
        return std::nullopt;
      moved[s][f] = to;
      ++f;
    }
    if (next != groups[s].size() || static_cast<std::int64_t>(old.size()) + shift !=
                                        static_cast<std::int64_t>(frames[s].size()))
      return std::nullopt;
  }

  // The kept segments, moved, and the written ones, numbered anew in stream
  // and frame order.
  struct Placed {
    IndexedSegment seg;
    std::uint32_t from = 0;  // an indexed segment, or a written one
    bool is_written = false;
  };
  std::vector<Placed> placed;
  for (std::uint32_t i = 0; i < before.segments.size(); ++i) {
    if (replaced_by[i] != kKept) continue;
    IndexedSegment seg = before.segments[i];
    const std::int64_t to = moved[seg.stream][seg.first_frame];
    if (to < 0) return std::nullopt;
    seg.first_frame = static_cast<std::uint32_t>(to);
    placed.push_back({seg, i, false});
  }
  for (std::uint32_t wi = 0; wi < written.size(); ++wi) {
    const ScannedSegment& w = written[wi];
    placed.push_back({{w.stream, w.frame_kind, w.first_frame, w.frames}, wi, true});
  }
  std::ranges::sort(placed, [](const Placed& a, const Placed& b) {
    return std::tie(a.seg.stream, a.seg.first_frame) < std::tie(b.seg.stream, b.seg.first_frame);
  });
  std::vector<std::uint32_t> renumbered(before.segments.size(), kKept);
  SegmentIndex out;
  out.streams = streams;
  out.marks = marks_of(frames);
  out.mentions_indexed = before.mentions_indexed;
  out.mentioned_forms = before.mentioned_forms;
  std::vector<std::uint64_t> seen;
  for (const Placed& p : placed) {
    const auto at = static_cast<std::uint32_t>(out.segments.size());
    out.segments.push_back(p.seg);
    if (p.is_written)
      add_segment(written[p.from], at, out.mentioned_forms, seen, out.records, out.mentions);
    else
      renumbered[p.from] = at;
  }
  // The kept segments keep their order, so their entries stay sorted: only
  // the written ones are sorted, and merged in.
  std::vector<IndexedRecord> added = std::move(out.records);
  std::vector<IndexedMention> added_mentions = std::move(out.mentions);
  sort_entries(added, added_mentions);
  std::vector<IndexedRecord> kept;
  kept.reserve(before.records.size());
  for (const IndexedRecord& r : before.records)
    if (renumbered[r.segment] != kKept) {
      kept.push_back(r);
      kept.back().segment = renumbered[r.segment];
    }
  std::vector<IndexedMention> kept_mentions;
  kept_mentions.reserve(before.mentions.size());
  for (const IndexedMention& m : before.mentions)
    if (renumbered[m.segment] != kKept) kept_mentions.push_back({m.form, renumbered[m.segment]});
  out.records.clear();
  out.records.reserve(kept.size() + added.size());
  std::ranges::merge(kept, added, std::back_inserter(out.records), record_order);
  out.mentions.clear();
  out.mentions.reserve(kept_mentions.size() + added_mentions.size());
  std::ranges::merge(kept_mentions, added_mentions, std::back_inserter(out.mentions),
                     mention_order);
  return out;
}

}  // namespace quelmar
