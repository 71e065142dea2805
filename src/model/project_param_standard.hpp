#pragma once

// The project parameters every Russian office adds to a new project: the
// main categories a project parameter is bound to when the user takes them
// all, and the standard shared set (ADSK and the "Об" office parameters)
// loaded in one step. Captions and descriptions are stored as they are,
// never translated: schedules and exchanges match them by these exact texts.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace dorvek {

struct Model;

// The built-in category ids of the main categories, in the order the
// parameters dialog lists them.
inline constexpr std::array<std::int64_t, 22> kMainParamCategories{
    -2000011, -2000023, -2000014, -2000032, -2000035, -2000038, -2000100, -2001330,
    -2001320, -2001300, -2000120, -2000126, -2000160, -2000080, -2000151, -2001120,
    -2008000, -2008044, -2008013, -2001160, -2001360, -2001340};

inline constexpr std::int64_t kWallsCategory = -2000011;

inline constexpr std::string_view kTextSpec = "autodesk.spec:spec.string-1.0.0";

struct StandardParam {
  std::string_view caption;
  std::string_view spec_type_id;
  std::int64_t group_id;
  bool walls_only;  // bound to walls alone, else to every main category
  std::string_view description;
};

// The standard set in the order a load adds it; every row is an instance
// parameter.
std::span<const StandardParam> standard_project_params();

// Adds each row of the standard set whose caption (compared without case)
// no definition of the model has yet, bound as the row says; returns how
// many it added. A second load adds none.
std::size_t load_adsk_standard(Model& model);

}  // namespace dorvek
