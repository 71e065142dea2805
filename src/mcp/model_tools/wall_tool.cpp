#include "src/mcp/model_tools/wall_tool.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "quelmar/grep_mesh/element_facts_lookup.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/tr.hpp"
#include "src/mcp/model_tools/model_summary.hpp"
#include "src/model/edits/farthest_point.hpp"

namespace dorvek::mcp {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;

namespace {

constexpr std::string_view kBadWall =
    "Choose distinct wall endpoints and a height between 0.2 and 50 metres.";
constexpr double kFarthestPointM = kFarthestFromOriginFeet * 0.3048;
constexpr std::string_view kFarWall =
    "Choose wall endpoints within 32 km (20 miles) of the project origin: Revit builds no element "
    "farther out.";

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

namespace {

// At most this many walls are tried as the template: each try asks the
// save's rules once, and the first walls tried are those likeliest to pass.
constexpr std::size_t kTemplateTries = 12;

// Why no wall of the model can be copied: its straight walls counted by what
// stops each.
std::string missing_template(const Model& model) {
  std::size_t walls = 0, openings = 0, tied = 0, pinned = 0, shaped = 0;
  const quelmar::ModelGeometry* geometry = model.catalog.geometry.get();
  for (const auto& [id, e] : model.elements) {
    if (!e.wall_line || !e.ifc.starts_with("IFCWALL") || id < 0) continue;
    ++walls;
    const quelmar::ElementInfo* info = geometry ? quelmar::find_info(*geometry, id) : nullptr;
    if (info == nullptr) {
      ++shaped;
    } else if (info->native_wall_has_cutout) {
      ++openings;
    } else if (info->native_wall_tied) {
      ++tied;
    } else if (info->pinned.value_or(false) || model.pinned.contains(id)) {
      ++pinned;
    } else {
      ++shaped;
    }
  }
  if (walls == 0)
    return std::string(
        tr("Новая стена копирует прямую стену модели, а в модели нет ни одной прямой стены."));
  return tr_format(
      "Новая стена копирует прямую базовую стену модели с прямоугольным телом, без проёмов, "
      "закрепления, группы, семейства и варианта. Из {0} прямых стен модели ни одна не подходит: "
      "с проёмами {1}, навесные или в семействе, группе, варианте {2}, закреплённые {3}, "
      "с непрямоугольным телом или примыканиями вдоль стены {4}.",
      walls, openings, tied, pinned, shaped);
}

}  // namespace

ToolOutcome mcp_tool_create_wall(Model& model, const JsonValue& arguments) {
  auto start = parse_point_argument(arguments, "start_m");
  if (!start) return tool_failure(std::move(start.error()));
  auto end = parse_point_argument(arguments, "end_m");
  if (!end) return tool_failure(std::move(end.error()));
  // An argument given but unusable is refused, never taken for its default:
  // a level or height the agent did not ask for would be built silently.
  double height_m = 3.0;
  if (const JsonValue* height = arguments.find("height_m")) {
    if (!height->is_number() || !height->to_double(height_m) ||
        !(height_m >= 0.2 && height_m <= 50.0))
      return tool_failure(std::string(kBadWall));
  }
  const double length = std::hypot((*end)[0] - (*start)[0], (*end)[1] - (*start)[1]);
  if (!(length >= 0.001)) return tool_failure(std::string(kBadWall));
  const double farthest = metres_to_feet(kFarthestPointM);
  for (const auto& point : {*start, *end})
    if (!(std::abs(point[0]) <= farthest && std::abs(point[1]) <= farthest))
      return tool_failure(std::string(kFarWall));
  std::uint64_t level_index = 0;
  if (const JsonValue* index = arguments.find("level_index")) {
    const auto given = index->as_u64();
    if (!given) return tool_failure(std::string("Unknown level_index. Use dorvek_list_levels."));
    level_index = *given;
  }
  if (level_index >= model.levels.size()) {
    return tool_failure(std::string("Unknown level_index. Use dorvek_list_levels."));
  }
  const std::vector<ElementId> candidates = model.template_wall_candidates();
  if (candidates.empty()) return tool_failure(missing_template(model));
  // The wall goes through the same path as one drawn in the window: copied
  // from a template on the level asked for, bound to that level, and judged
  // by the save's own rules before anything is queued. A template whose
  // copy the save would refuse gives way to the next.
  const ElementId level_id = model.levels[level_index].id;
  const std::vector<PlanPoint> points{{(*start)[0] * 304.8, (*start)[1] * 304.8},
                                      {(*end)[0] * 304.8, (*end)[1] * 304.8}};
  std::string first_refusal;
  std::size_t tried = 0;
  for (const ElementId sample : candidates) {
    if (tried++ == kTemplateTries) break;
    auto created =
        model.create_wall_from_template(sample, level_id, points, height_m * 1000.0, false, 0);
    if (!created) {
      if (first_refusal.empty()) first_refusal = fmt::format("{}: {}", sample, created.error());
      continue;
    }
    model.wall_template = sample;
    JsonArray ids;
    for (const ElementId id : *created) ids.push_back(JsonValue(id));
    JsonObject out;
    out.insert("ok", JsonValue(true));
    out.insert("created_ids", JsonValue(std::move(ids)));
    out.insert("template_id", JsonValue(sample));
    out.insert("dirty", JsonValue(model_dirty(model)));
    return JsonValue(std::move(out));
  }
  return tool_failure(tr_format(
      "Ни одну из {0} стен-образцов модели не удаётся скопировать так, чтобы сохранение её "
      "записало; стена {1}",
      std::min(tried, candidates.size()), first_refusal));
}

}  // namespace dorvek::mcp
