/*
 * Decides the base level, top level, offsets and height of a straight wall for one command, writes
 * them into the decoded records and passes the decision on through a shared context cell. The
 * element step fills the cell; the header step reads it to update the level dependency lists, and
 * the geometry step, where there is one, takes its height and base from it. The element step must
 * therefore run first, as the other two refuse while the cell is empty. Wrapping existing edits
 * and building new ones both lead to the same element and header functions.
 */
#include "quelmar/wall_constraints/wall_level_context.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "quelmar/access/field_readers.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/base/refusable.hpp"
#include "quelmar/visitors/visit_steps.hpp"
#include "quelmar/wall_brep/straight_wall_edit.hpp"
#include "quelmar/wall_constraints/wall_id_parameter.hpp"
#include "quelmar/wall_csg/field_lookup.hpp"
#include "quelmar/writeback/id_renewal.hpp"

namespace quelmar {
namespace {

constexpr double kSameElevation = 1e-6;

std::unexpected<std::string> refuse(std::string text) { return std::unexpected(std::move(text)); }

// The result points into `levels` and is good only while that vector stays alive and unchanged. An
// unknown id gives null, which becomes a refusal wherever the id came from the wall or the
// request.
const LevelElevation* find_level(const std::vector<LevelElevation>& levels, std::int64_t id) {
  for (const LevelElevation& l : levels)
    if (l.id == id) return &l;
  return nullptr;
}

// Every entry of `param` in the list gets `value`.
std::expected<void, std::string> write_param(ListItems& items, std::int64_t param, double value) {
  // A list without the parameter counts as success and gains no entry, so a caller that depends on
  // the write has to check beforehand that the parameter is stored.
  for (ArchiveValue& item : items) {
    auto* entry = item.get_if<av::Obj>();
    if (!entry || field_element_id(*entry, "m_paramId") != param) continue;
    ArchiveValue* stored = entry->field("m_value");
    if (!stored) return std::unexpected("malformed wall parameter");
    *stored = av::F64{value};
  }
  return {};
}

bool top_operation(WallLevelMode mode) {
  return mode == WallLevelMode::DetachTop || mode == WallLevelMode::AttachTop;
}

// Equal neighbours still count as ascending: 30, 30, 31 passes and 31, 30 does not.
bool ascending_ids(const ListItems& items) {
  std::optional<std::int64_t> previous;
  for (const ArchiveValue& item : items) {
    const auto id = element_id_of_value(item);
    if (!id) continue;  // entries without an id do not take part in the order
    if (previous && *id < *previous) return false;
    previous = id;
  }
  return true;
}

bool references(const ListItems& items, std::int64_t level) {
  for (const ArchiveValue& item : items)
    if (element_id_of_value(item) == level) return true;
  return false;
}

// After a modify or copy moved the base or detached the top: every level
// list of the header follows. The position of the header object.
std::expected<std::uint64_t, std::string> rewrite_header_level_lists(const WallLevelContext& c,
                                                                     DecodedRecord& record) {
  const auto header = single_target(record, 0, "m_parents");
  if (!header) return std::unexpected("wall header has no dependency parents");
  // A top that is not bound to a level (-1) is never `top_kept`, and `detached` needs an old top
  // other than -1, so an unconnected wall that stays unconnected sets neither flag.
  const bool base_changed = c.new_base != c.old_base;
  const bool top_kept = c.old_top > 0 && c.new_top == c.old_top;
  const bool detached = c.new_top == -1 && c.old_top != -1;
  for (ObjectField& field : record.objects[*header].object.fields) {
    if (field.name_text() == "m_regenWildcards" ||
        field.name_text() == "m_hasNonDetermRegenChildren")
      continue;
    auto* list = field.value.get_if<av::List>();
    if (!list) continue;
    ListItems& items = list->items;
    const bool deletion = field.name_text() == "m_deletion";
    // With base and top both 30 and a new base 40, m_deletion keeps 30 and gains 40; replacing 30
    // would lose the dependency on the level that still bounds the top. The other lists do not
    // take this branch, and their references to 30 become 40 below.
    if (deletion && base_changed && top_kept && c.old_top == c.old_base) {
      // One level was base and top: it stays (as the top) and the new base joins.
      const ArchiveValue* shared = nullptr;
      for (const ArchiveValue& item : items)
        if (element_id_of_value(item) == c.old_base && !shared) shared = &item;
      if (!shared)
        return std::unexpected("wall header does not reference its shared base and top level");
      // The entry is copied first because `shared` points into the very list that is about to
      // grow, and an insertion can move its items.
      const ArchiveValue entry = *shared;
      if (auto inserted = insert_level_dependency(items, entry, c.new_base); !inserted)
        return std::unexpected(inserted.error());
      continue;
    }
    const bool names_base = references(items, c.old_base);
    const bool names_top = detached && references(items, c.old_top);
    if (!names_base && !names_top) continue;
    // The order has to be tested before any id changes, because the new base id may break it.
    const bool was_ascending = ascending_ids(items);
    // When the old top is also the old base, its entry is spared here and follows the base in the
    // loop below. Otherwise, with base 30 moving to 40 and top 31 detached, 30, 31, 50 becomes 30,
    // 50 and then 40, 50.
    if (detached && c.old_top != c.old_base) remove_element_id_values(items, c.old_top);
    for (ArchiveValue& item : items) {
      if (element_id_of_value(item) != c.old_base) continue;
      if (auto replaced = replace_element_id_in_value(item, c.new_base); !replaced)
        return std::unexpected(replaced.error());
    }
    // The new base may already be in the list: 30, 35, 40 with base 30 moving to 40 becomes 40,
    // 35, 40, sorts to 35, 40, 40 and ends as 35, 40. std::unique drops only neighbouring repeats,
    // so the sort must come first.
    if (was_ascending) {
      std::stable_sort(items.begin(), items.end(),
                       [](const ArchiveValue& a, const ArchiveValue& b) {
                         const auto x = element_id_of_value(a), y = element_id_of_value(b);
                         if (!x || !y) return false;
                         return *x < *y;
                       });
      items.erase(std::unique(items.begin(), items.end(),
                              [](const ArchiveValue& a, const ArchiveValue& b) {
                                const auto x = element_id_of_value(a);
                                return x && x == element_id_of_value(b);
                              }),
                  items.end());
    } else if (deletion) {
      // Out of order: keep the first reference to the new base only.
      bool seen = false;
      erase_if(items, [&](const ArchiveValue& item) {
        if (element_id_of_value(item) != c.new_base) return false;
        // The comma expression notes the first match and returns false, which keeps that entry;
        // later matches return true and are erased. So 50, 40, 40 ends as 50, 40.
        if (!seen) return seen = true, false;
        return true;
      });
    }
  }
  return *header;
}

}  // namespace

std::vector<LevelElevation> levels_by_elevation(std::vector<LevelElevation> levels) {
  // The tie rule matters to keep_wall_level_context, which walks this order backwards: among
  // levels of equal elevation the highest id is met first and wins.
  std::stable_sort(levels.begin(), levels.end(),
                   [](const LevelElevation& a, const LevelElevation& b) {
                     if (a.elevation_ft != b.elevation_ft) return a.elevation_ft < b.elevation_ft;
                     return a.id < b.id;
                   });
  return levels;
}

void keep_wall_constraints(std::vector<RecordEdit>& edits, ProjectLevels levels,
                           const WallLevelRequest& request) {
  // The element and header closures hold this one cell, which is how the header edit learns what
  // the element edit decided.
  auto context = std::make_shared<std::optional<WallLevelContext>>();
  for (RecordEdit& edit : edits) {
    edit.root_only = false;  // the constraint checks read the whole record
    if (edit.record_kind == static_cast<std::uint8_t>(RecordKind::Element)) {
      // The init-capture moves the old edit_fn out before the new closure is assigned over it, so
      // the wrapper owns the edit it later calls.
      edit.edit_fn = [levels, request, context, wrapped = std::move(edit.edit_fn)](
                         const ClassTable& table, DecodedRecord& record) mutable {
        // An empty list stands in when there are no project levels, so the base level lookup fails
        // and the edit is refused instead of dereferencing `levels`. Clearing the cell before each
        // run keeps a decision from an earlier run away from the header edit if this one is
        // refused before it decides.
        static const std::vector<LevelElevation> kNone;
        *context = std::nullopt;
        return keep_wall_level_context(levels ? *levels : kNone, request, context, wrapped, table,
                                       record);
      };
    } else if (edit.record_kind == static_cast<std::uint8_t>(RecordKind::Header)) {
      edit.edit_fn = [context, wrapped = std::move(edit.edit_fn)](const ClassTable& table,
                                                                  DecodedRecord& record) {
        return keep_wall_header_levels(context, wrapped, table, record);
      };
    }
  }
}

std::expected<double, std::string> wall_height_from_constraints(
    std::int64_t top_level, const std::vector<LevelElevation>& levels,
    std::span<const ArchiveValue> double_params, double physical_base) {
  if (top_level == -1) {
    auto height = param_set_number(double_params, kWallUnconnectedHeightParam);
    if (!height) height = param_set_number(double_params, kWallUserHeightParam);
    if (!height) return std::unexpected("wall has no stored height");
    return *height;
  }
  const LevelElevation* top = find_level(levels, top_level);
  if (!top) return std::unexpected("wall top level is missing");
  const double offset = param_set_number(double_params, kWallTopOffsetParam).value_or(0);
  // With the top level at 20 ft, an offset of 0.5 and a base at 12 the height is 8.5. A base above
  // the top gives a negative result here, which keep_wall_level_context refuses later.
  return top->elevation_ft + offset - physical_base;
}

// Reads and checks the stored constraints, lets the mode decide levels, height and offsets, and
// only then starts to write. A refusal after the first write leaves the record partly changed, so
// such a record must be dropped. The returned positions may repeat, for instance when base and top
// both change in the same id parameter set.
NumbersOrRefusal keep_wall_level_context(const std::vector<LevelElevation>& levels,
                                         const WallLevelRequest& request,
                                         WallLevelContextCell& cell, const RecordEditFn& curve_edit,
                                         const ClassTable& table, DecodedRecord& record) {
  const WallLevelMode mode = request.mode;
  const double z0 = request.ends[2];
  // A modify or copy brings its own line: only the constraint commands must
  // keep the stored one.
  if (mode != WallLevelMode::ModifyWall) {
    const auto curve = locate_constrained_wall_line(
        record, request.ends,
        mode == WallLevelMode::SetBaseElevation ? "base offset" : "top constraint");
    if (!curve) return refuse(curve.error());
  }

  const Object& root = record.objects[0].object;
  const auto b0 = field_element_id(root, "m_assocLevelId");
  if (!b0) return refuse("wall has no base level");
  const auto t0 = field_element_id(root, "m_upToLevelId");
  if (!t0) return refuse("wall has no top constraint");
  const auto params = single_target(record, 0, "m_pParamValueSetDouble");
  if (!params) return refuse("wall has no native offset parameters");
  ArchiveValue* set_value = record.objects[*params].object.field("m_paramSet");
  auto* set = set_value ? set_value->get_if<av::List>() : nullptr;
  if (!set) return refuse("invalid wall parameters");
  const auto base_offset = param_set_number(set->items, kWallBaseOffsetParam);
  if (!base_offset) return refuse("wall has no stored base offset");
  const LevelElevation* base = find_level(levels, *b0);
  if (!base) return refuse("wall refers to a missing project level");

  // The base level stays, except for a modified wall whose line left it.
  std::int64_t b1 = *b0;
  const LevelElevation* new_base = base;
  std::int64_t t1 = *t0;
  double height = 0;
  std::optional<double> top_offset;
  bool write_user_height = false;
  if (mode == WallLevelMode::ModifyWall) {
    // A base level at 10 ft with offset 2 and a new z0 of 12 keeps its level, even if another
    // level lies at 12. The negated comparison also sends a NaN difference into the search.
    if (!(std::abs(*base_offset + base->elevation_ft - z0) < kSameElevation)) {
      // The highest level at most 0.05 ft above the new base, else the lowest.
      const std::vector<LevelElevation> sorted = levels_by_elevation(levels);
      const LevelElevation* chosen = sorted.empty() ? nullptr : &sorted.front();
      for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
        // With levels at 0, 10 and 20 ft, a z0 of 9.97 picks the level at 10 and later gets the
        // offset -0.03, while 9.9 falls back to the level at 0. A z0 of -5 matches none and keeps
        // the lowest level.
        if (it->elevation_ft <= z0 + 0.05) {
          chosen = &*it;
          break;
        }
      }
      if (!chosen) return refuse("wall refers to a missing project level");
      b1 = chosen->id;
      // The level is looked up again in `levels` because `chosen` points into `sorted`, which ends
      // with this block, while `new_base` is used to the end of the function.
      new_base = find_level(levels, b1);
    }
    // In this mode `level` is a flag and not an id.
    if (request.level == 1) {
      height = request.value;
      t1 = -1;
      top_offset = 0.0;
      write_user_height = true;
    } else {
      // The old top constraint still holds, so a bound top stays where it is and the height
      // absorbs the move: with the top at 20 ft, raising the base from 10 to 12 shortens the wall
      // to 8. An unconnected wall keeps its stored height.
      auto h = wall_height_from_constraints(*t0, levels, set->items, z0);
      if (!h) return refuse(h.error());
      height = *h;
    }
  } else if (mode == WallLevelMode::SetBaseElevation) {
    // write_param passes silently over an absent parameter, so the computed offset is required
    // here, before anything is written.
    if (!param_set_number(set->items, kWallComputedOffsetParam))
      return refuse("wall has no stored computed base offset");
    if (*t0 != -1 && (!param_set_number(set->items, kWallTopOffsetParam) ||
                      !param_set_number(set->items, kWallUnconnectedHeightParam)))
      return refuse("wall has incomplete native top parameters");
    auto h = wall_height_from_constraints(*t0, levels, set->items, z0);
    if (!h) return refuse(h.error());
    height = *h;
  } else {
    const double physical = base->elevation_ft + *base_offset;
    // A top command may not move the foot of the wall: a base level at 10 ft with offset 2 accepts
    // only a z0 of 12, give or take 1e-6.
    if (!std::isfinite(physical) || !(std::abs(physical - z0) <= kSameElevation))
      return refuse("wall top constraint must keep the physical base elevation");
    const auto stored_top_offset = param_set_number(set->items, kWallTopOffsetParam);
    if (!stored_top_offset || !param_set_number(set->items, kWallUnconnectedHeightParam) ||
        !param_set_number(set->items, kWallUserHeightParam))
      return refuse("wall has incomplete native top parameters");
    if (mode == WallLevelMode::AttachTop) {
      if (!std::isfinite(request.value) || request.level <= 0)
        return refuse("invalid requested wall top level or offset");
      const LevelElevation* top = find_level(levels, request.level);
      if (!top) return refuse("requested wall top is not a project level");
      // With the requested level at 20 ft, an offset of -1 and the physical base at 12, the height
      // becomes 7.
      height = top->elevation_ft + request.value - physical;
      t1 = request.level;
      top_offset = request.value;
    } else {
      if (request.value != 0) return refuse("invalid requested wall top level or offset");
      if (*t0 == -1) {
        auto h = wall_height_from_constraints(*t0, levels, set->items, z0);
        if (!h) return refuse(h.error());
        height = *h;
      } else {
        const LevelElevation* top = find_level(levels, *t0);
        if (!top) return refuse("wall top level is missing");
        // Detaching leaves the top where it was: a level at 20 ft with offset 0.5 over a base at
        // 12 gives 8.5, which is then stored as the unconnected height.
        height = top->elevation_ft + *stored_top_offset - physical;
      }
      t1 = -1;
      top_offset = 0.0;
      write_user_height = true;
    }
  }
  if (!std::isfinite(z0) || !std::isfinite(height) || !(height > 0))
    return refuse("wall height or elevation is invalid");
  // What Revit stores is single precision: the top must stay above the base there too.
  const float top32 = static_cast<float>(z0 + height);
  // Far from zero a small height can vanish in a float: near 1,000,000 neighbouring floats are
  // 0.0625 apart, so a height of 0.01 rounds back to the base. A modified wall is not held to this
  // check.
  if (mode != WallLevelMode::ModifyWall &&
      (!std::isfinite(top32) || !(top32 > static_cast<float>(z0))))
    return refuse("wall top must be higher than its physical base");

  if (mode == WallLevelMode::SetBaseElevation || mode == WallLevelMode::ModifyWall) {
    // The offset is measured from the level chosen above, so a wall at 12 ft that moved to a level
    // at 10 stores 2. The top commands skip this because they have already matched z0 to the
    // stored offset.
    const double offset = z0 - new_base->elevation_ft;
    for (const std::int64_t p : {kWallBaseOffsetParam, kWallComputedOffsetParam})
      if (auto w = write_param(set->items, p, offset); !w) return refuse(w.error());
  }
  // This tests whether a top offset was decided, not its value, so the 0.0 of a detached top is
  // written too.
  if (top_offset)
    if (auto w = write_param(set->items, kWallTopOffsetParam, *top_offset); !w)
      return refuse(w.error());
  if (write_user_height)
    if (auto w = write_param(set->items, kWallUserHeightParam, height); !w)
      return refuse(w.error());
  if (auto w = write_param(set->items, kWallUnconnectedHeightParam, height); !w)
    return refuse(w.error());
  if (b1 != *b0) {
    // The field can be dereferenced unchecked because b0 was read from it above; the same holds
    // for m_upToLevelId and t0 below.
    if (auto replaced =
            replace_element_id_in_value(*record.objects[0].object.field("m_assocLevelId"), b1);
        !replaced)
      return refuse(replaced.error());
  }
  if (t1 != *t0) {
    if (auto replaced =
            replace_element_id_in_value(*record.objects[0].object.field("m_upToLevelId"), t1);
        !replaced)
      return refuse(replaced.error());
  }
  std::vector<std::uint64_t> changed{0, *params};
  if (b1 != *b0) {
    auto parameter = set_wall_id_parameter(record, kWallBaseConstraintParam, b1);
    if (!parameter) return refuse(parameter.error());
    if (*parameter) changed.push_back(**parameter);
  }
  // A top command writes the id parameter even when the level is unchanged, as when a wall is
  // attached again to its own level with another offset. A wall without such an entry is accepted
  // and adds no position.
  if (top_operation(mode) || t1 != *t0) {
    auto parameter = set_wall_id_parameter(record, kWallHeightTypeParam, t1);
    if (!parameter) return refuse(parameter.error());
    if (*parameter) changed.push_back(**parameter);
  }

  *cell =
      WallLevelContext{*b0, b1, *t0, t1, top_operation(mode), new_base->elevation_ft, z0, height};
  auto curve_changes = curve_edit(table, record);
  if (!curve_changes) return refuse(curve_changes.error());
  changed.insert(changed.end(), curve_changes->begin(), curve_changes->end());

  // The curve edit put the line at z0; the driving line lies on its base
  // level's datum, the offsets say how far above it the wall stands.
  const auto driver = single_target(record, 0, "m_pCurveDriver");
  if (!driver) return refuse("missing wall driver");
  const auto line = single_target(record, *driver, "m_pCrv");
  if (!line) return refuse("missing driven wall line");
  ArchiveValue* axis = record.objects[*line].object.field("m_origin");
  auto* axis_list = axis ? axis->get_if<av::List>() : nullptr;
  if (!axis_list) return refuse("malformed wall axis");
  if (axis_list->items.size() < 3) return refuse("missing wall axis elevation");
  // This must follow the curve edit, which would otherwise overwrite it with z0. For a wall at 12
  // ft on a level at 10 the line is stored at 10, and the base offset of 2 carries the rest.
  axis_list->items[2] = av::F64{new_base->elevation_ft};
  changed.push_back(*line);
  return changed;
}

NumbersOrRefusal keep_wall_header_levels(const WallLevelContextCell& cell,
                                         const RecordEditFn& box_edit, const ClassTable& table,
                                         DecodedRecord& record) {
  if (!cell || !*cell) return refuse("missing wall level context");
  const WallLevelContext context = **cell;
  std::vector<std::uint64_t> changed;
  // A top command that keeps its level leaves the dependency list alone and goes straight to the
  // box edit.
  if (context.top_command && context.new_top != context.old_top) {
    const auto header = single_target(record, 0, "m_parents");
    if (!header) return refuse("wall header has no dependency parents");
    ArchiveValue* deletion = record.objects[*header].object.field("m_deletion");
    auto* list = deletion ? deletion->get_if<av::List>() : nullptr;
    if (!list) return refuse("wall header has no level dependency list");
    const ArchiveValue* base_entry = nullptr;
    bool has_old_top = false;
    for (const ArchiveValue& item : list->items) {
      const auto id = element_id_of_value(item);
      if (id == context.new_base && !base_entry) base_entry = &item;
      if (id == context.old_top) has_old_top = true;
    }
    if (!base_entry) return refuse("wall header does not reference its base level");
    // Both the removal and the insertion below can shift the list's items, so the base entry is
    // copied before `base_entry` goes stale.
    const ArchiveValue entry = *base_entry;
    // An old top that is also the base stays, since the wall still depends on it. Otherwise, with
    // base 30, old top 31 and new top 32, the list 30, 31 loses 31 and gains 32; on detaching, the
    // new top is -1 and nothing is inserted.
    if (context.old_top > 0 && context.old_top != context.new_base) {
      if (!has_old_top) return refuse("wall header does not reference its previous top level");
      remove_element_id_values(list->items, context.old_top);
    }
    if (context.new_top > 0)
      if (auto inserted = insert_level_dependency(list->items, entry, context.new_top); !inserted)
        return refuse(inserted.error());
    changed.push_back(*header);
  } else if (!context.top_command) {
    const bool base_changed = context.new_base != context.old_base;
    const bool detached = context.new_top == -1 && context.old_top != -1;
    // SetBaseElevation changes neither level id, so only ModifyWall gets to the rewrite.
    if (base_changed || detached) {
      auto rewritten = rewrite_header_level_lists(context, record);
      if (!rewritten) return refuse(rewritten.error());
      changed.push_back(*rewritten);
    }
  }
  auto box = box_edit(table, record);
  if (!box) return refuse(box.error());
  changed.insert(changed.end(), box->begin(), box->end());
  return changed;
}

std::vector<RecordEdit> wall_level_edits(std::int64_t wall_id, const std::string& label,
                                         const WallLevelRequest& request, ProjectLevels levels) {
  const auto id = static_cast<std::uint64_t>(wall_id);
  auto make = [&](RecordKind kind, RecordEditFn fn) {
    RecordEdit e;
    e.label = label;
    e.element_id = id;
    e.record_kind = static_cast<std::uint8_t>(kind);
    e.edit_fn = std::move(fn);
    e.listed_element_only = true;
    return e;
  };
  const auto& e = request.ends;
  // The plan line stays; the curve edit rewrites it at the physical base and
  // keeps the height the wrapper wrote into the parameters.
  auto curve_request = wall_curve_request(wall_id, {e[0], e[1], e[2]}, {e[3], e[4], e[5]}, {});
  // A request that cannot be built still yields one edit, which refuses with that error when it
  // runs, so callers get the failure in the same way as that of any other edit.
  if (!curve_request) {
    const std::string text = curve_request.error();
    return {
        make(RecordKind::Element, [text](const ClassTable&, DecodedRecord&) -> NumbersOrRefusal {
          return std::unexpected(text);
        })};
  }
  // The three edits share two cells: `context` carries the level decision and `cells` is handed to
  // the curve, geometry and box functions in turn. Both are held by shared_ptr because the
  // closures outlive this function.
  auto context = std::make_shared<std::optional<WallLevelContext>>();
  auto cells = std::make_shared<WallEditCells>();
  std::vector<RecordEdit> edits;
  // Each run starts the shared state afresh: a commit may run an edit again.
  edits.push_back(
      make(RecordKind::Element, [levels, request, context, cells, r = *curve_request](
                                    const ClassTable& table, DecodedRecord& record) mutable {
        static const std::vector<LevelElevation> kNone;
        *context = std::nullopt;
        *cells = {};
        // `r` is captured by reference to the outer closure's own copy, which is sound because
        // `curve` is used only during this call.
        const RecordEditFn curve = [&r, cells](const ClassTable& t, DecodedRecord& rec) {
          return rewrite_wall_curve(r, *cells, t, rec);
        };
        return keep_wall_level_context(levels ? *levels : kNone, request, context, curve, table,
                                       record);
      }));
  edits.push_back(make(RecordKind::Graphics, [context, cells, r = *curve_request](
                                                 const ClassTable& table, DecodedRecord& record) {
    // An empty cell means that the element edit has not run or was refused before it decided, so
    // there is no height to build from.
    if (!*context) return NumbersOrRefusal(std::unexpected("missing wall level context"));
    // A plain box of the decided height on the physical base.
    WallCurveRequest solid = r;
    solid.height = (*context)->height;
    solid.base_elevation = (*context)->physical_base;
    solid.solid = WallSolidDemand::PlainBox;
    return rebuild_wall_geometry(solid, *cells, table, record);
  }));
  edits.push_back(
      make(RecordKind::Header, [context, cells](const ClassTable& table, DecodedRecord& record) {
        // The box writer needs only the shared cells and the record, so this adapter drops the
        // class table to fit the RecordEditFn signature.
        const RecordEditFn box = [cells](const ClassTable&, DecodedRecord& rec) {
          return write_wall_box(*cells, rec);
        };
        return keep_wall_header_levels(context, box, table, record);
      }));
  return edits;
}

}  // namespace quelmar
