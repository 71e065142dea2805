/*
 * Turns a pick or a drag on the plan into a rectangular hole in a straight wall, with or without a
 * door or window leaf. Changes are planned first on a copy: drafted_layout_of finds the layout,
 * plan_drafted_opening checks the hole against it, and only then do cut_drafted_opening and
 * apply_drafted_openings write. Before their first write both call hold_document_whole, so a
 * refusal up to that point leaves the model untouched. The shared state is `Model::wall_bases`: a
 * wall already kept there or read from a record is changed under its own id, while a wall drawn
 * since opening can be replaced by a new authored one. The last functions only read that store, to
 * gather a wall's leaves and to draw door swings.
 */
#include "src/model/edits/drafted_openings.hpp"

#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

#include "quelmar/base/units.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/catalogue_info.hpp"
#include "src/model/edits/document_whole.hpp"
#include "src/model/edits/drafted_walls.hpp"
#include "src/model/edits/mesh_builder.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/opening_leaves.hpp"
#include "src/model/element_build.hpp"
#include "src/model/model_levels.hpp"
#include "src/model/native_mesh.hpp"

namespace dorvek {
namespace {

using quelmar::kFeetPerMillimetre;
using quelmar::kMillimetresPerFoot;
// In feet, like the layout, while the two limits with Mm in their names are compared with the
// caller's millimetres before conversion.
constexpr double kClearance = 2 * kFeetPerMillimetre;      // between openings, and below the top
constexpr double kMinOpeningMm = 100;                      // width and height
constexpr double kEndMargin = 25 * kFeetPerMillimetre;     // at least, from either end
constexpr double kSearchBand = 1200 * kFeetPerMillimetre;  // above the level, for the pick
constexpr double kAlongWallToleranceMm = 500;

std::unexpected<std::string> refuse(std::string_view text) {
  return std::unexpected(std::string(tr(text)));
}

std::string_view cannot_take_openings() {
  return "Геометрический вырез доступен для новой прямой стены или доступной стены с проёмами "
         "DORVEK.";
}

// The layout the document's record gives the element, if it has one.
std::optional<WallLayoutRecord> record_layout(const Model& model, ElementId id) {
  // None also when the element is not in the catalogue or carries no application data, so callers
  // can try this for any id.
  const quelmar::ElementInfo* info = catalogue_info(model, id);
  if (info == nullptr || !info->direct_shape_app_data()) return std::nullopt;
  return parse_wall_openings_record(*info->direct_shape_app_data());
}

// Measured in three dimensions, so a difference in height between the axis ends counts, unlike the
// plan lengths used for directions below.
double axis_length(const WallLayout& layout) {
  const auto& [a, b] = layout.axis;
  return std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
}

// A snapshot for the undo step, detached from the map so later changes to the store do not reach
// it. Null means the wall had no entry.
std::shared_ptr<const WallLayoutRecord> store_entry(const Model& model, ElementId id) {
  const auto it = model.wall_bases.find(id);
  if (it == model.wall_bases.end()) return nullptr;
  return std::make_shared<const WallLayoutRecord>(it->second);
}

// Puts the layout into the wall store as one undo step of its own (the
// caller folds it with the steps it pushed before).
void store_layout(Model& model, ElementId id, WallLayoutRecord after) {
  // Taken before the entry is overwritten, or undo would have nothing to return to. `after` is
  // copied into the store first and moved into the step last, so the order of these statements
  // matters.
  auto before = store_entry(model, id);
  model.wall_bases.insert_or_assign(id, after);
  model.push_undo_step(UndoStep{history::WallBaseChanged{
      std::move(before), std::make_shared<const WallLayoutRecord>(std::move(after)), id}});
}

// The result points into `model.levels`, and add_replacement_wall derives the level's index from
// that address, so it must stay a pointer to an element of that vector. Null only when the model
// has no levels.
const Level* base_level_of(const Model& model, const Element& wall) {
  if (wall.level)
    for (const Level& level : model.levels)
      if (level.id == *wall.level) return &level;
  // Without a usable level id the bottom of the wall's box decides, and failing that the first
  // level is taken.
  if (const Level* level = native_level_for_elevation(model.levels, wall.lo[2], 0.01)) return level;
  return model.levels.empty() ? nullptr : &model.levels.front();
}

constexpr std::int64_t kCurveElemLength = -1004005;     // CURVE_ELEM_LENGTH
constexpr std::int64_t kHostAreaComputed = -1012805;    // HOST_AREA_COMPUTED
constexpr std::int64_t kHostVolumeComputed = -1012806;  // HOST_VOLUME_COMPUTED

// A wall drawn since opening, replaced by an authored wall of the layout:
// the old wall's name and parameters carry over, except the quantities,
// which are the new layout's (the old wall's would still count the cut-out
// volume). One addition step, which the caller coalesces with the removal.
std::expected<ElementId, std::string> add_replacement_wall(Model& model, const Element& old,
                                                           const WallLayoutRecord& layout,
                                                           std::string_view name_key) {
  const Level* level = base_level_of(model, old);
  if (level == nullptr) return refuse("Базовый уровень стены не найден.");
  // add_custom_element wants an index, which is the distance of the pointer from the start of the
  // vector.
  const std::size_t level_index = static_cast<std::size_t>(level - model.levels.data());
  BuiltMesh built = mesh_from_buffers(drafted_wall_buffers(layout.layout));
  const std::string name = tr_format(name_key, model.element_display_name(old));
  const ElementId id = model.add_custom_element("IFCWALL", name, level_index, std::move(built.mesh),
                                                built.box, kDraftedWallColour, std::nullopt);
  Element& wall = model.elements.at(id);
  // Walks the new wall's parameters, not the old one's: a value carries over only where both walls
  // have the parameter, and one found only on the old wall is not added.
  for (auto& [param, value] : wall.params.edit()) {
    if (param == kCurveElemLength || param == kHostAreaComputed || param == kHostVolumeComputed)
      continue;
    for (const auto& [old_param, old_value] : old.params)
      if (old_param == param) {
        value = old_value;
        break;
      }
  }
  // Runs after the copy loop so that the quantities come from the layout that includes the new
  // opening.
  set_drafted_wall_quantities(layout.layout, wall);
  const auto& [start, end] = layout.layout.axis;
  wall.wall_line = WallLine{start, end, layout.layout.height, layout.layout.thickness};
  // The authored entry keeps its own copy of the element, so it is refreshed once the parameters,
  // quantities and wall line are final. back() is this wall's entry only while nothing else has
  // been added since add_custom_element.
  model.custom_elements.back().element = wall;
  return id;
}

// True when the wall can keep its id: its layout is in the store already, or came from the
// document's record. The layout drafted_layout_of makes up for a plain box wall has from_record
// false, so such a wall without an entry gives false.
bool in_place(const Model& model, ElementId id, const WallLayoutRecord& layout) {
  return model.wall_bases.contains(id) || layout.from_record;
}

}  // namespace

// A wall 200 mm thick gives 100 mm; one 30 mm thick would give 15 mm, so the 25 mm minimum
// applies.
double opening_end_margin(const WallLayout& layout) {
  return std::max(layout.thickness / 2, kEndMargin);
}

// Does not look at pins or groups, so it also answers for walls that drafted_layout_of turns down.
std::optional<WallFrame> wall_frame(const Model& model, ElementId id) {
  const Element* wall = model.element(id);
  if (wall == nullptr || !wall->ifc.starts_with("IFCWALL")) return std::nullopt;
  const auto frame_of = [](const WallLayout& layout) {
    return WallFrame{layout.axis[0], layout.axis[1], layout.thickness};
  };
  // The store comes first because it holds edits made since opening, which the document's record
  // does not know.
  if (const auto entry = model.wall_bases.find(id); entry != model.wall_bases.end())
    return frame_of(entry->second.layout);
  if (const auto record = record_layout(model, id)) return frame_of(record->layout);
  if (wall->wall_line)
    return WallFrame{wall->wall_line->start, wall->wall_line->end, wall->wall_line->thickness};
  return std::nullopt;
}

// Returns a copy, so a caller may add openings to it without touching the model until it stores
// the result.
std::optional<WallLayoutRecord> drafted_layout_of(const Model& model, ElementId id) {
  const Element* wall = model.element(id);
  if (wall == nullptr || model.pinned.contains(id)) return std::nullopt;
  if (const auto entry = model.wall_bases.find(id); entry != model.wall_bases.end()) {
    if (model.is_group_member(id)) return std::nullopt;
    return entry->second;
  }
  if (auto record = record_layout(model, id)) {
    if (model.is_group_member(id)) return std::nullopt;
    return record;
  }
  // A wall with neither entry nor record qualifies only with a negative id, a wall line and a
  // shape that is still a plain box, because the layout built here describes nothing but a box.
  if (id < 0 && wall->wall_line && model.catalog.geometry &&
      is_plain_box_wall(*wall, *model.catalog.geometry)) {
    const WallLine& line = *wall->wall_line;
    WallLayoutRecord out;
    out.layout.axis = {line.start, line.end};
    out.layout.thickness = line.thickness;
    out.layout.height = line.height;
    out.opening_count = 0;
    // Together with the missing store entry this makes in_place false, which is how the callers
    // know that the wall has no layout of its own yet.
    out.from_record = false;
    return out;
  }
  return std::nullopt;
}

std::expected<PlannedOpening, std::string> plan_drafted_opening(const Model& model, ElementId id,
                                                                PlanPoint point_mm,
                                                                double level_elevation,
                                                                const OpeningSize& size) {
  // The wall is checked before the numbers, so a wall that cannot take openings gets that reason
  // whatever the size.
  auto layout = drafted_layout_of(model, id);
  if (!layout) return refuse(cannot_take_openings());
  // The wall with its openings is saved as a DirectShape of its own.
  if (auto refused = authored_addition_refusal(model, model.levels.size()))
    return std::unexpected(std::move(*refused));
  const WallLayout& w = layout->layout;
  // The new opening is not in the list yet, so a wall already at the limit is refused.
  if (w.openings.size() >= kMaxWallOpenings)
    return refuse("На этой стене уже 64 геометрических проёма.");
  // Needed apart from the range checks: a comparison with NaN is false, so `width < minimum` alone
  // would let NaN through.
  const bool finite = std::isfinite(size.width_mm) && std::isfinite(size.height_mm) &&
                      std::isfinite(size.sill_mm) && std::isfinite(point_mm[0]) &&
                      std::isfinite(point_mm[1]);
  if (!finite || size.width_mm < kMinOpeningMm || size.height_mm < kMinOpeningMm ||
      size.sill_mm < 0)
    return refuse("Проверьте ширину, высоту и отметку проёма.");
  const auto& [start, end] = w.axis;
  // Turns a sill above the level into a height above the wall's base. With the level at 0 and the
  // base at -100 mm, a sill of 0 gives a bottom of 100 mm.
  const double raw_bottom = size.sill_mm * kFeetPerMillimetre + (level_elevation - start[2]);
  if (raw_bottom < -kClearance)
    return refuse("Низ проёма ниже основания стены. Увеличьте отметку проёма.");
  const double plan = std::hypot(end[0] - start[0], end[1] - start[1]);
  const double ux = (end[0] - start[0]) / plan, uy = (end[1] - start[1]) / plan;
  // The pick's distance along the axis from the start; how far it lies to the side drops out. On
  // an axis from the origin along x, a pick at (2000, 300) mm gives 2000 mm, and a width of 900 mm
  // then runs from 1550 to 2450 mm.
  const double t = ux * (point_mm[0] * kFeetPerMillimetre - start[0]) +
                   uy * (point_mm[1] * kFeetPerMillimetre - start[1]);
  const double half = size.width_mm * kFeetPerMillimetre / 2;
  WallOpening o;
  o.from = t - half;
  o.to = t + half;
  // A bottom up to 2 mm under the base passed the check above and is lifted to the base, so the
  // stored bottom is never negative. The top follows from the lifted bottom and the height stays
  // as asked.
  o.bottom = std::max(raw_bottom, 0.0);
  o.top = o.bottom + size.height_mm * kFeetPerMillimetre;
  const double margin = opening_end_margin(w);
  // Written so that a NaN from a broken axis fails too.
  if (!(o.from >= margin) || !(o.to <= axis_length(w) - margin))
    return refuse("Проём слишком близко к торцу стены.");
  // In a wall 3000 mm high the top may reach 2998 mm: a bottom of 900 mm with a height of 2090 mm
  // fits, with 2100 mm it does not.
  if (!(o.top <= w.height - kClearance))
    return refuse("Проём выше стены. Уменьшите высоту или отметку низа.");
  // Two openings clash only if they come nearer than 2 mm both along the wall and in height. With
  // one ending at 1550 mm, a neighbour from 1551 mm at the same height is refused and one from
  // 1555 mm passes; openings one above the other may share the same stretch of wall.
  for (const WallOpening& other : w.openings)
    if (other.to + kClearance > o.from && o.to + kClearance > other.from &&
        other.top + kClearance > o.bottom && o.top + kClearance > other.bottom)
      return refuse("Проём пересекает другой проём.");
  // The layout goes back without the new opening, which the caller completes and appends.
  return PlannedOpening{std::move(*layout), o};
}

std::expected<std::optional<OpeningSpan>, std::string> locate_opening_span(
    const Model& model, std::size_t level_index, PlanPoint pick_mm, double tolerance_mm,
    const OpeningSize& size, const std::set<ElementId>& skip) {
  if (level_index >= model.levels.size()) return std::optional<OpeningSpan>{};
  const double e = model.levels[level_index].elevation;
  const double px = pick_mm[0] * kFeetPerMillimetre, py = pick_mm[1] * kFeetPerMillimetre;
  struct Best {
    ElementId id;
    double distance, fx, fy, ux, uy, thickness;
  };
  std::optional<Best> best;
  for (const auto& [id, element] : model.elements) {
    if (!element.ifc.starts_with("IFCWALL") || skip.contains(id)) continue;
    // Keeps walls that rise above the level and start at most 1200 mm over it. For a level at 3000
    // mm, a wall from 0 to 3000 mm is skipped, and so is one based at 4300 mm, but one based at
    // 4000 mm stays.
    if (e >= element.hi[2] || element.lo[2] > e + kSearchBand) continue;
    Point3d a{}, b{};
    double thickness = 0;
    // The store goes before the element's own wall line; an element with neither has no axis to
    // measure against and is passed over.
    if (const auto entry = model.wall_bases.find(id); entry != model.wall_bases.end()) {
      std::tie(a, b) = std::pair{entry->second.layout.axis[0], entry->second.layout.axis[1]};
      thickness = entry->second.layout.thickness;
    } else if (element.wall_line) {
      a = element.wall_line->start;
      b = element.wall_line->end;
      thickness = element.wall_line->thickness;
    } else {
      continue;
    }
    const double length = std::hypot(b[0] - a[0], b[1] - a[1]);
    const double inverse = 1 / length;
    // Drops an axis with no length in plan, whose inverse is infinite, and one with NaN
    // coordinates, before the direction is used.
    if (!(std::isfinite(inverse) && inverse > 0)) continue;
    const double ux = (b[0] - a[0]) * inverse, uy = (b[1] - a[1]) * inverse;
    // The clamp keeps the foot on the wall: a pick beyond an end is measured to that end, not to
    // the axis extended.
    const double s = std::clamp((px - a[0]) * ux + (py - a[1]) * uy, 0.0, length);
    const double fx = a[0] + s * ux, fy = a[1] + s * uy;
    const double d = std::hypot(px - fx, py - fy);
    // With a thickness of 200 mm and a tolerance of 500 mm, picks up to 600 mm from the axis
    // count. The negated form also drops a distance that is NaN.
    if (!(d <= thickness / 2 + tolerance_mm * kFeetPerMillimetre)) continue;
    // Strictly nearer, so on equal distances the wall met first stays.
    if (!best || d < best->distance) best = Best{id, d, fx, fy, ux, uy, thickness};
  }
  if (!best) return std::optional<OpeningSpan>{};
  const PlanPoint foot{best->fx * kMillimetresPerFoot, best->fy * kMillimetresPerFoot};
  // Only the nearest wall is planned. If it refuses, its reason is returned and no wall further
  // off is tried.
  if (auto planned = plan_drafted_opening(model, best->id, foot, e, size); !planned)
    return std::unexpected(std::move(planned.error()));
  return OpeningSpan{foot, best->id, std::atan2(best->uy, best->ux),
                     best->thickness * kMillimetresPerFoot};
}

std::expected<ElementId, std::string> add_opening_along_wall(Model& model, std::size_t level_index,
                                                             PlanPoint first_mm,
                                                             PlanPoint second_mm, double height_mm,
                                                             double sill_mm,
                                                             const std::set<ElementId>& skip) {
  // At least the minimum, which a value that is no number also gets.
  const auto at_least = [](double v, double minimum) { return v >= minimum ? v : minimum; };
  // The straight distance between the two points, not its projection on the wall: a drag from (0,
  // 0) to (800, 600) asks for 1000 mm. A short drag of 120 mm becomes 200 mm, centred on the
  // middle of the drag.
  const double dragged = std::hypot(second_mm[0] - first_mm[0], second_mm[1] - first_mm[1]);
  const OpeningSize size{at_least(dragged, 200), at_least(height_mm, 300), at_least(sill_mm, 0)};
  const PlanPoint pick{(first_mm[0] + second_mm[0]) / 2, (first_mm[1] + second_mm[1]) / 2};
  auto span = locate_opening_span(model, level_index, pick, kAlongWallToleranceMm, size, skip);
  if (!span) return std::unexpected(std::move(span.error()));
  if (!*span) return refuse("Укажите проём вдоль прямой стены на текущем плане.");
  // Uses the foot, level and size that locate_opening_span has just planned with; the cut plans
  // them again itself.
  return cut_drafted_opening(model, (*span)->wall, (*span)->foot_mm,
                             model.levels[level_index].elevation, size);
}

std::expected<ElementId, std::string> cut_drafted_opening(Model& model, ElementId id,
                                                          PlanPoint point_mm,
                                                          double level_elevation,
                                                          const OpeningSize& size) {
  auto planned = plan_drafted_opening(model, id, point_mm, level_elevation, size);
  if (!planned) return std::unexpected(std::move(planned.error()));
  // After the planning, so a refused opening does not cause the file to be read, and before the
  // first change, so a failed read leaves the model as it was.
  if (auto whole = hold_document_whole(model); !whole)
    return std::unexpected(std::move(whole.error()));
  planned->opening.empty = true;
  WallLayoutRecord after = planned->wall;
  after.layout.openings.push_back(planned->opening);

  if (in_place(model, id, planned->wall) || is_authored_element_id(id)) {
    // The height of the undo stack before the first step; the steps pushed above it are grouped
    // into one.
    const std::uint64_t mark = model.history->undo.size();
    store_layout(model, id, std::move(after));
    model.group_addition_steps_since(mark);
    // Must follow store_layout, since the wall is rebuilt from the stored layout.
    model.regenerate_wall_geometry();
    return id;
  }
  // A copy, because add_replacement_wall reads the old parameters after it has added an element to
  // the same container.
  const Element old = *model.element(id);
  auto wall = add_replacement_wall(model, old, after, "{0} · с проёмом");
  if (!wall) return wall;
  // Written directly, not through store_layout, so no layout step is pushed for the replacement
  // wall; the next call joins its addition with the old wall's removal.
  model.wall_bases.insert_or_assign(*wall, std::move(after));
  model.coalesce_addition_steps({*wall}, id, true);
  return *wall;
}

std::expected<ElementId, std::string> apply_drafted_openings(Model& model, std::size_t level_index,
                                                             const OpeningSpan& span,
                                                             const OpeningSize& size, bool is_door,
                                                             bool flip) {
  if (level_index >= model.levels.size()) return refuse("Уровень проёма не найден.");
  // Planned afresh against the current model, because the span is a plain value and the wall may
  // have changed since it was located.
  auto planned = plan_drafted_opening(model, span.wall, span.foot_mm,
                                      model.levels[level_index].elevation, size);
  if (!planned) return std::unexpected(std::move(planned.error()));
  if (auto whole = hold_document_whole(model); !whole)
    return std::unexpected(std::move(whole.error()));
  WallOpening& opening = planned->opening;
  opening.is_door = is_door;
  opening.flip = flip;
  opening.empty = false;
  const bool here = in_place(model, span.wall, planned->wall);

  // Taken before the leaf is added, so that the leaf and the changed layout undo together.
  const std::uint64_t mark = model.history->undo.size();
  ElementId wall_id = span.wall;
  WallLayoutRecord after = planned->wall;
  after.layout.openings.push_back(opening);
  if (!here) {
    const Element old = *model.element(span.wall);
    auto wall = add_replacement_wall(model, old, after, "{0} · с проёмами");
    if (!wall) return wall;
    wall_id = *wall;
  }

  BuiltMesh leaf = mesh_from_buffers(opening_leaf_mesh(after.layout, opening));
  char width[32], height[32];
  // Rounded to whole millimetres because the size has been through feet: 900 mm is about 2.9528 ft
  // and could come back a trifle off.
  std::snprintf(width, sizeof width, "%.0f", (opening.to - opening.from) * kMillimetresPerFoot);
  std::snprintf(height, sizeof height, "%.0f",
                (opening.top - opening.bottom) * kMillimetresPerFoot);
  const std::string name =
      tr_format("{0} {1} × {2} мм", tr(is_door ? "Дверь" : "Окно"), width, height);
  const ElementId leaf_id = model.add_custom_element(
      is_door ? "IFCDOOR" : "IFCWINDOW", name, level_index, std::move(leaf.mesh), leaf.box,
      is_door ? kDoorLeafColour : kWindowColour, std::nullopt);
  // The leaf's id exists only now, after the opening was appended, so it is filled in on the last
  // opening before the layout is stored. Without it drafted_wall_and_leaves would refuse the wall.
  after.layout.openings.back().leaf = leaf_id;

  if (here) {
    store_layout(model, wall_id, std::move(after));
    model.group_addition_steps_since(mark);
    model.regenerate_wall_geometry();
  } else {
    model.wall_bases.insert_or_assign(wall_id, std::move(after));
    model.coalesce_addition_steps({wall_id, leaf_id}, span.wall, true);
  }
  return leaf_id;
}

std::optional<std::expected<std::vector<ElementId>, std::string>> drafted_wall_and_leaves(
    const Model& model, ElementId wall) {
  const auto entry = model.wall_bases.find(wall);
  if (entry == model.wall_bases.end()) return std::nullopt;
  std::vector<ElementId> ids{wall};
  for (const WallOpening& o : entry->second.layout.openings) {
    // An empty opening has no leaf to move and does not block the wall.
    if (o.empty) continue;
    // A record read from a file names its leaf by id: the element must
    // still be there and a door or window (Revit may have removed it).
    const Element* leaf = o.leaf ? model.element(*o.leaf) : nullptr;
    // A suppressed leaf counts as gone even though the model still finds it. One bad leaf refuses
    // the whole wall, not just that opening.
    if (leaf == nullptr || model.suppressed.contains(*o.leaf) ||
        !(leaf->ifc.starts_with("IFCDOOR") || leaf->ifc.starts_with("IFCWINDOW")))
      return refuse("Для сохранённой стены не подтверждены связанные окна и двери.");
    ids.push_back(*o.leaf);
  }
  return ids;
}

std::vector<std::array<PlanPoint, 3>> door_swing_figures(const Model& model,
                                                         std::size_t level_index) {
  const double e = level_index < model.levels.size() ? model.levels[level_index].elevation : 0.0;
  std::vector<std::array<PlanPoint, 3>> out;
  for (const auto& [id, entry] : model.wall_bases) {
    // A store entry can be there without its element in the model; such a wall draws nothing.
    if (!model.elements.contains(id)) continue;
    const WallLayout& w = entry.layout;
    const auto& [start, end] = w.axis;
    // The wall may start at most 1200 mm above the level, and its top may lie at most 0.1 ft below
    // it.
    if (!(start[2] <= e + kSearchBand && start[2] + w.height >= e - 0.1)) continue;
    const double plan = std::hypot(end[0] - start[0], end[1] - start[1]);
    const double dx = (end[0] - start[0]) / plan, dy = (end[1] - start[1]) / plan;
    const double nx = -dy, ny = dx;
    const double half = w.thickness / 2;
    for (const WallOpening& o : w.openings) {
      bool door = o.is_door;
      // An opening not marked as a door still counts as one when its leaf element is a door.
      if (!door && o.leaf)
        if (const Element* leaf = model.element(*o.leaf)) door = leaf->ifc.starts_with("IFCDOOR");
      if (!door) continue;
      // Mirrors the figure to the other side of the wall; the hinge stays at the opening's `from`
      // end.
      const double s = o.flip ? -1.0 : 1.0;
      const auto at = [&](double along, double across) {
        return PlanPoint{(start[0] + along * dx + s * across * nx) * kMillimetresPerFoot,
                         (start[1] + along * dy + s * across * ny) * kMillimetresPerFoot};
      };
      // For a wall along x from the origin, 200 mm thick, with a door from 1000 to 1900 mm: hinge
      // (1000, 100), closed end (1900, 100), open end (1000, 1000), so both leaf lines are 900 mm
      // long. Flipped, the y values change sign.
      out.push_back({at(o.from, half), at(o.to, half), at(o.from, o.to - o.from + half)});
    }
  }
  return out;
}

}  // namespace dorvek
