/*
 * Checks the wall IDs and the destination of the call, hands them to the graph export, which
 * writes the file, and wraps the number of pairs it returns in the answer. The first bad argument
 * ends the call before the export starts.
 */
#include "src/mcp/model_tools/wall_join_graph_tool.hpp"

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "src/i18n/tr.hpp"
#include "src/model/native_wall_joins/wall_join_graph.hpp"

namespace dorvek::mcp {

using json::JsonObject;
using json::JsonValue;

ToolOutcome mcp_tool_export_wall_join_graph(const Model& model, const JsonValue& arguments) {
  const JsonValue* listed = arguments.find("element_ids");
  if (listed == nullptr || listed->as_array() == nullptr)
    return std::unexpected(std::string("Expected element_ids array."));
  // The set serves to find duplicates and hands the IDs on in ascending order, so the order of the
  // call is lost.
  std::set<ElementId> ids;
  for (const JsonValue& value : *listed->as_array()) {
    if (const std::int64_t* id = value.as_i64()) {
      ids.insert(*id);
    } else if (const std::uint64_t* id = value.as_u64(); id && *id <= INT64_MAX) {
      ids.insert(static_cast<ElementId>(*id));
    } else {
      return std::unexpected(std::string("Every wall ID must be an integer."));
    }
  }
  // A repeated ID shrinks the set: [5, 5, 7] leaves two of three and is refused. An empty array
  // passes, 0 against 0, and goes on to the export.
  if (ids.size() < listed->as_array()->size())
    return std::unexpected(std::string("Each wall ID must appear only once in element_ids."));
  const JsonValue* output = arguments.find("output_path");
  if (output == nullptr || output->as_string() == nullptr)
    return std::unexpected(std::string("Expected output_path."));
  const std::filesystem::path path(*output->as_string());
  // A relative path would land wherever the process has its working directory, which the agent may
  // not know.
  if (!path.is_absolute())
    return std::unexpected(std::string("Supply an absolute path for the .dyn file."));

  auto pairs = export_wall_join_graph_file(model, ids, path);
  if (!pairs) return std::unexpected(std::move(pairs.error()));
  JsonObject out;
  out.insert("ok", JsonValue(true));
  out.insert("format", JsonValue("dyn"));
  out.insert("output_path", JsonValue(*output->as_string()));
  out.insert("pairs", JsonValue(*pairs));
  out.insert("revit_version", JsonValue(2023));
  out.insert("instructions",
             JsonValue(tr("Сохраните копию RVT 2023 и выделите минимум две стены. Откройте эту "
                          "же копию в Revit 2023, запустите граф в Dynamo и сохраните модель в "
                          "Revit.")));
  return JsonValue(std::move(out));
}

}  // namespace dorvek::mcp
