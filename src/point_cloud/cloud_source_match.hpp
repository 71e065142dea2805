#pragma once

// Recognising a point cloud's source file among the paths a project records.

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

}  // namespace dorvek
