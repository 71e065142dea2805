/*
 * Prepares floor and roof requests from the shipped calibrations and commits a roof as a native
 * addition. The two `calibrated_` functions are plain lookups that return a request even when
 * nothing matches; a refusal comes only later, when the build runs the library's writer. The
 * roof's build closure returns one id, its check insists on exactly one, and the returned id
 * relies on that.
 */
#include "src/model/edits/native_roof_addition.hpp"

#include <cmath>
#include <memory>
#include <numbers>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/library_refusal.hpp"

namespace dorvek {
namespace {

// Stays in the request when no calibration matches, and for a flat roof even when one does.
constexpr double kDefaultPitchDegrees = 30;

// The ridge direction matters for a gable only; flat and hip roofs have one form each.
quelmar::RoofForm form_of(const quelmar::RectRoofRequest& r) {
  switch (r.kind) {
    case quelmar::RoofKind::Flat: return quelmar::RoofForm::Flat;
    case quelmar::RoofKind::Hip: return quelmar::RoofForm::Hip;
    case quelmar::RoofKind::Gable: break;
  }
  return r.ridge_along_y ? quelmar::RoofForm::GableAlongY : quelmar::RoofForm::GableAlongX;
}

}  // namespace

NativeFloorRequest calibrated_floor_request(ElementId level, std::array<double, 2> a,
                                            std::array<double, 2> b) {
  // The height offset keeps its default of 0, so the batch writer sends this floor to the plain
  // `rect` creator.
  NativeFloorRequest request{.a = a, .b = b, .level = level};
  // The first entry on the level wins, so the order of the shipped calibrations decides between
  // several floor types.
  for (const quelmar::FloorCalibration& entry : quelmar::shipped_floor_calibrations())
    if (entry.level_id == level) {
      request.floor_type = entry.floor_type_id;
      break;
    }
  return request;
}

quelmar::RectRoofRequest calibrated_roof_request(quelmar::RoofKind kind, ElementId level,
                                                 std::array<double, 2> a, std::array<double, 2> b) {
  // The comparison is strict: a rectangle 6 wide in x and 10 long in y gets its ridge along y,
  // while a square gets it along x.
  quelmar::RectRoofRequest request{.kind = kind,
                                   .level_id = level,
                                   .a = a,
                                   .b = b,
                                   .pitch_degrees = kDefaultPitchDegrees,
                                   .ridge_along_y = std::abs(b[1] - a[1]) > std::abs(b[0] - a[0])};
  // Must follow the choice of ridge direction, which it reads: that 6 by 10 gable is matched only
  // against `GableAlongY` entries.
  const quelmar::RoofForm form = form_of(request);
  for (const quelmar::RoofCalibration& entry : quelmar::shipped_roof_calibrations())
    if (entry.level_id == level && entry.form == form) {
      request.roof_type_id = entry.roof_type_id;
      // The entry's pitch is converted from radians to degrees: pi / 6 becomes 30.
      if (kind != quelmar::RoofKind::Flat)
        request.pitch_degrees = entry.pitch * 180 / std::numbers::pi;
      break;
    }
  return request;
}

std::expected<ElementId, std::string> add_native_roof(Model& model,
                                                      const quelmar::RectRoofRequest& request) {
  NativeAdditionRequest addition;
  addition.kind = NativeAdditionKind::Roof;
  // The addition keeps its request to build it again on undo and redo.
  addition.build =
      [request](
          const quelmar::SharedBytes& bytes) -> std::expected<NativeAdditionBuild, std::string> {
    // Works on the closure's own copy of the request, since the closure outlives this call inside
    // the addition's record.
    auto made = quelmar::create_rect_roof(bytes, quelmar::shipped_roof_calibrations(), request);
    if (!made) return std::unexpected(library_refusal_text(made.error()));
    return NativeAdditionBuild{std::move(made->bytes), {made->id}};
  };
  addition.verify = [level = request.level_id](
                        const Model&, const Model& reread,
                        const std::vector<ElementId>& ids) -> std::optional<std::string> {
    // The inner lambda runs only after the tests before it have passed, so `ids[0]`, the geometry
    // and the base can be read there without further checks.
    const bool ok = ids.size() == 1 && reread.catalog.geometry && reread.base && [&] {
      const auto& classes = reread.catalog.geometry->classes;
      const auto cls = classes.find(ids[0]);
      const auto element = reread.base->find(ids[0]);
      return cls != classes.end() && (cls->second == "Roof" || cls->second == "ProfileRoof") &&
             element != reread.base->end() && element->second.level == level;
    }();
    if (ok) return std::nullopt;
    // This text is also reached with an empty id list, where it names 0 instead of reading a first
    // id.
    return tr_format("Не удалось прочитать нативную крышу №{0} после создания.",
                     ids.empty() ? ElementId{0} : ids[0]);
  };
  auto added = model.commit_native_addition(std::move(addition));
  if (!added) return std::unexpected(std::move(added.error()));
  // There is a first id: the commit refuses an empty list, and the check above accepts exactly
  // one.
  return added->front();
}

}  // namespace dorvek
