/*
 * Turns a list of floor requests into one native addition. `add_native_floors` packs the batch
 * writer and the check into closures over one shared request list and hands them to
 * `Model::commit_native_addition`, which runs them. The batch writer takes only bytes and
 * requests, never the model, so it can run again during undo and redo. Writer and check both
 * depend on position: the id at index i belongs to the request at index i.
 */
#include "src/model/edits/native_floor_batch.hpp"

#include <algorithm>
#include <cmath>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/native_creation/calibrated_shapes.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/library_refusal.hpp"

namespace dorvek {

namespace {

// The library's rectangular floor writer with the calibrations it ships:
// its refusal, in the user's words where the editor has them, is the
// floor's reason.
std::expected<CreatedNativeFloor, std::string> calibrated_floor(const quelmar::SharedBytes& bytes,
                                                                std::array<double, 2> a,
                                                                std::array<double, 2> b,
                                                                const NativeFloorRequest& r,
                                                                double offset) {
  auto made = quelmar::create_rect_floor(
      bytes, quelmar::shipped_floor_calibrations(),
      {.level_id = r.level, .floor_type_id = r.floor_type, .a = a, .b = b, .offset = offset});
  if (!made) return std::unexpected(library_refusal_text(made.error()));
  return CreatedNativeFloor{std::move(made->bytes), made->id};
}

// The smaller of two values, the other one where either is not a number.
double lower_of(double x, double y) {
  // `std::min` alone would depend on the argument order: min(NaN, 3) gives NaN but min(3, NaN)
  // gives 3. Here both give 3.
  if (std::isnan(x)) return y;
  if (std::isnan(y)) return x;
  return std::min(x, y);
}

}  // namespace

// The first creator passes the corners through and writes at offset 0; the second receives a
// corner and a size and turns them back into two corners.
NativeFloorCreators native_floor_creators() {
  return {[](const quelmar::SharedBytes& bytes, const NativeFloorRequest& r) {
            return calibrated_floor(bytes, r.a, r.b, r, 0);
          },
          [](const quelmar::SharedBytes& bytes, std::array<double, 2> lower,
             std::array<double, 2> size, const NativeFloorRequest& r) {
            // A lower corner of {2, 3} with a size of {10, 8} gives {12, 11} as the opposite
            // corner.
            return calibrated_floor(bytes, lower, {lower[0] + size[0], lower[1] + size[1]}, r,
                                    r.height_offset);
          }};
}

std::expected<NativeAdditionBuild, std::string> apply_native_floor_batch(
    const quelmar::SharedBytes& bytes, std::span<const NativeFloorRequest> requests,
    const NativeFloorCreators& creators) {
  // Starts from the given bytes, so an empty list returns them unchanged with no ids.
  NativeAdditionBuild out{bytes, {}};
  for (std::size_t k = 0; k < requests.size(); ++k) {
    const NativeFloorRequest& r = requests[k];
    std::expected<CreatedNativeFloor, std::string> made;
    if (r.height_offset != 0.0) {  // a NaN offset too
      // The two corners may come in any order: {10, 2} and {4, 8} give the lower corner {4, 2} and
      // the size {6, 6}. A coordinate that is not a number is passed over in the corner but still
      // makes the size NaN.
      const std::array<double, 2> lower{lower_of(r.a[0], r.b[0]), lower_of(r.a[1], r.b[1])};
      const std::array<double, 2> size{std::abs(r.b[0] - r.a[0]), std::abs(r.b[1] - r.a[1])};
      made = creators.rect_with_offset(out.bytes, lower, size, r);
    } else {
      made = creators.rect(out.bytes, r);
    }
    if (!made) return std::unexpected(tr_format("Перекрытие {0}: {1}", k + 1, made.error()));
    // The next floor is written on these bytes, so they must be replaced before the loop goes on.
    out.bytes = std::move(made->bytes);
    out.new_ids.push_back(made->id);
  }
  return out;
}

std::expected<void, std::string> verify_native_floor_batch(
    const Model& reread, std::span<const NativeFloorRequest> requests,
    std::span<const ElementId> created) {
  // The shorter list sets the number of pairs, which keeps the index inside both.
  const std::size_t n = std::min(created.size(), requests.size());
  for (std::size_t i = 0; i < n; ++i) {
    const ElementId id = created[i];
    // Stays false when the re-read model has no geometry catalogue or no base, so missing data
    // counts as a floor that could not be read.
    bool ok = false;
    if (reread.catalog.geometry && reread.base) {
      // The class comes from the geometry catalogue, the level and type from the base; the id has
      // to be found in both.
      const auto& classes = reread.catalog.geometry->classes;
      const auto cls = classes.find(id);
      const auto element = reread.base->find(id);
      ok = cls != classes.end() && cls->second == "Floor" && element != reread.base->end() &&
           element->second.level == requests[i].level &&
           element->second.type_id == requests[i].floor_type;
    }
    if (!ok)
      return std::unexpected(
          tr_format("Не удалось прочитать нативное перекрытие №{0} после создания.", id));
  }
  return {};
}

std::expected<std::vector<ElementId>, std::string> add_native_floors(
    Model& model, std::vector<NativeFloorRequest> requests, const NativeFloorCreators& creators) {
  // Caught here because an empty batch builds without error but yields no ids, and the commit
  // would then refuse it with a message about identifiers.
  if (requests.empty()) return std::unexpected(std::string(tr("Выберите контуры перекрытий.")));
  // The addition keeps its request to build it again on undo and redo: the
  // requests and the creators travel with it.
  auto shared = std::make_shared<const std::vector<NativeFloorRequest>>(std::move(requests));
  NativeAdditionRequest addition;
  addition.kind = NativeAdditionKind::Floors;
  // Captured by value: the record keeps this closure for undo and redo, long after the caller's
  // `creators` may be gone.
  addition.build = [shared, creators](const quelmar::SharedBytes& bytes) {
    return apply_native_floor_batch(bytes, *shared, creators);
  };
  addition.verify = [shared](const Model&, const Model& reread,
                             const std::vector<ElementId>& ids) -> std::optional<std::string> {
    if (auto checked = verify_native_floor_batch(reread, *shared, ids); !checked)
      return std::move(checked.error());
    return std::nullopt;
  };
  return model.commit_native_addition(std::move(addition));
}

}  // namespace dorvek
