// A room from one click: the walls and room separation lines around the
// point are painted onto a fixed raster, the free cells reachable from the
// point are filled, and the filled region's outline (with holes for
// free-standing wall islands) becomes the room's body, its area and its
// label. Working on cells keeps the result independent of the walls' order
// and of small gaps at wall joins, and the raster's fixed size bounds the
// time of a click whatever the model holds.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "quelmar/base/units.hpp"
#include "quelmar/grep_mesh/ear_clipping.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/edits/authored_input.hpp"
#include "src/model/edits/mesh_faces_mm.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/undo_step.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

using quelmar::kMillimetresPerFoot;
// Turns a click into a room element with a text label. Model::place_room_at_point gathers boundary
// segments, paints them into a grid of cells and floods outward from the centre; the resulting
// cell list then feeds the area, the label position and the boundary edges. Those edges are joined
// into loops, reduced to corner points and extruded into a closed body. Plan work is done in
// millimetres, while walls, levels and the element's placement are in feet, so the conversions sit
// at both ends. Every refusal returns before the element is added, and the label is added last.
constexpr int kCells = 140;
constexpr double kCellMm = 160;
// This is 70 cells of 160 mm, or 11200 mm, so the raster covers a square of 22.4 m.
constexpr double kHalfRasterMm = kCells / 2 * kCellMm;  // the point lies in cell (70, 70)
// Together the two band limits say which walls count for a level: those whose height range touches
// the span from half a foot below it to 1200 mm above it. A wall that starts higher up does not
// bound the room.
constexpr double kBandBelowFt = 0.5;
constexpr double kBandAboveFt = 1200 / kMillimetresPerFoot;
// Thin walls are widened to this value: a 100 mm wall has a half width of 50 mm and is painted as
// if it were 80.
constexpr double kSmallestHalfWidthMm = 80;
// With the padding a separation line blocks 132 mm to each side. That band of 264 mm is wider than
// the 160 mm between neighbouring cell centres, so the fill cannot step across it.
constexpr double kSeparatorHalfWidthMm = 60;
// Half a cell's diagonal, near enough: a cell whose centre lies this far
// beyond a wall's face still overlaps it.
constexpr double kPaddingMm = 72;
constexpr std::int64_t kAreaParam = -1012805;  // HOST_AREA_COMPUTED
// The area parameter is written in square feet: 25.6 m² becomes about 275.56.
constexpr double kSquareMetresPerSquareFoot = 0.09290304;
constexpr std::array<std::uint8_t, 4> kRoomColour{147, 197, 253, 62};

struct Segment {
  double ax, ay, bx, by, r;
};

using Cell = std::pair<int, int>;

// The second index stays far below the multiplier, so different cells of the raster get different
// hash values.
struct CellHash {
  std::size_t operator()(const Cell& c) const {
    return static_cast<std::size_t>(c.first) * 1000003u + static_cast<std::size_t>(c.second);
  }
};

std::string refusal_open() {
  return std::string(
      tr("Контур стен вокруг точки не замкнут (укажите 2 угла вручную или закройте стены)."));
}

// A cell bound from a coordinate: not-a-number gives 0, anything beyond the
// integers saturates, then the bound is kept on the raster.
int cell_bound(double value) {
  if (std::isnan(value)) return 0;
  // Converting a double that does not fit into an int is undefined, so the value is limited before
  // the cast and not only after it.
  const double clamped = std::clamp(value, -1e9, 1e9);
  return std::clamp(static_cast<int>(clamped), 0, kCells - 1);
}

std::vector<Segment> boundary_segments(const Model& model, std::size_t level_index,
                                       double elevation_ft) {
  const double band_bottom = elevation_ft - kBandBelowFt;
  const double band_top = elevation_ft + kBandAboveFt;
  std::vector<Segment> segments;
  auto half_width = [](double thickness_ft) {
    return std::max(thickness_ft * kMillimetresPerFoot / 2, kSmallestHalfWidthMm);
  };
  for (const auto& [id, element] : model.elements) {
    if (!element.wall_line) continue;
    // Written as a negated test so that a wall with not-a-number bounds is skipped too.
    if (!(element.lo[2] <= band_top && element.hi[2] >= band_bottom)) continue;
    const WallLine& w = *element.wall_line;
    segments.push_back({w.start[0] * kMillimetresPerFoot, w.start[1] * kMillimetresPerFoot,
                        w.end[0] * kMillimetresPerFoot, w.end[1] * kMillimetresPerFoot,
                        half_width(w.thickness)});
  }
  for (const auto& [id, record] : model.wall_bases) {
    // A layout record can outlive its wall, and a wall that is not among the current elements must
    // not bound a room.
    if (!model.elements.contains(id)) continue;
    const WallLayout& w = record.layout;
    const double bottom = w.axis[0][2];
    if (!(bottom <= band_top && bottom + w.height >= band_bottom)) continue;
    segments.push_back({w.axis[0][0] * kMillimetresPerFoot, w.axis[0][1] * kMillimetresPerFoot,
                        w.axis[1][0] * kMillimetresPerFoot, w.axis[1][1] * kMillimetresPerFoot,
                        half_width(w.thickness)});
  }
  // Revit's own room separation lines bound rooms as the editor's do.
  for (const auto* separators : {&model.native_room_separators, &model.gost.room_separators})
    for (const DetailLine& line : *separators)
      if (line.level == level_index)
        segments.push_back({line.a[0], line.a[1], line.b[0], line.b[1], kSeparatorHalfWidthMm});
  return segments;
}

void paint(std::vector<std::uint8_t>& walls, const Segment& s, double ox, double oy) {
  // The box leaves the padding out, which loses nothing: the nearest cell centre outside it is at
  // least 80 mm beyond the segment's reach, and the padding is 72. A segment wholly off the raster
  // collapses onto a border row or column, where the distance test still rejects it.
  const int i0 = cell_bound(std::floor((std::min(s.ax, s.bx) - s.r - ox) / kCellMm));
  const int i1 = cell_bound(std::ceil((std::max(s.ax, s.bx) + s.r - ox) / kCellMm));
  const int j0 = cell_bound(std::floor((std::min(s.ay, s.by) - s.r - oy) / kCellMm));
  const int j1 = cell_bound(std::ceil((std::max(s.ay, s.by) + s.r - oy) / kCellMm));
  const double dx = s.bx - s.ax, dy = s.by - s.ay;
  // The lower limit of 1 avoids a division by zero; a segment of no length is painted as a disc
  // around its start.
  const double length_squared = std::max(dx * dx + dy * dy, 1.0);
  for (int j = j0; j <= j1; ++j)
    for (int i = i0; i <= i1; ++i) {
      const double cx = ox + (i + 0.5) * kCellMm, cy = oy + (j + 0.5) * kCellMm;
      // The parameter t is the nearest point along the segment, held between its ends, so the
      // painted shape has rounded caps that help close corners.
      const double t = std::clamp(((cx - s.ax) * dx + (cy - s.ay) * dy) / length_squared, 0.0, 1.0);
      const double d = std::hypot(cx - (s.ax + t * dx), cy - (s.ay + t * dy));
      if (d <= s.r + kPaddingMm) walls[static_cast<std::size_t>(j * kCells + i)] = 1;
    }
}

struct Outline {
  std::vector<PlanPointMm> points;
  double sum = 0;  // twice the signed area
};

// Walks the directed outline edges into loops, taking the right-most turn
// where two loops touch at a corner so that each loop stays simple.
std::vector<std::vector<Cell>> walk_loops(std::map<Cell, std::vector<Cell>>& edges,
                                          std::size_t edge_count) {
  std::vector<std::vector<Cell>> loops;
  for (;;) {
    // The map is ordered, so the walk begins at the smallest corner that still has an unused edge.
    // Edges are removed as they are followed, and the caller's map is used up by the end.
    auto start_it = std::find_if(edges.begin(), edges.end(),
                                 [](const auto& entry) { return !entry.second.empty(); });
    if (start_it == edges.end()) break;
    const Cell start = start_it->first;
    Cell next = start_it->second.back();
    start_it->second.pop_back();
    Cell prev = start;
    std::vector<Cell> loop{start};
    std::size_t steps = 0;
    // The step limit is only a stop for edges that do not close; a proper loop ends when it is
    // back at its start.
    while (next != start && steps <= edge_count + 4) {
      loop.push_back(next);
      auto it = edges.find(next);
      if (it == edges.end() || it->second.empty()) break;
      std::vector<Cell>& list = it->second;
      Cell chosen;
      if (list.size() == 1) {
        chosen = list.front();
        list.clear();
      } else {
        // The candidates are right turn, straight on and left turn. Heading east, (1, 0), they
        // lead south, east and north. Where two room cells meet only at a corner, the right turn
        // keeps following the same wall cell, so an island's loop does not run into the outer one.
        const int dx = next.first - prev.first, dy = next.second - prev.second;
        const Cell wanted[] = {{next.first + dy, next.second - dx},
                               {next.first + dx, next.second + dy},
                               {next.first - dy, next.second + dx}};
        std::size_t at = 0;
        bool found = false;
        for (const Cell& w : wanted) {
          for (std::size_t k = 0; k < list.size() && !found; ++k)
            if (list[k] == w) {
              at = k;
              found = true;
            }
          if (found) break;
        }
        chosen = list[at];
        list[at] = list.back();
        list.pop_back();
      }
      prev = next;
      next = chosen;
      ++steps;
    }
    loops.push_back(std::move(loop));
  }
  return loops;
}

std::vector<Outline> outlines_of(const std::vector<std::vector<Cell>>& loops, double ox,
                                 double oy) {
  std::vector<Outline> outlines;
  for (const std::vector<Cell>& loop : loops) {
    // The smallest closed loop on the grid is the square around one cell, with four corners.
    if (loop.size() < 4) continue;
    Outline outline;
    const std::size_t n = loop.size();
    for (std::size_t k = 0; k < n; ++k) {
      const Cell& a = loop[(k + n - 1) % n];
      const Cell& b = loop[k];
      const Cell& c = loop[(k + 1) % n];
      const long long cross = static_cast<long long>(b.first - a.first) * (c.second - b.second) -
                              static_cast<long long>(b.second - a.second) * (c.first - b.first);
      // A zero cross product means the loop runs straight through this corner, so the point is
      // dropped. A strip of two cells has six corners and keeps four.
      if (cross != 0) outline.points.push_back({ox + kCellMm * b.first, oy + kCellMm * b.second});
    }
    if (outline.points.size() < 3) continue;
    // The sign tells the loops apart later: counter-clockwise gives a positive sum and marks an
    // outer boundary, clockwise a negative one and an island.
    outline.sum = shoelace_sum(outline.points);
    if (outline.sum != 0) outlines.push_back(std::move(outline));
  }
  return outlines;
}

void add_body(MeshBuilder& mesh, const std::vector<Outline>& outlines,
              const std::vector<Cell>& cells, double ox, double oy, double z0, double z1) {
  const Outline* outer = nullptr;
  std::vector<const Outline*> holes;
  for (const Outline& o : outlines) {
    if (o.sum > 0) {
      if (outer == nullptr || o.sum >= outer->sum) outer = &o;
    } else {
      holes.push_back(&o);
    }
  }
  // Without a usable outer loop the room still gets a body, the box around its filled cells.
  if (outer == nullptr) {
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    for (const auto& [i, j] : cells) {
      x0 = std::min(x0, ox + kCellMm * i);
      y0 = std::min(y0, oy + kCellMm * j);
      x1 = std::max(x1, ox + kCellMm * (i + 1));
      y1 = std::max(y1, oy + kCellMm * (j + 1));
    }
    const PlanPointMm rectangle[] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    mesh_add_prism_mm(mesh, rectangle, z0, z1);
    return;
  }
  std::vector<PlanPointMm> points = outer->points;
  std::vector<std::uint32_t> hole_starts;
  for (const Outline* hole : holes) {
    // Each hole is marked by the index of its first point in the joined list: with 8 outer points
    // and two islands of 4, the starts are 8 and 12.
    hole_starts.push_back(static_cast<std::uint32_t>(points.size()));
    points.insert(points.end(), hole->points.begin(), hole->points.end());
  }
  quelmar::EarClipWorkspace workspace;
  std::vector<std::uint32_t> triangles;
  quelmar::ear_clip(points, hole_starts, workspace, triangles);
  auto at = [&](std::uint32_t i, double z) { return PointMm{points[i][0], points[i][1], z}; };
  for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
    const std::uint32_t i0 = triangles[t], i1 = triangles[t + 1], i2 = triangles[t + 2];
    // The floor triangle swaps its last two corners so that it winds the opposite way from the
    // ceiling triangle and the two face apart.
    mesh_add_triangle_mm(mesh, at(i0, z0), at(i2, z0), at(i1, z0));
    mesh_add_triangle_mm(mesh, at(i0, z1), at(i1, z1), at(i2, z1));
  }
  auto sides = [&](const std::vector<PlanPointMm>& ring) {
    for (std::size_t k = 0; k < ring.size(); ++k) {
      const PlanPointMm& p = ring[k];
      const PlanPointMm& q = ring[(k + 1) % ring.size()];
      // One corner order serves both kinds of ring. The body lies to the left of every edge, outer
      // or island, so these quads face away from it in both cases.
      mesh_add_face_quad_mm(mesh, {p[0], p[1], z0}, {q[0], q[1], z0}, {q[0], q[1], z1},
                            {p[0], p[1], z1});
    }
  };
  sides(outer->points);
  for (const Outline* hole : holes) sides(hole->points);
}

}  // namespace

std::expected<PlacedRoom, std::string> Model::place_room_at_point(std::size_t level_index,
                                                                  const PlanPoint& point,
                                                                  std::string_view name,
                                                                  double height_mm) {
  // A click or height that is no finite number, or a level the file cannot
  // take an authored element on, is refused before anything is painted.
  const auto checked =
      checked_authored_elevation(*this, level_index, {point[0], point[1], height_mm});
  if (!checked) return std::unexpected(checked.error());
  const double elevation_ft = *checked;
  const std::vector<Segment> segments = boundary_segments(*this, level_index, elevation_ft);
  // Straight segments need at least three to enclose an area.
  if (segments.size() < 3)
    return std::unexpected(
        std::string(tr("Недостаточно стен вокруг точки для автоопределения помещения.")));

  const double ox = point[0] - kHalfRasterMm, oy = point[1] - kHalfRasterMm;
  std::vector<std::uint8_t> walls(kCells * kCells, 0), visited(kCells * kCells, 0);
  for (const Segment& s : segments) paint(walls, s, ox, oy);
  constexpr int kCentre = kCells / 2;
  constexpr std::size_t kCentreIndex = kCentre * kCells + kCentre;
  if (walls[kCentreIndex] != 0)
    return std::unexpected(
        std::string(tr("Точка попала на стену. Щёлкните внутри замкнутого помещения.")));

  std::vector<Cell> cells;
  std::unordered_set<Cell, CellHash> room;
  std::deque<Cell> queue{{kCentre, kCentre}};
  visited[kCentreIndex] = 1;
  while (!queue.empty()) {
    const auto [i, j] = queue.front();
    queue.pop_front();
    // Reaching the border counts as an open outline, so a room may extend at most 69 cells, 11.04
    // m, from the click along either axis. Stopping here also keeps the neighbour indices below
    // inside the raster.
    if (i == 0 || j == 0 || i == kCells - 1 || j == kCells - 1)
      return std::unexpected(refusal_open());
    cells.emplace_back(i, j);
    room.emplace(i, j);
    // Diagonal neighbours are left out, or the fill could slip between two wall cells that touch
    // only at a corner.
    for (const Cell& n : {Cell{i - 1, j}, Cell{i + 1, j}, Cell{i, j - 1}, Cell{i, j + 1}}) {
      const auto index = static_cast<std::size_t>(n.second * kCells + n.first);
      if (visited[index] != 0 || walls[index] != 0) continue;
      // Cells are marked when queued, not when taken out, so none enters the list twice; the area
      // is a plain count of that list.
      visited[index] = 1;
      queue.push_back(n);
    }
  }
  if (cells.size() < 4) return std::unexpected(refusal_open());

  // A cell is 0.0256 m², so 1000 cells make 25.6 m².
  const double area_m2 = static_cast<double>(cells.size()) * kCellMm * kCellMm * 1e-6;
  // The label goes to the mean of the cell centres, which in an L-shaped room can fall outside the
  // outline.
  double cx = 0, cy = 0;
  for (const auto& [i, j] : cells) {
    cx += ox + (i + 0.5) * kCellMm;
    cy += oy + (j + 0.5) * kCellMm;
  }
  cx /= static_cast<double>(cells.size());
  cy /= static_cast<double>(cells.size());

  // The room lies to the left of every edge: the outer boundary runs
  // counter-clockwise, each island's clockwise.
  std::map<Cell, std::vector<Cell>> edges;
  std::size_t edge_count = 0;
  for (const auto& [i, j] : cells) {
    auto edge = [&](Cell neighbour, Cell from, Cell to) {
      // A side shared with another room cell is not part of the boundary. Four by three cells
      // leave 14 edges.
      if (room.contains(neighbour)) return;
      edges[from].push_back(to);
      ++edge_count;
    };
    edge({i, j - 1}, {i, j}, {i + 1, j});
    edge({i + 1, j}, {i + 1, j}, {i + 1, j + 1});
    edge({i, j + 1}, {i + 1, j + 1}, {i, j + 1});
    edge({i - 1, j}, {i, j + 1}, {i, j});
  }
  // Island edges are counted as well, and a slanted wall is measured along its cell steps.
  const double perimeter_m = static_cast<double>(edge_count) * kCellMm / 1000;
  const std::vector<Outline> outlines = outlines_of(walk_loops(edges, edge_count), ox, oy);

  const double z0 = elevation_ft * kMillimetresPerFoot;
  // A height outside 1.5 to 12 m is adjusted rather than refused: 1000 becomes 1500.
  const double z1 = z0 + std::clamp(height_mm, 1500.0, 12000.0);
  MeshBuilder builder;
  add_body(builder, outlines, cells, ox, oy, z0, z1);

  std::string base_name(trim_unicode_whitespace(name));
  if (base_name.empty()) base_name = std::string(tr("Помещение"));
  const std::string element_name =
      tr_format("{0} ({1} м²)", base_name, fmt::format("{:.1f}", area_m2));
  const std::string label = tr_format("{0}\nS = {1} м²", base_name, fmt::format("{:.2f}", area_m2));

  BuiltMesh built = mesh_from_buffers(std::move(builder));
  const ElementId id = add_custom_element(
      "IFCSPACE", element_name, level_index, std::move(built.mesh), built.box, kRoomColour,
      std::array<double, 4>{cx / kMillimetresPerFoot, cy / kMillimetresPerFoot,
                            z0 / kMillimetresPerFoot, 0});
  Element& element = elements.at(id);
  // The value is replaced only where the element already has the area parameter; none is added.
  for (auto& [param, value] : element.params.edit())
    if (param == kAreaParam)
      value = ParamValue{ParamValue::Double{area_m2 / kSquareMetresPerSquareFoot}};
  // Undo and redo bring the room back from its entry: it must carry the area.
  for (CustomElementEntry& entry : custom_elements)
    if (entry.element.id == id) entry.element.params = element.params;

  // The mark is taken before the note is appended, so that it describes the annotations without
  // it.
  const AnnotationMark mark = annotation_mark();
  text_notes.push_back(TextNote{level_index, {cx, cy}, label});
  commit_annotation_step(mark);
  return PlacedRoom{id, area_m2, perimeter_m};
}

}  // namespace dorvek
