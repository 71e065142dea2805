#pragma once

// A sample for native placement taken from another file: when the chosen
// family type has no instance on the plan's level, the user picks another
// revision of the same project (same Revit release, the same type) in which
// an instance of that type stands freely on that level. What is kept is the
// file, the type and, per level, the instance the placement would copy.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <string>

#include "quelmar/base/shared_bytes.hpp"
#include "src/model/model_fwd.hpp"

namespace dorvek {

// A free-standing instance of the sample's type, as the sample's catalogue
// places it: origin x, y, z (feet) and the plan angle of its reference
// direction (radians).
struct SampleInstance {
  ElementId id = 0;
  std::array<double, 4> placement{};
  friend bool operator==(const SampleInstance&, const SampleInstance&) = default;
};

struct InstanceSample {
  quelmar::SharedBytes bytes;
  std::string name;  // the file's display name
  ElementId type_id = 0;
  std::map<ElementId, SampleInstance> by_level;  // level id → its instance
};

// The sample's free-standing instances of `type_id` that have a level, one
// per level: of several, the one of the largest id. Refused (the translated
// text) unless the sample is of the open model's Revit release (or both of
// none) and both catalogues know the type with the same record: its class,
// family, name, category and stored parameter values.
[[nodiscard]] std::expected<std::map<ElementId, SampleInstance>, std::string>
sample_instances_by_level(const Model& open, const Model& sample, ElementId type_id);

}  // namespace dorvek
