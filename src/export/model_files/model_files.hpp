#pragma once

// The bytes of a model file in one export format, for every caller that
// exports (the window's commands, the MCP tool), so that which formats this
// build writes is decided in one place.

#include <cstdint>
#include <optional>
#include <vector>

#include "src/export/formats/export_format.hpp"

namespace dorvek {

struct Model;

// The whole file, or none for a format this build has no writer for
// (exactly the formats `export_format_has_writer` rejects). Only reads the
// model.
std::optional<std::vector<std::uint8_t>> write_model_file(const Model& model, ExportFormat format);

}  // namespace dorvek
