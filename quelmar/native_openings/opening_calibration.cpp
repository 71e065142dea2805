/*
 * Turns three revisions of one project, each with the same opening at a different place on the
 * wall, into a witness of which record objects move with the opening. Each revision is first
 * planned against the common base, and the plans must agree on the project directory. The decoded
 * records then give each revision's position on the wall, and the revisions are sorted into low,
 * middle and high. Low and high supply the values kept for the motion, while the middle one tests
 * that every changed field follows it. Any change outside the expected records, objects or fields
 * refuses the whole calibration.
 */
#include "quelmar/native_openings/opening_calibration.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "quelmar/archive/object_encoder.hpp"
#include "quelmar/native_openings/door_placement.hpp"
#include "quelmar/native_openings/placement_change_decoding.hpp"
#include "quelmar/native_openings/witness_interpolation.hpp"
#include "quelmar/native_openings/witness_partition_records.hpp"
#include "quelmar/partitions/frame_layout.hpp"

namespace quelmar {
namespace {

RvtError refused(std::string text) { return RvtError::malformed(std::move(text)); }

// Raw keys are (kind, id) and the decoded map's are (id, kind), so the two halves are swapped on
// the way. The first record that fails to decode ends the whole conversion.
RvtResult<NativeRecordMap> decoded_records(const ClassTable& classes, const RawRecordMap& records) {
  NativeRecordMap out;
  for (const auto& [key, body] : records) {
    auto record = decode_opening_record(classes, key.first, key.second, body);
    if (!record) return fail(record.error());
    out.emplace(std::pair{key.second, key.first}, std::move(*record));
  }
  return out;
}

// The part of a moving field that may move.
std::optional<std::string_view> motion_filter(std::string_view field) {
  // For these compound fields, names the one member handed to the interpolation as its filter;
  // other fields are passed with no filter.
  if (field == "m_Trf") return "m_or";
  if (field == "m_placer") return "m_origin";
  if (field == "m_Envelope") return "m_corners";
  return std::nullopt;
}

// Both bodies must reach `r.end`, as nothing is checked here. The caller uses spans that the
// decodings of all three bodies share.
bool spans_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b,
                 const ByteRange& r) {
  return std::equal(a.begin() + r.start, a.begin() + r.end, b.begin() + r.start);
}

// Ties a plan to its position so that sorting moves both together without copying plans. The
// pointer refers to the caller's plan array, which must outlive it.
struct Revision {
  const OpeningReplayPlan* plan;
  double position;
};

// The moving objects of one record, or its refusal.
RvtResult<PlacementChange> record_change(
    const ClassTable& classes, const RawRecordKey& key,
    const std::array<const std::vector<std::uint8_t>*, 3>& bodies, std::int64_t wall, double a) {
  const std::string key_text = raw_record_key_text(key);
  std::array<DecodedRecord, 3> d;
  for (std::size_t i = 0; i < 3; ++i) {
    auto r = decode_opening_record(classes, key.first, key.second, *bodies[i]);
    if (!r) return fail(r.error());
    d[i] = std::move(*r);
  }
  // Equal spans and pointer targets are what allow one object index and one byte range to address
  // all three bodies in the rest of the function.
  for (std::size_t i = 1; i < 3; ++i)
    if (d[i].objects.size() != d[0].objects.size() || d[i].spans != d[0].spans ||
        d[i].pointer_targets != d[0].pointer_targets || d[0].spans.size() != d[0].objects.size())
      return fail(refused("native archive topology differs for " + key_text));
  // Copies in which each accepted moving object is zeroed. What is left must be identical in all
  // three, which brings out differences that lie outside the decoded objects.
  std::array<std::vector<std::uint8_t>, 3> blanked = {*bodies[0], *bodies[1], *bodies[2]};
  PlacementChange change;
  change.record_kind = static_cast<std::uint8_t>(key.first - kPlainFrameKind);
  static const OverrideLengths none;
  for (std::size_t o = 0; o < d[0].objects.size(); ++o) {
    const ObjectEntry& l = d[0].objects[o];
    const ObjectEntry& m = d[1].objects[o];
    const ObjectEntry& h = d[2].objects[o];
    for (const ObjectEntry* e : {&m, &h})
      if (e->index != l.index || e->object.tag != l.object.tag ||
          e->object.fields.size() != l.object.fields.size())
        return fail(refused("native opening object identities differ"));
    const ByteRange& span = d[0].spans[o];
    // Objects with the same bytes in all three revisions do not move and need no field comparison.
    if (spans_equal(*bodies[0], *bodies[1], span) && spans_equal(*bodies[0], *bodies[2], span))
      continue;
    // The fields are compared as decoded values, so they must account for every byte: an object
    // that encodes to other bytes or another length could hide a difference the fields do not
    // show.
    for (std::size_t i = 0; i < 3; ++i) {
      auto encoded = encode_object_to_vec(classes, none, d[i].objects[o].object);
      if (!encoded ||
          !std::equal(encoded->begin(), encoded->end(), bodies[i]->begin() + span.start,
                      bodies[i]->begin() + span.end) ||
          encoded->size() != span.end - span.start)
        return fail(refused("native placement object does not re-encode exactly"));
    }
    const ClassDef* def = classes.class_def(l.object.tag);
    if (!def) return fail(refused("unknown native opening class"));
    // The permitted fields depend on the record kind, on whether the record is the wall's, and on
    // the class.
    const auto allowed = allowed_placement_fields(key.first, key.second == wall, def->name);
    for (std::size_t f = 0; f < l.object.fields.size(); ++f) {
      const std::string& name = l.object.fields[f].name_text();
      if (m.object.fields[f].name_text() != name || h.object.fields[f].name_text() != name)
        return fail(refused("native placement field identities differ"));
      const ArchiveValue& lv = l.object.fields[f].value;
      const ArchiveValue& mv = m.object.fields[f].value;
      const ArchiveValue& hv = h.object.fields[f].value;
      if (lv.eq(mv) && lv.eq(hv)) continue;
      // A changed field must be on the list and its middle value must also fit between low and
      // high at fraction `a`; meeting one condition is not enough.
      if (std::ranges::find(allowed, name) == allowed.end() ||
          !interpolate_witness_value(lv, mv, hv, a, a, motion_filter(name)))
        return fail(refused(fmt::format(
            "native placement field {}.{} does not follow the witnessed motion", def->name, name)));
    }
    for (auto& copy : blanked)
      std::fill(copy.begin() + span.start, copy.begin() + span.end, std::uint8_t{0});
    // The middle object is not kept, as it has served its purpose as the check on the other two.
    change.objects.push_back({l.object, h.object, o, span});
  }
  // No moving object means that the bodies differ just in bytes no object covers, which is refused
  // like any other leftover difference.
  if (change.objects.empty() || blanked[0] != blanked[1] || blanked[0] != blanked[2])
    return fail(refused("unrecognized native placement archive bytes changed"));
  return change;
}

}  // namespace

RvtResult<CalibratedOpeningWitness> calibrate_opening_placement(
    std::span<const std::uint8_t> base,
    const std::array<std::span<const std::uint8_t>, 3>& revisions, bool is_window,
    std::int64_t wall, std::int64_t opening) {
  std::array<OpeningReplayPlan, 3> plans;
  for (std::size_t i = 0; i < 3; ++i) {
    auto plan = plan_appended_opening_witness(base, revisions[i], is_window, wall, opening);
    if (!plan) return fail(plan.error());
    plans[i] = std::move(*plan);
  }
  // The first plan is the reference. A stream must be present in both plans with equal content or
  // absent from both.
  for (std::size_t i = 1; i < 3; ++i) {
    bool same = plans[i].new_partition == plans[0].new_partition;
    for (const char* path : {"Contents", "Global/ElemTable", "Global/Latest"}) {
      const auto a = plans[0].stream_writes.find(path);
      const auto b = plans[i].stream_writes.find(path);
      const bool a_has = a != plans[0].stream_writes.end();
      const bool b_has = b != plans[i].stream_writes.end();
      same = same && a_has == b_has && (!a_has || a->second == b->second);
    }
    if (!same) return fail(refused("opening witnesses disagree on the project directory"));
  }
  const ClassTable& classes = *plans[0].classes;
  std::array<NativeRecordMap, 3> records;
  for (std::size_t i = 0; i < 3; ++i) {
    auto d = decoded_records(classes, plans[i].placement_records);
    if (!d) return fail(d.error());
    records[i] = std::move(*d);
  }
  // Both comparisons start from the first revision, so its position is the source value of either
  // result, and the donor values give the positions of the second and third.
  auto second = check_placement_translation(classes, wall, opening, records[0], records[1]);
  if (!second) return fail(second.error());
  auto third = check_placement_translation(classes, wall, opening, records[0], records[2]);
  if (!third) return fail(third.error());
  std::array<Revision, 3> order = {Revision{&plans[0], second->source_host_param},
                                   Revision{&plans[1], second->donor_host_param},
                                   Revision{&plans[2], third->donor_host_param}};
  // strong_order ranks every double, NaN included, so the sort has a consistent order even for a
  // position that is no number.
  std::ranges::stable_sort(order, [](const Revision& x, const Revision& y) {
    return std::strong_order(x.position, y.position) < 0;
  });
  const double low = order[0].position;
  const double middle = order[1].position;
  const double high = order[2].position;
  // Written as negations so that a NaN gap is refused as well. Passing also means that `high -
  // low` is not zero in the division below.
  if (!(middle - low > kWitnessTolerance) || !(high - middle > kWitnessTolerance))
    return fail(refused("opening witnesses must show three distinct wall positions"));
  // The middle's share of the way from low to high: positions 2, 5 and 10 give 3 / 8 = 0.375, so a
  // coordinate that runs from 2 to 10 is expected at 5 in the middle revision.
  const double a = (middle - low) / (high - low);

  const std::int64_t symbol = opening + 1;
  CalibratedOpeningWitness witness;
  for (const auto& [key, low_body] : order[0].plan->placement_records) {
    // This one record of the id after the opening's is left out of the comparison, so a difference
    // in it neither refuses nor enters the changes.
    if (key == RawRecordKey{kGraphicsFrameKind, symbol}) continue;
    const auto m = order[1].plan->placement_records.find(key);
    const auto h = order[2].plan->placement_records.find(key);
    if (m == order[1].plan->placement_records.end() || h == order[2].plan->placement_records.end())
      return fail(refused("non-placement change in native record " + raw_record_key_text(key)));
    if (low_body == m->second && low_body == h->second) continue;
    // Any record of the opening may change, but of the wall just its graphics record may; a change
    // elsewhere means the revisions differ by more than the move.
    const bool placement =
        key.second == opening || (key.second == wall && key.first == kGraphicsFrameKind);
    if (!placement)
      return fail(refused("non-placement change in native record " + raw_record_key_text(key)));
    auto change = record_change(classes, key, {&low_body, &m->second, &h->second}, wall, a);
    if (!change) return fail(change.error());
    witness.changes.emplace(key, std::move(*change));
  }
  // The wall can supply at most one of the four, so at least three changed records belong to the
  // opening itself.
  if (witness.changes.size() != 4)
    return fail(refused("opening witnesses lack a complete placement and cut change"));
  // Plan and base bytes are copied into the witness, so it does not depend on the local plans or
  // on the caller's buffer after the return.
  witness.plan = *order[0].plan;
  witness.base = SharedBytes(std::vector(base.begin(), base.end()));
  witness.wall_start = second->wall_start;
  witness.low_position = low;
  witness.high_position = high;
  witness.is_window = is_window;
  return witness;
}

}  // namespace quelmar
