// Every placed building object on every level of every corpus project: a
// closed outward body of the volume its own dimensions give, standing on
// that level's elevation, whatever the level lies at.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/i18n/language.hpp"
#include "src/model/edits/tests/building_object_cases.hpp"
#include "src/model/edits/tests/mesh_checks.hpp"

namespace dorvek {
namespace {

constexpr double kMm = 304.8;

TEST(BuildingObjectsCorpus, ClosedBodiesOfTheirDimensionsOnEveryLevel) {
  set_current_language(Language::Russian);
  std::size_t placed = 0;
  for (const std::string& name : quelmar::corpus::corpus_files()) {
    if (!name.ends_with(".rvt")) continue;
    auto opened = Model::from_rvt_bytes(
        quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name)), name);
    if (!opened) continue;  // the readers' own sweeps cover files that do not open
    Model& m = opened->first;
    for (std::size_t level = 0; level < m.levels.size(); ++level) {
      const double elevation = m.levels[level].elevation * kMm;
      for (const test::BuildingObjectCase& c : test::building_object_cases(0.3)) {
        const auto id = c.place(m, level);
        // A level the file cannot take an authored element on is refused.
        if (!id) continue;
        ++placed;
        const Element& e = m.elements.at(*id);
        const double volume = test::closed_parts_volume(test::mesh_of(m, *id)) * kMm * kMm * kMm;
        EXPECT_NEAR(volume, c.volume_mm3, test::volume_tolerance(e, c.volume_mm3))
            << name << " level " << level << ": " << c.what;
        EXPECT_NEAR(e.lo[2] * kMm, elevation + c.bottom_above_level_mm,
                    1e-3 + 1e-6 * std::abs(elevation))
            << name << " level " << level << ": " << c.what;
      }
    }
  }
  EXPECT_GT(placed, 0u);
}

}  // namespace
}  // namespace dorvek
