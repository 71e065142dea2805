/*
 * Opens and closes the placing of a parametric object: input is checked and turned into a
 * millimetre frame, the caller lays out its mesh with that frame, and the finished mesh is
 * converted and added to the model with its insertion point in feet.
 */
#include "src/model/edits/parametric_frame.hpp"

#include <cmath>

#include <fmt/format.h>

#include "quelmar/base/units.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/authored_input.hpp"

namespace dorvek {
namespace {

using quelmar::kMillimetresPerFoot;

}  // namespace

std::expected<ParametricFrame, std::string> parametric_frame(
    Model& model, std::size_t level, std::initializer_list<double> values_mm, double angle) {
  auto elevation = checked_authored_elevation(model, level, values_mm);
  if (!elevation) return std::unexpected(elevation.error());
  // The angle is not among `values_mm`, so the elevation check has not seen it.
  if (!std::isfinite(angle))
    return std::unexpected(
        std::string(tr("Точки и размеры объекта должны быть конечными числами.")));
  ParametricFrame f;
  f.e = *elevation * kMillimetresPerFoot;
  f.d = {std::cos(angle), std::sin(angle)};
  // A quarter turn counterclockwise from `d`: at 90 degrees `d` is (0, 1) and `n` is (-1, 0).
  f.n = {-f.d[1], f.d[0]};
  return f;
}

PlanPointMm plan_offset(const PlanPointMm& p, const PlanPointMm& d, double along,
                        const PlanPointMm& n, double across) {
  return {p[0] + along * d[0] + across * n[0], p[1] + along * d[1] + across * n[1]};
}

ElementId commit_mesh_element(Model& model, MeshBuilder builder, std::size_t level,
                              std::string_view ifc, std::string_view name, const Colour& colour,
                              const PointMm& origin_mm, double angle) {
  // Nothing here turns the mesh by `angle`; it is only passed on with the insertion point.
  BuiltMesh built = mesh_from_buffers(std::move(builder));
  return model.add_custom_element(
      ifc, name, level, std::move(built.mesh), built.box, colour,
      std::array<double, 4>{origin_mm[0] / kMillimetresPerFoot, origin_mm[1] / kMillimetresPerFoot,
                            origin_mm[2] / kMillimetresPerFoot, angle});
}

std::string whole_mm(double value) { return fmt::format("{:.0f}", value); }

}  // namespace dorvek
