/*
 * Turns the floor plan of one level into line segments and gives the shared export tool two
 * writers that render them as DXF or SVG. A call is first sorted by tool name and format, and only
 * a match reaches mcp_tool_export; any other gets an empty result. This code keeps no state of its
 * own between calls.
 */
#include "src/app/mcp_live/drawing_export.hpp"

#include <string>
#include <vector>

#include "src/app/application/app.hpp"
#include "src/export/vector/dxf_writer.hpp"
#include "src/export/vector/svg_writer.hpp"
#include "src/mcp/model_tools/file_tools.hpp"
#include "src/model/model.hpp"
#include "src/plan_view/plan_edges.hpp"
#include "src/plan_view/plan_linework.hpp"

namespace dorvek {

namespace {

std::vector<VectorSegment> first_level_linework(const Model& model) {
  const std::shared_ptr<const PlanEdgeCache> edges = plan_edges_of(model);
  const double elevation = model.levels.empty() ? 0.0 : model.levels.front().elevation;
  std::vector<VectorSegment> segments;
  for (const PlanSegment& s : collect_floor_plan_elements(model, *edges, elevation, {})) {
    // The last member is true just for cut lines, so a writer can tell them from the other plan
    // lines.
    segments.push_back({s.a, s.b, s.element, s.cut == kCutLine});
  }
  return segments;
}

mcp::ExportedBytes bytes_of(const std::string& text) { return {{text.begin(), text.end()}, {}}; }

}  // namespace

std::optional<mcp::ToolReply> export_plan_drawing_tool(App& app, std::string_view name,
                                                       const json::JsonValue& arguments) {
  if (name != "dorvek_export" || !app.model) return std::nullopt;
  const json::JsonValue* format = arguments.find("format");
  const std::string* text = format ? format->as_string() : nullptr;
  if (!text) return std::nullopt;
  std::string lower = *text;
  // Lowers ASCII letters only, so "DXF" passes as "dxf". The copy serves this test; the tool gets
  // the arguments as they came.
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower != "dxf" && lower != "svg") return std::nullopt;
  const mcp::ExportWriters writers = {
      {"dxf", [](const Model& m) { return bytes_of(export_lines_dxf(first_level_linework(m))); }},
      {"svg", [](const Model& m) { return bytes_of(export_lines_svg(first_level_linework(m))); }}};
  return mcp::mcp_tool_export(*app.model, arguments, writers);
}

}  // namespace dorvek
