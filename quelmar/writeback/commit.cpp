#include "quelmar/writeback/commit.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <set>

#include <fmt/format.h>

#include "quelmar/base/check.hpp"
#include "quelmar/container/bch.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/schema/basic_file_info.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/writeback/checksum_reblock.hpp"
#include "quelmar/writeback/container_write.hpp"
#include "quelmar/writeback/frame_rebuild.hpp"
#include "quelmar/writeback/raw_deflate.hpp"
#include "quelmar/writeback/record_patch.hpp"
#include "quelmar/writeback/run_layout.hpp"

namespace quelmar {
namespace {

using Key = std::pair<std::uint64_t, std::uint32_t>;  // element id, frame kind

constexpr std::uint64_t kCommitLimit = 268435456;

class StageClock {
 public:
  void mark(CommitReport& report, const char* stage) {
    const auto now = std::chrono::steady_clock::now();
    report.timings.emplace_back(stage,
                                std::chrono::duration<double, std::milli>(now - last_).count());
    last_ = now;
  }

 private:
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// Within one attempt, records whose edits come first in this order are done first.
int application_order(std::uint8_t record_kind) {
  switch (record_kind) {
    case 3:
    case 4: return 0;
    case 1: return 1;
    case 2: return 2;
    default: return 3;
  }
}

// Consecutive frames of one kind, joined: records cross frame boundaries.
struct RunState {
  std::uint32_t kind = 0;
  std::vector<std::size_t> frames;  // indexes in the stream's frame index
  std::vector<std::uint64_t> ends;  // end of each frame in `joined`
  std::vector<std::uint8_t> joined;
  std::vector<RecordSpan> records;  // every record the scan finds in the run
};

struct StreamState {
  std::string name;
  std::vector<std::uint8_t> stored;
  ChecksumBlockSplit split;
  PartitionIndex index;
  std::vector<RunState> runs;  // inflated runs that hold a target
};

struct Target {
  std::size_t stream = 0;
  std::size_t run = 0;  // in StreamState::runs
  RecordSpan span;
  std::optional<std::vector<std::uint8_t>> new_body;
};

struct Commit {
  const ClassTable* table = nullptr;
  unsigned id_width = 8;
  std::vector<RecordEdit> edits;
  std::vector<std::string> labels;
  std::map<Key, std::vector<std::size_t>> groups;
  std::map<std::string, std::string> rejected;
  std::vector<StreamState> streams;
  std::map<Key, Target> located;
  std::set<Key> duplicated;

  void reject(const std::string& label, std::string reason) {
    rejected.emplace(label, std::move(reason));  // the first reason stays
  }
  bool is_rejected(const std::string& label) const { return rejected.contains(label); }
};

// A record is searched for while some edit of it can still apply.
bool searched(const Commit& c, const Key& key) {
  for (std::size_t e : c.groups.at(key))
    if (!c.is_rejected(c.edits[e].label)) return true;
  return false;
}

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

RvtResult<void> locate_in_stream(Commit& c, const RvtFile& file, const std::string& name,
                                 CommitReport& report, StageClock& clock) {
  auto stored = file.read_stream(name, kCommitLimit);
  if (!stored) return fail(stored.error());
  clock.mark(report, "read");
  StreamState s;
  s.name = name;
  s.split = split_checksum_blocks(*stored);
  s.stored = std::move(*stored);
  clock.mark(report, "unframe");
  s.index = partition_frames_of(s.split.payload);
  clock.mark(report, "frame table");
  if (s.index.frame_limit_reached)
    return fail(RvtError::malformed(fmt::format("{}: too many partition frames", name)));
  const std::size_t stream_at = c.streams.size();
  const auto& frames = s.index.frames;
  for (std::size_t first = 0; first < frames.size();) {
    const std::uint32_t kind = frames[first].frame_kind;
    std::size_t last = first + 1;
    while (last < frames.size() && frames[last].frame_kind == kind) ++last;
    const std::size_t next = last;
    if ((kind != kPlainFrameKind && kind != kElementFrameKind && kind != kGraphicsFrameKind) ||
        !wanted_kind(c, kind)) {
      first = next;
      continue;
    }
    RunState run;
    run.kind = kind;
    for (std::size_t fi = first; fi < last; ++fi) {
      auto inflated = inflate_partition_frame(s.split.payload, frames[fi], kCommitLimit);
      if (!inflated) return fail(inflated.error());
      if (inflated->size() > kCommitLimit - run.joined.size())
        return fail(RvtError::malformed(fmt::format("{}: partition run too large", name)));
      run.joined.insert(run.joined.end(), inflated->begin(), inflated->end());
      run.frames.push_back(fi);
      run.ends.push_back(run.joined.size());
    }
    first = next;
    const bool plain = kind == kPlainFrameKind;
    run.records = plain ? scan_plain_records(run.joined, c.id_width)
                        : scan_tagged_records(run.joined, c.id_width);
    bool holds_target = false;
    for (const RecordSpan& r : run.records) {
      const Key key{r.id, kind};
      if (!c.groups.contains(key) || !searched(c, key)) continue;
      // Only records whose check word matches their body are taken as
      // targets: a false hit inside a body is never edited.
      if (!plain && !record_checksum_matches(run.joined, r)) continue;
      holds_target = true;
      if (c.located.contains(key)) {
        c.duplicated.insert(key);
        continue;
      }
      c.located[key] = Target{stream_at, s.runs.size(), r, std::nullopt};
    }
    if (holds_target) s.runs.push_back(std::move(run));
  }
  c.streams.push_back(std::move(s));
  return {};
}

// The stored extent of a record in its run: header through trailing length.
RecordReplacement extent_of(const Commit& c, const RunState& run, const RecordSpan& span,
                            std::uint64_t new_body_len) {
  const std::uint64_t header = record_header_bytes(c.id_width, run.kind == kPlainFrameKind);
  return {span.offset - header, span.offset + span.len + 4, header + new_body_len + 4};
}

// Why a record of the run may not change its length to `new_len`, if it may
// not. A frame's length word can only be computed for a new body when it is
// the body bytes the frame holds (as from 2018 on); a record sliced over
// frames keeps its slices, and its last frame may not take more than a
// slice.
std::optional<std::string> length_change_refusal(const Commit& c, const StreamState& s,
                                                 const RunState& run, const RecordSpan& span,
                                                 std::uint64_t new_len) {
  const RecordReplacement rep = extent_of(c, run, span, new_len);
  const auto [first, last] = frames_touched(run.ends, rep.start, rep.end);
  const std::vector<std::uint64_t> bodies = body_bytes_per_frame(run.records, run.ends);
  for (std::size_t k = first; k <= last; ++k)
    if (bodies[k] != s.index.frames[run.frames[k]].records_len)
      return std::string("changing the length of a record in this frame is not supported yet");
  if (first == last) return std::nullopt;
  auto ends = relayout_run(run.ends, std::span(&rep, 1));
  const std::string crossing = fmt::format(
      "record of element {} spans {} frames and its new length does not fit them: ", span.id,
      last - first + 1);
  if (!ends) return crossing + ends.error();
  const std::uint64_t last_start = (*ends)[last - 1];
  const std::uint64_t body_end = rep.start + rep.new_len - 4;
  const std::uint64_t old_end = span.offset + span.len;
  const std::uint64_t old_part = old_end > run.ends[last - 1] ? old_end - run.ends[last - 1] : 0;
  const std::uint64_t frame_bodies = bodies[last] - old_part + (body_end - last_start);
  if (frame_bodies > kSliceBodyBytes)
    return crossing + fmt::format("its last frame would hold {} body bytes", frame_bodies);
  return std::nullopt;
}

// Runs every record's edits; a label whose edit fails is rejected with the
// failure and the attempt starts again without it, so that the other labels
// of the same record still apply.
void apply_edits(Commit& c) {
  std::vector<Key> order;
  for (const auto& [key, target] : c.located) order.push_back(key);
  auto record_order = [&](const Key& k) {
    int best = 4;
    for (std::size_t e : c.groups.at(k))
      best = std::min(best, application_order(c.edits[e].record_kind));
    return best;
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](const Key& a, const Key& b) { return record_order(a) < record_order(b); });
  for (;;) {
    bool restarted = false;
    for (const Key& key : order) {
      Target& t = c.located.at(key);
      t.new_body.reset();
      std::vector<std::size_t> live;
      for (std::size_t e : c.groups.at(key))
        if (!c.is_rejected(c.edits[e].label)) live.push_back(e);
      if (live.empty()) continue;
      std::stable_sort(live.begin(), live.end(), [&](std::size_t a, std::size_t b) {
        return application_order(c.edits[a].record_kind) <
               application_order(c.edits[b].record_kind);
      });
      std::vector<const RecordEdit*> refs;
      for (std::size_t e : live) refs.push_back(&c.edits[e]);
      const StreamState& s = c.streams[t.stream];
      const RunState& run = s.runs[t.run];
      auto body = apply_object_edits_to_record(*c.table, run.joined, t.span, refs);
      if (!body) {
        // Find the labels that fail on their own; if none does, the
        // labels only fail together and all of them are refused.
        std::set<std::string> record_labels;
        for (const RecordEdit* e : refs) record_labels.insert(e->label);
        bool attributed = false;
        for (const std::string& label : record_labels) {
          std::vector<const RecordEdit*> alone;
          for (const RecordEdit* e : refs)
            if (e->label == label) alone.push_back(e);
          auto one = apply_object_edits_to_record(*c.table, run.joined, t.span, alone);
          if (!one) {
            c.reject(label, one.error());
            attributed = true;
          }
        }
        if (!attributed)
          for (const std::string& label : record_labels) c.reject(label, body.error());
        restarted = true;
        break;
      }
      const auto stored =
          std::span<const std::uint8_t>(run.joined).subspan(t.span.offset, t.span.len);
      if (std::equal(body->begin(), body->end(), stored.begin(), stored.end())) continue;
      if (body->size() > std::numeric_limits<std::uint32_t>::max() / 2) {
        for (const RecordEdit* e : refs) c.reject(e->label, "record body too large");
        restarted = true;
        break;
      }
      if (body->size() != t.span.len) {
        if (auto refusal = length_change_refusal(c, s, run, t.span, body->size())) {
          for (const RecordEdit* e : refs) c.reject(e->label, *refusal);
          restarted = true;
          break;
        }
      }
      t.new_body = std::move(*body);
    }
    if (!restarted) return;
  }
}

struct StreamRewrite {
  ContainerEntry entry;
  std::map<std::size_t, std::vector<std::uint8_t>> frames;  // frame index → new inflated bytes
};

struct StoredReplacement {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::vector<std::uint8_t> bytes;
};

// Rebuilds every frame of `run` that a changed record touches; the others
// stay as stored. The run's records with their new extents give the length
// word of each rebuilt frame.
RvtResult<void> rewrite_run(const Commit& c, const StreamState& s, std::size_t stream_at,
                            std::size_t run_at, std::vector<StoredReplacement>& replacements,
                            StreamRewrite& rewrite, CommitReport& report) {
  const RunState& run = s.runs[run_at];
  std::vector<const Target*> changed;
  for (const auto& [key, t] : c.located)
    if (t.stream == stream_at && t.run == run_at && t.new_body) changed.push_back(&t);
  if (changed.empty()) return {};
  std::sort(changed.begin(), changed.end(),
            [](const Target* a, const Target* b) { return a->span.offset < b->span.offset; });
  const bool plain = run.kind == kPlainFrameKind;
  std::vector<RecordReplacement> reps;
  std::vector<std::uint8_t> joined;
  joined.reserve(run.joined.size() + 1024);
  std::uint64_t cursor = 0;
  for (const Target* t : changed) {
    const RecordReplacement rep = extent_of(c, run, t->span, t->new_body->size());
    QUELMAR_CHECK(rep.start >= cursor && rep.end <= run.joined.size(),
                  "changed records are disjoint");
    joined.insert(joined.end(), run.joined.begin() + static_cast<std::ptrdiff_t>(cursor),
                  run.joined.begin() + static_cast<std::ptrdiff_t>(rep.start));
    append_record(joined, t->span.id, *t->new_body, c.id_width, plain);
    cursor = rep.end;
    reps.push_back(rep);
  }
  joined.insert(joined.end(), run.joined.begin() + static_cast<std::ptrdiff_t>(cursor),
                run.joined.end());
  auto ends = relayout_run(run.ends, reps);
  if (!ends)
    return fail(RvtError::malformed(
        fmt::format("{}: changed records do not fit their frames: {}", s.name, ends.error())));

  // The run's records where they lie now, for the length words.
  std::vector<RecordSpan> moved = run.records;
  {
    std::size_t r = 0;
    std::int64_t shift = 0;
    for (RecordSpan& rec : moved) {
      while (r < reps.size() && reps[r].end <= rec.offset) {
        shift += static_cast<std::int64_t>(reps[r].new_len) -
                 static_cast<std::int64_t>(reps[r].end - reps[r].start);
        ++r;
      }
      if (r < reps.size() && reps[r].start < rec.offset) {
        // A changed record (or a false hit inside it): only the changed
        // record itself counts.
        const Target* t = changed[r];
        if (rec.offset != t->span.offset) {
          rec.len = 0;
          continue;
        }
        rec.len = t->new_body->size();
      }
      rec.offset = static_cast<std::uint64_t>(static_cast<std::int64_t>(rec.offset) + shift);
    }
  }
  const std::vector<std::uint64_t> old_bodies = body_bytes_per_frame(run.records, run.ends);
  const std::vector<std::uint64_t> new_bodies = body_bytes_per_frame(moved, *ends);

  std::vector<bool> touched(run.frames.size(), false);
  std::vector<bool> resized(run.frames.size(), false);
  std::vector<bool> spanned(run.frames.size(), false);
  for (std::size_t i = 0; i < reps.size(); ++i) {
    const auto [first, last] = frames_touched(run.ends, reps[i].start, reps[i].end);
    for (std::size_t k = first; k <= last; ++k) {
      touched[k] = true;
      resized[k] = resized[k] || reps[i].new_len != reps[i].end - reps[i].start;
      spanned[k] = spanned[k] || first != last;
    }
  }
  std::uint64_t old_start = 0;
  std::uint64_t new_start = 0;
  for (std::size_t k = 0; k < run.frames.size(); ++k) {
    const PartitionFrame& frame = s.index.frames[run.frames[k]];
    const auto now =
        std::span<const std::uint8_t>(joined).subspan(new_start, (*ends)[k] - new_start);
    if (!touched[k]) {
      const auto was =
          std::span<const std::uint8_t>(run.joined).subspan(old_start, run.ends[k] - old_start);
      QUELMAR_CHECK(std::equal(now.begin(), now.end(), was.begin(), was.end()),
                    "an untouched frame keeps its bytes");
    } else {
      std::uint32_t records_len = frame.records_len;
      if (resized[k]) {
        // Checked per record before its edit was taken.
        QUELMAR_CHECK(old_bodies[k] == frame.records_len, "length word is the frame's body bytes");
        if (new_bodies[k] > std::numeric_limits<std::uint32_t>::max() ||
            (spanned[k] && new_bodies[k] > kSliceBodyBytes))
          return fail(RvtError::malformed(
              fmt::format("{}: changed records do not fit their frames: a frame would hold {} "
                          "body bytes",
                          s.name, new_bodies[k])));
        records_len = static_cast<std::uint32_t>(new_bodies[k]);
      }
      auto rebuilt =
          rebuild_partition_frame(s.split.payload, frame, now, records_len, kWritebackDeflateLevel);
      if (!rebuilt) return fail(rebuilt.error());
      replacements.push_back(
          {frame.header_offset, frame.member_offset + frame.stored_len, std::move(*rebuilt)});
      rewrite.frames[run.frames[k]].assign(now.begin(), now.end());
      ++report.frames_rewritten;
    }
    old_start = run.ends[k];
    new_start = (*ends)[k];
  }
  return {};
}

RvtResult<std::optional<StreamRewrite>> rewrite_stream(Commit& c, std::size_t stream_at,
                                                       CommitReport& report, StageClock& clock) {
  StreamState& s = c.streams[stream_at];
  std::vector<StoredReplacement> replacements;
  StreamRewrite rewrite;
  for (std::size_t r = 0; r < s.runs.size(); ++r)
    if (auto done = rewrite_run(c, s, stream_at, r, replacements, rewrite, report); !done)
      return fail(done.error());
  if (replacements.empty()) return std::optional<StreamRewrite>{};

  std::vector<std::uint8_t> payload = s.split.payload;
  for (auto it = replacements.rbegin(); it != replacements.rend(); ++it) {
    payload.erase(payload.begin() + static_cast<std::ptrdiff_t>(it->start),
                  payload.begin() + static_cast<std::ptrdiff_t>(it->end));
    payload.insert(payload.begin() + static_cast<std::ptrdiff_t>(it->start), it->bytes.begin(),
                   it->bytes.end());
  }
  report.payload_growth +=
      static_cast<std::int64_t>(payload.size()) - static_cast<std::int64_t>(s.split.payload.size());
  clock.mark(report, "frames");
  auto stream =
      reblock_stream(std::move(s.stored), s.split.blocks, payload, replacements.front().start);
  if (!stream) return fail(stream.error());
  clock.mark(report, "blocks");
  report.streams.push_back(s.name);
  rewrite.entry = ContainerEntry{s.name, std::move(*stream), std::move(payload), true};
  return std::optional<StreamRewrite>(std::move(rewrite));
}

// The new file through the reading side: it opens, and every rebuilt frame
// of every rewritten stream is indexed where it was and inflates to the
// bytes it was built from.
RvtResult<void> verify_output(const std::vector<std::uint8_t>& bytes,
                              const std::vector<StreamRewrite>& rewrites) {
  const auto bad = [](const std::string& what) {
    return fail(RvtError::malformed(fmt::format("rewritten file does not read back: {}", what)));
  };
  auto file = RvtFile::open_shared(SharedBytes(bytes), ReadLimits{});
  if (!file) return bad(file.error().display());
  for (const StreamRewrite& r : rewrites) {
    auto stored = file->read_stream(r.entry.name, kCommitLimit);
    if (!stored) return bad(r.entry.name);
    const auto split = split_checksum_blocks(*stored);
    if (split.payload != r.entry.payload) return bad(r.entry.name);
    const PartitionIndex index = partition_frames_of(split.payload);
    for (const auto& [fi, inflated] : r.frames) {
      if (fi >= index.frames.size()) return bad(r.entry.name);
      auto back = inflate_partition_frame(split.payload, index.frames[fi], kCommitLimit);
      if (!back || *back != inflated) return bad(r.entry.name);
    }
  }
  return {};
}

RvtResult<void> refuse_unsupported_inputs(const AuthoredBodies& authored_bodies,
                                          const DirectoryIds& directory_ids) {
  if (!authored_bodies.empty() || !directory_ids.empty())
    return fail(
        RvtError::malformed("authored record bodies and directory slots are not supported yet"));
  return {};
}

// The commit on an open file. When nothing changes at the byte level,
// `unchanged` is set and the report holds no bytes: the caller hands back
// the input.
RvtResult<CommitReport> commit_in_file(const RvtFile& file, std::vector<RecordEdit> edits,
                                       bool strict_deletes,
                                       const std::optional<std::string>& partition_name,
                                       bool& unchanged) {
  (void)strict_deletes;  // deletes are refused per label for now
  CommitReport report;
  StageClock clock;
  if (!file.uses_crc_blocks())
    return fail(RvtError::malformed("editing requires a Revit file with CRCFile blocks"));
  const auto info = file.basic_file_info();
  const std::uint32_t version = info ? info->version : 0;
  if (version < 2015 || version > 2027) {
    return fail(RvtError::malformed(fmt::format(
        "editing Revit {} files is not supported yet (viewing, measuring, clash detection and "
        "export are)",
        version)));
  }
  Commit c;
  c.id_width = version >= 2024 ? 8 : 4;
  c.edits = std::move(edits);

  for (std::size_t i = 0; i < c.edits.size(); ++i) {
    const RecordEdit& e = c.edits[i];
    if (std::find(c.labels.begin(), c.labels.end(), e.label) == c.labels.end())
      c.labels.push_back(e.label);
    if (e.record_kind > 4) {
      c.reject(e.label, "unknown record kind");
    } else if (e.deletes_record) {
      c.reject(e.label, "deleting records is not supported yet");
    } else if (e.new_record_id) {
      c.reject(e.label, "writing new records is not supported yet");
    } else if (!e.edit_fn) {
      c.reject(e.label, "edit without an edit function");
    }
    c.groups[{e.element_id, frame_kind_of(e.record_kind)}].push_back(i);
  }

  // The class table is read once some edit can still apply: a commit whose
  // labels are all refused up front changes nothing and needs no schema.
  std::shared_ptr<const ClassTable> table;
  const bool any_live = std::any_of(c.edits.begin(), c.edits.end(),
                                    [&](const RecordEdit& e) { return !c.is_rejected(e.label); });
  if (any_live) {
    auto read = file.class_table();
    if (!read) return fail(read.error());
    table = *read;
    c.table = table.get();
  }
  clock.mark(report, "open");

  for (const std::string& name : file.list_streams()) {
    if (all_found(c)) break;
    if (!name.starts_with("Partitions/")) continue;
    if (partition_name && name != *partition_name) continue;
    if (auto r = locate_in_stream(c, file, name, report, clock); !r) return fail(r.error());
  }
  for (const auto& [key, group] : c.groups) {
    const bool missing = !c.located.contains(key);
    const bool twice = c.duplicated.contains(key);
    if (!missing && !twice) continue;
    for (std::size_t e : group) {
      c.reject(c.edits[e].label,
               missing ? fmt::format("record of element {} not found in frames of kind {}",
                                     key.first, key.second)
                       : fmt::format("element {} has more than one record in frames of kind {}",
                                     key.first, key.second));
    }
  }
  for (const Key& key : c.duplicated) c.located.erase(key);
  clock.mark(report, "scan");

  apply_edits(c);
  for (const std::string& label : c.labels)
    if (!c.is_rejected(label)) report.applied.push_back(label);
  for (const auto& [label, reason] : c.rejected) report.rejected.emplace_back(label, reason);
  clock.mark(report, "records");

  std::vector<StreamRewrite> rewrites;
  for (std::size_t s = 0; s < c.streams.size(); ++s) {
    auto r = rewrite_stream(c, s, report, clock);
    if (!r) return fail(r.error());
    if (*r) rewrites.push_back(std::move(**r));
  }
  clock.mark(report, "elemtable");

  if (rewrites.empty()) {
    unchanged = true;
    return report;
  }
  std::vector<ContainerEntry> entries;
  for (const StreamRewrite& r : rewrites) entries.push_back(r.entry);
  auto written = write_compound_file(file.compound(), entries);
  if (!written) return fail(written.error());
  if (auto v = verify_output(*written, rewrites); !v) return fail(v.error());
  report.bytes = std::move(*written);
  clock.mark(report, "container");
  return report;
}

}  // namespace

RvtResult<CommitReport> commit_record_edits(std::vector<std::uint8_t> bytes,
                                            std::vector<RecordEdit> edits,
                                            const AuthoredBodies& authored_bodies,
                                            const DirectoryIds& directory_ids, bool strict_deletes,
                                            const std::optional<std::string>& partition_name) {
  if (auto r = refuse_unsupported_inputs(authored_bodies, directory_ids); !r)
    return fail(r.error());
  SharedBytes shared(std::move(bytes));
  bool unchanged = false;
  RvtResult<CommitReport> report = [&]() -> RvtResult<CommitReport> {
    auto opened = RvtFile::open_shared(shared, ReadLimits{2147483648, kCommitLimit, kCommitLimit});
    if (!opened) return fail(opened.error());
    return commit_in_file(*opened, std::move(edits), strict_deletes, partition_name, unchanged);
  }();
  if (report && unchanged) {
    // Nothing changed at the byte level: the input bytes, as they were,
    // and without a copy now that the file over them is closed.
    if (auto taken = shared.try_take())
      report->bytes = std::move(*taken);
    else
      report->bytes.assign(shared.span().begin(), shared.span().end());
  }
  return report;
}

RvtResult<CommitReport> commit_record_edits(const RvtFile& file, std::vector<RecordEdit> edits,
                                            const AuthoredBodies& authored_bodies,
                                            const DirectoryIds& directory_ids, bool strict_deletes,
                                            const std::optional<std::string>& partition_name) {
  if (auto r = refuse_unsupported_inputs(authored_bodies, directory_ids); !r)
    return fail(r.error());
  bool unchanged = false;
  auto report = commit_in_file(file, std::move(edits), strict_deletes, partition_name, unchanged);
  if (report && unchanged)
    report->bytes.assign(file.bytes().span().begin(), file.bytes().span().end());
  return report;
}

RvtResult<CommitReport> apply_record_edits_with_ids(std::vector<std::uint8_t> bytes,
                                                    std::vector<RecordEdit> edits,
                                                    const AuthoredBodies& authored_bodies) {
  return commit_record_edits(std::move(bytes), std::move(edits), authored_bodies, {}, false,
                             std::nullopt);
}

RvtResult<CommitReport> apply_partition_record_edits(std::vector<std::uint8_t> bytes,
                                                     std::vector<RecordEdit> edits,
                                                     const std::string& partition_name) {
  for (const RecordEdit& e : edits) {
    if (e.new_record_id || e.deletes_record)
      return fail(RvtError::malformed("partition-specific edits must retain their record IDs"));
  }
  return commit_record_edits(std::move(bytes), std::move(edits), {}, {}, false, partition_name);
}

RvtResult<CommitReport> apply_record_edits_flagged(std::vector<std::uint8_t> bytes,
                                                   std::vector<RecordEdit> edits) {
  return commit_record_edits(std::move(bytes), std::move(edits), {}, {}, true, std::nullopt);
}

}  // namespace quelmar
