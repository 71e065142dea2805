#pragma once

// What the component placement puts down at its next click, decided when a
// placement command is chosen: a door or window is always the editor's own
// parametric family cut into a wall; for the other kinds a family type the
// open project has loaded is preferred (placed natively as a copy of an
// instance of that type on the plan's level), and the editor's parametric
// family of the kind stands in when the project has no type of that
// category.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/app/commands/command.hpp"
#include "src/app/commands/tool_options.hpp"
#include "src/app/place_component/family_instance_catalogue.hpp"
#include "src/app/place_component/instance_sample.hpp"
#include "src/model/model_fwd.hpp"

namespace dorvek {

using commands::ParametricFamilyKind;
using commands::ToolOptions;

// A family type the project has loaded, with its built-in category.
struct FamilyTypeEntry {
  std::string name;
  std::int64_t type_id = 0;
  std::int64_t category_id = 0;
  friend bool operator==(const FamilyTypeEntry&, const FamilyTypeEntry&) = default;
};

// `ComponentPlacement::active_kind` when a native instance is placed.
inline constexpr std::uint8_t kNativePlacementKind = 255;

struct ComponentPlacement {
  std::uint8_t active_kind = kNativePlacementKind;
  std::uint8_t requested_kind = static_cast<std::uint8_t>(ParametricFamilyKind::Component);
  bool opening_flag = false;
  std::optional<std::int64_t> native_type;
  // Read at the first placement of a kind with a category, then kept for
  // the model (an empty list after a failed read).
  std::optional<std::vector<FamilyTypeEntry>> family_catalog;
  // The instance of `native_type` on the plan's level that a click copies.
  std::optional<std::int64_t> sample_instance;
  // A native type is chosen but no instance of it stands on the level.
  bool needs_sample = false;
  // The level index `sample_instance` and `needs_sample` were found for.
  std::optional<std::size_t> sample_level;
  // A sample of `native_type` taken from another file; goes whenever the
  // type changes.
  std::optional<InstanceSample> instance_sample;
};

// The sample of the chosen native type on the level of `level_index`, found
// again when the level is another than the one it was found for (the user
// went to another plan); a placement without a chosen type keeps its sample.
void follow_sample_level(ComponentPlacement& placement, const Model& model,
                         std::size_t level_index);

// The built-in category a kind looks for in the family catalog; none for
// the model component, which takes any type (and for doors and windows,
// which never use the catalog).
std::optional<std::int64_t> family_kind_category(ParametricFamilyKind kind);
// The kind's description (the untranslated key: pass it through tr).
std::string_view family_kind_description(ParametricFamilyKind kind);

// The types of the catalogued instances, each once, in the instances'
// order (by label).
std::vector<FamilyTypeEntry> family_types_of(const Model& model,
                                             std::span<const FamilyInstanceEntry> instances);
// The project's family types, read from its element records.
[[nodiscard]] std::expected<std::vector<FamilyTypeEntry>, std::string> read_family_type_catalog(
    const Model& model);

// The first document element (by id, session copies left out) of the type
// whose level is the level of that index; none when the index lies outside
// the levels.
std::optional<std::int64_t> instance_of_type_on_level(const Model& model, std::int64_t type_id,
                                                      std::size_t level_index);

// Sets the placement (and the opening sizes of `options` for a door or a
// window) for a placement of `kind` on the level of `level_index`, reading
// the family catalog with `read_catalog` when it is absent; returns the
// status text that tells the user what to do next.
using FamilyCatalogReader =
    std::function<std::expected<std::vector<FamilyTypeEntry>, std::string>()>;
std::string prepare_component_placement(ComponentPlacement& placement, ToolOptions& options,
                                        const Model& model, ParametricFamilyKind kind,
                                        std::size_t level_index,
                                        const FamilyCatalogReader& read_catalog);

}  // namespace dorvek
