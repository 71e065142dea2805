/*
 * Answers agent tool calls on an open model by looking the tool's name up in a fixed table and
 * running the matching function. A null model is refused once the name has matched, so the table's
 * functions get a real model. The element lookup by id stays outside the table because it checks
 * its argument before the model. Export calls also receive a table of format writers, built on
 * first use and shared by later calls.
 */
#include "src/mcp/headless/model_tool_routes.hpp"

#include <cstdint>
#include <utility>

#include "src/export/formats/view_formats.hpp"
#include "src/export/model_files/model_files.hpp"
#include "src/i18n/tr.hpp"
#include "src/mcp/model_tools/arc_wall_tool.hpp"
#include "src/mcp/model_tools/element_edits.hpp"
#include "src/mcp/model_tools/element_query.hpp"
#include "src/mcp/model_tools/file_tools.hpp"
#include "src/mcp/model_tools/find_clashes.hpp"
#include "src/mcp/model_tools/model_summary.hpp"
#include "src/mcp/model_tools/native_sheets.hpp"
#include "src/mcp/model_tools/placement_tools.hpp"
#include "src/mcp/model_tools/wall_join_graph_tool.hpp"
#include "src/mcp/model_tools/wall_tool.hpp"

namespace dorvek::mcp {

using json::JsonValue;

namespace {

// Picks the wording of a route's refusal when no model is open: Translated goes through
// no_open_model_text(), Fixed gives an English sentence that is not translated.
enum class ModelCheck : std::uint8_t { Translated, Fixed };

// The export writers in this build; a format without one answers that its
// writer is missing, after its arguments were checked.
const ExportWriters& export_writers() {
  // Built once, on the first call, and kept until the program ends, so the returned reference
  // stays valid for callers.
  static const ExportWriters writers = [] {
    // The tool's format names; only the formats with a writer get one.
    const std::pair<std::string_view, ExportFormat> names[] = {
        {"csv", ExportFormat::Csv},   {"obj", ExportFormat::Obj}, {"glb", ExportFormat::Glb},
        {"gltf", ExportFormat::Gltf}, {"stl", ExportFormat::Stl}, {"json", ExportFormat::Json},
        {"ifc", ExportFormat::Ifc},   {"dxf", ExportFormat::Dxf}, {"svg", ExportFormat::Svg}};
    ExportWriters table;
    for (const auto& [name, format] : names) {
      // A view's drawing needs the view: the whole model has none to give.
      if (!export_format_has_writer(format) || export_format_draws_view(format)) continue;
      // The lambda outlives the local names array. It can keep name as a view because the view
      // points at a string literal, not into the array.
      table.emplace(
          std::string(name),
          [format, name](const Model& model) -> std::expected<ExportedBytes, std::string> {
            // A refusal is the agent's answer: an empty file reported
            // as written would pass for the export.
            auto file = write_model_file_checked(model, format);
            // An empty error message gets the text about a missing writer, with the format's name
            // filled in; any other message reaches the agent as the writer gave it.
            if (!file)
              return std::unexpected(
                  file.error().message.empty()
                      ? tr_format("Экспорт в {0} пока недоступен: в этой сборке DORVEK "
                                  "ещё нет модуля записи этого формата.",
                                  name)
                      : std::move(file.error().message));
            return ExportedBytes{std::move(file->bytes), std::move(file->left_out_notice)};
          });
    }
    return table;
  }();
  return writers;
}

struct Route {
  std::string_view name;
  ModelCheck check;
  // A plain function pointer, so an entry's lambda cannot capture anything; whatever a tool needs
  // beyond the model and arguments must be reachable from inside its body, as export_writers() is.
  ToolOutcome (*run)(Model&, const JsonValue&);
};

// Names are compared exactly and in order, and the first match wins, so a second entry with the
// same name would never run.
const Route kRoutes[] = {
    {"dorvek_list_levels", ModelCheck::Translated,
     [](Model& m, const JsonValue&) -> ToolOutcome { return mcp_tool_list_levels(m); }},
    {"dorvek_list_categories", ModelCheck::Translated,
     [](Model& m, const JsonValue&) -> ToolOutcome { return mcp_tool_list_categories(m); }},
    {"dorvek_query_elements", ModelCheck::Translated,
     [](Model& m, const JsonValue& a) -> ToolOutcome { return mcp_tool_query_elements(m, a); }},
    {"dorvek_list_native_sheets", ModelCheck::Fixed,
     [](Model& m, const JsonValue&) -> ToolOutcome { return mcp_tool_list_native_sheets(m); }},
    {"dorvek_set_parameter", ModelCheck::Translated,
     [](Model& m, const JsonValue& a) -> ToolOutcome { return set_element_parameter(m, a); }},
    {"dorvek_batch_set_params", ModelCheck::Fixed,
     [](Model& m, const JsonValue& a) -> ToolOutcome { return mcp_tool_batch_set_params(m, a); }},
    {"dorvek_create_wall", ModelCheck::Translated,
     [](Model& m, const JsonValue& a) -> ToolOutcome { return mcp_tool_create_wall(m, a); }},
    {"dorvek_create_arc_wall", ModelCheck::Translated,
     [](Model& m, const JsonValue& a) -> ToolOutcome { return parse_arc_wall_request(m, a); }},
    {"dorvek_place_object", ModelCheck::Translated,
     [](Model& m, const JsonValue& a) -> ToolOutcome { return mcp_tool_place_object(m, a); }},
    {"dorvek_place_room", ModelCheck::Translated,
     [](Model& m, const JsonValue& a) -> ToolOutcome { return mcp_tool_place_room(m, a); }},
    {"dorvek_delete_elements", ModelCheck::Translated,
     [](Model& m, const JsonValue& a) -> ToolOutcome { return mcp_tool_delete_elements(m, a); }},
    {"dorvek_find_clashes", ModelCheck::Translated,
     [](Model& m, const JsonValue& a) -> ToolOutcome { return mcp_tool_find_clashes(m, a); }},
    {"dorvek_export", ModelCheck::Translated,
     [](Model& m, const JsonValue& a) -> ToolOutcome {
       return mcp_tool_export(m, a, export_writers());
     }},
    {"dorvek_export_wall_join_graph", ModelCheck::Translated,
     [](Model& m, const JsonValue& a) -> ToolOutcome {
       return mcp_tool_export_wall_join_graph(m, a);
     }},
};

// "id" is read before the model is looked at: a call without one is the
// agent's mistake whether or not a model is open.
ToolOutcome get_element(Model* model, const JsonValue& arguments) {
  const JsonValue* id = arguments.find("id");
  std::optional<std::int64_t> element;
  if (id && id->as_i64()) element = *id->as_i64();
  // An integer may be readable as signed, unsigned or both. The bound keeps the cast from
  // wrapping: 9223372036854775807 is accepted, while 9223372036854775808 is not taken here and
  // would otherwise turn negative.
  if (id && id->as_u64() && *id->as_u64() <= static_cast<std::uint64_t>(INT64_MAX)) {
    element = static_cast<std::int64_t>(*id->as_u64());
  }
  // A missing id, one that is not an integer and one too large for a signed 64-bit value all end
  // here with the same answer. Zero and negative ids pass on to the lookup.
  if (!element) return tool_failure(std::string(tr("Укажите id.")));
  if (!model) return tool_failure(no_open_model_text());
  return mcp_tool_get_element(*model, *element);
}

}  // namespace

std::string no_open_model_text() { return std::string(tr("Нет открытой модели.")); }

ToolOutcome tool_not_available(std::string_view tool) {
  // The tools whose subsystem is missing say which part is missing, so an
  // agent does not retry with other arguments.
  struct Missing {
    std::string_view tool;
    std::string_view text;
  };
  // A tool listed here gets its own explanation; any other name falls through to the general
  // sentence with the name filled in. The text is translated when the answer is made, not when the
  // table is built.
  static constexpr Missing kMissing[] = {
      {"dorvek_new_project",
       "Инструмент dorvek_new_project пока недоступен: в этой сборке DORVEK ещё нет встроенных "
       "пустых шаблонов Revit 2023 и 2026."},
  };
  for (const Missing& missing : kMissing) {
    if (missing.tool == tool) return tool_failure(std::string(tr(missing.text)));
  }
  return tool_failure(tr_format("Инструмент {0} пока недоступен в этой сборке DORVEK.", tool));
}

std::optional<ToolOutcome> call_model_tool(Model* model, std::string_view name,
                                           const JsonValue& arguments) {
  // Must come before the loop, whose null check would otherwise answer a call that lacks both id
  // and model with the no-model refusal instead of asking for the id.
  if (name == "dorvek_get_element") return get_element(model, arguments);
  for (const Route& route : kRoutes) {
    if (route.name != name) continue;
    // Checked only after the name matched, so an unknown name yields nullopt with or without a
    // model, and the caller can go on to try its own tools.
    if (!model) {
      return tool_failure(route.check == ModelCheck::Fixed ? std::string("Open a model first.")
                                                           : no_open_model_text());
    }
    return route.run(*model, arguments);
  }
  return std::nullopt;
}

}  // namespace dorvek::mcp
