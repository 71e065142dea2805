// Whole-model analyses run on demand: the elements that duplicate another
// one (the audit selects them, the purge removes them) and a short energy
// passport of the building. Both only read the model.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/element_shape_signature.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

// 5 mm in feet: boxes whose corners all lie closer than this are the same.
constexpr double kDuplicateCell = 0.016404199475065617;

// The result depends on the order of triangles and of values within each one, so the same shape
// listed in another order hashes differently. Equal lists hash equally, which is all the bucket
// lookup needs.
std::uint64_t hash_of(const std::vector<ShapeTriangle>& triangles) {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a over the 64-bit words
  for (const ShapeTriangle& triangle : triangles)
    for (const std::int64_t v : triangle) {
      h ^= static_cast<std::uint64_t>(v);
      h *= 1099511628211ull;
    }
  return h;
}

// Holds what two duplicates must share exactly, plus the grid cell of the box's low corner. The
// label is only a view, so its text must outlive the buckets.
struct DuplicateKey {
  std::optional<ElementId> type;
  std::string_view label;
  std::uint64_t hash = 0;
  std::int64_t i = 0, j = 0, k = 0;
  friend bool operator==(const DuplicateKey&, const DuplicateKey&) = default;
};

struct DuplicateKeyHash {
  std::size_t operator()(const DuplicateKey& key) const {
    std::size_t h = std::hash<std::string_view>{}(key.label) ^ key.hash;
    // A missing type hashes like type -1, but equality compares the optionals themselves, so the
    // two never match.
    for (const std::int64_t v : {key.i, key.j, key.k, key.type.value_or(-1)})
      h = h * 1000003u ^ std::hash<std::int64_t>{}(v);
    return h;
  }
};

// Flooring keeps cells equally wide across zero: 0.02 ft falls in cell 1, -0.01 ft in cell -1.
std::optional<std::int64_t> cell_of(double v) {
  const double c = std::floor(v / kDuplicateCell);
  // The limits lie just inside the 64-bit range, so the cast is defined and a neighbour probe of
  // one cell cannot overflow.
  if (!std::isfinite(c) || c < -9.2e18 || c > 9.2e18) return std::nullopt;
  return static_cast<std::int64_t>(c);
}

std::string one_decimal(double v) { return fmt::format("{:.1f}", v); }

}  // namespace

// Elements are visited in ascending id order, so the lowest id of a set of copies is kept and the
// later ones are returned.
std::vector<ElementId> Model::find_duplicate_elements() const {
  struct Kept {
    const Element* element;
    std::vector<ShapeTriangle> signature;
  };
  std::unordered_map<DuplicateKey, std::vector<Kept>, DuplicateKeyHash> buckets;
  std::vector<ElementId> duplicates;
  for (const auto& [id, e] : elements) {
    const auto i = cell_of(e.lo[0]), j = cell_of(e.lo[1]), k = cell_of(e.lo[2]);
    if (!i || !j || !k) continue;
    bool box_ok = true;
    // Flat boxes pass; inverted ones are skipped.
    for (int a = 0; a < 3; ++a) box_ok = box_ok && std::isfinite(e.hi[a]) && !(e.hi[a] < e.lo[a]);
    if (!box_ok) continue;
    auto shape = element_shape_signature(*this, e);
    if (!shape || shape->empty()) continue;
    std::vector<ShapeTriangle> signature = std::move(*shape);
    DuplicateKey key{e.type_id, category_label_for_ifc_class(e.ifc), hash_of(signature), *i, *j,
                     *k};
    bool duplicate = false;
    // Corners nearer than one cell may still straddle a cell edge: lows of 0 and -0.01 ft fall in
    // cells 0 and -1. Hence the neighbours on each axis are probed too.
    for (std::int64_t di = -1; di <= 1 && !duplicate; ++di)
      for (std::int64_t dj = -1; dj <= 1 && !duplicate; ++dj)
        for (std::int64_t dk = -1; dk <= 1 && !duplicate; ++dk) {
          DuplicateKey probe = key;
          probe.i += di, probe.j += dj, probe.k += dk;
          const auto found = buckets.find(probe);
          if (found == buckets.end()) continue;
          for (const Kept& kept : found->second) {
            bool near = true;
            for (int a = 0; a < 3 && near; ++a)
              near = std::abs(kept.element->lo[a] - e.lo[a]) < kDuplicateCell &&
                     std::abs(kept.element->hi[a] - e.hi[a]) < kDuplicateCell;
            // Comparing whole signatures keeps a hash collision from reporting different shapes as
            // duplicates.
            if (near && kept.signature == signature) {
              duplicate = true;
              break;
            }
          }
        }
    // A duplicate is not stored, so closeness does not chain: of equal shapes at 0, 4 and 8 mm,
    // the second is reported and the third kept.
    if (duplicate) {
      duplicates.push_back(id);
      continue;
    }
    // The pointer stays valid because the scan leaves the elements unchanged. The signature may be
    // moved only now, after the comparisons.
    buckets[key].push_back({&e, std::move(signature)});
  }
  return duplicates;
}

std::string Model::energy_passport() const {
  constexpr double kSquareMetresPerSquareFoot = 0.09290304;
  double walls = 0, glazing = 0, roofs = 0, floors = 0;
  for (const auto& [id, e] : elements) {
    const auto extent = [&](int a) {
      const double d = e.hi[a] - e.lo[a];
      return d > 0 ? d : 0.0;
    };
    const double dx = extent(0), dy = extent(1), dz = extent(2);
    // The plan diagonal stands for the length, so a thin wall measures the same at any angle: 10
    // ft long and 10 ft high gives 9.29 m².
    const double face = dz * std::hypot(dx, dy) * kSquareMetresPerSquareFoot;
    const double plan = dx * dy * kSquareMetresPerSquareFoot;
    const std::string_view label = category_label_for_ifc_class(e.ifc);
    // Curtain walls count as wall, not glazing; elements with other labels add nothing.
    if (label == "Стены" || label == "Витражи")
      walls += face;
    else if (label == "Окна")
      glazing += face;
    else if (label == "Крыши")
      roofs += plan;
    else if (label == "Перекрытия")
      floors += plan;
  }
  // Tiny wall areas give 0 instead of a meaningless ratio; 27.9 m² of glazing on 18.6 m² of wall
  // is 150 %, shown as 95.
  const double ratio = walls > 0.1 ? std::min(glazing / walls * 100, 95.0) : 0.0;
  const Box box = building_bounds();
  // This is the volume of the box around the whole building, so courtyards and setbacks count as
  // built.
  double volume = (box.max[0] - box.min[0]) * (box.max[1] - box.min[1]) *
                  (box.max[2] - box.min[2]) * 0.0283168466;
  if (volume < 0) volume = 0;
  // Floors are left out. With 18.6 m² of wall and 27.9 m² of glazing: (44.6 + 5.6) * 40 / 1000
  // gives about 2.0 kW.
  const double heat_loss = (glazing * 1.6 + walls * 0.3 + roofs * 0.22) * 40 / 1000;
  return tr_format(
      "Энергетический паспорт модели «{0}»\n\n\\\n             • Площадь наружных стен: {1} "
      "м²\n\\\n"
      "             • Площадь остекления (окна): {2} м² (WWR = {3} %)\n\\\n"
      "             • Площадь кровли (проекция): {4} м²\n\\\n"
      "             • Площадь перекрытий: {5} м²\n\\\n"
      "             • Ориентировочный строительный объём: {6} м³\n\\\n"
      "             • Расчётные теплопотери ограждений (ΔT = 40 °C): {7} кВт",
      name, one_decimal(walls), one_decimal(glazing), one_decimal(ratio), one_decimal(roofs),
      one_decimal(floors), fmt::format("{:.0f}", volume), one_decimal(heat_loss));
}

}  // namespace dorvek
