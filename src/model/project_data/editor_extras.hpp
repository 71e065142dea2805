#pragma once

// The editor extras record behind the encoded model in the snapshot cache:
// the editor's project-level additions that the snapshot's own encoding does
// not hold. Every member may be missing (or, for `wall_grid` and
// `face_dims`, null): then it takes its default, and a missing `wall_grid` or
// `face_dims` means the cache reader takes that part from the Revit file
// instead. Also read as an array of up to seven values in member order.
// Any error fails the whole record; the reader then uses none of it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/json/document.hpp"
#include "src/model/project_data/pro_model_data.hpp"
#include "src/model/project_data/project_data_codecs.hpp"
#include "src/model/project_data/project_param_store.hpp"
#include "src/model/records/face_dimension.hpp"
#include "src/model/records/gost_annotations.hpp"
#include "src/model/records/level.hpp"
#include "src/model/records/record_codecs.hpp"
#include "src/model/records/wall_grid_lock.hpp"

namespace dorvek {

struct ExtrasOwned {
  GostAnnotations gost;
  ProjectParamStore project_params;
  ProModelData pro_data;
  std::optional<WallGridState> wall_grid;               // none: from the Revit file
  std::optional<std::vector<FaceDimension>> face_dims;  // none: from the Revit file
  std::vector<FaceDimension> face_dims_base;            // as the document's section holds them
  std::vector<Level> source_editor_levels;  // as the document's levels section holds them
  friend bool operator==(const ExtrasOwned&, const ExtrasOwned&) = default;

  static ExtrasOwned defaults();
};

namespace extras_detail {
inline ProModelData default_pro_data() { return ProModelData::defaults(); }
inline std::optional<WallGridState> no_wall_grid() { return std::nullopt; }
inline std::optional<std::vector<FaceDimension>> no_face_dims() { return std::nullopt; }
}  // namespace extras_detail

constexpr auto json_record(json::Tag<ExtrasOwned>) {
  using json::field;
  using E = ExtrasOwned;
  return json::record("ExtrasOwned", field("gost", &E::gost).or_default(),
                      field("project_params", &E::project_params).or_default(),
                      field("pro_data", &E::pro_data).or_else(&extras_detail::default_pro_data),
                      field("wall_grid", &E::wall_grid).or_else(&extras_detail::no_wall_grid),
                      field("face_dims", &E::face_dims).or_else(&extras_detail::no_face_dims),
                      field("face_dims_base", &E::face_dims_base).or_default(),
                      field("source_editor_levels", &E::source_editor_levels).or_default());
}

// The compact text written behind the encoded model; fails only for a
// non-finite number the writer refuses.
[[nodiscard]] json::JsonResult<std::string> write_extras_trailer(const ExtrasOwned& extras);
// The bytes behind the marker and length: exactly one record.
[[nodiscard]] json::JsonResult<ExtrasOwned> parse_extras_trailer(std::string_view text);

}  // namespace dorvek
