// An IFC file imported into the open model: storeys become levels (reusing
// a level at the same elevation), grid axes become grid lines, straight
// walls become native walls copied from the model's template wall where
// that works, and every other element with triangles becomes an authored
// 3D element with its class, name, colour, mark and comments.

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "src/model/edits/document_whole.hpp"
#include "src/model/edits/mesh_builder.hpp"
#include "src/model/edits/undo_step.hpp"
#include "src/model/grid_label.hpp"
#include "src/model/ifc_import/ifc_reader.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

constexpr std::int64_t kMarkParam = -1001203;      // ALL_MODEL_MARK
constexpr std::int64_t kCommentsParam = -1010106;  // ALL_MODEL_INSTANCE_COMMENTS
// Read and IFC-created working levels take ids from here down.
constexpr ElementId kFirstImportedLevelId = -5001;

// The level nearest in elevation (the earlier among equals); 0 with one
// level or none.
std::size_t nearest_level(const std::vector<Level>& levels, double z) {
  // With levels at 0 and 10, z = 6 gives index 1, and z = 5 is a tie that stays with index 0. A
  // NaN distance is never less than best_d, so it never wins.
  std::size_t best = 0;
  double best_d = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const double d = std::abs(levels[i].elevation - z);
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return best;
}

// Three vertices per triangle with the triangle's own normal (zero for a
// degenerate or non-finite one), one index per vertex.
MeshBuilder triangle_soup(const std::vector<IfcTriangle>& triangles) {
  MeshBuilder b;
  // Nine floats per triangle: three vertices of three coordinates, and as many for the normals.
  b.positions.reserve(triangles.size() * 9);
  b.normals.reserve(triangles.size() * 9);
  b.indices.reserve(triangles.size() * 3);
  for (const IfcTriangle& t : triangles) {
    const IfcVec3 u{t[1][0] - t[0][0], t[1][1] - t[0][1], t[1][2] - t[0][2]};
    const IfcVec3 v{t[2][0] - t[0][0], t[2][1] - t[0][1], t[2][2] - t[0][2]};
    // The cross product of two edges, so the order of the vertices decides which way it points:
    // (0,0,0), (1,0,0), (0,1,0) gives (0,0,1).
    IfcVec3 n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double inverse = 1.0 / std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A triangle without area has length 0 and an infinite inverse, and a NaN coordinate gives a
    // NaN one; the first test catches both. A length that overflows to infinity gives an inverse
    // of 0, which the second test catches.
    if (!std::isfinite(inverse) || !(inverse > 0))
      n = {0, 0, 0};
    else
      n = {n[0] * inverse, n[1] * inverse, n[2] * inverse};
    for (const IfcVec3& p : t) {
      // The index has to be taken before this vertex's coordinates are added: 0 / 3 = 0 for the
      // first, 3 / 3 = 1 for the second.
      b.indices.push_back(static_cast<std::uint32_t>(b.positions.size() / 3));
      for (int k = 0; k < 3; ++k) {
        b.positions.push_back(static_cast<float>(p[k]));
        b.normals.push_back(static_cast<float>(n[k]));
      }
    }
  }
  return b;
}

// Replaces the first value stored under the parameter. An element without that parameter stays as
// it is: no entry is added.
void set_first_text(Element& element, std::int64_t param, const std::string& text) {
  for (auto& [id, value] : element.params.edit())
    if (id == param) {
      value = ParamValue{ParamValue::Text{text}};
      return;
    }
}

}  // namespace

std::expected<IfcImportSummary, std::string> Model::import_ifc(std::span<const std::uint8_t> bytes,
                                                               bool native_walls_permitted) {
  // Reading comes first, so a file that cannot be read returns its error before the model is
  // touched.
  auto read = read_ifc_step(bytes);
  if (!read) return std::unexpected(read.error());
  return import_ifc(std::move(*read), native_walls_permitted);
}

// Storeys go first because elements look up their level in the map built there. Each element then
// ends in one of three ways: a native wall, an authored mesh element, or a count in
// without_geometry.
std::expected<IfcImportSummary, std::string> Model::import_ifc(IfcImportResult data,
                                                               bool native_walls_permitted) {
  // Levels, grids and elements are added below one by one: a model read on
  // demand over a file changed on disk takes none of them.
  if (auto whole = hold_document_whole(*this); !whole) return std::unexpected(whole.error());
  IfcImportSummary summary;
  if (data.shifted)
    summary.shift = std::array{data.shift_xy_m[0], data.shift_xy_m[1], data.shift_z_m};
  summary.schema = data.schema;
  summary.without_geometry = data.without_geometry;
  summary.geometry_dropped = data.geometry_too_deep + data.geometry_over_budget;
  summary.cuts_left_whole = data.cuts_left_whole;
  summary.openings_cut = data.openings_cut;
  summary.unread_items = std::move(data.unread_items);

  // Storeys to levels.
  std::map<std::uint32_t, std::size_t> level_of_storey;
  // A storey within 0.05 feet of a level uses it: 10.03 joins a level at 10, 10.06 gets a level of
  // its own.
  for (const IfcImportStorey& storey : data.storeys) {
    const auto same = std::find_if(levels.begin(), levels.end(), [&](const Level& l) {
      return std::abs(l.elevation - storey.elevation_feet) < 0.05;
    });
    if (same != levels.end()) {
      level_of_storey[storey.id] = static_cast<std::size_t>(same - levels.begin());
      continue;
    }
    ElementId lowest = lowest_level_id;
    for (const Level& l : levels) lowest = std::min(lowest, l.id);
    if (levels.empty()) lowest = std::min<ElementId>(lowest_level_id, 0);
    // The next id may be lowest - 1, which would overflow from the smallest value.
    if (lowest == std::numeric_limits<ElementId>::min())
      return std::unexpected(std::string("Недоступен идентификатор уровня."));
    // New ids go below the ones in use: a lowest of -5003 gives -5004, while 311 or -5000 gives
    // -5001.
    const ElementId id = lowest < -5000 ? lowest - 1 : kFirstImportedLevelId;
    // The map keeps the position that add_level returns, not the id, to match the positions kept
    // for reused levels.
    level_of_storey[storey.id] = add_level(Level{id, storey.name, storey.elevation_feet});
    ++summary.levels_created;
  }

  // Grid axes to grid lines, one annotation step.
  const AnnotationMark mark = annotation_mark();
  for (const IfcImportGridLine& axis : data.grid_lines) {
    // The search also sees lines added by this loop, so of two axes with the same tag in one file
    // the first is taken.
    const bool known = std::any_of(grids.begin(), grids.end(), [&](const GridLine& g) {
      return same_grid_label(g.label, axis.tag);
    });
    if (known) continue;
    grids.push_back(GridLine{0, axis.start_mm, axis.end_mm, axis.tag});
    ++summary.grids_added;
  }
  commit_annotation_step(mark);

  // The copy below dereferences wall_template, so this flag must stay false when there is none.
  const bool walls_permitted = native_walls_permitted && wall_template.has_value();
  std::vector<ElementId> added;
  for (IfcImportElement& element : data.elements) {
    summary.properties_total += element.property_count;
    std::size_t level_index = 0;
    // end() stands for both an element without a container and a container that is no known
    // storey; either falls back to the height.
    if (const auto storey =
            element.container ? level_of_storey.find(*element.container) : level_of_storey.end();
        storey != level_of_storey.end()) {
      level_index = storey->second;
    } else {
      // The height comes from the wall's start, else from the first vertex of the first triangle,
      // else it is 0.
      const double z = element.wall                 ? element.wall->start[2]
                       : !element.triangles.empty() ? element.triangles[0][0][2]
                                                    : 0.0;
      level_index = nearest_level(levels, z);
    }
    // Walls lower than 0.5 feet or shorter than 0.1 in plan are not tried. The length leaves out
    // z: ends 0.03 and 0.04 apart in x and y are 0.05 long and fail.
    if (walls_permitted && element.wall && element.wall->height_feet >= 0.5 &&
        std::hypot(element.wall->end[0] - element.wall->start[0],
                   element.wall->end[1] - element.wall->start[1]) >= 0.1) {
      const IfcNativeWall& w = *element.wall;
      // A copy that is refused is no error: control falls through, and the wall is imported from
      // its triangles if it has them.
      if (apply_edit(edit::CopyWall{*wall_template,
                                    {w.start[0], w.start[1], w.start[2]},
                                    {w.end[0], w.end[1], w.end[2]},
                                    w.height_feet})) {
        ++summary.native_walls;
        ++summary.elements_total;
        continue;
      }
    }
    // Adds to the count the reader already brought, so the summary covers both.
    if (element.triangles.empty()) {
      ++summary.without_geometry;
      continue;
    }
    BuiltMesh built = mesh_from_buffers(triangle_soup(element.triangles));
    const MeshBox& box = built.box;
    // The middle of the box in plan, with z from box[2]: a box 0,0,0 to 4,2,3 gives (2, 1, 0).
    const std::array<double, 4> insertion{(box[0] + box[3]) / 2.0, (box[1] + box[4]) / 2.0,
                                          static_cast<double>(box[2]), 0};
    // Unpacked from the lowest byte up: 0x80332211 gives 0x11, 0x22, 0x33, 0x80.
    const std::array<std::uint8_t, 4> colour{
        static_cast<std::uint8_t>(element.colour & 0xFF),
        static_cast<std::uint8_t>(element.colour >> 8 & 0xFF),
        static_cast<std::uint8_t>(element.colour >> 16 & 0xFF),
        static_cast<std::uint8_t>(element.colour >> 24 & 0xFF)};
    const ElementId id = add_custom_element(element.class_name, element.name, level_index,
                                            std::move(built.mesh), box, colour, insertion);
    // The texts are set on the stored element first, since the line that fills elements takes a
    // copy: set later, they would be missing from it.
    Element& authored = custom_elements.back().element;
    if (!element.tag.empty()) set_first_text(authored, kMarkParam, element.tag);
    if (!element.description.empty()) set_first_text(authored, kCommentsParam, element.description);
    elements.insert_or_assign(id, authored);
    added.push_back(id);
    ++summary.geometry_elements;
    ++summary.elements_total;
  }
  // Holds the ids of mesh elements; native walls left the loop earlier and are not in it.
  if (!added.empty()) coalesce_addition_steps(added, std::nullopt);
  return summary;
}

}  // namespace dorvek
