#include "src/export/sheet_publish/section_datums.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <utility>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/native_views/datum_readings.hpp"
#include "quelmar/native_views/fonts.hpp"
#include "src/app/native_sheet/secondary/secondary_view.hpp"
#include "src/app/native_sheet/secondary_datums/datum_readers.hpp"
#include "src/export/sheet_publish/plan_grid_heads.hpp"
#include "src/export/sheet_publish/title_block_paint.hpp"

namespace dorvek::native_sheet {
namespace {

// A level's name and elevation, over its line at the end with a head.
constexpr double kLevelTextMm = 2.5, kLevelTextGapMm = 1;

const quelmar::DecodedRecord* record_of(
    const std::map<std::int64_t, quelmar::DecodedRecord>& records, std::int64_t id) {
  const auto found = records.find(id);
  return found == records.end() || !found->second.root() ? nullptr : &found->second;
}

// The type a level's or grid's record names.
std::optional<std::int64_t> datum_type_of(const quelmar::DecodedRecord& level) {
  return quelmar::positive_field_element_id(*level.root(), "m_attrId");
}

DatumPoint cross(const DatumPoint& a, const DatumPoint& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const DatumPoint& a, const DatumPoint& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The least and greatest of the corners along the direction.
std::pair<double, double> extent_along(const DatumRect& corners, const DatumPoint& along) {
  double low = std::numeric_limits<double>::infinity(), high = -low;
  for (const DatumPoint& c : corners) {
    low = std::min(low, dot(c, along));
    high = std::max(high, dot(c, along));
  }
  return {low, high};
}

}  // namespace

std::optional<DatumPoint> datum_line_direction(const DatumPoint& normal,
                                               const DatumPoint& towards_viewer,
                                               const DatumRect& corners,
                                               const std::optional<std::array<double, 2>>& own) {
  DatumPoint along = cross(normal, towards_viewer);
  const double length = std::sqrt(dot(along, along));
  if (!(length > 1e-12) || !std::isfinite(length)) return std::nullopt;
  for (double& v : along) v /= length;
  if (!own) return along;
  const auto [low, high] = extent_along(corners, along);
  constexpr double kSame = 1e-5;  // feet
  const auto same = [](double a, double b) { return std::abs(a - b) <= kSame; };
  if (same((*own)[0], low) && same((*own)[1], high)) return along;
  if (same((*own)[0], -high) && same((*own)[1], -low))
    return DatumPoint{-along[0], -along[1], -along[2]};
  return std::nullopt;
}

namespace {

// What a view keeps of a datum apart from its own, as points of its plane
// (model feet), end 1 first: the ends it moved and the leaders it draws to
// its heads. A view measures a datum's ends along the line the datum makes
// in it (`datum_line_direction`): the lower end is the free one, the higher
// the one a head stands at by default; it keeps how far it moved each off
// the datum's own, and a leader for each. None when the plane or the
// view's direction make no line, or the view measured the datum's own ends
// elsewhere than its plane lies.
struct ViewDatum {
  std::optional<std::array<DatumPoint, 2>> ends;
  std::array<std::optional<std::array<DatumPoint, 2>>, 2> leaders;
};

std::optional<ViewDatum> view_datum(const DatumRect& corners, const DatumPoint& normal,
                                    const DatumPoint& towards_viewer, const DatumExtent& extent) {
  const auto direction = datum_line_direction(normal, towards_viewer, corners, extent.own_ends);
  if (!direction) return std::nullopt;
  const DatumPoint& along = *direction;
  const auto [low, high] = extent_along(corners, along);
  const double first = dot(corners[0], along);
  // End 1 is the end nearer the plane's first corner.
  const std::size_t free = std::abs(first - low) <= std::abs(first - high) ? 0 : 1;
  ViewDatum out;
  if (extent.free_end_offset || extent.bubble_end_offset) {
    const auto at = [&](double position) {
      DatumPoint p = corners[0];
      for (std::size_t k = 0; k < 3; ++k) p[k] += (position - first) * along[k];
      return p;
    };
    std::array<DatumPoint, 2> ends{};
    ends[free] = at(low + extent.free_end_offset.value_or(0));
    ends[1 - free] = at(high + extent.bubble_end_offset.value_or(0));
    out.ends = ends;
  }
  const auto leader = [](const std::optional<DatumLeader>& l) {
    return l ? std::optional(std::array<DatumPoint, 2>{l->elbow, l->anchor}) : std::nullopt;
  };
  out.leaders[free] = leader(extent.free_end_leader);
  out.leaders[1 - free] = leader(extent.leader);
  return out;
}

}  // namespace

std::set<std::int64_t> datum_record_ids(const Model& model) {
  std::set<std::int64_t> ids;
  for (const Level& level : model.levels) ids.insert(level.id);
  for (const auto& [id, grid] : model.wall_grid.grids)
    if (id > 0) ids.insert(id);
  return ids;
}

std::set<std::int64_t> datum_type_ids(
    const Model& model, const std::map<std::int64_t, quelmar::DecodedRecord>& records) {
  std::set<std::int64_t> ids;
  for (const std::int64_t datum : datum_record_ids(model))
    if (const quelmar::DecodedRecord* record = record_of(records, datum))
      if (const auto type = datum_type_of(*record)) ids.insert(*type);
  return ids;
}

std::map<std::int64_t, DatumHead> datum_heads(const std::vector<DatumDrawing>& datums,
                                              const std::map<std::int64_t, DatumHead>& by_type) {
  std::map<std::int64_t, DatumHead> out;
  for (const DatumDrawing& datum : datums)
    if (const auto head = by_type.find(datum.attributes_id); head != by_type.end())
      out.insert(*head);
  return out;
}

std::optional<std::int64_t> view_datum_extents_id(
    const std::map<std::int64_t, quelmar::DecodedRecord>& records, std::int64_t view) {
  const quelmar::DecodedRecord* record = record_of(records, view);
  return record ? quelmar::positive_field_element_id(*record->root(), "m_extentElemId")
                : std::nullopt;
}

bool three_d_view_shows_datums(const Model& model,
                               const std::map<std::int64_t, quelmar::DecodedRecord>& records,
                               const quelmar::ClassTable& classes, std::int64_t view,
                               const ViewVisibility& shown) {
  if (shown.annotations_excluded) return false;
  const auto extents_id = view_datum_extents_id(records, view);
  if (!extents_id) return false;
  const quelmar::DecodedRecord* extents = record_of(records, *extents_id);
  if (!extents) return true;
  const auto category_of = [&](std::int64_t datum) -> std::optional<std::int64_t> {
    if (std::ranges::any_of(model.levels, [&](const Level& l) { return l.id == datum; }))
      return kLevelsCategory;
    if (std::ranges::any_of(model.wall_grid.grids, [&](const auto& g) { return g.first == datum; }))
      return kGridsCategory;
    return std::nullopt;
  };
  // Whether or not the entry's own extent reads: the view keeps it.
  for (const quelmar::ArchiveValue& item :
       quelmar::native_sheet::read_datum_extents(*extents, classes).extents) {
    const auto* entry = item.get_if<quelmar::av::Obj>();
    const quelmar::ArchiveValue* first = entry ? entry->field("first") : nullptr;
    const auto datum = first ? quelmar::element_id_of_value(*first) : std::nullopt;
    if (!datum) return true;
    if (shown.hidden_elements.contains(*datum)) continue;
    const auto category = category_of(*datum);
    if (!category || !shown.excluded_categories.contains(*category)) return true;
  }
  return false;
}

std::vector<DatumSource> section_datum_sources(
    const Model& model, const std::map<std::int64_t, quelmar::DecodedRecord>& records,
    const quelmar::ClassTable& classes, std::int64_t view) {
  // The heads the view shows or hides apart from the datum types'.
  std::map<std::int64_t, DatumExtent> in_view;
  if (const auto extents_id = view_datum_extents_id(records, view))
    if (const quelmar::DecodedRecord* extents = record_of(records, *extents_id))
      for (DatumExtent& extent : read_datum_extents(*extents, classes))
        in_view.emplace(extent.datum_id, std::move(extent));
  const auto overridden = [&](std::int64_t datum, std::array<bool, 2> heads) {
    const auto found = in_view.find(datum);
    if (found == in_view.end()) return heads;
    const BubbleOverride ends[2] = {found->second.end1_bubble, found->second.end2_bubble};
    for (std::size_t end = 0; end < 2; ++end)
      if (ends[end] != BubbleOverride::Default) heads[end] = ends[end] == BubbleOverride::Show;
    return heads;
  };
  // The ends the view moves off each datum's own, and its leaders.
  const quelmar::DecodedRecord* view_record = record_of(records, view);
  const auto towards_viewer =
      view_record ? read_xyz_field(*view_record->root(), "m_viewDir") : std::nullopt;
  // The sense of a datum's plane is its record's (the model keeps only a
  // grid's line).
  const auto own_ends = [&](DatumSource& source, const quelmar::DecodedRecord& record) {
    const auto found = in_view.find(source.id);
    const auto normal = datum_plane_normal(record, classes);
    if (found == in_view.end() || !towards_viewer || !normal) return;
    if (auto kept = view_datum(source.corners, *normal, *towards_viewer, found->second)) {
      source.view_extent = kept->ends;
      source.leaders = kept->leaders;
    }
  };
  std::vector<DatumSource> out;
  for (const Level& level : model.levels) {
    const quelmar::DecodedRecord* record = record_of(records, level.id);
    const auto corners = record ? datum_plane_corners(*record, classes) : std::nullopt;
    if (!corners) continue;
    DatumSource source;
    source.is_level = true;
    source.id = level.id;
    source.corners = *corners;
    // The plane lies at the level's elevation as the file stored it.
    source.stored_elevation_ft = (*corners)[0][2];
    if (const auto type = datum_type_of(*record)) {
      source.attributes_id = *type;
      if (const quelmar::DecodedRecord* type_record = record_of(records, *type))
        if (const auto heads = level_type_bubble_defaults(*type_record, classes))
          source.heads = {heads->first, heads->second};
    }
    source.heads = overridden(level.id, source.heads);
    own_ends(source, *record);
    out.push_back(std::move(source));
  }
  const GridPlanBubbles& bubbles = model.wall_grid.plan_bubbles;
  for (const auto& [id, grid] : model.wall_grid.grids) {
    DatumSource source;
    source.id = id;
    source.name = grid.name;
    source.corners = {
        DatumPoint{grid.a[0], grid.a[1], grid.z_min}, DatumPoint{grid.b[0], grid.b[1], grid.z_min},
        DatumPoint{grid.b[0], grid.b[1], grid.z_max}, DatumPoint{grid.a[0], grid.a[1], grid.z_max}};
    if (const auto entry = grid_plan_entry(bubbles, grid.name, view); entry && entry->grid == id)
      source.heads = entry->heads;
    if (const quelmar::DecodedRecord* record = record_of(records, id)) {
      if (const auto type = datum_type_of(*record)) source.attributes_id = *type;
      own_ends(source, *record);
    }
    out.push_back(std::move(source));
  }
  return out;
}

std::vector<DatumDrawing> section_datums(const std::vector<DatumSource>& sources,
                                         const SecondaryView& view, const Model& model) {
  const ViewBounds& b = view.bounds;
  DatumView frame;
  frame.origin = view.origin;
  frame.right = view.horz_dir;
  frame.up = view.vert_dir;
  frame.direction = view.depth_dir;
  frame.crop_min = {b.x_min, b.y_min, b.depth_min};
  frame.crop_max = {
      b.x_max, b.y_max,
      std::isfinite(b.depth_max) ? double{b.depth_max} : std::numeric_limits<double>::max()};
  frame.scale = view.scale;
  std::vector<DatumDrawing> out;
  for (const DatumSource& source : sources)
    if (auto drawing = place_datum_in_view(source, frame, model)) {
      const auto finite_point = [](const std::array<double, 2>& p) {
        return std::isfinite(p[0]) && std::isfinite(p[1]);
      };
      const bool finite = std::ranges::all_of(drawing->line, finite_point) &&
                          std::ranges::all_of(drawing->head_points, finite_point) &&
                          std::ranges::all_of(drawing->elbows, [&](const auto& e) {
                            return !e || finite_point(*e);
                          });
      if (!finite) continue;
      // A datum running past the crop ends at it, its heads there, as a
      // cropped view draws it: a level's plane is often many times wider
      // than the section that shows it.
      const std::size_t along = drawing->is_level ? 0 : 1;
      const double lo = (along == 0 ? b.x_min : b.y_min) * view.scale;
      const double hi = (along == 0 ? b.x_max : b.y_max) * view.scale;
      for (std::size_t end = 0; end < 2; ++end) {
        drawing->line[end][along] = std::clamp(drawing->line[end][along], lo, hi);
        if (!drawing->elbows[end]) drawing->head_points[end][along] = drawing->line[end][along];
      }
      out.push_back(std::move(*drawing));
    }
  return out;
}

namespace {

LabelAlign mirrored(LabelAlign a) {
  return a == LabelAlign::Start ? LabelAlign::End
         : a == LabelAlign::End ? LabelAlign::Start
                                : LabelAlign::Centre;
}

// A head as its type's symbol draws it at paper point `at` (view paper
// feet, before the viewport's turn) of end `end`, whose side is −1 for end
// 1 and +1 for end 2: a level's two texts beside its circle quartered in
// ink, or a grid's one text in its circle, the circle off the head point
// by its radius on the end's side.
void paint_family_head(sheet_paint::SheetPainter& painter, const DatumDrawing& datum,
                       const DatumHead& head, std::size_t end, const SecondaryView& view,
                       const std::function<sheet_paint::Point(std::array<double, 2>)>& on_target,
                       const PlanInk& ink, const sheet_paint::Stroke& pen,
                       std::set<char32_t>& unmapped) {
  const std::array<double, 2> at = datum.head_points[end];
  const double side = end == 0 ? -1 : 1;
  const double units_per_foot = ink.units_per_mm * 304.8;
  const bool turned = view.orientation != 0;
  const double angle = turned ? -std::numbers::pi / 2 : 0;
  // A label's text at the head point and side, aligned as its flags say.
  const auto text = [&](const HeadLabel& label, const std::optional<double>& font,
                        const std::string& value, double label_side, std::array<double, 2> from) {
    const std::int64_t across = label.flags & 3, up = label.flags & 0xC00;
    LabelAlign horizontal = across == 1   ? LabelAlign::Centre
                            : across == 2 ? LabelAlign::End
                                          : LabelAlign::Start;
    LabelAlign vertical = up == 0x400   ? LabelAlign::Centre
                          : up == 0x800 ? LabelAlign::End
                                        : LabelAlign::Start;
    if (label_side < 0) horizontal = mirrored(horizontal);
    if (view.orientation == 1) {
      horizontal = mirrored(horizontal);
      vertical = mirrored(vertical);
    }
    // The text type's font size as Revit scales it, or the label's height.
    const double size = (font ? *font * 1.411111 : label.height * 0.89) * units_per_foot;
    const sheet_paint::TextBlock block = painter.layout_text(
        label.prefix + value + label.suffix, ink.screen ? std::max(size, 1.0) : size);
    unmapped.insert(block.unmapped.begin(), block.unmapped.end());
    draw_anchored_text(
        painter, block,
        on_target({from[0] + label_side * label.origin[0], from[1] + label.origin[1]}), horizontal,
        vertical, kSheetInk, angle);
  };
  const auto circle = [&](std::array<double, 2> centre, double r) {
    painter.circle(on_target(centre), r * units_per_foot, sheet_paint::Rgba{255, 255, 255}, pen);
  };
  const double r = head.radius.value_or(0);
  const bool two_texts = head.elevation && datum.is_level && datum.elevation_label;
  if (two_texts) {
    if (head.name) text(*head.name, head.name_font, datum.label, side, at);
    if (datum.show_elevation)
      text(*head.elevation, head.elevation_font, *datum.elevation_label, side, at);
    if (r <= 0) return;
    const std::array<double, 2> centre{at[0] + side * r, at[1]};
    circle(centre, r);
    // Two opposite quarters filled in ink: from 90° and from 270°.
    std::vector<sheet_paint::MeshVertex> vertices;
    std::vector<std::uint32_t> indices;
    for (const double from : {90.0, 270.0}) {
      const auto first = static_cast<std::uint32_t>(vertices.size());
      vertices.push_back({on_target(centre), kSheetInk});
      for (int k = 0; k <= 8; ++k) {
        const double a = (from + k * 11.25) * std::numbers::pi / 180;
        vertices.push_back(
            {on_target({centre[0] + r * std::cos(a), centre[1] + r * std::sin(a)}), kSheetInk});
        if (k > 0)
          indices.insert(indices.end(), {first, first + static_cast<std::uint32_t>(k),
                                         first + static_cast<std::uint32_t>(k + 1)});
      }
    }
    painter.mesh(vertices, indices);
    return;
  }
  const std::array<double, 2> centre{at[0], at[1] + side * r};
  if (r > 0) circle(centre, r);
  if (head.name) text(*head.name, head.name_font, datum.label, 1, centre);
}

}  // namespace

void paint_section_datums(sheet_paint::SheetPainter& painter,
                          const std::vector<DatumDrawing>& datums, const SecondaryView& view,
                          const SheetToTarget& to_target, const PlanInk& ink,
                          std::set<char32_t>& unmapped,
                          const std::map<std::int64_t, DatumHead>& heads) {
  const auto [line, dashes, head_line, radius, grid_name_size] = grid_strokes(ink);
  const auto size = [&](double mm) {
    const double units = mm * ink.units_per_mm;
    return ink.screen ? std::max(units, 1.0) : units;
  };
  // Texts read along the sheet's up direction when the view is turned.
  const double angle = view.orientation == 0 ? 0 : -std::numbers::pi / 2;
  const auto on_target = [&](const std::array<double, 2>& p) {
    const SheetXY turned = turned_on_sheet(view.orientation, {p[0], p[1]});
    return to_target({view.centre[0] + turned[0], view.centre[1] + turned[1]});
  };
  for (const DatumDrawing& datum : datums) {
    const std::array<sheet_paint::Point, 2> ends{on_target(datum.line[0]),
                                                 on_target(datum.line[1])};
    if (datum.is_level)
      painter.segment(ends[0], ends[1], line);
    else
      painter.dashed_line(ends, line, dashes);
    const sheet_paint::TextBlock name =
        painter.layout_text(datum.label, datum.is_level ? size(kLevelTextMm) : grid_name_size);
    unmapped.insert(name.unmapped.begin(), name.unmapped.end());
    const auto family = heads.find(datum.attributes_id);
    for (std::size_t i = 0; i < 2; ++i) {
      if (!datum.heads[i]) continue;
      const sheet_paint::Point head = on_target(datum.head_points[i]);
      // A leader runs from the line's end by its elbow to the head.
      if (datum.elbows[i]) {
        const sheet_paint::Point elbow = on_target(*datum.elbows[i]);
        painter.segment(ends[i], elbow, line);
        painter.segment(elbow, head, line);
      }
      if (family != heads.end()) {
        paint_family_head(painter, datum, family->second, i, view, on_target, ink, line, unmapped);
        continue;
      }
      if (!datum.is_level) {
        painter.circle(head, radius, sheet_paint::Rgba{255, 255, 255}, head_line);
        if (!datum.label.empty())
          draw_anchored_text(painter, name, head, LabelAlign::Centre, LabelAlign::Centre, kSheetInk,
                             angle);
        continue;
      }
      // The level's texts stand over its line, running on past the end
      // away from the other one.
      const sheet_paint::Point other = on_target(datum.head_points[1 - i]);
      const bool beyond_right = view.orientation == 0 ? head.x >= other.x : head.y <= other.y;
      const double gap = size(kLevelTextGapMm);
      const LabelAlign along = beyond_right ? LabelAlign::Start : LabelAlign::End;
      const sheet_paint::Point above = view.orientation == 0
                                           ? sheet_paint::Point{head.x, head.y - gap}
                                           : sheet_paint::Point{head.x - gap, head.y};
      draw_anchored_text(painter, name, above, along, LabelAlign::End, kSheetInk, angle);
      if (datum.show_elevation && datum.elevation_label) {
        const sheet_paint::TextBlock elevation =
            painter.layout_text(*datum.elevation_label, size(kLevelTextMm));
        unmapped.insert(elevation.unmapped.begin(), elevation.unmapped.end());
        const sheet_paint::Point below = view.orientation == 0
                                             ? sheet_paint::Point{head.x, head.y + gap}
                                             : sheet_paint::Point{head.x + gap, head.y};
        draw_anchored_text(painter, elevation, below, along, LabelAlign::Start, kSheetInk, angle);
      }
    }
  }
}

}  // namespace dorvek::native_sheet
