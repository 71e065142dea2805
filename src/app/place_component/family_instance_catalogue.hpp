#pragma once

// The family instances of the open project with their built-in category,
// read from the project's own element records (the editor model knows the
// instances and their types, not every instance's category).

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "src/model/model_fwd.hpp"

namespace dorvek {

struct FamilyInstanceEntry {
  std::string label;  // "<type name>: <name>"
  std::int64_t id = 0;
  std::int64_t category_id = 0;  // negative built-in category id

  friend bool operator==(const FamilyInstanceEntry&, const FamilyInstanceEntry&) = default;
};

// Rows sorted by label (bytewise), ties by id; only instances of a built-in
// category with an IFC class and with both a type name and a name. The error
// is the display text of what stopped the reading.
[[nodiscard]] std::expected<std::vector<FamilyInstanceEntry>, std::string>
read_family_instance_catalogue(const Model& model);

}  // namespace dorvek
