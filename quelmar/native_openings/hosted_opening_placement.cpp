/*
 * Builds the new records in memory, commits them as one labelled group of edits, and reads the
 * result back. The first block of place_hosted_opening opens the project, checks the donor pair
 * and the target wall, and fills bodies and edits; nothing is written until that has succeeded.
 * The bytes are then taken back from the shared buffer and handed to the commit, and a second
 * block opens the written bytes and runs the donor's checks on the copy. Each open file lives in
 * its own block because the bytes can be taken only when nothing else still holds them.
 */
#include "quelmar/native_openings/hosted_opening_placement.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "quelmar/archive/object_encoder.hpp"
#include "quelmar/base/shared_bytes.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/grep_mesh/graphics_walk.hpp"
#include "quelmar/native_openings/hosted_wall_copy.hpp"
#include "quelmar/native_openings/hosted_wall_copy_edit.hpp"
#include "quelmar/native_openings/native_2023_gate.hpp"
#include "quelmar/native_openings/native_record_map.hpp"
#include "quelmar/native_openings/nested_component_links.hpp"
#include "quelmar/native_openings/nested_components.hpp"
#include "quelmar/native_openings/target_wall_match.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/writeback/commit_wrappers.hpp"
#include "quelmar/writeback/id_renewal.hpp"
#include "quelmar/writeback/parameter_set_edit.hpp"

namespace quelmar {
namespace {

// New ids must fit a signed 32-bit integer, although they are carried as 64-bit values here.
constexpr std::int64_t kLastPlacedId = std::numeric_limits<std::int32_t>::max();

RvtError refusal(std::string text) { return RvtError::malformed(std::move(text)); }
RvtError nested_refusal(std::string_view text) {
  return refusal(fmt::format("unsupported nested hosted window: {}", text));
}

// The commit writes the authored bodies; an edit that ran its function
// instead would write nothing the placement checked.
NumbersOrRefusal missing_authored_body_edit(const ClassTable&, DecodedRecord&) {
  return std::unexpected(std::string("missing authored placement body"));
}

// Every frame kind other than element and graphics becomes Header. The copy loop passes just one
// such kind, kPlainFrameKind.
std::uint8_t record_kind_of(std::uint32_t frame_kind) {
  return frame_kind == kElementFrameKind    ? static_cast<std::uint8_t>(RecordKind::Element)
         : frame_kind == kGraphicsFrameKind ? static_cast<std::uint8_t>(RecordKind::Graphics)
                                            : static_cast<std::uint8_t>(RecordKind::Header);
}

// Used on the donor pair and again on the written pair, so both are held to the same rules. The
// component check needs the facts, so they are moved into the result only after it.
std::expected<CheckedHostedOpening, RvtError> read_facts(const ClassTable& classes,
                                                         const NativeRecordMap& records,
                                                         std::int64_t wall, std::int64_t opening,
                                                         const std::optional<ComponentPair>& pair) {
  auto facts = read_hosted_opening(classes, records, wall, opening, pair);
  if (!facts) return fail(refusal(facts.error()));
  auto components = verify_nested_components(classes, records, *facts);
  if (!components) return fail(nested_refusal(components.error()));
  return CheckedHostedOpening{std::move(*facts), std::move(*components)};
}

// The wall's axis objects replaced by the target's own, so that the copied
// record keeps the target's place and length.
std::expected<void, std::string> adopt_target_axis(const ClassTable& classes, DecodedRecord& copy,
                                                   const DecodedRecord& target) {
  // The axis objects may sit at different positions in the two records, so each record is searched
  // by itself. Both searches finish before the first assignment, and a refusal leaves copy as it
  // was.
  auto mine = wall_driving_line(classes, copy);
  if (!mine) return std::unexpected(mine.error());
  auto theirs = wall_driving_line(classes, target);
  if (!theirs) return std::unexpected(theirs.error());
  copy.objects[mine->line].object = target.objects[theirs->line].object;
  copy.objects[mine->driver].object = target.objects[theirs->driver].object;
  return adopt_target_parameter_sets(copy, target);
}

// objects_before is the object count when the copy was made. If it was 40 and is 41 now, the
// archive indices are laid out again; with equal counts the record is encoded as it stands.
std::expected<std::vector<std::uint8_t>, std::string> encode(const ClassTable& classes,
                                                             const DecodedRecord& record,
                                                             std::size_t objects_before) {
  // A record that gained a parameter set object has its archive indices
  // laid out again.
  if (record.objects.size() != objects_before) return reencode_parameter_archive(classes, record);
  static const OverrideLengths kNoOverrides;
  return encode_record_body(classes, kNoOverrides, record);
}

}  // namespace

RvtResult<HostedOpeningPlacement> place_hosted_opening(std::vector<std::uint8_t> bytes,
                                                       std::int64_t target_wall,
                                                       std::int64_t donor_wall,
                                                       std::int64_t donor_opening) {
  // The three ids must be positive and differ pairwise. This is settled before the bytes are
  // opened.
  if (target_wall < 1 || donor_wall < 1 || donor_opening < 1 || target_wall == donor_wall ||
      target_wall == donor_opening || donor_wall == donor_opening)
    return fail(refusal("expected distinct native target, donor wall and donor opening"));

  SharedBytes project(std::move(bytes));
  // These variables are declared outside the block because they are needed after the file is
  // closed. The class table is used again to decode the written bytes.
  std::shared_ptr<const ClassTable> classes;
  CheckedHostedOpening donor;
  std::optional<ComponentPair> pair;
  AuthoredBodies bodies;
  std::vector<RecordEdit> edits;
  std::int64_t first_id = 0;
  // All edits carry this one label, and the commit's report is compared with it below.
  const std::string label = fmt::format("place opening {} on wall {}", donor_opening, target_wall);
  {
    auto file = RvtFile::open_shared(project, kNativeOpeningLimits);
    if (!file) return fail(file.error());
    if (auto gate = require_native_2023_project(*file, kOpeningPlacementGate); !gate)
      return fail(gate.error());
    auto table = class_table(*file);
    if (!table) return fail(table.error());
    classes = *table;
    const std::int64_t ids[] = {target_wall, donor_wall, donor_opening};
    auto records = read_native_record_map(*file, *classes, ids);
    if (!records) return fail(records.error());

    // An empty pair means an opening without nested components; it is not an error.
    auto components = direct_component_pair(records->at({donor_opening, kElementFrameKind}),
                                            donor_wall, donor_opening);
    if (!components) return fail(nested_refusal(components.error()));
    pair = *components;
    if (pair) {
      const std::int64_t nested[] = {pair->first, pair->second};
      // The components' records join the same map, so that read_facts and the copy loop find them
      // like the other records.
      auto more = read_native_record_map(*file, *classes, nested);
      if (!more) return fail(nested_refusal(more.error().display()));
      for (auto& [key, record] : *more) records->insert_or_assign(key, std::move(record));
    }
    auto facts = read_facts(*classes, *records, donor_wall, donor_opening, pair);
    if (!facts) return fail(facts.error());
    donor = std::move(*facts);

    auto element_table = read_element_table(*file);
    if (!element_table) return fail(element_table.error());
    // The copy keeps the donor's symbols and types, which are not copied themselves. Their ids,
    // and those of both components, must therefore already be in the element table.
    std::vector<std::int64_t> family{donor.opening.symbol_id, donor.opening.type_id};
    if (donor.components)
      family.insert(family.end(),
                    {donor.components->first.symbol_id, donor.components->first.type_id,
                     donor.components->second.symbol_id, donor.components->second.type_id});
    if (any_id_missing_from_element_table(family, element_table->entries()))
      return fail(refusal("hosted opening is missing its existing symbol or type"));

    const DecodedRecord& target_element = records->at({target_wall, kElementFrameKind});
    // Taken by value because transfer_wall_dependencies changes it. The element record is only
    // read, so a reference is enough.
    DecodedRecord target_header = records->at({target_wall, kPlainFrameKind});
    // The offset from donor wall to target wall. Every copied record except the wall's header is
    // moved by it.
    auto offset =
        match_target_wall(*classes, records->at({donor_wall, kElementFrameKind}), target_element,
                          records->at({donor_wall, kPlainFrameKind}), target_header);
    if (!offset) return fail(refusal(offset.error()));

    auto next = next_free_element_id(*element_table);
    if (!next) return fail(next.error());
    first_id = *next;
    const std::int64_t needed = pair ? 3 : 1;
    // Subtracting from the limit keeps the sum from overflowing. With a pair, the highest first id
    // is 2147483645, which leaves 2147483646 and 2147483647 for the components.
    if (first_id < 1 || first_id > kLastPlacedId - (needed - 1))
      return fail(refusal("invalid hosted opening id"));

    // Pairs of source id and new id. The donor wall maps to the existing target wall, the opening
    // to first_id. With first_id = 500 the components get 501 and 502.
    PlacementMap placement{{donor_wall, target_wall}, {donor_opening, first_id}};
    if (pair) {
      placement.emplace_back(pair->first, first_id + 1);
      placement.emplace_back(pair->second, first_id + 2);
    }
    // Entry 0 is the donor wall, already known to differ from the target. If the target were a
    // later source, the id renewal below would first turn the donor wall into the target and then
    // turn that into a new id.
    for (std::size_t i = 1; i < placement.size(); ++i)
      if (placement[i].first == target_wall)
        return fail(refusal("target is part of the donor's opening graph"));
    // Runs before the loop, because the loop writes target_header as the wall's plain record.
    if (auto moved = transfer_wall_dependencies(records->at({donor_wall, kPlainFrameKind}),
                                                target_header, placement);
        !moved)
      return fail(refusal(moved.error()));

    const GrepClasses grep = GrepClasses::borrowing_class_table(*classes);
    // Three records for each element: 2 * 3 = 6 edits for an opening alone, 4 * 3 = 12 with two
    // components.
    for (const auto& [source, renewed] : placement)
      for (const std::uint32_t kind : {kElementFrameKind, kGraphicsFrameKind, kPlainFrameKind}) {
        const bool wall = source == donor_wall;
        // The wall keeps the target's own header, already completed above, so the renewal and
        // translation below are skipped for it.
        DecodedRecord copy =
            wall && kind == kPlainFrameKind ? target_header : records->at({source, kind});
        const std::size_t objects_before = copy.objects.size();
        if (!(wall && kind == kPlainFrameKind)) {
          // The wall's mesh is taken before anything changes, to be compared with the moved one.
          // Other records leave cut_before empty and skip that comparison.
          std::optional<GeometryMesh> cut_before;
          if (wall && kind == kGraphicsFrameKind)
            cut_before = mesh_record_graphics(grep, copy).mesh;
          // Every id pair is applied to every record, since the records name each other: the
          // opening names its host wall, and the wall's cut names the opening.
          for (const auto& [from, to] : placement) {
            auto renewed_ids = renew_ids_in_copied_objects(*classes, copy.objects, from, to);
            if (!renewed_ids) return fail(refusal(renewed_ids.error()));
          }
          auto moved = translate_record_geometry(*classes, copy, *offset, pair.has_value());
          if (!moved) return fail(refusal(moved.error()));
          // Must follow the translation. The target's axis already stands in its final place, and
          // moving it by the offset would shift it a second time.
          if (wall && kind == kElementFrameKind)
            if (auto axis = adopt_target_axis(*classes, copy, target_element); !axis)
              return fail(refusal(axis.error()));
          if (cut_before && !mesh_is_plan_translation(
                                *cut_before, mesh_record_graphics(grep, copy).mesh, *offset))
            return fail(refusal("host cut does not translate rigidly"));
          // Renewing ids can break the order of a list: 40, 55 becomes 500, 55 when 40 turns into
          // 500. The lists are sorted again before encoding.
          if (kind == kPlainFrameKind && !copy.objects.empty())
            for (const std::uint64_t at : copy.field_pointer_targets(0, "m_parents"))
              for (const std::string_view name :
                   {"m_deletion", "m_regenOnly", "m_appearanceParents"})
                sort_dependency_list(copy.objects[at].object, name);
        }
        auto body = encode(*classes, copy, objects_before);
        if (!body) return fail(refusal(body.error()));
        // The body is filed under the new id and frame kind. For the wall, the new id is the
        // target wall itself.
        bodies.insert_or_assign({static_cast<std::uint64_t>(renewed), kind}, std::move(*body));
        RecordEdit edit;
        // Only the opening and its components become new records. The wall's edit has no new id
        // and rewrites the target's record in place.
        if (!wall) edit.new_record_id = static_cast<std::uint64_t>(renewed);
        edit.label = label;
        edit.edit_fn = missing_authored_body_edit;
        // For a new record this is the donor element it is copied from, while its body is found
        // under the renewed id.
        edit.element_id = static_cast<std::uint64_t>(wall ? target_wall : source);
        edit.record_kind = record_kind_of(kind);
        edits.push_back(std::move(edit));
      }
  }

  // The file of the block above is closed by now, so the buffer should have no other holder. If it
  // still has one, the placement stops before the commit.
  auto owned = project.try_take();
  if (!owned) return fail(refusal("native opening placement bytes still in use"));
  auto report = apply_authored_record_edits(std::move(*owned), std::move(edits), bodies);
  if (!report) return fail(report.error());
  // A report can come back without an error and still list rejected edits. Beyond that, applied
  // must hold exactly the one shared label, so an empty or longer list is refused too.
  if (!report->rejected.empty() || report->applied != std::vector<std::string>{label})
    return fail(refusal(
        fmt::format("native opening placement refused: {}", quoted_refusals(report->rejected))));

  SharedBytes written(std::move(report->bytes));
  HostedOpening placed;
  {
    auto file = RvtFile::open_shared(written, kNativeOpeningLimits);
    if (!file) return fail(file.error());
    std::vector<std::int64_t> ids{target_wall, first_id};
    std::optional<ComponentPair> new_pair;
    if (pair) {
      // The same order as in the placement map: the pair's first component got first_id + 1, the
      // second first_id + 2.
      new_pair = ComponentPair{first_id + 1, first_id + 2};
      ids.insert(ids.end(), {first_id + 1, first_id + 2});
    }
    auto records = read_native_record_map(*file, *classes, ids);
    if (!records) return fail(records.error());
    // Now the target wall is the host and the new opening its instance, so the cut, host id and
    // level have to match in the written records.
    auto facts = read_facts(*classes, *records, target_wall, first_id, new_pair);
    if (!facts) return fail(facts.error());
    // Compared with the donor's facts, read before the commit.
    if (!same_family_identity(*facts, donor))
      return fail(refusal("native opening placement changed the family identity"));
    placed = std::move(facts->opening);
  }
  // The second file is closed as well, so the checked bytes can leave the buffer for the result.
  auto taken = written.try_take();
  if (!taken) return fail(refusal("native opening placement bytes still in use"));
  return HostedOpeningPlacement{std::move(*taken), std::move(placed)};
}

}  // namespace quelmar
