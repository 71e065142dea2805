#pragma once

// The arc walls of the model: each keeps the arc it was made from (three
// plan points, base, height, width in millimetres and its IFC key) with the
// element's insertion point at that moment (`Model::arc_walls`). The record
// is never rewritten when the wall moves or turns; the wall's current arc
// is the stored one carried along by the placement since, so every reader
// (the quantities, the properties, the MCP tools, the exporters, the save)
// takes `arc_wall_arc` and sees one circle.

#include <array>
#include <cstdint>
#include <optional>

#include "src/model/model.hpp"

namespace dorvek {

// Records the arc of a freshly added arc wall with the element's current
// insertion point; the entry it replaced, if any. The element must exist.
std::optional<PlacedArcWall> store_arc_wall(Model& model, ElementId id, const ArcWall& arc);

// The stored record that applies to the element: its own, or, for a copy
// the journal made (a temporary id), the record of the element it copied,
// followed back through copies of copies.
std::optional<PlacedArcWall> arc_wall_record(const Model& model, ElementId id);
bool has_arc_walls(const Model& model);

// The stored arc placed at `current` (x, y, z feet, rotation radians) from
// the placement it was stored with, when it is still a valid arc wall.
std::optional<ArcWall> arc_wall_at_placement(const ArcWall& stored,
                                             const std::optional<std::array<double, 4>>& placed,
                                             const std::array<double, 4>& current);

// The element's current arc; the key a journal copy will have in the file.
std::optional<ArcWall> arc_wall_arc(const Model& model, ElementId id);

// What the exporters write of an arc wall's circular axis, millimetres.
struct ArcWallRenderInfo {
  PlanPoint start{}, mid{}, end{}, centre{};
  double radius = 0, width = 0, height = 0, base = 0;
  std::int64_t ifc_key = 0;
  std::array<std::uint8_t, 4> colour{205, 198, 188, 255};
  friend bool operator==(const ArcWallRenderInfo&, const ArcWallRenderInfo&) = default;
};
std::optional<ArcWallRenderInfo> arc_wall_render_info(const Model& model, const Element& element);

}  // namespace dorvek
