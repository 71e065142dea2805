#include "src/mcp/model_tools/wall_tool.hpp"

#include <cmath>
#include <set>

#include "src/i18n/tr.hpp"
#include "src/mcp/model_tools/model_summary.hpp"

namespace dorvek::mcp {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;

namespace {

constexpr std::string_view kBadWall =
    "Choose distinct wall endpoints and a height between 0.2 and 50 metres.";

double metres_to_feet(double metres) { return metres * 1000.0 / 304.8; }

}  // namespace

std::expected<std::array<double, 2>, std::string> parse_point_argument(const JsonValue& arguments,
                                                                       std::string_view key) {
  const JsonValue* value = arguments.find(key);
  const JsonArray* point = value ? value->as_array() : nullptr;
  if (!point) return std::unexpected(tr_format("Требуется массив {0} [x_m, y_m].", key));
  if (point->size() != 2)
    return std::unexpected(tr_format("{0} должен содержать [x_m, y_m].", key));
  double x = 0, y = 0;
  if (!(*point)[0].to_double(x))
    return std::unexpected(std::string(tr("Координата X должна быть числом.")));
  if (!(*point)[1].to_double(y))
    return std::unexpected(std::string(tr("Координата Y должна быть числом.")));
  return std::array<double, 2>{metres_to_feet(x), metres_to_feet(y)};
}

ToolOutcome mcp_tool_create_wall(Model& model, const JsonValue& arguments) {
  auto start = parse_point_argument(arguments, "start_m");
  if (!start) return tool_failure(std::move(start.error()));
  auto end = parse_point_argument(arguments, "end_m");
  if (!end) return tool_failure(std::move(end.error()));
  double height_m = 3.0;
  if (const JsonValue* height = arguments.find("height_m"); height && height->is_number()) {
    height->to_double(height_m);
    if (!(height_m >= 0.2 && height_m <= 50.0)) return tool_failure(std::string(kBadWall));
  }
  const double length = std::hypot((*end)[0] - (*start)[0], (*end)[1] - (*start)[1]);
  if (!(length >= 0.001)) return tool_failure(std::string(kBadWall));
  std::uint64_t level_index = 0;
  if (const JsonValue* index = arguments.find("level_index"); index && index->as_u64()) {
    level_index = *index->as_u64();
  }
  if (level_index >= model.levels.size()) {
    return tool_failure(std::string("Unknown level_index. Use dorvek_list_levels."));
  }
  const double z = model.levels[level_index].elevation;
  if (!model.wall_template) {
    return tool_failure(
        std::string(tr("В модели отсутствует шаблон стены для нативного создания.")));
  }
  std::set<ElementId> before;
  for (const auto& [id, element] : model.elements) before.insert(before.end(), id);
  edit::CopyWall command{*model.wall_template,
                         {(*start)[0], (*start)[1], z},
                         {(*end)[0], (*end)[1], z},
                         metres_to_feet(height_m)};
  if (auto applied = model.apply_edit(command); !applied)
    return tool_failure(std::move(applied.error()));
  JsonArray created;
  for (const auto& [id, element] : model.elements) {
    if (!before.contains(id)) created.push_back(JsonValue(id));
  }
  JsonObject out;
  out.insert("ok", JsonValue(true));
  out.insert("created_ids", JsonValue(std::move(created)));
  out.insert("dirty", JsonValue(model_dirty(model)));
  return JsonValue(std::move(out));
}

}  // namespace dorvek::mcp
