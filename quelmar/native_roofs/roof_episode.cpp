/*
 * Checks that a donor project equals its branch project plus one rectangular roof, reading the
 * donor's partition straight from its frames. The records are first split into a map keyed by
 * frame kind and element id, which the later steps decode from. The verifier compares the element
 * tables, strikes the known housekeeping records off the map, requires the rest to be the roof's
 * own, then checks each element's class and links and finally the roof's boxes. The order matters:
 * later steps dereference lookups that the earlier ones have shown to succeed. The first mismatch
 * ends the run with an error.
 */
#include "quelmar/native_roofs/roof_episode.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include <fmt/format.h>

#include "quelmar/access/record_accessors.hpp"
#include "quelmar/access/record_probes.hpp"
#include "quelmar/access/record_values.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/container/crc32.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/native_floors/floor_profile.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/record_visitors.hpp"

namespace quelmar {
namespace {

// In feet. It bounds the distance between plan points and the gap between the box bottom and the
// sketch plane; ids, checksums and the two stored boxes are compared exactly.
constexpr double kTolerance = 1e-6;
constexpr std::int64_t kRoofsCategory = -2000035;  // OST_Roofs
// The order is shared with HousekeepingRecord::crc, whose entry k is the checksum of the record of
// kind kKinds[k]. Reordering this list alone would compare checksums with the wrong records.
constexpr std::uint32_t kKinds[] = {kPlainFrameKind, kElementFrameKind, kGraphicsFrameKind};

RvtError refused(std::string_view text) { return RvtError::malformed(std::string(text)); }

using Triple = std::tuple<std::int64_t, std::int64_t, std::int64_t>;

// A sorted set, so that the verifier can use std::ranges::includes, which needs both tables in the
// same order. A row counts as unchanged only if its slot and both ids are equal.
RvtResult<std::set<Triple>> table_triples(const RvtFile& file) {
  auto table = read_element_table(file);
  if (!table) return fail(table.error());
  std::set<Triple> out;
  for (const ElementTableEntry& e : table->entries()) out.emplace(e.slot, e.id, e.id_again);
  return out;
}

bool has_id(const std::set<Triple>& triples, std::int64_t id) {
  return std::ranges::any_of(triples, [&](const Triple& t) { return std::get<1>(t) == id; });
}

// Measures straight-line distance in plan, not each axis apart: an offset of 0.8e-6 in both x and
// y is about 1.13e-6 away and fails.
bool near_plan(double ax, double ay, const std::array<double, 2>& b) {
  return std::hypot(ax - b[0], ay - b[1]) <= kTolerance;
}

// One accepted object is enough; others of the same class may fail the test without changing the
// result.
bool has_class_object(const ClassTable& classes, const DecodedRecord& record, std::string_view name,
                      const auto& accept) {
  for (const ObjectEntry& e : record.objects)
    if (class_named(classes, e.object.tag, name) && accept(e.object)) return true;
  return false;
}

// The element ids the dimension's references name, in record order.
std::vector<std::int64_t> dimension_references(const ClassTable& classes,
                                               const DecodedRecord& record) {
  std::vector<std::int64_t> out;
  // A reference whose pointer is absent or leads outside the record's object list, or whose target
  // has no positive element id, is passed over without an error. The caller notices through the
  // count, which must be two.
  for (std::uint64_t i = 0; i < record.objects.size(); ++i) {
    if (!class_named(classes, record.objects[i].object.tag, "GeomSegInPlaneRef")) continue;
    const auto target = record.single_field_pointer_target(i, "m_geomRef");
    if (!target || *target >= record.objects.size()) continue;
    if (const auto id = positive_field_element_id(record.objects[*target].object, "m_elemId"))
      out.push_back(*id);
  }
  return out;
}

}  // namespace

RvtResult<RoofEpisodeRecords> read_roof_episode_records(const RvtFile& donor,
                                                        const std::string& path) {
  auto payload = donor.read_payload(path);
  if (!payload) return fail(payload.error());
  const PartitionIndex index = partition_frames_of(*payload);
  // The frames must come in exactly this sequence: one plain, six element, one graphics. An index
  // cut short by its frame limit is refused as well, since its list of frames may be incomplete.
  const std::uint32_t layout[] = {kPlainFrameKind,   kElementFrameKind, kElementFrameKind,
                                  kElementFrameKind, kElementFrameKind, kElementFrameKind,
                                  kElementFrameKind, kGraphicsFrameKind};
  if (index.frame_limit_reached || index.frames.size() != std::size(layout) ||
      !std::ranges::equal(index.frames, layout, {}, &PartitionFrame::frame_kind))
    return fail(refused("unrecognized native roof partition frame layout"));
  auto classes = class_table(donor);
  if (!classes) return fail(classes.error());
  const unsigned width = element_id_width(**classes);
  RoofEpisodeRecords out;
  for (const std::uint32_t kind : kKinds) {
    // Scanning waits until all frames of the kind are joined, so span offsets count from the start
    // of this run and not from the start of a frame.
    std::vector<std::uint8_t> run;  // the kind's frames, inflated one after the other
    for (const PartitionFrame& frame : index.frames) {
      if (frame.frame_kind != kind) continue;
      auto inflated = inflate_partition_frame(*payload, frame, donor.limits().max_inflated_bytes);
      if (!inflated) return fail(inflated.error());
      run.insert(run.end(), inflated->begin(), inflated->end());
    }
    const auto spans =
        kind == kPlainFrameKind ? scan_plain_records(run, width) : scan_tagged_records(run, width);
    for (const RecordSpan& span : spans) {
      const auto end = span.clamped_end(run.size());
      // A start beyond the clamped end would give assign a reversed iterator range. A start equal
      // to the end stores an empty body, which decode_episode_record later refuses as truncated.
      // If a kind and id occur twice, the later record replaces the earlier one.
      if (span.offset > end) continue;
      out[{kind, span_element_id(span)}].assign(
          run.begin() + static_cast<std::ptrdiff_t>(span.offset),
          run.begin() + static_cast<std::ptrdiff_t>(end));
    }
  }
  return out;
}

RvtResult<DecodedRecord> decode_episode_record(const ClassTable& classes,
                                               const RoofEpisodeRecords& records,
                                               std::uint32_t kind, std::int64_t id) {
  const auto at = records.find({kind, id});
  if (at == records.end()) return fail(refused("incomplete native roof episode"));
  const std::vector<std::uint8_t>& body = at->second;
  if (body.size() < 2) return fail(refused("truncated native roof record"));
  // The body was already cut out of its run, so the span starts at offset 0 and covers all of it.
  const RecordSpan span{static_cast<std::uint64_t>(id), 0, body.size(), 0};
  auto decoded = decode_span_exact(classes, span, body);
  // The decoder's own error is replaced by one naming the element and kind. Refusing an empty
  // object list here lets callers use the root object without a further test.
  if (!decoded || decoded->objects.empty())
    return fail(
        RvtError::malformed(fmt::format("incomplete native roof record {}, kind {:#x}", id, kind)));
  return std::move(*decoded);
}

RvtResult<void> verify_native_roof_episode(const RvtFile& branch, const RvtFile& donor,
                                           const std::string& partition, const FootprintRoof& roof,
                                           std::span<const HousekeepingRecord> housekeeping) {
  // 1. The donor's table is the branch's and the roof's 17 elements.
  auto eb = table_triples(branch);
  if (!eb) return fail(eb.error());
  auto ed = table_triples(donor);
  if (!ed) return fail(ed.error());
  const std::set<std::int64_t> r = roof.element_ids();
  std::set<std::int64_t> added;
  for (const Triple& t : *ed)
    if (!eb->contains(t)) added.insert(std::get<1>(t));
  // Branch rows must all survive and none may already use a roof id. The size test catches what
  // the id set hides: with 100 branch rows and 17 roof ids the donor must have 117, so a second,
  // different row for one roof id makes 118 and is refused.
  const bool table_ok =
      std::ranges::includes(*ed, *eb) &&
      std::ranges::none_of(*eb, [&](const Triple& t) { return r.contains(std::get<1>(t)); }) &&
      added == r && ed->size() == eb->size() + r.size();
  if (!table_ok)
    return fail(refused("native roof episode changes unrelated element table entries"));

  // 2–4. The partition holds the housekeeping records as the lineage saves
  // them and, beside them, exactly the roof's three parts per element.
  auto records = read_roof_episode_records(donor, partition);
  if (!records) return fail(records.error());
  for (const HousekeepingRecord& h : housekeeping) {
    if (!has_id(*eb, h.id))
      return fail(refused("native roof episode lacks the baseline housekeeping elements"));
    for (std::size_t k = 0; k < 3; ++k) {
      const auto at = records->find({kKinds[k], h.id});
      if (at == records->end() || crc32(at->second) != h.crc[k])
        return fail(refused("native roof episode has unfamiliar save housekeeping"));
      // Matched records are struck off so that what remains can be compared with the roof's own. A
      // housekeeping id listed twice would therefore fail on its second pass.
      records->erase(at);
    }
  }
  // Three kinds for each of 17 elements make 51 keys. Comparing whole sets refuses a missing
  // record and a surplus one alike.
  std::set<std::pair<std::uint32_t, std::int64_t>> expected, left;
  for (const std::int64_t id : r)
    for (const std::uint32_t kind : kKinds) expected.insert({kind, id});
  for (const auto& [key, body] : *records) left.insert(key);
  if (left != expected)
    return fail(refused("native roof episode contains unrelated or missing records"));

  // 5–6. Every element is what its role in the roof says.
  auto classes = class_table(donor);
  if (!classes) return fail(classes.error());
  const ClassTable& table = **classes;
  std::set<std::int64_t> side_curves;
  for (const FootprintRoofSide& s : roof.sides) side_curves.insert(s.curve_id);
  for (const std::int64_t id : r) {
    // Always finds a row, because the table check proved that the added ids, all taken from the
    // donor's rows, equal the roof's ids.
    const auto first =
        std::ranges::find_if(*ed, [&](const Triple& t) { return std::get<1>(t) == id; });
    if (std::get<2>(*first) != id)
      return fail(refused("unexpected native roof element table identity"));
    auto element = decode_episode_record(table, *records, kElementFrameKind, id);
    if (!element) return fail(element.error());
    const Object& root = *element->root();
    // An absent or non-positive id yields an empty optional, which never equals the id, so it is
    // refused too.
    if (positive_field_element_id(root, "m_id") != id)
      return fail(refused("inconsistent native roof episode identity"));
    const bool dimension = roof.dimension_ids.contains(id);
    // The curve class is the fallback: once the roof, sketch, plane and ten dimensions are ruled
    // out, the ids left are the four side lines.
    const std::string_view expected_class = id == roof.roof_id           ? "ProfileRoof"
                                            : id == roof.sketch_id       ? "VarSketch"
                                            : id == roof.sketch_plane_id ? "SketchPlane"
                                            : dimension                  ? "LinearDimString"
                                                                         : "CurveElem";
    if (!class_named(table, root.tag, expected_class))
      return fail(refused("unexpected native roof dependency class"));
    if (expected_class == "LinearDimString" || expected_class == "CurveElem") {
      const bool member =
          has_class_object(table, *element, "SketchMembership", [&](const Object& o) {
            return positive_field_element_id(o, "m_groupId") == roof.sketch_id;
          });
      if (!member) return fail(refused("roof dependency is not a member of its sketch"));
    }
    if (dimension) {
      const auto refs = dimension_references(table, *element);
      if (refs.size() != 2 || !side_curves.contains(refs[0]) || !side_curves.contains(refs[1]))
        return fail(refused("roof sketch dimension references unrelated geometry"));
    }
    const auto side = std::ranges::find(roof.sides, id, &FootprintRoofSide::curve_id);
    if (side != roof.sides.end()) {
      std::optional<std::array<double, 4>> line;
      // The first object that reads as a horizontal segment at the plane's elevation decides;
      // later ones are not tried.
      for (const ObjectEntry& e : element->objects)
        if ((line = read_horizontal_line_segment(table, e.object, roof.plane_elevation))) break;
      // The stored line may run either way along its side: a side from (0,0) to (10,0) also
      // matches a line from (10,0) to (0,0).
      const bool matches =
          positive_field_element_id(root, "m_sketchPlaneId") == roof.sketch_plane_id && line &&
          ((near_plan((*line)[0], (*line)[1], side->start) &&
            near_plan((*line)[2], (*line)[3], side->end)) ||
           (near_plan((*line)[0], (*line)[1], side->end) &&
            near_plan((*line)[2], (*line)[3], side->start)));
      if (!matches) return fail(refused("roof's native curve does not match the sketch"));
    }
  }

  // 7. The roof's header box and graphics box are the sketch's rectangle.
  auto header = decode_episode_record(table, *records, kPlainFrameKind, roof.roof_id);
  if (!header) return fail(header.error());
  auto graphics = decode_episode_record(table, *records, kGraphicsFrameKind, roof.roof_id);
  if (!graphics) return fail(graphics.error());
  const RvtError mismatch = refused("roof category or graphics do not match the native sketch");
  const auto box_at = header->single_field_pointer_target(0, "m_pBBox");
  if (!box_at || *box_at >= header->objects.size()) return fail(mismatch);
  const ArchiveValue* minmax = header->objects[*box_at].object.field("m_minmax");
  const auto* corners = minmax ? minmax->get_if<av::List>() : nullptr;
  if (!corners || corners->items.size() != 2) return fail(mismatch);
  const auto lo = corners->items[0].finite_xyz();
  const auto hi = corners->items[1].finite_xyz();
  const ArchiveValue* drawn = graphics->root()->field("m_bBox");
  // Header corners may differ from the rectangle by the tolerance, but the graphics box must equal
  // the header box exactly. The box has to start at the sketch plane and rise above it, so one of
  // zero height is refused. The null tests come first because the later terms dereference those
  // values.
  if (!lo || !hi || !near_plan((*lo)[0], (*lo)[1], roof.min_corner) ||
      !near_plan((*hi)[0], (*hi)[1], roof.max_corner) || !((*lo)[2] < (*hi)[2]) ||
      std::fabs((*lo)[2] - roof.plane_elevation) > kTolerance || !drawn || !(*drawn == *minmax) ||
      record_category_id(*header) != kRoofsCategory ||
      !class_named(table, graphics->root()->tag, "GElement"))
    return fail(mismatch);
  return {};
}

}  // namespace quelmar
