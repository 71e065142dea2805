#pragma once

// The placement a survey's object.json gives its clouds: a rotation about Z,
// a translation in metres, an optional pivot and the cloud's unit.
//
// Keys read (all optional, others ignored):
//   "transform"        {"unit", "rotate_z_deg", "translate" (required, three
//                       numbers), "pivot_m"}
//   "zero"             older form: {"z_scan", "rotation_deg",
//                       "origin_model_xy_of"}, used when "transform" is
//                       absent or incomplete
//   "reference_model"  {"transform_from_scan": a transform block}
//   "revit_cloud"      {"path", "linked_with_transform"}
//   "sources"          cloud file paths this file declares
//   "title" / "name"   display title ("name" only when "title" is absent)
// An incomplete block never half-applies.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "src/point_cloud/point_cloud.hpp"

namespace dorvek {

namespace json {
class JsonValue;
}

struct CloudObjectPlacement {
  CloudTransform transform;  // as declared, without a scan-origin term
  std::optional<std::string> title;
};

// A transform block; none when "translate" is missing or incomplete.
std::optional<CloudTransform> parse_transform_from_scan(const json::JsonValue& block);
// The root's "transform" block when complete, else its "zero" block when the
// key exists, else none.
std::optional<CloudTransform> parse_cloud_transform(const json::JsonValue& root);
// "title" when it is a string; "name" only when "title" is absent.
std::optional<std::string> cloud_object_title(const json::JsonValue& root);

// Reads object.json text picked by the user for a cloud. The placement comes
// from "reference_model"."transform_from_scan" when that block is complete,
// else from `parse_cloud_transform`; none when the text is not JSON or holds
// none of them.
std::optional<CloudObjectPlacement> parse_cloud_object_json(std::string_view text);

// Places one loaded cloud by the declaration in `text` that names it (by file
// name and format, see cloud_declaration_names). When the file declares
// sources, exactly one declaration must name the cloud; otherwise its global
// placement applies. Refusals are user texts and leave the cloud untouched.
std::expected<CloudObjectPlacement, std::string> apply_object_json_to_cloud(PointCloud& cloud,
                                                                            std::string_view text);

// The placement for the cloud file at `cloud_path` from the nearest
// object.json, looking in the cloud's folder and every folder above it. A
// file two or more folders up places the cloud only when it declares the
// cloud's path in "sources" or "revit_cloud"; unreadable or invalid files are
// skipped. Declared paths are relative to the object.json's folder or
// absolute, with either separator.
std::optional<CloudObjectPlacement> find_cloud_placement(const std::filesystem::path& cloud_path);

// The compact JSON of a placement for the user to copy into an object.json:
// {"name": …, "transform": {"pivot_m", "rotate_z_deg", "translate", "unit"}}
// (keys in this order; a non-finite number is null). Pass the placement
// without its scan-origin term (see placement_without_origin).
std::string cloud_transform_json(std::string_view name, const CloudTransform& t);
// The cloud's placement with the scan-origin term that place_with_origin
// added taken out again, so that it fits the cloud file's own coordinates.
CloudTransform placement_without_origin(const PointCloud& cloud);

// "Привязано по object.json (Rz=…°, Δ=[x, y, z] м, title)" for the status line.
std::string cloud_placement_note(const CloudObjectPlacement& placement);

}  // namespace dorvek
