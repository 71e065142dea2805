/*
 * Moves a straight wall's base to another project level while its physical base stays where it is,
 * as two record edits built together. The element edit checks the wall against the requested
 * endpoints and its own stored offsets, then rewrites the offsets, the level id and the line's
 * elevation. It leaves the old base, the top and the new base in a shared cell, which the header
 * edit reads to update the dependency list, so the element edit must run first. Both return the
 * positions of the objects they changed, or a refusal text.
 */
#include "quelmar/wall_constraints/wall_base_level.hpp"

#include <cmath>

#include <fmt/format.h>

#include "quelmar/access/field_readers.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/base/refusable.hpp"
#include "quelmar/grep_mesh/wall_edit_refusal.hpp"
#include "quelmar/visitors/visit_steps.hpp"
#include "quelmar/wall_constraints/wall_id_parameter.hpp"
#include "quelmar/wall_csg/field_lookup.hpp"
#include "quelmar/wall_csg/straight_wall_line.hpp"
#include "quelmar/writeback/delete_edit.hpp"
#include "quelmar/writeback/id_renewal.hpp"

namespace quelmar {

namespace {

// Both limits are in feet. The tests against them are written as !(difference <= limit), so a NaN
// difference is refused instead of slipping through.
constexpr double kSameElevation = 1e-6;
constexpr double kSamePlanPoint = 1e-5;

std::unexpected<std::string> refuse(std::string text) { return std::unexpected(std::move(text)); }

const LevelElevation* find_level(const std::vector<LevelElevation>& levels, std::int64_t id) {
  for (const LevelElevation& l : levels)
    if (l.id == id) return &l;
  return nullptr;
}

// True when the wall's integer parameters hold a nonzero bottom or top attachment flag. Entries of
// another shape, and flags whose value is not an integer, are passed over and count as not
// attached.
bool attached(const DecodedRecord& record) {
  for (const Object* set : pointed_objects(record, 0, "m_pParamValueSetInt")) {
    const ArchiveValue* list_value = set->field("m_paramSet");
    const auto* list = list_value ? list_value->get_if<av::List>() : nullptr;
    if (!list) continue;
    for (const ArchiveValue& item : list->items) {
      const auto* entry = item.get_if<av::Obj>();
      if (!entry) continue;
      const auto param = field_element_id(*entry, "m_paramId");
      if (param != kWallBottomAttachedParam && param != kWallTopAttachedParam) continue;
      const auto value = int_of(entry->field("m_value"));
      if (value && *value != 0) return true;
    }
  }
  return false;
}

}  // namespace

std::expected<std::uint64_t, std::string> locate_constrained_wall_line(const DecodedRecord& record,
                                                                       const WallEndpoints& ends,
                                                                       std::string_view operation) {
  // The two z values must be equal exactly, without a tolerance. The cast in the loop also turns a
  // finite double beyond float range, such as 1e39, into infinity, so it is refused.
  bool finite = ends[2] == ends[5];
  for (const double v : ends) finite = finite && std::isfinite(static_cast<float>(v));
  if (!finite) return refuse("wall constraint requires finite horizontal endpoints");
  const Object* root = record.root();
  if (!root) return refuse("missing wall driver");
  if (root->locked_flag() == true) return refuse("wall is pinned");
  if (attached(record))
    return refuse(fmt::format("wall {} requires a wall without attachments", operation));
  const auto driver = single_target(record, 0, "m_pCurveDriver");
  if (!driver) return refuse("missing wall driver");
  const auto curve = single_target(record, *driver, "m_pCrv");
  if (!curve) return refuse("missing driven wall line");
  const auto line = read_straight_wall_line(record.objects[*curve].object);
  if (!line) return refuse(line.error());
  const auto end = line->end();
  // Start is compared with start and end with end, so the same line given in reverse is refused.
  // For a stored line from (0, 0) to (4, 0), a request ending at (5, 0) is 1 ft off and fails.
  if (!(std::hypot(line->start[0] - ends[0], line->start[1] - ends[1]) <= kSamePlanPoint) ||
      !(std::hypot(end[0] - ends[3], end[1] - ends[4]) <= kSamePlanPoint))
    return refuse("wall constraint must keep both plan endpoints");
  return *curve;
}

// Nearly all checks come before the first write, but a few refusals can still follow it, so a
// refused record may be partly changed and must not be stored.
NumbersOrRefusal set_wall_base_level(const std::vector<LevelElevation>& levels,
                                     WallBaseBindingCell& cell, std::int64_t wall_id,
                                     const WallEndpoints& ends, std::int64_t new_level,
                                     const ClassTable& table, DecodedRecord& record) {
  const Object* root = record.root();
  if (!root || (!object_class_is(table, *root, "SWall") && !object_class_is(table, *root, "VWall")))
    return refuse("wall base constraint requires a native straight wall");
  if (auto tied = native_wall_edit_refusal(table, record, wall_id)) return refuse(std::move(*tied));
  if (auto cutout = wall_cutout_refusal(static_cast<std::uint64_t>(wall_id), table, record))
    return refuse(std::move(*cutout));
  const auto curve = locate_constrained_wall_line(record, ends, "base constraint");
  if (!curve) return refuse(curve.error());
  if (!object_class_is(table, record.objects[*curve].object, "GLine"))
    return refuse("wall driving curve is not a straight line");
  const auto base = field_element_id(*root, "m_assocLevelId");
  if (!base) return refuse("wall has no base level");
  const auto top = field_element_id(*root, "m_upToLevelId");
  if (!top) return refuse("wall has no top constraint");
  const LevelElevation* old_level = find_level(levels, *base);
  if (!old_level) return refuse("wall refers to a missing project level");
  const LevelElevation* wanted = find_level(levels, new_level);
  if (!wanted) return refuse("requested wall base is not a project level");
  // A top of −1 stands for no top level and needs no lookup; another id must be among the
  // project's levels.
  if (*top != -1 && !find_level(levels, *top)) return refuse("wall top level is missing");

  const ArchiveValue* origin = record.objects[*curve].object.field("m_origin");
  const auto origin_numbers = origin ? origin->collect_numbers() : std::vector<double>{};
  if (origin_numbers.size() < 3) return refuse("malformed wall axis");
  // The line is stored at the elevation of its level, not at the physical base: with the level at
  // 0 and an offset of 1, its z must be 0.
  if (!std::isfinite(origin_numbers[2]) ||
      !(std::abs(origin_numbers[2] - old_level->elevation_ft) <= kSameElevation))
    return refuse("wall driving line does not match its stored base datum");

  const auto params = single_target(record, 0, "m_pParamValueSetDouble");
  if (!params) return refuse("wall has no native offset parameters");
  ArchiveValue* set_value = record.objects[*params].object.field("m_paramSet");
  auto* set = set_value ? set_value->get_if<av::List>() : nullptr;
  if (!set) return refuse("malformed wall double parameter set");
  const auto offset = param_set_number(set->items, kWallBaseOffsetParam);
  if (!offset || !std::isfinite(*offset)) return refuse("wall has no finite native base offset");
  const auto computed = param_set_number(set->items, kWallComputedOffsetParam);
  if (!computed || !std::isfinite(*computed))
    return refuse("wall has no finite computed base offset");
  // The physical base is the level's elevation plus the offset, and both stored offsets and the
  // requested z must agree on it within 1e-6: level 0 and offset 1 need a request at z = 1.
  const double physical = old_level->elevation_ft + *offset;
  if (!std::isfinite(physical) || !(std::abs(*offset - *computed) <= kSameElevation) ||
      !(std::abs(physical - ends[2]) <= kSameElevation))
    return refuse("wall base constraint must keep the physical base elevation");

  *cell = WallBaseBinding{*base, *top, new_level};
  // The cell is filled before this return, so the header edit finds its binding and also ends with
  // no change, instead of refusing for a missing one.
  if (new_level == *base) return std::vector<std::uint64_t>{};

  // With the base at 1 ft and the new level at 3 ft, the offset becomes −2. Adding it back catches
  // rounding: with a level at 1e17 the 1 ft is lost, the sum gives 0, and the move is refused.
  const double new_offset = physical - wanted->elevation_ft;
  if (!std::isfinite(new_offset) ||
      !(std::abs(wanted->elevation_ft + new_offset - physical) <= kSameElevation))
    return refuse("wall has an unrepresentable base offset");
  for (ArchiveValue& item : set->items) {
    auto* entry = item.get_if<av::Obj>();
    if (!entry) continue;
    const auto param = field_element_id(*entry, "m_paramId");
    if (param != kWallBaseOffsetParam && param != kWallComputedOffsetParam) continue;
    ArchiveValue* value = entry->field("m_value");
    if (!value) return refuse("malformed wall offset parameter");
    *value = av::F64{new_offset};
  }
  if (auto replaced =
          replace_element_id_in_value(*record.objects[0].object.field("m_assocLevelId"), new_level);
      !replaced)
    return refuse(replaced.error());
  // The earlier check only counted the numbers found within the value; writing z needs a list with
  // an item at index 2.
  ArchiveValue* axis = record.objects[*curve].object.field("m_origin");
  auto* axis_list = axis ? axis->get_if<av::List>() : nullptr;
  if (!axis_list) return refuse("malformed wall axis");
  if (axis_list->items.size() <= 2) return refuse("missing wall axis elevation");
  axis_list->items[2] = av::F64{wanted->elevation_ft};

  std::vector<std::uint64_t> changed{0, *curve, *params};
  auto parameter = set_wall_id_parameter(record, kWallBaseConstraintParam, new_level);
  if (!parameter) return refuse(parameter.error());
  if (*parameter) changed.push_back(**parameter);
  return changed;
}

std::expected<void, std::string> insert_level_dependency(ListItems& list, const ArchiveValue& entry,
                                                         std::int64_t level) {
  std::size_t at = list.size();
  // The scan goes on after the insert place is found, because a later entry may already name the
  // level. In {3, 20}, 15 goes in at index 1 and 25 at the end. Entries without an id are skipped.
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto id = element_id_of_value(list[i]);
    if (!id) continue;
    if (*id == level) return {};
    if (*id > level && at == list.size()) at = i;
  }
  ArchiveValue copy = entry;
  if (auto replaced = replace_element_id_in_value(copy, level); !replaced) return replaced;
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(copy));
  return {};
}

NumbersOrRefusal rebind_wall_base_level(const WallBaseBindingCell& cell, DecodedRecord& record) {
  if (!cell || !*cell) return refuse("missing wall base binding");
  const WallBaseBinding binding = **cell;
  if (binding.new_base == binding.old_base) return std::vector<std::uint64_t>{};
  const auto header = single_target(record, 0, "m_parents");
  if (!header) return refuse("wall header has no dependency parents");
  ArchiveValue* deletion = record.objects[*header].object.field("m_deletion");
  auto* list = deletion ? deletion->get_if<av::List>() : nullptr;
  if (!list) return refuse("wall header has no level dependency list");
  const ArchiveValue* base_entry = nullptr;
  bool has_top = false;
  for (const ArchiveValue& item : list->items) {
    const auto id = element_id_of_value(item);
    if (id == binding.old_base && !base_entry) base_entry = &item;
    if (id == binding.top) has_top = true;
  }
  if (!base_entry) return refuse("wall header does not reference its base level");
  if (binding.top > 0 && !has_top) return refuse("wall header does not reference its top level");
  // Copied by value because base_entry points into the list, and the removal and insertion below
  // may move or destroy what it points to.
  const ArchiveValue entry = *base_entry;
  if (binding.top != binding.old_base) remove_element_id_values(list->items, binding.old_base);
  if (auto inserted = insert_level_dependency(list->items, entry, binding.new_base); !inserted)
    return refuse(inserted.error());
  return std::vector<std::uint64_t>{*header};
}

std::vector<RecordEdit> wall_base_level_edits(std::int64_t wall_id, std::int64_t level_id,
                                              const WallEndpoints& ends, ProjectLevels levels) {
  const std::string label = fmt::format("set wall {} base level to {}", wall_id, level_id);
  auto cell = std::make_shared<std::optional<WallBaseBinding>>();
  RecordEdit element;
  element.label = label;
  element.element_id = static_cast<std::uint64_t>(wall_id);
  element.record_kind = static_cast<std::uint8_t>(RecordKind::Element);
  element.listed_element_only = true;
  // The edit may run more than once (a retried commit): each run starts
  // from the cell it leaves for the header edit, never consuming it.
  element.edit_fn = [levels, cell, wall_id, ends, level_id](const ClassTable& table,
                                                            DecodedRecord& record) mutable {
    // Without levels the edit runs on an empty list and refuses at the level lookup at the latest.
    // Static, so the reference passed on stays valid and no vector is copied.
    static const std::vector<LevelElevation> kNone;
    return set_wall_base_level(levels ? *levels : kNone, cell, wall_id, ends, level_id, table,
                               record);
  };
  RecordEdit header;
  header.label = label;
  header.element_id = static_cast<std::uint64_t>(wall_id);
  header.record_kind = static_cast<std::uint8_t>(RecordKind::Header);
  // Runs on another record of the same wall, so the cell is its only link to what the element edit
  // found.
  header.edit_fn = [cell](const ClassTable&, DecodedRecord& record) {
    return rebind_wall_base_level(cell, record);
  };
  return {std::move(element), std::move(header)};
}

}  // namespace quelmar
