#pragma once

// Recognising a point cloud's source file among the paths a project records.

#include <optional>
#include <span>
#include <string_view>

#include "src/json/value.hpp"

namespace dorvek {

// True when `path` is a JSON string whose last component (after the last "/"
// or "\", so Windows paths read alike here) is `expected_stem` exactly,
// followed by "." and an extension that fits `format_label`:
//   "XYZ/PTS"  - xyz, pts or txt;
//   "RCSCACHE" - bin;
//   any other  - the label itself.
// Extensions compare ignoring ASCII case. The extension is everything after
// the first ".", so "Hall.part.e57" has the extension "part.e57".
bool cloud_file_matches_source(std::string_view expected_stem, std::string_view format_label,
                               const json::JsonValue& path);

// The first entry of `names` equal to `text` when ASCII letters of both are folded to one
// case (other bytes must match exactly, and so must the length in bytes).
std::optional<std::string_view> find_name_ignore_ascii_case(std::span<const std::string_view> names,
                                                            std::string_view text);

// True when a file extension fits a cloud's format label by the rule above.
bool extension_fits_cloud_format(std::string_view format_label, std::string_view extension);

// True when an object.json declaration names a loaded cloud: the last path
// component (either separator) splits at its last "." into a stem equal to
// `cloud_name` once both are lower-cased (every code point, not only ASCII)
// and an extension that fits `format_label`. This is how a survey's list of
// sources is matched against a cloud that is already loaded, whose folder
// may since have moved.
bool cloud_declaration_names(std::string_view cloud_name, std::string_view format_label,
                             std::string_view declared_path);

}  // namespace dorvek
