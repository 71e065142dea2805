#pragma once

// The per-element and per-type facts of the geometry model: what the
// element records say besides their graphics (levels, phases, parameters,
// layered structures). Plain data; the element pass fills them and the
// building-model conversion, migration and the editor read them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quelmar/access/param_list.hpp"
#include "quelmar/access/param_value.hpp"
#include "quelmar/base/boxed_optional.hpp"
#include "quelmar/base/shared_list.hpp"

namespace quelmar {

// Red, green, blue, alpha (255 opaque).
using Colour = std::array<std::uint8_t, 4>;

// An element's references, (field name, target element id) in record
// order: shared, as its parameters are, with the elements alike.
using ElementRefs = SharedList<std::pair<std::string, std::int64_t>>;

// Elements joined at a wall's start and at its end.
using WallEndNeighbors = std::pair<std::vector<std::int64_t>, std::vector<std::int64_t>>;

// The facts few elements carry: a DirectShape's (and the editor's own
// elements'), a wall's joins, a demolition phase, a design option. Held
// inline they took 168 of every element's 280 bytes (88 for the
// DirectShape's alone), kept for each of a project's hundreds of thousands
// of elements while it is open.
struct RareElementFacts {
  std::optional<std::int64_t> direct_shape_category;
  std::optional<std::array<double, 3>> direct_shape_anchor;  // feet
  std::optional<std::string> direct_shape_app_data;          // the editor's own data
  std::optional<std::int64_t> demolished_phase;
  std::optional<std::int64_t> design_option;
  WallEndNeighbors wall_end_neighbors;

  friend bool operator==(const RareElementFacts&, const RareElementFacts&) = default;
};

struct ElementInfo {
  std::optional<std::int64_t> level;
  std::optional<std::array<std::array<double, 3>, 2>> wall_axis;  // location line start, end
  ElementRefs refs;                                               // field name, target element id
  ParamList params;                                               // parameter id, value
  std::optional<std::int64_t> created_phase;
  // The flags last, side by side: one is kept for every element of a
  // document, and each among the wider members took a word of its own,
  // which put the table's node past its allocator's size class.
  std::optional<bool> pinned;
  bool native_wall_has_cutout = false;
  // One independent straight wall without joins in a free-standing record.
  std::optional<bool> native_wall_isolated;
  // A wall the native wall edits refuse: a family's, a curtain wall, a
  // curtain panel or stacked wall's member, one of a design option or group.
  bool native_wall_tied = false;
  std::optional<bool> wall_flipped;

  // The rare facts, each empty where the element has none.
  const RareElementFacts& rare() const { return rare_ ? *rare_ : kNoRareFacts; }
  const std::optional<std::int64_t>& direct_shape_category() const {
    return rare().direct_shape_category;
  }
  const std::optional<std::array<double, 3>>& direct_shape_anchor() const {
    return rare().direct_shape_anchor;
  }
  const std::optional<std::string>& direct_shape_app_data() const {
    return rare().direct_shape_app_data;
  }
  const std::optional<std::int64_t>& demolished_phase() const { return rare().demolished_phase; }
  const std::optional<std::int64_t>& design_option() const { return rare().design_option; }
  const WallEndNeighbors& wall_end_neighbors() const { return rare().wall_end_neighbors; }

  // Setting an empty value on an element without rare facts allocates
  // nothing, and the box goes once its last fact is emptied: an element
  // holds a box exactly when one of its rare facts is set, which keeps the
  // common element one pointer and lets equality compare the boxes.
  void set_direct_shape_category(std::optional<std::int64_t> category) {
    set_rare(&RareElementFacts::direct_shape_category, std::move(category));
  }
  void set_direct_shape_anchor(std::optional<std::array<double, 3>> anchor) {
    set_rare(&RareElementFacts::direct_shape_anchor, std::move(anchor));
  }
  void set_direct_shape_app_data(std::optional<std::string> data) {
    set_rare(&RareElementFacts::direct_shape_app_data, std::move(data));
  }
  void set_demolished_phase(std::optional<std::int64_t> phase) {
    set_rare(&RareElementFacts::demolished_phase, std::move(phase));
  }
  void set_design_option(std::optional<std::int64_t> option) {
    set_rare(&RareElementFacts::design_option, std::move(option));
  }
  void set_wall_end_neighbors(WallEndNeighbors neighbors) {
    set_rare(&RareElementFacts::wall_end_neighbors, std::move(neighbors));
  }
  void set_rare_facts(RareElementFacts facts) {
    if (facts == kNoRareFacts)
      rare_.reset();
    else
      rare_ = std::move(facts);
  }

  friend bool operator==(const ElementInfo&, const ElementInfo&) = default;

 private:
  static const RareElementFacts kNoRareFacts;

  template <class T>
  void set_rare(T RareElementFacts::*member, T value) {
    if (!rare_) {
      if (value == T{}) return;
      rare_.emplace();
    }
    (*rare_).*member = std::move(value);
    if (*rare_ == kNoRareFacts) rare_.reset();
  }

  BoxedOptional<RareElementFacts> rare_;
};

inline constinit const RareElementFacts ElementInfo::kNoRareFacts{};

struct ParamDefMeta {
  std::string caption;
  std::int64_t group_id = -1;
  std::string spec_type_id;  // empty when absent
  std::string type_id;       // empty when absent
  std::string description;   // empty when absent
  bool read_only = false;
  bool user_visible = true;

  friend bool operator==(const ParamDefMeta&, const ParamDefMeta&) = default;
};

struct ParamBindingMeta {
  std::int64_t param_id = 0;
  std::int64_t category_id = 0;
  bool is_instance = false;  // an instance binding rather than a type binding

  friend bool operator==(const ParamBindingMeta&, const ParamBindingMeta&) = default;
};

struct CompoundLayerInfo {
  double width_ft = 0;
  std::int64_t function = 0;
  std::int64_t material_id = 0;
  bool wraps = false;

  friend bool operator==(const CompoundLayerInfo&, const CompoundLayerInfo&) = default;
};

// The layered structure of a wall, floor or roof type.
struct CompoundTypeInfo {
  std::optional<std::int64_t> wall_function;
  std::int64_t end_cap = 0;
  std::int64_t opening_wrapping = 0;
  std::vector<CompoundLayerInfo> layers;  // in stored order
  // First core layer, and one past the last.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> core_layer_range;
  bool simple_layer_stack = false;

  friend bool operator==(const CompoundTypeInfo&, const CompoundTypeInfo&) = default;
};

// One stored value of a parameter set, as stored (not yet typed by its
// parameter's definition).
struct TypeParamRaw {
  bool formula = false;  // driven by a formula
  std::optional<std::string> text;
  std::optional<std::int64_t> elem;  // an element id, present only when >= 1
  double real = 0;
  std::int64_t int_value = 0;  // "int" in the stored record

  friend bool operator==(const TypeParamRaw&, const TypeParamRaw&) = default;
};

}  // namespace quelmar
