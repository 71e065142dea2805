/*
 * Turns a view's colour scheme and the rooms' loops into coloured triangles and paints them on the
 * sheet. Three steps share one PlanRoomFill: plan_room_fill settles the pieces and notes,
 * add_room_fill_occluders derives the covered parts from those pieces, and paint_plan_room_fill
 * draws both. They must run in that order, as the covered parts are computed from the finished
 * fills. Triangles stay in model millimetres until painting, when each corner passes through the
 * plan's frame to the sheet and on to the target.
 */
#include "src/export/sheet_publish/plan_room_fill.hpp"

#include <algorithm>

#include "quelmar/grep_mesh/ear_clipping.hpp"
#include "src/app/native_sheet/room_fill_occlusion/room_fill_occlusion.hpp"
#include "src/export/sheet_publish/sheet_records.hpp"
#include "src/model/model.hpp"

namespace dorvek::native_sheet {
namespace {

std::string scheme_note(std::int64_t scheme, std::string_view what) {
  return "room color fill scheme #" + std::to_string(scheme) + std::string(what);
}

// The room's loops as triangles: its outline with its holes cut out.
std::vector<PlanTriangle> triangulated(const std::vector<FillPolygon>& loops) {
  std::vector<std::array<double, 2>> points;
  std::vector<std::uint32_t> hole_starts, indices;
  for (std::size_t i = 0; i < loops.size(); ++i) {
    // The first loop is the outline and gets no entry; each later loop is a hole, its start noted
    // before its points are added. An outline of 4 points and a hole of 3 give 7 points and
    // hole_starts {4}.
    if (i > 0) hole_starts.push_back(static_cast<std::uint32_t>(points.size()));
    points.insert(points.end(), loops[i].begin(), loops[i].end());
  }
  quelmar::EarClipWorkspace workspace;
  quelmar::ear_clip(points, hole_starts, workspace, indices);
  std::vector<PlanTriangle> out;
  // Written as t + 2 < size so that an empty list, or one or two left-over indices, yields no
  // triangle; size() - 2 would wrap around when empty.
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3)
    if (indices[t] < points.size() && indices[t + 1] < points.size() &&
        indices[t + 2] < points.size())
      out.push_back({points[indices[t]], points[indices[t + 1]], points[indices[t + 2]]});
  return out;
}

void paint_triangles(sheet_paint::SheetPainter& painter, const PlacedPlanFrame& frame,
                     const std::vector<PlanTriangle>& triangles, sheet_paint::Rgba colour,
                     const SheetToTarget& to_target) {
  std::vector<sheet_paint::MeshVertex> vertices;
  std::vector<std::uint32_t> indices;
  vertices.reserve(3 * triangles.size());
  for (const PlanTriangle& t : triangles)
    for (const PlanXY& p : t) {
      // The index is taken before the vertex is added, so it names that vertex. Corners are not
      // shared: two triangles give indices 0 to 5.
      indices.push_back(static_cast<std::uint32_t>(vertices.size()));
      vertices.push_back({to_target(placed_plan_sheet_point(frame, p)), colour});
    }
  if (!indices.empty()) painter.mesh(vertices, indices);
}

}  // namespace

PlanRoomFill plan_room_fill(const RoomFillSource* source, const quelmar::DecodedRecord& view,
                            std::int64_t view_id, const ViewVisibility& visibility,
                            std::int64_t level_id) {
  PlanRoomFill out;
  const auto hidden_category = [&](std::int64_t category) {
    return visibility.excluded_categories.contains(category);
  };
  // The scheme's legends are not drawn yet: each is named.
  if (source && !visibility.annotations_excluded && !hidden_category(kColorFillLegendsCategory))
    if (const auto legends = source->data.legends_by_view.find(view_id);
        legends != source->data.legends_by_view.end())
      for (const std::int64_t legend : legends->second)
        if (!visibility.hidden_elements.contains(legend))
          out.notes.push_back("ColorFillLegend #" + std::to_string(legend));
  // Legend notes are already in `out` here, so a view with its fill switched off still reports
  // them.
  if (visibility.models_excluded || hidden_category(kRoomsCategory) ||
      hidden_category(kRoomColorFillCategory) || !visibility.room_fill_scheme)
    return out;
  const std::int64_t scheme = *visibility.room_fill_scheme;
  const auto setting = view.field_pointer_targets(0, "m_pColorFillSchemaSetting");
  // A missing setting and a target outside the view's objects both become null, so one note below
  // covers them and an unreadable field alike.
  const quelmar::Object* object = setting.empty() || setting.front() >= view.objects.size()
                                      ? nullptr
                                      : &view.objects[setting.front()].object;
  const quelmar::ArchiveValue* background = object ? object->field("m_bBackground") : nullptr;
  if (!background || !background->is<quelmar::av::Bool>()) {
    out.notes.push_back(scheme_note(scheme, ": draw order unavailable"));
    return out;
  }
  // Set before the phase is known, so `background` can be true while `fills` is empty;
  // add_room_fill_occluders tests both.
  out.background = background->get_if<quelmar::av::Bool>()->value;
  const auto phase = read_view_phase(view);
  if (!source || !phase) {
    out.notes.push_back(scheme_note(scheme, ": scheme or plan phase unavailable"));
    return out;
  }
  RoomFills colours =
      room_fills_for_view(source->data, scheme, level_id, *phase, visibility.hidden_elements);
  out.notes.insert(out.notes.end(), colours.messages.begin(), colours.messages.end());
  for (const auto& [room, colour] : colours.fills) {
    const auto loops = source->loops.find(room);
    if (loops == source->loops.end()) {
      out.notes.push_back(
          scheme_note(scheme, ": room #" + std::to_string(room) + " has no verified boundary"));
      continue;
    }
    RoomFillPiece piece{room, {colour[0], colour[1], colour[2], 255}, triangulated(loops->second)};
    // A piece without triangles is not kept, so a non-empty `fills` means there is something to
    // paint, as the later steps assume.
    if (!piece.triangles.empty()) out.fills.push_back(std::move(piece));
  }
  return out;
}

void add_room_fill_occluders(PlanRoomFill& fill, const Model& model, double elevation_ft,
                             const std::set<std::int64_t>& candidates) {
  // Cleared before the early return, so a repeated call replaces the old result and never leaves
  // stale parts.
  fill.occluders.clear();
  if (!fill.background || fill.fills.empty()) return;
  std::vector<FillTriangle> under;
  for (const RoomFillPiece& piece : fill.fills)
    for (const PlanTriangle& t : piece.triangles) under.push_back(fill_triangle(t));
  fill.occluders = compute_room_fill_occlusion(model, elevation_ft, candidates, under);
}

void paint_plan_room_fill(sheet_paint::SheetPainter& painter, const PlacedPlanFrame& frame,
                          const PlanRoomFill& fill, const SheetToTarget& to_target) {
  if (fill.fills.empty()) return;
  if (frame.crop) {
    // Two opposite corners are enough because the view turns by quarters only. Which one is lower
    // changes with the turn and with the target's downward y, hence the min and max below.
    const auto a =
        to_target(placed_plan_sheet_point_of_view(frame, {(*frame.crop)[0], (*frame.crop)[1]}));
    const auto b =
        to_target(placed_plan_sheet_point_of_view(frame, {(*frame.crop)[2], (*frame.crop)[3]}));
    painter.push_clip({std::min(a.x, b.x), std::min(a.y, b.y)},
                      {std::max(a.x, b.x), std::max(a.y, b.y)});
  }
  for (const RoomFillPiece& piece : fill.fills)
    paint_triangles(painter, frame, piece.triangles, piece.colour, to_target);
  // Must follow the colours, as the opaque white hides what was painted before it. A fill that is
  // not in the background has no occluders, and nothing is drawn.
  paint_triangles(painter, frame, fill.occluders, {255, 255, 255, 255}, to_target);
  if (frame.crop) painter.pop_clip();
}

}  // namespace dorvek::native_sheet
