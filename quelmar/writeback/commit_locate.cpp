#include "quelmar/writeback/commit_locate.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/base/id_bytes_search.hpp"
#include "quelmar/container/stream_with_room.hpp"
#include "quelmar/element_index/run_segments.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/writeback/checksum_reblock.hpp"
#include "quelmar/writeback/element_references.hpp"
#include "quelmar/writeback/plan_cache.hpp"

namespace quelmar::commit_detail {
namespace {

// Room a stream that gains records is read with, beyond twice their bytes:
// what the frames they go into may grow by when compressed again.
constexpr std::size_t kGrowthRoomBytes = std::size_t{64} << 10;

// Room behind the stored stream for what the commit adds to it, so that
// the longer stream is framed in the buffer it was read into: moving a
// partition of megabytes to a larger buffer cost a creation about as much
// as framing its changed blocks. Edits that add nothing need none.
std::size_t growth_room(const Commit& c) {
  if (!c.writes_new_records) return 0;
  std::size_t authored = 0;
  if (c.authored)
    for (const auto& [key, body] : *c.authored) authored += body.size();
  return kGrowthRoomBytes + 2 * authored;
}

// Whether the record is still looked for: until it is found, and in every
// stream when each of its copies is written.
bool still_wanted(const Commit& c, const Key& key) {
  return searched(c, key) && (!c.located.contains(key) || writes_every_copy(c, key));
}

// Whether any record (of a kind) is still looked for, asked before every
// stream and every run of frames. While the records are located a record
// that is no longer looked for never is again (records are only found, edits
// only refused), so each list is passed over once for the whole search: a
// copy journal of 100,000 records asked it of every record again for each
// of a grown partition's runs.
class WantedRecords {
 public:
  explicit WantedRecords(const Commit& c) {
    for (const auto& [key, _] : c.groups) {
      all_.keys.push_back(key);
      by_kind_[key.second].keys.push_back(key);
    }
  }
  bool any(const Commit& c) { return all_.any(c); }
  bool any_of_kind(const Commit& c, std::uint32_t kind) {
    const auto it = by_kind_.find(kind);
    return it != by_kind_.end() && it->second.any(c);
  }

 private:
  struct Cursor {
    std::vector<Key> keys;
    std::size_t at = 0;
    bool any(const Commit& c) {
      while (at < keys.size() && !still_wanted(c, keys[at])) ++at;
      return at < keys.size();
    }
  };
  Cursor all_;
  std::map<std::uint32_t, Cursor> by_kind_;
};

// The deleted ids as the low `width` bytes a record stores them in.
std::vector<std::uint64_t> stored_forms(const std::set<std::uint64_t>& ids, unsigned width) {
  const std::uint64_t mask = width == 8 ? ~std::uint64_t{0} : 0xFFFF'FFFFull;
  std::vector<std::uint64_t> out;
  for (std::uint64_t id : ids) out.push_back(id & mask);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Whether `bytes` holds `pattern` at any offset: the search runs over every
// body of every partition while a delete is pending.
bool holds_pattern(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> pattern) {
  return find_id_bytes(bytes, pattern) != kIdBytesNotFound;
}

// Whether the body holds one of `forms` at any offset: the cheap test
// before a record is decoded.
bool may_refer(std::span<const std::uint8_t> body, const std::vector<std::uint64_t>& forms,
               unsigned width) {
  for (std::uint64_t form : forms) {
    std::uint8_t pattern[8];
    for (unsigned k = 0; k < 8; ++k) pattern[k] = static_cast<std::uint8_t>(form >> (8 * k));
    if (holds_pattern(body, std::span<const std::uint8_t>(pattern, width))) return true;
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
      if (!goes_along(c, r.id, id))
        out.push_back({{r.id, run.kind}, cls, id, with_it, true, divided_from(*c.table, d, id)});
  }
}

// The segments of stream `name` that hold a record still searched for, as
// the file's record locations list them: (first frame, frames), in frame
// order. Nothing when the locations do not know the stream.
using Segments = std::set<std::pair<std::uint32_t, std::uint32_t>>;
std::optional<Segments> located_segments(const Commit& c, const std::string& name,
                                         const LocatedStream*& located) {
  const RecordLocations& locations = *c.locations;
  const auto at = std::find_if(locations.streams.begin(), locations.streams.end(),
                               [&](const LocatedStream& l) { return l.name == name; });
  if (at == locations.streams.end()) return std::nullopt;
  const auto stream = static_cast<std::uint32_t>(at - locations.streams.begin());
  located = &*at;
  Segments out;
  for (const auto& [key, _] : c.groups) {
    if (!still_wanted(c, key)) continue;
    const bool every_copy = writes_every_copy(c, key);
    for (const RecordLocation& l : locations.find(key.first, key.second))
      if (l.stream == stream &&
          (!c.live || every_copy || c.live->takes(key.first, key.second, name)))
        out.emplace(l.first_frame, l.frames);
  }
  // A record that refers to a deleted element holds its id's bytes: only
  // the segments that mention one are searched for dependants.
  if (!c.deleting.empty())
    for (std::uint64_t form : stored_forms(c.deleting, c.id_width))
      for (const IdMention& m : locations.mentions_of(form))
        if (m.stream == stream) out.emplace(m.first_frame, m.frames);
  return out;
}

// The checksum blocks of a stream from `offset` (a block boundary) to its
// end, split as they are read, a block at a time: the stored bytes are
// never held whole beside their payload, and a block that lies together in
// held bytes is split straight out of the document.
RvtResult<ChecksumBlockSplit> split_stream_from(const RvtFile& file, const std::string& name,
                                                std::uint64_t offset) {
  const cfb::CompoundFile& doc = file.compound();
  auto reader = doc.open_stream(name);
  if (!reader || offset > reader->length()) return fail(RvtError::stream_not_found(name));
  if (!reader->seek_to(offset)) return fail(RvtError::io(name));
  const std::uint64_t rest = reader->length() - offset;
  std::vector<cfb::ByteExtent> extents;
  if (!doc.bytes().reads_on_demand()) {
    if (auto mapped = doc.stream_extents(name)) extents = std::move(*mapped);
  }
  std::size_t extent = 0;
  std::uint64_t extent_start = 0;  // stream offset of extents[extent]
  ChecksumBlockSplit split;
  // A damaged length is found out by the read, not reserved for.
  const std::uint64_t bound = std::min<std::uint64_t>(rest, file.bytes().size());
  split.payload.reserve(bound);
  split.blocks.reserve(bound / checksum_block_bytes + 1);
  std::vector<std::uint8_t> block;
  for (std::uint64_t done = 0; done < rest;) {
    const std::uint64_t at = offset + done;
    const auto len = static_cast<std::size_t>(std::min(checksum_block_bytes, rest - done));
    while (extent < extents.size() && extent_start + extents[extent].length <= at)
      extent_start += extents[extent++].length;
    if (extent < extents.size() && at + len <= extent_start + extents[extent].length) {
      const auto held = doc.bytes().piece(extents[extent].offset + (at - extent_start), len);
      if (held.size() == len) {
        append_checksum_block(held, split);
        done += len;
        continue;
      }
    }
    block.resize(len);
    if (!reader->seek_to(at)) return fail(RvtError::io(name));
    for (std::size_t got = 0; got < len;) {
      auto n = reader->read(std::span<std::uint8_t>(block).subspan(got, len - got));
      if (!n || *n == 0) return fail(RvtError::io(name + ": stream ends early"));
      got += *n;
    }
    append_checksum_block(block, split);
    done += len;
  }
  return split;
}

// A large stream read from the checksum block that holds the frame header
// before `first_frame` (less the 28 bytes an index walk starts behind) to
// its end: the frames from `first_frame` on, with offsets taken from the
// block's payload start. False when the stored blocks there do not split as
// the locations say (the caller then reads the stream whole).
RvtResult<bool> read_stream_from_frame(const RvtFile& file, const LocatedStream& located,
                                       std::size_t first_frame, StreamState& s) {
  if (first_frame >= located.frames.size()) return false;
  const std::uint64_t header = located.frames[first_frame].header_offset;
  const std::uint64_t wanted = header >= kPartitionHeaderBytes ? header - kPartitionHeaderBytes : 0;
  std::size_t block = 0;
  std::uint64_t payload_at = 0;
  std::uint64_t stored_at = 0;
  while (block + 1 < located.blocks.size() &&
         payload_at + located.blocks[block].payload_len <= wanted) {
    payload_at += located.blocks[block].payload_len;
    stored_at += located.blocks[block].block_len;
    ++block;
  }
  auto read = split_stream_from(file, s.name, stored_at);
  if (!read) return fail(read.error());
  ChecksumBlockSplit& split = *read;
  const auto expected = std::span<const BlockLayout>(located.blocks).subspan(block);
  if (!std::equal(split.blocks.begin(), split.blocks.end(), expected.begin(), expected.end()))
    return false;
  s.split.payload = std::move(split.payload);
  s.split.blocks = located.blocks;
  s.final_reproduced = located.final_reproduced;
  s.payload_base = payload_at;
  s.base_block = block;
  s.frame_base = first_frame;
  s.index.payload_len = payload_at + s.split.payload.size();
  for (std::size_t fi = first_frame; fi < located.frames.size(); ++fi) {
    PartitionFrame frame = located.frames[fi];
    frame.header_offset -= payload_at;
    frame.member_offset -= payload_at;
    s.index.frames.push_back(frame);
  }
  return true;
}

// Takes the records searched for in one segment, as lying in the run the
// stream keeps next; whether the segment holds one (and is to be kept).
bool take_targets(Commit& c, const StreamState& s, std::size_t stream_at, const RunState& run,
                  std::vector<Dependant>& dependants) {
  const std::uint32_t kind = run.kind;
  const bool plain = kind == kPlainFrameKind;
  const std::size_t found_before = dependants.size();
  if (!c.deleting.empty()) find_dependants(c, run, dependants);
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
  // A partition holds at most one copy of a record: two in one partition
  // leave the commit no way to tell which to write, so they count as found
  // twice and their edits are refused.
  const auto take_copy = [&](const RecordSpan& r) {
    const Key key{r.id, kind};
    holds_target = true;
    std::vector<Target>& copies = c.copies[key];
    if (std::any_of(copies.begin(), copies.end(),
                    [&](const Target& t) { return t.stream == stream_at; }))
      c.duplicated.insert(key);
    copies.push_back(Target{stream_at, s.runs.size(), r});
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
    // An older copy of an element stored twice is a target only beside
    // its chosen copy, where the commit writes every copy (and in every
    // settled dependant a delete detaches); an unsettled one counts as
    // found twice, so its edits are refused.
    if (c.live && !c.live->takes(r.id, kind, s.name)) {
      if (const StoredCopies* copies = c.live->find(r.id, kind); copies && !copies->settled)
        c.duplicated.insert(key);
      else if (copies && (dependant || writes_every_copy(c, key)))
        take_copy(r);
      continue;
    }
    take(r);
  }
  return holds_target;
}

// Takes the targets of a segment the stream owns, keeping it when it holds one.
RvtResult<void> take_segment(Commit& c, StreamState& s, std::size_t stream_at, RunState& run,
                             std::vector<Dependant>& dependants) {
  if (take_targets(c, s, stream_at, run, dependants)) s.runs.push_back(std::move(run));
  return {};
}

// Reads the segments the record locations name (frame numbers of the
// whole stream; the stream state may hold its frames from `frame_base` on).
RvtResult<void> locate_segments(Commit& c, StreamState s, const Segments& segments,
                                std::vector<Dependant>& dependants) {
  const std::size_t stream_at = c.streams.size();
  const auto& frames = s.index.frames;
  RunState segment;
  for (const auto& [whole_first, count] : segments) {
    if (whole_first < s.frame_base || whole_first - s.frame_base + count > frames.size())
      return fail(RvtError::malformed(fmt::format("{}: record locations out of date", s.name)));
    const std::size_t first = whole_first - s.frame_base;
    auto r = for_each_run_segment(
        s.split.payload, frames, first, first + count, c.id_width, kCommitLimit, s.name, segment,
        [&](RunState& run) { return take_segment(c, s, stream_at, run, dependants); });
    if (!r) return fail(r.error());
  }
  c.streams.push_back(std::move(s));
  return {};
}

// A plan's search of one stream, on what the plan cache holds from earlier
// plans on the file: the frame table, the payload and the inflated segments
// are read and inflated once, and every later plan copies only the
// segments that hold a target. The stream state keeps the frame table and
// those segments: a plan writes nothing, so it needs no stored bytes. The
// segments are searched as `locate_in_stream` searches them, in the same
// order, so a plan decides what it decided without the cache.
RvtResult<void> locate_planned(Commit& c, const RvtFile& file, StreamState s,
                               const std::optional<Segments>& segments,
                               const LocatedStream* located, std::vector<Dependant>& dependants,
                               WantedRecords& wanted_records) {
  const PlanCache& cache = *c.plan_cache;
  std::shared_ptr<const PartitionIndex> index = cache.frames(s.name);
  std::shared_ptr<const std::vector<std::uint8_t>> payload;
  const auto read = [&]() -> RvtResult<void> {
    auto stored = read_stream_with_room(file, s.name, kCommitLimit, 0);
    if (!stored) return fail(stored.error());
    ChecksumBlockSplit split = split_checksum_blocks(*stored);
    auto frames = std::make_shared<const PartitionIndex>(partition_frames_of(split.payload));
    if (frames->frame_limit_reached)
      return fail(RvtError::limit_exceeded(fmt::format("{}: too many partition frames", s.name)));
    payload = std::make_shared<const std::vector<std::uint8_t>>(std::move(split.payload));
    cache.keep_payload(s.name, payload);
    if (!index) {
      index = std::move(frames);
      cache.keep_frames(s.name, index);
    }
    return {};
  };
  if (!index)
    if (auto r = read(); !r) return fail(r.error());
  s.index = *index;
  const auto& frames = index->frames;
  const std::size_t stream_at = c.streams.size();
  const auto search = [&](std::size_t first, std::size_t count) -> RvtResult<void> {
    std::shared_ptr<const InflatedSegments> inflated = cache.segments(s.name, first, count);
    if (!inflated) {
      if (!payload) payload = cache.payload(s.name);
      if (!payload)
        if (auto r = read(); !r) return fail(r.error());
      auto made = std::make_shared<InflatedSegments>();
      RunState segment;
      auto r =
          for_each_run_segment(*payload, frames, first, first + count, c.id_width, kCommitLimit,
                               s.name, segment, [&](RunState& run) -> RvtResult<void> {
                                 made->push_back(std::move(run));
                                 return {};
                               });
      if (!r) return fail(r.error());
      cache.keep_segments(s.name, first, count, made);
      inflated = std::move(made);
    }
    for (const RunState& run : *inflated)
      if (take_targets(c, s, stream_at, run, dependants)) s.runs.push_back(run);
    return {};
  };
  if (segments && frames == located->frames) {
    for (const auto& [first, count] : *segments) {
      if (first + count > frames.size())
        return fail(RvtError::malformed(fmt::format("{}: record locations out of date", s.name)));
      if (auto r = search(first, count); !r) return fail(r.error());
    }
  } else {
    const bool deleting = !c.deleting.empty();
    for (std::size_t first = 0; first < frames.size();) {
      const std::uint32_t kind = frames[first].frame_kind;
      const std::size_t last = run_end(frames, first);
      if (is_record_frame_kind(kind) && (deleting || wanted_records.any_of_kind(c, kind)))
        if (auto r = search(first, last - first); !r) return fail(r.error());
      first = last;
    }
  }
  c.streams.push_back(std::move(s));
  return {};
}

// A plan's search of a large stream (see StreamState) whose segments are
// known, when no record is added: the frames are those of the record
// locations, and the segments no earlier plan inflated are read from the
// checksum block before the first of them on, as a commit reads a large
// stream. The stream state holds the whole frame table and segments whose
// frame numbers are the stream's. False, before anything is taken, when
// the stored blocks there do not split as the locations say: the caller
// then searches the stream as a commit does.
RvtResult<bool> locate_planned_large(Commit& c, const RvtFile& file, StreamState s,
                                     const Segments& segments, const LocatedStream& located,
                                     std::vector<Dependant>& dependants) {
  const PlanCache& cache = *c.plan_cache;
  std::shared_ptr<const PartitionIndex> index = cache.frames(s.name);
  if (!index) {
    auto listed = std::make_shared<PartitionIndex>();
    listed->frames = located.frames;
    index = std::move(listed);
    cache.keep_frames(s.name, index);
  }
  const auto& frames = index->frames;
  std::vector<std::shared_ptr<const InflatedSegments>> found;
  std::optional<StreamState> read;  // from the first segment no plan inflated on
  for (const auto& [first, count] : segments) {
    if (first + count > frames.size())
      return fail(RvtError::malformed(fmt::format("{}: record locations out of date", s.name)));
    std::shared_ptr<const InflatedSegments> inflated = cache.segments(s.name, first, count);
    if (!inflated) {
      if (!read) {
        read.emplace();
        read->name = s.name;
        auto r = read_stream_from_frame(file, located, first, *read);
        if (!r) return fail(r.error());
        if (!*r) return false;
      }
      auto made = std::make_shared<InflatedSegments>();
      RunState segment;
      const std::size_t base = read->frame_base;
      auto r = for_each_run_segment(read->split.payload, read->index.frames, first - base,
                                    first - base + count, c.id_width, kCommitLimit, s.name, segment,
                                    [&](RunState& run) -> RvtResult<void> {
                                      for (std::size_t& f : run.frames) f += base;
                                      made->push_back(std::move(run));
                                      return {};
                                    });
      if (!r) return fail(r.error());
      cache.keep_segments(s.name, first, count, made);
      inflated = std::move(made);
    }
    found.push_back(std::move(inflated));
  }
  s.index = *index;
  const std::size_t stream_at = c.streams.size();
  for (const auto& inflated : found)
    for (const RunState& run : *inflated)
      if (take_targets(c, s, stream_at, run, dependants)) s.runs.push_back(run);
  c.streams.push_back(std::move(s));
  return true;
}

RvtResult<void> locate_in_stream(Commit& c, const RvtFile& file, const std::string& name,
                                 std::vector<Dependant>& dependants, WantedRecords& wanted_records,
                                 CommitReport& report, StageClock& clock) {
  // A stream that holds none of the records searched for (nor, while a
  // delete is pending, a mention of a deleted id) is not read at all, and
  // in the others only those segments are inflated.
  std::optional<Segments> segments;
  const LocatedStream* located = nullptr;
  if (c.locations && (c.deleting.empty() || c.locations->mentions_indexed)) {
    segments = located_segments(c, name, located);
    if (segments && segments->empty()) return {};
  }
  StreamState s;
  s.name = name;
  s.large = file.stream_size(name).value_or(0) > c.large_stream_bytes;
  if (c.plan_cache && !s.large)
    return locate_planned(c, file, std::move(s), segments, located, dependants, wanted_records);
  if (c.plan_cache && segments && !c.writes_new_records) {
    auto planned = locate_planned_large(c, file, s, *segments, *located, dependants);
    if (!planned) return fail(planned.error());
    if (*planned) return {};
  }
  if (s.large && segments && !c.writes_new_records) {
    // A large stream is read from the block before its first segment on:
    // nothing earlier changes when no record is added or removed.
    auto read = read_stream_from_frame(file, *located, segments->begin()->first, s);
    if (!read) return fail(read.error());
    if (*read) {
      clock.mark(report, "read");
      clock.mark(report, "unframe");
      clock.mark(report, "frame table");
      return locate_segments(c, std::move(s), *segments, dependants);
    }
    s = StreamState{};
    s.name = name;
    s.large = true;
  }
  // A stream cannot be longer than the file that holds it.
  auto stored = s.large ? file.read_stream(name, file.bytes().size())
                        : read_stream_with_room(file, name, kCommitLimit, growth_room(c));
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
    return fail(RvtError::limit_exceeded(fmt::format("{}: too many partition frames", name)));
  if (segments && s.index.frames == located->frames)
    return locate_segments(c, std::move(s), *segments, dependants);
  const bool deleting = !c.deleting.empty();
  const std::size_t stream_at = c.streams.size();
  const auto& frames = s.index.frames;
  // The buffer of a segment that held no target inflates the next one: a
  // delete walks every segment of every partition, and most hold nothing it
  // edits.
  RunState segment;
  for (std::size_t first = 0; first < frames.size();) {
    const std::uint32_t kind = frames[first].frame_kind;
    const std::size_t last = run_end(frames, first);
    const bool wanted =
        is_record_frame_kind(kind) && (deleting || wanted_records.any_of_kind(c, kind));
    if (wanted) {
      auto r = for_each_run_segment(
          s.split.payload, frames, first, last, c.id_width, kCommitLimit, name, segment,
          [&](RunState& run) { return take_segment(c, s, stream_at, run, dependants); });
      if (!r) return fail(r.error());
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

bool writes_every_copy(const Commit& c, const Key& key) {
  if (c.live == nullptr) return false;
  const StoredCopies* copies = c.live->find(key.first, key.second);
  if (copies == nullptr || !copies->settled) return false;
  if (copies->same_copies) return true;
  // A delete takes every copy. Once refused, the element's other edits
  // write its current copy alone, as they would without the delete.
  const auto label = c.delete_labels.find(key.first);
  return c.deleting.contains(key.first) && label != c.delete_labels.end() &&
         !c.is_rejected(label->second);
}

RvtResult<std::vector<Dependant>> locate_records(Commit& c, const RvtFile& file,
                                                 const std::optional<std::string>& partition_name,
                                                 CommitReport& report, StageClock& clock) {
  std::vector<Dependant> dependants;
  WantedRecords wanted(c);
  for (const std::string& name : file.list_streams()) {
    if (c.deleting.empty() && !wanted.any(c)) break;
    if (!name.starts_with("Partitions/") || name.size() <= 11) continue;
    if (partition_name && name != *partition_name) continue;
    if (auto r = locate_in_stream(c, file, name, dependants, wanted, report, clock); !r)
      return fail(r.error());
  }
  return dependants;
}

}  // namespace quelmar::commit_detail
