#pragma once

// A 3D view as the Revit document saved it: its camera (viewing direction,
// up direction, eye and target in model feet), its section box and the
// elements it hides. The editor model keeps the list with the document and
// writes it; the 3D view positions its camera from one of them. One plain
// type for both, free of either's headers.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "src/model/records/saved_section_box.hpp"

namespace dorvek {

struct SavedViewVisibility {
  std::vector<std::int64_t> hidden_ids;
  std::vector<std::int64_t> future_phases;
  friend bool operator==(const SavedViewVisibility&, const SavedViewVisibility&) = default;
};

struct View3DDef {
  std::int64_t id = 0;
  std::string name;
  // From the target towards the viewer, as Revit stores the view direction.
  std::array<double, 3> dir{};
  std::array<double, 3> up{};
  std::optional<std::array<double, 3>> eye;
  std::optional<std::array<double, 3>> target;
  std::optional<SavedSectionBox> section_box;
  bool section_box_active = false;
  std::optional<SavedViewVisibility> source_visibility;
  friend bool operator==(const View3DDef&, const View3DDef&) = default;
};

}  // namespace dorvek
