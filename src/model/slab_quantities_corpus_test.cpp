// A real floor whose outline is no rectangle gets the area of its top, not of
// its bounding box, and the element's own stored area, where it carries one,
// agrees with what its mesh gives.

#include <cstdio>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/model/load_job.hpp"
#include "src/model/model_quantities.hpp"

namespace dorvek {
namespace {

constexpr double kSquareMetresPerSquareFoot = 0.09290304;
constexpr std::int64_t kComputedAreaParam = -1012805;

TEST(SlabQuantityCorpus, AnOfficeFloorHasTheAreaOfItsTop) {
  const std::string name = "2023_02-03_OfficeLayout.rvt";
  LoadProgress progress;
  const LoadResult loaded = load_model_file(progress, quelmar::corpus::corpus_file(name), name);
  ASSERT_TRUE(loaded) << loaded.error();
  const Model& m = loaded->model;
  const Element* floor = m.element(305873);
  ASSERT_NE(floor, nullptr);
  ASSERT_FALSE(floor->parts.empty());
  const Quantities q = element_quantities(m, *floor);
  ASSERT_TRUE(q.area && q.volume);
  EXPECT_NEAR(*q.area * kSquareMetresPerSquareFoot, 1541.4, 15.4);
  const double box_volume =
      (floor->hi[0] - floor->lo[0]) * (floor->hi[1] - floor->lo[1]) * (floor->hi[2] - floor->lo[2]);
  EXPECT_LE(*q.volume, box_volume);
  bool own_area = false;
  for (const auto& [id, value] : floor->params) {
    const auto* own = std::get_if<ParamValue::Double>(&value.value);
    if (id != kComputedAreaParam || own == nullptr) continue;
    own_area = true;
    EXPECT_NEAR(own->value, *q.area, 0.01 * own->value);
  }
  std::printf("floor 305873: %.1f m², %.2f m³ (box %.2f m³), stored area %s\n",
              *q.area * kSquareMetresPerSquareFoot, *q.volume * 0.028316846592,
              box_volume * 0.028316846592, own_area ? "read" : "not read");
}

}  // namespace
}  // namespace dorvek
