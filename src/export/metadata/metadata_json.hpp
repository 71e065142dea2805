#pragma once

// The export metadata document of the open model, pretty-printed JSON with
// two-space indentation and members in byte order of their keys:
//   {"categories": {label: count}, "element_count", "elements": [...],
//    "generator": "DORVEK 2026", "grids": [...], "levels": [...],
//    "model": name, "rvt_version": year or null, "unit": translated label}
// The entries are those of metadata_records.hpp; the category counts add up
// to "element_count".

#include <cstdint>
#include <vector>

#include "src/model/model.hpp"

namespace dorvek {

// The file's bytes, without a final line feed. Texts that are not UTF-8 are
// repaired and numbers that are not finite are null, so the document is
// always written whole. Only reads the model.
std::vector<std::uint8_t> write_export_metadata_json(const Model& model);

}  // namespace dorvek
