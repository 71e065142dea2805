// A terrain patch over a plan rectangle: an 11 × 11 grid of heights from a
// fixed relief shape scaled to the asked relief, closed by a skirt and a
// base 600 mm below the level, with contour lines as detail lines of the
// level when the relief is high enough to show them.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "src/i18n/tr.hpp"
#include "src/model/edits/parametric_frame.hpp"
#include "src/model/edits/undo_step.hpp"
#include "src/model/model.hpp"
#include "src/model/records/gost_annotations.hpp"

namespace dorvek {
namespace {

constexpr int kCells = 10;
constexpr double kBaseBelowMm = 600;
constexpr double kMaxReliefMm = 15000;

// The relief's shape at (v, u) in the unit square: a hill a little off the
// middle with a gentle wave across.
double relief_shape(double v, double u) {
  return 0.72 * std::exp(-6.5 * ((v - 0.62) * (v - 0.62) + (u - 0.58) * (u - 0.58))) +
         std::sin(std::numbers::pi * v) * 0.35 * std::sin(1.2 * std::numbers::pi * u) * 0.28;
}

}  // namespace

std::expected<ElementId, std::string> Model::place_toposurface(std::size_t level,
                                                               const PlanPoint& c1,
                                                               const PlanPoint& c2,
                                                               double relief_mm) {
  auto f = parametric_frame(*this, level, {c1[0], c1[1], c2[0], c2[1], relief_mm});
  if (!f) return std::unexpected(f.error());
  const PlanPointMm lo{std::min(c1[0], c2[0]), std::min(c1[1], c2[1])};
  const PlanPointMm hi{std::max(c1[0], c2[0]), std::max(c1[1], c2[1])};
  // A patch without area would have no surface to stand on.
  if (!(hi[0] - lo[0] >= 1 && hi[1] - lo[1] >= 1))
    return std::unexpected(std::string(tr("Размеры объекта должны быть больше нуля.")));
  const double e = f->e, c = std::min(std::max(relief_mm, 0.0), kMaxReliefMm);
  const double base = e - kBaseBelowMm;

  std::array<std::array<PointMm, kCells + 1>, kCells + 1> grid;  // [row i][column j]
  for (int i = 0; i <= kCells; ++i)
    for (int j = 0; j <= kCells; ++j) {
      const double u = static_cast<double>(i) / kCells, v = static_cast<double>(j) / kCells;
      grid[i][j] = {lo[0] + v * (hi[0] - lo[0]), lo[1] + u * (hi[1] - lo[1]),
                    e - 120 + std::max(relief_shape(v, u), 0.0) * c};
    }
  auto at_base = [&](const PointMm& p) { return PointMm{p[0], p[1], base}; };

  MeshBuilder mesh;
  for (int i = 0; i < kCells; ++i)
    for (int j = 0; j < kCells; ++j) {
      mesh_add_triangle_mm(mesh, grid[i][j], grid[i][j + 1], grid[i + 1][j + 1]);
      mesh_add_triangle_mm(mesh, grid[i][j], grid[i + 1][j + 1], grid[i + 1][j]);
      // The base is divided as the surface is, so that its edges meet the
      // skirt's ten segments a side one for one and the body is closed.
      mesh_add_face_quad_mm(mesh, at_base(grid[i][j]), at_base(grid[i + 1][j]),
                            at_base(grid[i + 1][j + 1]), at_base(grid[i][j + 1]));
    }
  // The skirt, walking the border counter-clockwise seen from above.
  std::vector<PointMm> border;
  for (int j = 0; j < kCells; ++j) border.push_back(grid[0][j]);
  for (int i = 0; i < kCells; ++i) border.push_back(grid[i][kCells]);
  for (int j = kCells; j > 0; --j) border.push_back(grid[kCells][j]);
  for (int i = kCells; i > 0; --i) border.push_back(grid[i][0]);
  for (std::size_t k = 0; k < border.size(); ++k) {
    const PointMm& p = border[k];
    const PointMm& q = border[(k + 1) % border.size()];
    mesh_add_face_quad_mm(mesh, at_base(p), at_base(q), q, p);
  }

  if (c >= 400) {
    const double step = c <= 3000 ? 500 : 1000;
    const AnnotationMark mark = annotation_mark();
    for (double k = e + step / 2; k < e + c - 50; k += step)
      for (int i = 0; i < kCells; ++i)
        for (int j = 0; j < kCells; ++j) {
          const PointMm* corners[] = {&grid[i][j], &grid[i][j + 1], &grid[i + 1][j + 1],
                                      &grid[i + 1][j]};
          std::vector<AnnotationPoint> crossings;
          for (int s = 0; s < 4; ++s) {
            const PointMm& p = *corners[s];
            const PointMm& q = *corners[(s + 1) % 4];
            if ((p[2] < k) == (q[2] < k)) continue;
            const double t = (k - p[2]) / (q[2] - p[2]);
            crossings.push_back({p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1])});
          }
          // A saddle's four crossings could pair either way: it gets none.
          if (crossings.size() == 2)
            push_detail_line(DetailLine{level, crossings[0], crossings[1]});
        }
    commit_annotation_step(mark);
  }
  return commit_mesh_element(
      *this, std::move(mesh), level, "IFCSITE",
      tr_format("Топоповерхность TIN (рельеф +{0} м)", fmt::format("{:.1f}", c / 1000)),
      {94, 128, 72, 255}, {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, e});
}

}  // namespace dorvek
