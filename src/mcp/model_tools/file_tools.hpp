#pragma once

// The two MCP tools that write files: export of the whole model in one of six
// formats, and the native save into the Revit file. The writers belong to
// their subsystems and are handed in, so that a format (or the native save)
// whose writer is not part of the build answers plainly instead of writing
// something else.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/json/value.hpp"
#include "src/mcp/model_tools/tool_outcome.hpp"
#include "src/model/model.hpp"

namespace dorvek::mcp {

// The whole file of one format, produced from the model, with what it leaves
// out as a sentence for the user (empty when it holds everything).
struct ExportedBytes {
  std::vector<std::uint8_t> bytes;
  std::string left_out_notice;
};
// The file, or why the format cannot hold this model (nothing is written then).
using ExportWriter = std::function<std::expected<ExportedBytes, std::string>(const Model&)>;
// By lower-case format name: glb, gltf, ifc, obj, stl, csv, json, dxf, svg.
using ExportWriters = std::map<std::string, ExportWriter, std::less<>>;

// {"bytes", "format", "ok", "path"} and "left_out" when the file leaves
// something out, or the failure text. Only reads the model.
ToolOutcome mcp_tool_export(const Model& model, const json::JsonValue& arguments,
                            const ExportWriters& writers);

// The native save's product: the new file, the edits it could not write
// (subject, reason), and the hint on wall joins the writers did not write.
struct NativeSaveResult {
  std::vector<std::uint8_t> bytes;
  std::vector<std::pair<std::string, std::string>> unwritten;
  std::optional<std::string> wall_join_notice;
};
using NativeSaver = std::function<std::expected<NativeSaveResult, std::string>(const Model&)>;

// Where "dorvek_save_model" writes: "output_path", else the model's own
// file; refused when neither is given or when the destination's extension
// is not the open document's own kind.
std::expected<std::filesystem::path, std::string> save_destination(
    const Model& model, const json::JsonValue& arguments);

// {"bytes", "ok", "path"[, "wall_join_notice"]}; on success the model's path
// becomes the destination and its current revision counts as saved. A
// destination whose extension is not the open document's own kind is
// refused, so a project is never saved under a family's or an export's name.
ToolOutcome mcp_tool_save_model(Model& model, const json::JsonValue& arguments,
                                const NativeSaver& save);

// The kind a saved copy must keep: the extension of the model's file, else
// the kind it was read as; none when neither is known.
std::optional<std::string> model_document_extension(const Model& model);

}  // namespace dorvek::mcp
