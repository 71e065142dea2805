/*
 * Proves that a target project matches a witness's before revision, and writes a plan's streams
 * into a target held in memory. check_target_against_witness compares the two files stream by
 * stream and hands the partitions that differ to reconcile_door_mark_edits. That one gathers Mark
 * edits frame by frame, replays them on a copy of the before bytes and demands the target's
 * streams as the result. commit_opening_plan repeats none of this proof, so the check has to come
 * first, on the same target. It then takes the buffer over, writes, and reopens the new document
 * before returning it.
 */
#include "quelmar/native_openings/opening_plan_commit.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/cfb/compound_file_writer.hpp"
#include "quelmar/native_openings/native_2023_gate.hpp"
#include "quelmar/native_openings/native_record_map.hpp"
#include "quelmar/native_openings/witness_partition_records.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/writeback/cfb_failure.hpp"
#include "quelmar/writeback/commit_wrappers.hpp"
#include "quelmar/writeback/parameter_edit.hpp"

namespace quelmar {
namespace {

// Both revisions are scanned with this one width, because ids found in the new frame are looked up
// among those of the old.
constexpr unsigned kWitnessIdWidth = 4;

RvtError refused(std::string text) { return RvtError::malformed(std::move(text)); }

RvtError different_state(std::string_view path) {
  return refused("target has a different model state in " + std::string(path));
}

// The door's Mark when the record is an existing door instance whose Mark
// is a text; none for anything else.
std::optional<std::string> door_mark(const ClassTable& classes, const DecodedRecord& record) {
  const Object* root = record.root();
  if (!root || !object_class_is(classes, *root, "FamilyInstance")) return std::nullopt;
  const auto spec = record.field_pointer_targets(0, "m_oFamInstSpec");
  // Exactly one target is required, which also makes front() valid below; none or several means
  // the record is not taken for a door.
  if (spec.size() != 1) return std::nullopt;
  const Object& door = record.objects[spec.front()].object;
  if (!object_class_is(classes, door, "FamInstDoor")) return std::nullopt;
  const ArchiveValue* mark = door.field("m_doorNumber");
  const auto* text = mark ? mark->get_if<av::Str>() : nullptr;
  // A missing Mark and one that is not a text both end here; an empty text is still a Mark and is
  // returned.
  if (!text) return std::nullopt;
  return text->value;
}

// The Mark edits that turn the before revision's partition into the
// target's, found frame by frame on the stored bytes first.
RvtResult<void> collect_mark_edits(const ClassTable& classes,
                                   std::span<const std::uint8_t> old_payload,
                                   std::span<const std::uint8_t> new_payload, std::uint64_t limit,
                                   std::vector<ParameterChange>& changes) {
  const RvtError refusal =
      refused("expected only existing door Mark edits in the target partition");
  const PartitionIndex a = partition_frames_of(old_payload);
  const PartitionIndex b = partition_frames_of(new_payload);
  // Frames are paired by position, so the counts must agree. An index that stopped at its frame
  // limit may lack frames, and equal counts would then prove nothing.
  if (a.frames.size() != b.frames.size() || a.frame_limit_reached || b.frame_limit_reached)
    return fail(refusal);
  for (std::size_t i = 0; i < a.frames.size(); ++i) {
    const PartitionFrame& fa = a.frames[i];
    const PartitionFrame& fb = b.frames[i];
    if (fa.frame_kind != fb.frame_kind || fa.frame_extra != fb.frame_extra) return fail(refusal);
    const auto stored = [](std::span<const std::uint8_t> p, const PartitionFrame& f) {
      return p.subspan(f.member_offset, frame_member_len(p, f));
    };
    // Equal stored bytes inflate to equal records, so unchanged frames are passed over without
    // being inflated.
    if (std::ranges::equal(stored(old_payload, fa), stored(new_payload, fb))) continue;
    // Doors are looked for in element frames alone; a difference in a frame of any other kind
    // cannot be a Mark edit and refuses at once.
    if (fa.frame_kind != kElementFrameKind) return fail(refusal);
    auto old_data = inflate_partition_frame(old_payload, fa, limit);
    if (!old_data) return fail(old_data.error());
    auto new_data = inflate_partition_frame(new_payload, fb, limit);
    if (!new_data) return fail(new_data.error());
    // The spans point into old_data, which must outlive this map. emplace keeps the first record
    // of an id if the id repeats.
    std::map<std::int64_t, std::span<const std::uint8_t>> old_records;
    for (const RecordSpan& s : scan_tagged_records(*old_data, kWitnessIdWidth))
      old_records.emplace(static_cast<std::int64_t>(s.id),
                          std::span<const std::uint8_t>(*old_data).subspan(s.offset, s.len));
    // The walk covers the target's records only. One that exists just in the old frame yields no
    // edit here and is left to the byte comparison that closes reconcile_door_mark_edits.
    for (const RecordSpan& s : scan_tagged_records(*new_data, kWitnessIdWidth)) {
      const auto body = std::span<const std::uint8_t>(*new_data).subspan(s.offset, s.len);
      const auto id = static_cast<std::int64_t>(s.id);
      // An id absent from the old frame falls through and is decoded like a changed record.
      if (const auto it = old_records.find(id);
          it != old_records.end() && std::ranges::equal(it->second, body))
        continue;
      auto record = decode_opening_record(classes, kElementFrameKind, id, body);
      if (!record) return fail(refusal);
      auto mark = door_mark(classes, *record);
      if (!mark) return fail(refusal);
      // The target's Mark is taken as the edit, without asking what else in the record changed. A
      // door going from "12" to "12A" gives the change "12A" for its id; any further difference
      // has to show when the edits are replayed.
      changes.push_back(
          {ParamWriteValue(std::move(*mark)), static_cast<std::uint64_t>(id), kAllModelMarkParam});
    }
  }
  return {};
}

}  // namespace

// Proof by replay: rather than judging each difference, it applies the collected Marks to the
// before revision and requires the drifted streams to come out byte for byte as the target's. Each
// path in drifted must exist in both files. With no drift it succeeds before the class table is
// even read.
RvtResult<void> reconcile_door_mark_edits(const RvtFile& before, const RvtFile& target,
                                          std::span<const std::string> drifted) {
  if (drifted.empty()) return {};
  auto classes = class_table(before);
  if (!classes) return fail(classes.error());
  const std::uint64_t limit = kNativeOpeningLimits.max_stream_bytes;
  std::vector<ParameterChange> changes;
  for (const std::string& path : drifted) {
    auto old_payload = before.read_stream_payload(path, limit);
    if (!old_payload) return fail(old_payload.error());
    auto new_payload = target.read_stream_payload(path, limit);
    if (!new_payload) return fail(new_payload.error());
    if (auto found = collect_mark_edits(**classes, *old_payload, *new_payload,
                                        kNativeOpeningLimits.max_inflated_bytes, changes);
        !found)
      return fail(found.error());
  }
  // The edit consumes its vector, so it gets a copy and the before revision keeps its own bytes
  // for the caller.
  auto bytes = before.bytes().copy();
  if (!bytes) return fail(bytes.error());
  auto edited = apply_parameter_changes(std::move(*bytes), changes);
  if (!edited) return fail(edited.error());
  // Streams outside drifted are not compared again below, so a replay that wrote one of them would
  // go unnoticed. With only Partitions/3 drifted, an edit that also wrote Partitions/5 is refused.
  const bool inside = std::ranges::all_of(edited->streams, [&](const std::string& s) {
    return std::ranges::find(drifted, s) != drifted.end();
  });
  if (!edited->rejected.empty() || !inside)
    return fail(refused("target differs from an existing door Mark edit"));
  auto reopened = RvtFile::open_shared(SharedBytes(std::move(edited->bytes)), kNativeOpeningLimits);
  if (!reopened) return fail(reopened.error());
  for (const std::string& path : drifted) {
    auto mine = reopened->read_stream(path, limit);
    if (!mine) return fail(mine.error());
    auto theirs = target.read_stream(path, limit);
    if (!theirs) return fail(theirs.error());
    if (*mine != *theirs) return fail(different_state(path));
  }
  return {};
}

// Both files are opened first, then the gate is applied to the target alone. The drifted
// partitions are collected over the whole loop, so that all their Marks are replayed in a single
// edit.
RvtResult<void> check_target_against_witness(const SharedBytes& target, const SharedBytes& before,
                                             const OpeningReplayPlan& plan) {
  auto a = RvtFile::open_shared(before, kNativeOpeningLimits);
  if (!a) return fail(a.error());
  auto t = RvtFile::open_shared(target, kNativeOpeningLimits);
  if (!t) return fail(t.error());
  if (auto gate = check_native_opening_file(*t); !gate) return fail(gate.error());
  const std::vector<std::string> paths = a->list_streams();
  // Equal lists also mean that each path read below exists in both files.
  if (paths != t->list_streams())
    return fail(refused("native hosted opening project streams do not match"));
  const std::uint64_t limit = kNativeOpeningLimits.max_stream_bytes;
  std::vector<std::string> drifted;
  for (const std::string& path : paths) {
    if (is_uncompared_witness_stream(path)) continue;
    auto mine = t->read_stream(path, limit);
    if (!mine) return fail(mine.error());
    auto theirs = a->read_stream(path, limit);
    if (!theirs) return fail(theirs.error());
    if (*mine == *theirs) continue;
    // A difference is final in three cases: the plan would overwrite the stream, the plan would
    // remove it, or it is no partition and so cannot hold a door's Mark. Formats/Latest falls
    // under the third even when the plan does not touch it.
    if (plan.stream_writes.contains(path) || plan.removed_partition == path ||
        !stream_partition_number(path))
      return fail(different_state(path));
    drifted.push_back(path);
  }
  return reconcile_door_mark_edits(*a, *t, drifted);
}

RvtResult<NativeOpeningCreation> commit_opening_plan(SharedBytes target,
                                                     const OpeningReplayPlan& plan) {
  // Taking the bytes needs a sole holder. A caller that passes an lvalue still holds a reference
  // itself and gets this refusal, so the target has to be moved in or be a temporary.
  auto owned = target.try_take();
  if (!owned) return fail(refused("native recipient bytes still in use"));
  auto source = cfb::CompoundFile::open(SharedBytes(std::move(*owned)));
  if (!source) return fail(cfb_write_failure("open", source.error()));
  auto writer = cfb::CompoundFileWriter::from_existing(*source);
  // Removal comes before the writes, so a path that is both removed and written ends up written.
  // The expected set below erases and inserts in the same order and must keep doing so.
  if (plan.removed_partition)
    if (auto removed = writer.remove("/" + *plan.removed_partition); !removed)
      return fail(cfb_write_failure(*plan.removed_partition, removed.error()));
  // The writer takes paths with a leading slash; the plan's paths and the reader's listing have
  // none.
  for (const auto& [path, bytes] : plan.stream_writes)
    if (auto written = writer.write_stream("/" + path, bytes); !written)
      return fail(cfb_write_failure(path, written.error()));
  auto finished = writer.finish();
  if (!finished) return fail(cfb_write_failure("flush", finished.error()));

  // Read back: the plan's streams as written, the removed one gone, every
  // other stream as the target had it.
  SharedBytes written(std::move(*finished));
  {
    // The reader shares the buffer of written. This block ends its life before take_or_copy asks
    // for the bytes.
    auto file = RvtFile::open_shared(written, kNativeOpeningLimits);
    if (!file) return fail(file.error());
    const auto problem = [](std::string_view path) {
      return refused("written native opening does not read back: " + std::string(path));
    };
    std::set<std::string> expected;
    // The names come from source, the document as it was before the writes. Storages are skipped
    // and path parts joined, so "Global" and "Latest" give "Global/Latest".
    for (const cfb::EntryInfo& entry : source->walk()) {
      if (entry.kind != cfb::EntryKind::Stream) continue;
      std::string path;
      for (const std::string& name : entry.path) path += (path.empty() ? "" : "/") + name;
      expected.insert(std::move(path));
    }
    if (plan.removed_partition) expected.erase(*plan.removed_partition);
    for (const auto& [path, bytes] : plan.stream_writes) expected.insert(path);
    const std::vector<std::string> listed = file->list_streams();
    // The comparison goes by position: the set is in sorted order, and the listing must come in
    // that order too. A missing, extra or repeated name fails it.
    if (!std::ranges::equal(expected, listed)) return fail(problem("stream list"));
    for (const auto& [path, bytes] : plan.stream_writes) {
      auto back = file->read_stream(path, kNativeOpeningLimits.max_stream_bytes);
      // A stream that cannot be read and one with other bytes get the same refusal, which names
      // the path.
      if (!back || *back != bytes) return fail(problem(path));
    }
  }
  NativeOpeningCreation out;
  auto bytes = written.take_or_copy();
  if (!bytes) return fail(bytes.error());
  out.outcome.bytes = std::move(*bytes);
  out.outcome.applied = {plan.label};
  for (const auto& [path, bytes_] : plan.stream_writes) out.outcome.streams.push_back(path);
  out.wall_id = plan.wall_id;
  out.opening_id = plan.opening_id;
  out.symbol_id = plan.symbol_id;
  return out;
}

}  // namespace quelmar
