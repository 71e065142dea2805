#include "quelmar/writeback/commit_locate.hpp"

#include <algorithm>
#include <cstring>
#include <set>

#include <fmt/format.h>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/writeback/checksum_reblock.hpp"
#include "quelmar/writeback/element_references.hpp"
#include "quelmar/writeback/run_segments.hpp"

namespace quelmar::commit_detail {
namespace {

bool wanted_kind(const Commit& c, std::uint32_t kind) {
  for (const auto& [key, _] : c.groups)
    if (key.second == kind && !c.located.contains(key) && searched(c, key)) return true;
  return false;
}

bool all_found(const Commit& c) {
  for (const auto& [key, _] : c.groups)
    if (!c.located.contains(key) && searched(c, key)) return false;
  return true;
}

// The deleted ids as the low `width` bytes a record stores them in.
std::vector<std::uint64_t> stored_forms(const std::set<std::uint64_t>& ids, unsigned width) {
  const std::uint64_t mask = width == 8 ? ~std::uint64_t{0} : 0xFFFF'FFFFull;
  std::vector<std::uint64_t> out;
  for (std::uint64_t id : ids) out.push_back(id & mask);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Whether the body holds one of `forms` at any offset: the cheap test
// before a record is decoded (memmem: the search runs over every body of
// every partition while a delete is pending).
bool may_refer(std::span<const std::uint8_t> body, const std::vector<std::uint64_t>& forms,
               unsigned width) {
  for (std::uint64_t form : forms) {
    std::uint8_t pattern[8];
    for (unsigned k = 0; k < 8; ++k) pattern[k] = static_cast<std::uint8_t>(form >> (8 * k));
    if (body.size() >= width && ::memmem(body.data(), body.size(), pattern, width)) return true;
  }
  return false;
}

// A record of an element deleted under the same label as the element it
// refers to goes with it; one deleted under another label may stay.
bool goes_along(const Commit& c, std::uint64_t record_id, std::uint64_t deleted_id) {
  if (record_id == deleted_id) return true;
  const auto mine = c.delete_labels.find(record_id);
  return mine != c.delete_labels.end() && mine->second == c.delete_labels.at(deleted_id);
}

void find_dependants(const Commit& c, const RunState& run, std::vector<Dependant>& out) {
  const bool plain = run.kind == kPlainFrameKind;
  const std::vector<std::uint64_t> forms = stored_forms(c.deleting, c.id_width);
  for (const RecordSpan& r : run.records) {
    if (r.len < kMinRecordBodyBytes) continue;
    if (!plain && !record_checksum_matches(run.joined, r)) continue;
    const auto body = std::span<const std::uint8_t>(run.joined).subspan(r.offset, r.len);
    if (!may_refer(body, forms, c.id_width)) continue;
    const DecodedRecord d =
        decode_record(*c.table, {}, body, 2, load_u16le(body.data()), kElementRootIndex);
    const std::string cls = root_class_name(*c.table, body);
    const bool with_it = deleted_with_referenced_element(cls);
    if (!d.complete()) {
      // What the decoder did not reach cannot be told apart from a
      // reference: every deleted id whose bytes it holds counts.
      for (std::uint64_t id : c.deleting)
        if (!goes_along(c, r.id, id) && may_refer(body, stored_forms({id}, c.id_width), c.id_width))
          out.push_back({{r.id, run.kind}, cls, id, with_it, false});
      continue;
    }
    for (std::uint64_t id : referenced_element_ids(*c.table, d, c.deleting))
      if (!goes_along(c, r.id, id)) out.push_back({{r.id, run.kind}, cls, id, with_it, true});
  }
}

// The segments of stream `name` that hold a record still searched for, as
// the file's record locations list them: (first frame, frames), in frame
// order. Nothing when the locations do not know the stream.
std::optional<std::set<std::pair<std::uint32_t, std::uint32_t>>> located_segments(
    const Commit& c, const std::string& name, std::uint64_t& frame_count) {
  const RecordLocations& locations = *c.locations;
  const auto at = std::find(locations.streams.begin(), locations.streams.end(), name);
  if (at == locations.streams.end()) return std::nullopt;
  const auto stream = static_cast<std::uint32_t>(at - locations.streams.begin());
  frame_count = locations.frame_counts[stream];
  std::set<std::pair<std::uint32_t, std::uint32_t>> out;
  for (const auto& [key, _] : c.groups) {
    if (c.located.contains(key) || !searched(c, key)) continue;
    for (const RecordLocation& l : locations.find(key.first, key.second))
      if (l.stream == stream) out.emplace(l.first_frame, l.frames);
  }
  return out;
}

RvtResult<void> locate_in_stream(Commit& c, const RvtFile& file, const std::string& name,
                                 std::vector<Dependant>& dependants, CommitReport& report,
                                 StageClock& clock) {
  // Without deletes, a stream that holds none of the records searched for
  // is not read at all, and in the others only their segments are inflated.
  std::optional<std::set<std::pair<std::uint32_t, std::uint32_t>>> segments;
  std::uint64_t expected_frames = 0;
  if (c.locations && c.deleting.empty()) {
    segments = located_segments(c, name, expected_frames);
    if (segments && segments->empty()) return {};
  }
  StreamState s;
  s.name = name;
  s.large = file.stream_size(name).value_or(0) > c.large_stream_bytes;
  // A stream cannot be longer than the file that holds it.
  auto stored = file.read_stream(name, s.large ? file.bytes().size() : kCommitLimit);
  if (!stored) return fail(stored.error());
  clock.mark(report, "read");
  if (s.large) {
    s.final_reproduced = stored_final_block_reproduced(*stored);
    s.split = split_checksum_blocks_in_place(std::move(*stored));
  } else {
    s.split = split_checksum_blocks(*stored);
    s.stored = std::move(*stored);
  }
  clock.mark(report, "unframe");
  s.index = partition_frames_of(s.split.payload);
  clock.mark(report, "frame table");
  if (s.index.frame_limit_reached)
    return fail(RvtError::malformed(fmt::format("{}: too many partition frames", name)));
  const bool deleting = !c.deleting.empty();
  const std::size_t stream_at = c.streams.size();
  const auto& frames = s.index.frames;
  // The buffer of a segment that held no target inflates the next one: a
  // delete walks every segment of every partition, and most hold nothing it
  // edits.
  RunState segment;
  const auto visit = [&](RunState& run) -> RvtResult<void> {
    const std::uint32_t kind = run.kind;
    const bool plain = kind == kPlainFrameKind;
    const std::size_t found_before = dependants.size();
    if (deleting) find_dependants(c, run, dependants);
    bool holds_target = false;
    const auto take = [&](const RecordSpan& r) {
      const Key key{r.id, kind};
      holds_target = true;
      if (auto it = c.located.find(key); it != c.located.end()) {
        if (it->second.span.offset != r.offset || it->second.stream != stream_at ||
            it->second.run != s.runs.size())
          c.duplicated.insert(key);
        return;
      }
      c.located[key] = Target{stream_at, s.runs.size(), r};
    };
    for (const RecordSpan& r : run.records) {
      const Key key{r.id, kind};
      const bool dependant =
          std::any_of(dependants.begin() + static_cast<std::ptrdiff_t>(found_before),
                      dependants.end(), [&](const Dependant& d) { return d.key == key; });
      if (!dependant && (!c.groups.contains(key) || !searched(c, key))) continue;
      // Only records whose check word matches their body are taken as
      // targets: a false hit inside a body is never edited.
      if (!plain && !record_checksum_matches(run.joined, r)) continue;
      take(r);
    }
    if (holds_target) s.runs.push_back(std::move(run));
    return {};
  };
  if (segments && frames.size() == expected_frames) {
    for (const auto& [first, count] : *segments) {
      if (first + count > frames.size())
        return fail(RvtError::malformed(fmt::format("{}: record locations out of date", name)));
      if (auto r = for_each_run_segment(s.split.payload, frames, first, first + count, c.id_width,
                                        kCommitLimit, name, segment, visit);
          !r)
        return fail(r.error());
    }
    c.streams.push_back(std::move(s));
    return {};
  }
  for (std::size_t first = 0; first < frames.size();) {
    const std::uint32_t kind = frames[first].frame_kind;
    const std::size_t last = run_end(frames, first);
    const bool wanted = is_record_frame_kind(kind) && (deleting || wanted_kind(c, kind));
    if (wanted) {
      if (auto r = for_each_run_segment(s.split.payload, frames, first, last, c.id_width,
                                        kCommitLimit, name, segment, visit);
          !r)
        return fail(r.error());
    }
    first = last;
  }
  c.streams.push_back(std::move(s));
  return {};
}

}  // namespace

bool searched(const Commit& c, const Key& key) {
  for (std::size_t e : c.groups.at(key))
    if (!c.is_rejected(c.edits[e].label)) return true;
  return false;
}

RvtResult<std::vector<Dependant>> locate_records(Commit& c, const RvtFile& file,
                                                 const std::optional<std::string>& partition_name,
                                                 CommitReport& report, StageClock& clock) {
  std::vector<Dependant> dependants;
  for (const std::string& name : file.list_streams()) {
    if (c.deleting.empty() && all_found(c)) break;
    if (!name.starts_with("Partitions/") || name.size() <= 11) continue;
    if (partition_name && name != *partition_name) continue;
    if (auto r = locate_in_stream(c, file, name, dependants, report, clock); !r)
      return fail(r.error());
  }
  return dependants;
}

}  // namespace quelmar::commit_detail
