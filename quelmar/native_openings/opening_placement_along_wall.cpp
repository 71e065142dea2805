/*
 * Moves a calibrated door or window along its wall by interpolating its moving objects between the
 * witness's low and high states. The requested distance becomes a parameter t from 0 to 1, and a
 * move is written as record edits within one partition. One entry point takes a project that
 * already holds the opening: it reads the records, proves that they match the witness at a current
 * t, and writes only if the difference matters. The other replays the witness plan first, which
 * leaves the opening at t = 0, and then moves it. Project bytes are handed from step to step,
 * while the witness is only read.
 */
#include "quelmar/native_openings/opening_placement_along_wall.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/archive/object_encoder.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/native_openings/consolidated_opening_records.hpp"
#include "quelmar/native_openings/native_2023_gate.hpp"
#include "quelmar/native_openings/native_record_map.hpp"
#include "quelmar/native_openings/witness_interpolation.hpp"
#include "quelmar/native_openings/witness_partition_records.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/writeback/commit.hpp"

namespace quelmar {
namespace {

RvtError refused(std::string text) { return RvtError::malformed(std::move(text)); }

std::string differs(const RawRecordKey& key) {
  return "native opening or host differs in record " + raw_record_key_text(key);
}

// The door's specification object, by index.
std::optional<std::uint64_t> door_spec(const DecodedRecord& record) {
  return record.single_field_pointer_target(0, "m_oFamInstSpec");
}

// The project's opening record with the witness's Mark, so that a Mark
// edited since the calibration is not taken for a different door.
RvtResult<std::vector<std::uint8_t>> with_witness_mark(const ClassTable& classes,
                                                       std::span<const std::uint8_t> witnessed,
                                                       const DecodedRecord& project,
                                                       std::span<const std::uint8_t> body) {
  auto ours = decode_opening_record(classes, kElementFrameKind, 0, witnessed);
  if (!ours) return fail(ours.error());
  const auto ours_spec = door_spec(*ours);
  if (!ours_spec) return fail(refused("calibrated door specification is missing"));
  const auto theirs_spec = door_spec(project);
  if (!theirs_spec) return fail(refused("native door specification is missing"));
  const Object& a = ours->objects[*ours_spec].object;
  const Object& b = project.objects[*theirs_spec].object;
  // One index has to serve both records, because the comparison that follows pairs objects by
  // index and span. A specification of another class may store its Mark elsewhere, so the class is
  // checked before the field is used.
  if (*ours_spec != *theirs_spec || !object_class_is(classes, a, "FamInstDoor") ||
      !object_class_is(classes, b, "FamInstDoor"))
    return fail(refused("native door specification differs"));
  const ArchiveValue* mark_a = a.field("m_doorNumber");
  const ArchiveValue* mark_b = b.field("m_doorNumber");
  if (!mark_a || !mark_b || !mark_a->is<av::Str>() || !mark_b->is<av::Str>())
    return fail(refused("native door Mark is missing"));
  std::vector<std::uint8_t> out(body.begin(), body.end());
  // With equal Marks the body goes back untouched, and the encoder's round trip is not required of
  // it.
  if (mark_a->eq(*mark_b)) return out;
  static const OverrideLengths none;
  const ByteRange& span = project.spans[*theirs_spec];
  // The project's own object is encoded unchanged first and must give back its stored bytes.
  // Otherwise the splice below could bring in differences made by the encoder, and the later
  // comparison would blame the project for them.
  auto stored = encode_object_to_vec(classes, none, b);
  if (!stored || !std::ranges::equal(*stored, body.subspan(span.start, span.end - span.start)))
    return fail(refused("native door Mark does not round-trip"));
  Object copy = b;
  *copy.field("m_doorNumber") = *mark_a;
  auto encoded = encode_object_to_vec(classes, none, copy);
  if (!encoded) return fail(refused(encoded.error()));
  // Erase and insert are used because the two Marks may differ in length: going from "7" to "12"
  // shifts all bytes behind the object. If the Mark was the sole difference, the result has the
  // witness's length again, which the comparison requires.
  out.erase(out.begin() + span.start, out.begin() + span.end);
  out.insert(out.begin() + span.start, encoded->begin(), encoded->end());
  return out;
}

// The project's record of a moving key against the witness's at t.
RvtResult<bool> follows_change(const ClassTable& classes, const PlacementChange& change,
                               std::span<const std::uint8_t> witnessed,
                               std::span<const std::uint8_t> body, const RawRecordKey& key,
                               double t) {
  // Spans of the witness are applied to this body, so the lengths must agree. That also bounds the
  // std::equal calls below, which take no end for the witnessed bytes.
  if (body.size() != witnessed.size()) return false;
  auto record = decode_opening_record(classes, key.first, key.second, body);
  if (!record) return fail(record.error());
  static const OverrideLengths none;
  // Marks the end of the last object compared. Bytes between moving objects must equal the witness
  // exactly, the objects themselves by value: with spans 40-90 and 120-160 in a 200-byte body, the
  // ranges 0-40, 90-120 and 160-200 are compared byte for byte.
  std::uint64_t at = 0;
  for (const ChangedObject& w : change.objects) {
    auto expected = interpolate_changed_object(w, t);
    if (!expected) return fail(expected.error());
    // The index is tested before it is used on either list. A span starting before the last end is
    // turned away too, as the range compared next would run backwards.
    if (w.index >= record->objects.size() || record->spans.size() <= w.index ||
        record->spans[w.index] != w.span || w.span.start < at ||
        !std::equal(body.begin() + at, body.begin() + w.span.start, witnessed.begin() + at))
      return false;
    const Object& got = record->objects[w.index].object;
    if (got.tag != expected->tag || got.fields.size() != expected->fields.size()) return false;
    // Moving fields are compared by value, with both witness ends at hand, because an interpolated
    // double can differ from the stored one in its last bits.
    for (std::size_t f = 0; f < got.fields.size(); ++f) {
      if (got.fields[f].name_text() != expected->fields[f].name_text()) return false;
      if (f >= w.low.fields.size() || f >= w.high.fields.size() ||
          !value_follows_witnesses(got.fields[f].value, expected->fields[f].value,
                                   w.low.fields[f].value, w.high.fields[f].value))
        return false;
    }
    // The field comparison sees only what decoding put into fields. Encoding the object again and
    // matching the stored span makes sure that no other byte in it differs unnoticed.
    auto encoded = encode_object_to_vec(classes, none, got);
    if (!encoded ||
        !std::ranges::equal(*encoded, body.subspan(w.span.start, w.span.end - w.span.start)))
      return false;
    at = w.span.end;
  }
  return std::equal(body.begin() + at, body.end(), witnessed.begin() + at);
}

std::string placement_label(const CalibratedOpeningWitness& w) {
  return fmt::format("place native {} {} along wall {}", w.is_window ? "Window" : "Door",
                     w.plan.opening_id, w.plan.wall_id);
}

}  // namespace

// Turns a distance in feet from the wall's start into t. With the wall starting at 2 and witnessed
// positions 5 and 15, distances 3 to 13 are accepted, and 8 gives (8 - 3) / 10 = 0.5. The two
// positions must differ, or the division has no meaning.
RvtResult<double> witnessed_placement_parameter(const CalibratedOpeningWitness& witness,
                                                double distance) {
  const double lo = witness.low_position - witness.wall_start;
  const double hi = witness.high_position - witness.wall_start;
  // The comparisons are written negated so that a NaN in the witness's bounds is refused as well;
  // with a plain "less than" it would pass.
  if (!std::isfinite(distance) || !(distance >= lo - kWitnessTolerance) ||
      !(distance <= hi + kWitnessTolerance))
    return fail(refused(fmt::format(
        "opening distance must be between {:.6f} and {:.6f} ft from the wall start", lo, hi)));
  // A distance just outside the interval but within the tolerance is pinned to the nearer end, so
  // nothing is extrapolated beyond the witnesses.
  return std::clamp((distance - lo) / (hi - lo), 0.0, 1.0);
}

RvtResult<Object> interpolate_changed_object(const ChangedObject& change, double t) {
  // At either end the witnessed object is returned as it stands, free of rounding. The exact
  // comparisons work because the clamped parameter yields precisely 0 or 1 there.
  if (t == 0) return change.low;
  if (t == 1) return change.high;
  const ArchiveValue low{change.low};
  const ArchiveValue high{change.high};
  auto moved = interpolate_witness_value(low, low, high, 0, t);
  const auto* object = moved ? moved->get_if<av::Obj>() : nullptr;
  if (!object) return fail(refused("calibrated native opening record cannot be placed"));
  return *object;
}

// Proves that the opening and its host still look as the witness says they do at the opening's
// present position, and returns that position as t. Each record of the plan must be present and is
// held to one of three standards: a loose check of its form, equal bytes, or the witnessed motion.
RvtResult<double> verify_project_against_witness(const CalibratedOpeningWitness& witness,
                                                 const RawRecordMap& records) {
  const OpeningReplayPlan& plan = witness.plan;
  const ClassTable& classes = *plan.classes;
  auto opening =
      decode_keyed_opening_record(classes, records, {kElementFrameKind, plan.opening_id});
  if (!opening) return fail(opening.error());
  const ArchiveValue* param = opening->root()->field("m_hostParam");
  const auto* h = param ? param->get_if<av::F64>() : nullptr;
  if (!h) return fail(refused("native opening lacks a wall position"));
  if (!std::isfinite(h->value) || !(h->value >= witness.low_position - kWitnessTolerance) ||
      !(h->value <= witness.high_position + kWitnessTolerance))
    return fail(refused("current opening position is outside the calibrated interval"));
  // The stored parameter is on the scale of the witness positions, not measured from the wall's
  // start: between 5 and 15, a value of 10 gives 0.5.
  const double t_cur = std::clamp(
      (h->value - witness.low_position) / (witness.high_position - witness.low_position), 0.0, 1.0);
  for (const auto& [key, witnessed] : plan.placement_records) {
    const auto found = records.find(key);
    if (found == records.end())
      return fail(refused("native opening record " + raw_record_key_text(key) + " is missing"));
    const std::vector<std::uint8_t>& body = found->second;
    // The symbol's graphics may differ in bytes from the witness. It has to be a GElement with at
    // least one sub-node, and the loop moves on before looking for a witnessed change.
    if (key == RawRecordKey{kGraphicsFrameKind, plan.symbol_id}) {
      auto drawn = decode_opening_record(classes, key.first, key.second, body);
      if (!drawn) return fail(drawn.error());
      if (!object_class_is(classes, *drawn->root(), "GElement") ||
          drawn->field_pointer_targets(0, "m_subNodes").empty())
        return fail(refused(differs(key)));
      continue;
    }
    const auto change = witness.changes.find(key);
    // A record without a witnessed change does not depend on the position, so a single differing
    // byte is enough to refuse.
    if (change == witness.changes.end()) {
      if (body != witnessed) return fail(refused(differs(key)));
      continue;
    }
    std::vector<std::uint8_t> compared = body;
    // Only a door's element record has its Mark levelled out. The decoded opening comes from this
    // same body, so its spans fit the bytes being spliced.
    if (!witness.is_window && key == RawRecordKey{kElementFrameKind, plan.opening_id}) {
      auto normalised = with_witness_mark(classes, witnessed, *opening, body);
      if (!normalised) return fail(normalised.error());
      compared = std::move(*normalised);
    }
    // All moving records are tested at the one parameter read from the opening's own record, so a
    // wall whose cut stands at another position than the opening is refused.
    auto follows = follows_change(classes, change->second, witnessed, compared, key, t_cur);
    if (!follows) return fail(follows.error());
    if (!*follows) return fail(refused(differs(key)));
  }
  return t_cur;
}

RvtResult<RawRecordMap> read_opening_partition_records(const CalibratedOpeningWitness& witness,
                                                       const RvtFile& project) {
  const OpeningReplayPlan& plan = witness.plan;
  const std::uint64_t limit = project.limits().max_stream_bytes;
  for (const char* path : {"Contents", "Global/ElemTable", "Global/Latest"}) {
    auto stored = project.read_stream(path, limit);
    if (!stored) return fail(stored.error());
    const auto written = plan.stream_writes.find(path);
    // The stored stream has to be what the plan wrote. A path the plan does not write finds no
    // match here and is refused, unless the element table exception applies.
    if (written != plan.stream_writes.end() && written->second == *stored) continue;
    // Later work may have added elements, so a table that differs still passes if it has a
    // recognisable trailer and only appends to the plan's table.
    if (std::string_view(path) == "Global/ElemTable" && plan.element_table) {
      auto table = read_element_table(project);
      if (!table) return fail(table.error());
      if (find_element_table_trailer(table->data) &&
          element_table_only_appended(*plan.element_table, table->data))
        continue;
    }
    return fail(refused(std::string("native opening project directory differs in ") + path));
  }
  auto payload = project.read_stream_payload(plan.new_partition, limit);
  if (!payload) return fail(payload.error());
  const PartitionIndex index = partition_frames_of(*payload);
  if (index.frames.size() != 3 || index.frames[0].frame_kind != kPlainFrameKind ||
      index.frames[1].frame_kind != kElementFrameKind ||
      index.frames[2].frame_kind != kGraphicsFrameKind)
    return fail(refused("native opening partition layout differs"));
  // All three frames fill one map. The frame kind is part of the key, so an element's header,
  // element record and graphics stay apart under the same id.
  RawRecordMap records;
  for (const PartitionFrame& frame : index.frames)
    if (auto read =
            read_frame_records(*payload, frame, project.limits().max_inflated_bytes, records);
        !read)
      return fail(read.error());
  return records;
}

// Writes the objects computed at t into the given partition, with one edit for each moving record.
// The objects are worked out while the edits are gathered, so a failed interpolation returns
// before any edit is applied.
RvtResult<CommitReport> commit_opening_move(const CalibratedOpeningWitness& witness,
                                            std::vector<std::uint8_t> bytes,
                                            const std::string& partition, double t) {
  const std::string label = placement_label(witness);
  std::vector<RecordEdit> edits;
  for (const auto& [key, change] : witness.changes) {
    std::vector<std::pair<std::size_t, Object>> patches;
    for (const ChangedObject& object : change.objects) {
      auto moved = interpolate_changed_object(object, t);
      if (!moved) return fail(moved.error());
      patches.emplace_back(object.index, std::move(*moved));
    }
    RecordEdit edit;
    edit.label = label;
    edit.element_id = static_cast<std::uint64_t>(key.second);
    edit.record_kind = change.record_kind;
    // The closure shares ownership of the patch list, which therefore outlives this loop, and
    // copying the closure does not copy the objects.
    auto shared = std::make_shared<const decltype(patches)>(std::move(patches));
    edit.edit_fn = [shared](const ClassTable&, DecodedRecord& record) -> NumbersOrRefusal {
      std::vector<std::uint64_t> changed;
      for (const auto& [index, object] : *shared) {
        // The index was learned from the witness's record, so it is checked against the record now
        // being edited.
        if (index >= record.objects.size())
          return std::unexpected(std::string("calibrated native opening record cannot be placed"));
        record.objects[index].object = object;
        changed.push_back(index);
      }
      return changed;
    };
    edits.push_back(std::move(edit));
  }
  auto report = apply_partition_record_edits(std::move(bytes), std::move(edits), partition);
  if (!report) return fail(report.error());
  // Every edit carries the same label, and a complete move reports it exactly once, with this
  // partition as the sole stream written. A partly applied move fails one of these comparisons and
  // gives no bytes back.
  if (!report->rejected.empty() || report->applied != std::vector<std::string>{label} ||
      report->streams != std::vector<std::string>{partition})
    return fail(refused(fmt::format("native opening placement refused: {}", report->rejected)));
  return report;
}

RvtResult<NativeOpeningCreation> place_native_opening_calibrated(
    const CalibratedOpeningWitness& witness, std::vector<std::uint8_t> project, double distance) {
  // The distance is judged first, so a bad one is refused before the project is opened.
  auto t = witnessed_placement_parameter(witness, distance);
  if (!t) return fail(t.error());
  SharedBytes held(std::move(project));
  std::string partition;
  // The partition and current parameter are declared outside the block because they must outlive
  // the files opened in it. Those files share the project bytes, which can be taken back only
  // after they are closed.
  double t_cur = 0;
  {
    auto file = RvtFile::open_shared(held, kNativeOpeningLimits);
    if (!file) return fail(file.error());
    if (auto gate = check_native_opening_file(*file); !gate) return fail(gate.error());
    auto base = RvtFile::open_shared(witness.base, kNativeOpeningLimits);
    if (!base) return fail(base.error());
    auto ours = file->read_stream("Formats/Latest", file->limits().max_stream_bytes);
    if (!ours) return fail(ours.error());
    auto theirs = base->read_stream("Formats/Latest", base->limits().max_stream_bytes);
    if (!theirs) return fail(theirs.error());
    // The records are decoded and encoded with the witness's class table, which would misread a
    // project whose classes are laid out differently.
    if (*ours != *theirs) return fail(refused("native opening project class table differs"));
    const auto streams = file->list_streams();
    RawRecordMap records;
    // While the witness's partition exists, the records are read from it; otherwise the opening is
    // looked for among the consolidated records, and the move goes to the partition found there.
    if (std::ranges::find(streams, witness.plan.new_partition) != streams.end()) {
      partition = witness.plan.new_partition;
      auto read = read_opening_partition_records(witness, *file);
      if (!read) return fail(read.error());
      records = std::move(*read);
    } else {
      // Saved since into one partition.
      auto read = read_consolidated_opening_records(witness.plan, *file);
      if (!read) return fail(read.error());
      partition = std::move(read->partition);
      records = std::move(read->records);
    }
    auto current = verify_project_against_witness(witness, records);
    if (!current) return fail(current.error());
    t_cur = *current;
  }
  auto bytes = held.try_take();
  if (!bytes) return fail(refused("native recipient bytes still in use"));
  NativeOpeningCreation out;
  out.wall_id = witness.plan.wall_id;
  out.opening_id = witness.plan.opening_id;
  out.symbol_id = witness.plan.symbol_id;
  // The difference in t is scaled back to feet before it meets the tolerance: over a 10 ft
  // interval, 0.5 against 0.5001 is 0.001 ft. Within the tolerance the bytes are returned as they
  // came, with nothing written.
  if ((witness.high_position - witness.low_position) * std::abs(*t - t_cur) <= kWitnessTolerance) {
    out.outcome.bytes = std::move(*bytes);
    return out;
  }
  auto moved = commit_opening_move(witness, std::move(*bytes), partition, *t);
  if (!moved) return fail(moved.error());
  out.outcome = std::move(*moved);
  return out;
}

// For a project that does not hold the opening yet: it must pass the check against the witness's
// base, after which the plan is committed and the opening moved from there.
RvtResult<NativeOpeningCreation> place_native_opening_direct(
    const CalibratedOpeningWitness& witness, std::vector<std::uint8_t> project, double distance) {
  auto t = witnessed_placement_parameter(witness, distance);
  if (!t) return fail(t.error());
  SharedBytes target(std::move(project));
  if (auto fits = check_target_against_witness(target, witness.base, witness.plan); !fits)
    return fail(fits.error());
  auto created = commit_opening_plan(std::move(target), witness.plan);
  if (!created) return fail(created.error());
  // The replayed plan already puts the opening at the low position, so the second commit is
  // skipped when that is the place asked for.
  if (*t == 0) return created;
  // The move works on the bytes the creation has just produced and edits the partition that the
  // plan added to them.
  auto moved = commit_opening_move(witness, std::move(created->outcome.bytes),
                                   witness.plan.new_partition, *t);
  if (!moved) return fail(moved.error());
  // The result describes both commits: the bytes are those after the move, the timings are joined
  // in order and the growth is summed. The other report fields keep the creation's values.
  created->outcome.bytes = std::move(moved->bytes);
  created->outcome.timings.insert(created->outcome.timings.end(), moved->timings.begin(),
                                  moved->timings.end());
  created->outcome.payload_growth += moved->payload_growth;
  return created;
}

}  // namespace quelmar
