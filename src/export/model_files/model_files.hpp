#pragma once

// The bytes of a model file in one export format, for every caller that
// exports (the window's commands, the MCP export tool), so that which formats this
// build writes is decided in one place.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "src/export/formats/export_format.hpp"

namespace dorvek {

struct Model;

// What a model file export gives: the file, or why there is none.
struct ModelFileRefusal {
  enum class Reason : std::uint8_t { NoWriter, TooLarge };
  Reason reason = Reason::NoWriter;
  std::string message;  // translated; empty for NoWriter, which the caller words
};

// A written file and what it leaves out, as a sentence for the user (empty
// when it holds everything): for the mesh formats, the triangles with a
// corner outside its mesh or without finite coordinates, by reason.
struct ModelFile {
  std::vector<std::uint8_t> bytes;
  std::string left_out_notice;
};

// The whole file, or the refusal: no writer for the format in this build
// (exactly the formats `export_format_has_writer` rejects), or a model too
// large for the format's 32-bit lengths (GLB, glTF, STL). Only reads the
// model.
std::expected<ModelFile, ModelFileRefusal> write_model_file_checked(const Model& model,
                                                                    ExportFormat format);

// As above, with both refusals as none.
std::optional<std::vector<std::uint8_t>> write_model_file(const Model& model, ExportFormat format);

}  // namespace dorvek
