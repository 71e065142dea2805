#include <filesystem>

#include "src/app/mcp_live/issue_tools.hpp"
#include "src/app/mcp_live/live_state.hpp"
#include "src/app/mcp_live/live_utilities.hpp"
#include "src/files/outside_path.hpp"
#include "src/mcp/headless/model_tool_routes.hpp"

namespace dorvek {

using json::JsonValue;

mcp::ToolReply export_sheets_pdf_tool(App& app, const JsonValue& arguments) {
  auto revision = check_issue_revision(app, arguments);
  if (!revision) return std::unexpected(std::move(revision.error()));
  const JsonValue* ids = arguments.find("sheet_ids");
  if (!ids || !ids->as_array())
    return std::unexpected(std::string("Supply sheet_ids in print order."));
  for (const JsonValue& id : *ids->as_array()) {
    const bool integer =
        id.as_i64() || (id.as_u64() && *id.as_u64() <= static_cast<std::uint64_t>(INT64_MAX));
    if (!integer) return std::unexpected(std::string("Every sheet ID must be an integer."));
  }
  const JsonValue* output = arguments.find("output_path");
  if (!output || !output->as_string()) return std::unexpected(std::string("Specify output_path."));
  if (auto refused = outside_path_refusal(*output->as_string()))
    return std::unexpected(std::move(*refused));
  if (!extension_is_pdf(*output->as_string()))
    return std::unexpected(std::string("Choose a PDF destination with the .pdf extension."));
  // The arguments are sound; drawing native sheets into a PDF needs the
  // PDF writer, which this build does not have: said plainly, nothing
  // written.
  return mcp::tool_not_available("dorvek_export_sheets_pdf");
}

}  // namespace dorvek
