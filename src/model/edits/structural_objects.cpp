// Structural objects placed along plan points: bolt arrays, beam systems,
// area and path reinforcement, fillet welds, single bars and trees. Each is
// built in millimetres from fixed proportions into one authored element
// (a beam system into one beam element each, undone together). The sizes
// the object is counted from are checked first with the object's own
// reason; any other value that is no finite number is refused by the frame.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "src/i18n/tr.hpp"
#include "src/model/edits/parametric_frame.hpp"
#include "src/model/edits/parametric_shapes.hpp"
#include "src/model/edits/rebar_mesh_bars.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

constexpr Colour kSteel{91, 107, 127, 255};
constexpr Colour kRebar{166, 66, 48, 255};

std::unexpected<std::string> refusal(std::string_view text) {
  return std::unexpected(std::string(tr(text)));
}

std::unexpected<std::string> interval_refusal() {
  return refusal("Проверьте длину и шаг. В одном направлении допускается до 1024 интервалов.");
}

// The number of intervals of at most `spacing` over `length`, none when
// the spacing is no positive number, there is no length or more than 1024
// would be needed.
std::optional<int> intervals(double length, double spacing) {
  const double n = std::ceil((length - kIntervalSlackMm) / spacing);
  if (!(spacing > 0) || !(length > 0) || !std::isfinite(n) || n > kMaxRebarIntervals)
    return std::nullopt;
  return std::max(static_cast<int>(n), 1);
}

PlanPointMm lerp(const PlanPoint& a, const PlanPoint& b, double t) {
  return {(1 - t) * a[0] + t * b[0], (1 - t) * a[1] + t * b[1]};
}

// An M20 bolt through the joint plane at height z: shank and two nuts.
void add_bolt(MeshBuilder& mesh, const PlanPointMm& p, double z) {
  auto upright = [&](double diameter, int sides, double z0, double z1) {
    mesh_add_cylinder(mesh, {p[0], p[1], z0}, {p[0], p[1], z1}, diameter, sides);
  };
  upright(20, 10, z - 30, z + 29);
  upright(34.6, 6, z + 12, z + 25);
  upright(34.6, 6, z - 27, z - 12);
}

// A bar or bead needs a direction.
bool same_point(const PlanPoint& a, const PlanPoint& b) {
  return !(std::hypot(b[0] - a[0], b[1] - a[1]) > 1e-6);
}

}  // namespace

std::expected<ElementId, std::string> Model::place_bolt_array(std::size_t level, const PlanPoint& a,
                                                              const PlanPoint& b,
                                                              double base_offset_mm,
                                                              double spacing_mm) {
  const auto n = intervals(std::hypot(b[0] - a[0], b[1] - a[1]), spacing_mm);
  if (!n) return interval_refusal();
  auto f = parametric_frame(*this, level, {a[0], a[1], b[0], b[1], base_offset_mm});
  if (!f) return std::unexpected(f.error());
  const double z = f->e + base_offset_mm;
  MeshBuilder mesh;
  for (int i = 0; i <= *n; ++i) add_bolt(mesh, lerp(a, b, static_cast<double>(i) / *n), z);
  return commit_mesh_element(*this, std::move(mesh), level, "IFCMECHANICALFASTENER",
                             tr_format("Болты M20 · {0} шт.", *n + 1), kSteel, {a[0], a[1], z});
}

std::expected<std::vector<ElementId>, std::string> Model::place_beam_system(
    std::size_t level, const PlanPoint& c1, const PlanPoint& c2, double base_offset_mm,
    double width_mm, double height_mm, double spacing_mm) {
  const PlanPointMm m{std::min(c1[0], c2[0]), std::min(c1[1], c2[1])};
  const double ex = std::abs(c2[0] - c1[0]), ey = std::abs(c2[1] - c1[1]);
  // The beams span the shorter side and follow one another along the
  // longer; over a square they run along x.
  const bool along_x_spread = ex > ey;
  const PlanPointMm l = along_x_spread ? PlanPointMm{1, 0} : PlanPointMm{0, 1};
  const PlanPointMm t{l[1], l[0]};
  const double spread = along_x_spread ? ex : ey, span = along_x_spread ? ey : ex;
  const double free = spread - width_mm;
  if (!(height_mm > 0) || !(width_mm > 0) || !(span >= 50) || !(free >= 0))
    return refusal("Граница системы должна вмещать сечение балки.");
  int count = 1;
  if (!(width_mm > free)) {
    const auto n = intervals(free, spacing_mm);
    if (!n) return interval_refusal();
    count = *n + 1;
  }
  // Every beam lies inside the rectangle, so checking its corners and
  // sizes checks all of them before the first is added.
  auto f = parametric_frame(*this, level,
                            {c1[0], c1[1], c2[0], c2[1], base_offset_mm, width_mm, height_mm});
  if (!f) return std::unexpected(f.error());
  std::vector<ElementId> ids;
  for (int i = 0; i < count; ++i) {
    const double v =
        (count == 1 ? 0.5 : static_cast<double>(i) / (count - 1)) * free + width_mm / 2;
    const PlanPoint start{m[0] + v * l[0], m[1] + v * l[1]};
    const PlanPoint end{start[0] + span * t[0], start[1] + span * t[1]};
    auto id =
        add_linear_element("IFCBEAM", tr_format("Балка системы {0} из {1}", i + 1, count), level,
                           start, end, base_offset_mm, width_mm, height_mm, false, kSteel);
    // The checks above are the beam's own: only the first can be refused.
    if (!id) return std::unexpected(id.error());
    ids.push_back(*id);
  }
  coalesce_addition_steps(ids, std::nullopt);
  return ids;
}

std::expected<ElementId, std::string> Model::place_area_reinforcement(std::size_t level,
                                                                      const PlanPoint& c1,
                                                                      const PlanPoint& c2,
                                                                      double base_offset_mm,
                                                                      double spacing_mm) {
  const PlanPointMm m{std::min(c1[0], c2[0]), std::min(c1[1], c2[1])};
  const double ex = std::abs(c2[0] - c1[0]), ey = std::abs(c2[1] - c1[1]);
  if (!intervals(ex, spacing_mm) || !intervals(ey, spacing_mm)) return interval_refusal();
  auto f = parametric_frame(*this, level, {c1[0], c1[1], c2[0], c2[1], base_offset_mm});
  if (!f) return std::unexpected(f.error());
  const double z = f->e + base_offset_mm;
  MeshBuilder mesh;
  if (auto built = build_rebar_mesh_bars(mesh, {m[0], m[1], z}, {ex, 0, 0}, {0, ey, 0}, spacing_mm);
      !built)
    return std::unexpected(built.error());
  return commit_mesh_element(*this, std::move(mesh), level, "IFCREINFORCINGMESH",
                             tr("Распределённая арматура Ø16"), kRebar, {m[0], m[1], z});
}

std::expected<ElementId, std::string> Model::place_path_reinforcement(
    std::size_t level, const PlanPoint& a, const PlanPoint& b, double base_offset_mm,
    double spacing_mm, double cross_bar_mm) {
  const double length = std::hypot(b[0] - a[0], b[1] - a[1]);
  const auto n = intervals(length, spacing_mm);
  if (!n) return interval_refusal();
  if (!(cross_bar_mm >= kRebarDiameterMm))
    return refusal("Длина поперечного стержня должна быть не менее 16 мм.");
  auto f = parametric_frame(*this, level, {a[0], a[1], b[0], b[1], base_offset_mm, cross_bar_mm});
  if (!f) return std::unexpected(f.error());
  const double z = f->e + base_offset_mm;
  const double half = cross_bar_mm / 2;
  const PlanPointMm across{-(b[1] - a[1]) / length * half, (b[0] - a[0]) / length * half};
  MeshBuilder mesh;
  for (int i = 0; i <= *n; ++i) {
    const PlanPointMm p = lerp(a, b, static_cast<double>(i) / *n);
    mesh_add_cylinder(mesh, {p[0] - across[0], p[1] - across[1], z},
                      {p[0] + across[0], p[1] + across[1], z}, kRebarDiameterMm, 8);
  }
  return commit_mesh_element(*this, std::move(mesh), level, "IFCREINFORCINGBAR",
                             tr("Арматура по траектории Ø16"), kRebar, {a[0], a[1], z});
}

std::expected<ElementId, std::string> Model::place_fillet_weld(std::size_t level,
                                                               const PlanPoint& a,
                                                               const PlanPoint& b,
                                                               double base_offset_mm,
                                                               double leg_mm) {
  auto f = parametric_frame(*this, level, {a[0], a[1], b[0], b[1], base_offset_mm, leg_mm});
  if (!f) return std::unexpected(f.error());
  if (same_point(a, b)) return refusal("Начало и конец объекта должны различаться.");
  // A leg of no size, or one turned over, would give a bead turned inside
  // out.
  if (!(leg_mm > 0)) return refusal("Размеры объекта должны быть больше нуля.");
  const double z = f->e + base_offset_mm;
  const double length = std::hypot(b[0] - a[0], b[1] - a[1]);
  const PlanPointMm u{(b[0] - a[0]) / length, (b[1] - a[1]) / length};
  // One leg level to the left of A → B, one upwards: counter-clockwise
  // seen from B.
  const MeshPoint bead[] = {{0, 0, 0}, {-u[1] * leg_mm, u[0] * leg_mm, 0}, {0, 0, leg_mm}};
  MeshBuilder mesh;
  mesh_add_prism(mesh, {a[0], a[1], z}, {b[0], b[1], z}, bead);
  return commit_mesh_element(*this, std::move(mesh), level, "IFCFASTENER",
                             tr_format("Угловой сварной шов K{0}", whole_mm(leg_mm)),
                             {112, 96, 78, 255}, {a[0], a[1], z});
}

std::expected<ElementId, std::string> Model::place_rebar(std::size_t level, const PlanPoint& a,
                                                         const PlanPoint& b,
                                                         double base_offset_mm) {
  auto f = parametric_frame(*this, level, {a[0], a[1], b[0], b[1], base_offset_mm});
  if (!f) return std::unexpected(f.error());
  if (same_point(a, b)) return refusal("Начало и конец объекта должны различаться.");
  const double z = f->e + base_offset_mm;
  MeshBuilder mesh;
  mesh_add_cylinder(mesh, {a[0], a[1], z}, {b[0], b[1], z}, kRebarDiameterMm, 8);
  return commit_mesh_element(*this, std::move(mesh), level, "IFCREINFORCINGBAR",
                             tr("Арматурный стержень Ø16"), kRebar, {a[0], a[1], z});
}

std::expected<ElementId, std::string> Model::place_tree(std::size_t level, const PlanPoint& p) {
  auto f = parametric_frame(*this, level, {p[0], p[1]});
  if (!f) return std::unexpected(f.error());
  const double e = f->e;
  MeshBuilder mesh;
  mesh_add_frustum_mm(mesh, p, e, e + 1850, 165, 95, 10);
  mesh_add_ellipsoid_mm(mesh, {p[0], p[1], e + 2450}, {1350, 1300, 950}, 12, 6);
  mesh_add_ellipsoid_mm(mesh, {p[0] + 420, p[1] - 260, e + 3150}, {1050, 980, 820}, 10, 5);
  mesh_add_ellipsoid_mm(mesh, {p[0] - 320, p[1] + 280, e + 3650}, {860, 840, 740}, 10, 5);
  return commit_mesh_element(*this, std::move(mesh), level, "IFCPLANTING",
                             tr("Дерево лиственное H=4.4м"), {72, 146, 78, 255}, {p[0], p[1], e});
}

}  // namespace dorvek
