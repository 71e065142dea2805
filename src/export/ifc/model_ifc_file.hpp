#pragma once

// The IFC4 file of the open model, whichever way it must be written: an
// unchanged project from the building model read with it, an edited one
// from the building model of its edited state (edited_building_model.hpp),
// both by the library's STEP writer with the editor's meshes in place of
// the elements' stored geometry.

#include <cstdint>
#include <optional>
#include <string>

#include "src/model/model.hpp"

namespace dorvek {

// The file's text and what the writer left out of it, as a sentence for
// the user (empty when nothing was).
struct ModelIfcFile {
  std::string text;
  std::string left_out_notice;
};

// `created_seconds`: the file's time stamp, now when none.
ModelIfcFile write_model_ifc_file(const Model& model,
                                  std::optional<std::uint64_t> created_seconds = std::nullopt);

// The text alone.
std::string write_model_ifc(const Model& model,
                            std::optional<std::uint64_t> created_seconds = std::nullopt);

}  // namespace dorvek
