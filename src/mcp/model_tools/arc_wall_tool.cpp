/*
 * Turns the JSON arguments of an arc wall request into one wall in the model. Three plan points
 * are read first, in order, and the first bad one ends the call with its message before the model
 * is touched. Lengths arrive in metres and are converted to millimetres here, so the model call
 * gets only millimetres.
 */
#include "src/mcp/model_tools/arc_wall_tool.hpp"

#include <array>
#include <expected>
#include <string>

#include "src/i18n/tr.hpp"
#include "src/mcp/model_tools/model_summary.hpp"

namespace dorvek::mcp {
namespace {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;

// [x, y] metres as millimetres.
std::expected<PlanPoint, std::string> point_mm(const JsonValue& arguments, std::string_view key) {
  const JsonValue* value = arguments.find(key);
  // A missing key and a value that is not an array both end as null, so they share one refusal.
  const JsonArray* point = value ? value->as_array() : nullptr;
  if (!point) return std::unexpected(tr_format("Требуется массив {0} [x_m, y_m].", key));
  if (point->size() != 2)
    return std::unexpected(tr_format("{0} должен содержать [x_m, y_m].", key));
  PlanPoint out{};
  for (std::size_t k = 0; k < 2; ++k) {
    double v = 0;
    if (!(*point)[k].to_double(v))
      return std::unexpected(std::string(
          tr(k == 0 ? "Координата X должна быть числом." : "Координата Y должна быть числом.")));
    // Metres to millimetres: [4, 2] becomes {4000, 2000}.
    out[k] = v * 1000.0;
  }
  return out;
}

// The size in millimetres, `fallback` when absent.
double size_mm(const JsonValue& arguments, std::string_view key, double fallback) {
  double metres = 0;
  // A value that does not read as a number also gives the fallback, without an error.
  if (const JsonValue* value = arguments.find(key); value && value->to_double(metres))
    return metres * 1000.0;
  return fallback;
}

}  // namespace

ToolOutcome parse_arc_wall_request(Model& model, const JsonValue& arguments) {
  auto start = point_mm(arguments, "start_m");
  if (!start) return tool_failure(std::move(start.error()));
  auto through = point_mm(arguments, "through_m");
  if (!through) return tool_failure(std::move(through.error()));
  auto end = point_mm(arguments, "end_m");
  if (!end) return tool_failure(std::move(end.error()));
  // Level 0 is used when the index is absent or does not read as an unsigned integer.
  std::uint64_t level_index = 0;
  if (const JsonValue* index = arguments.find("level_index"); index && index->as_u64())
    level_index = *index->as_u64();
  const auto added = model.add_arc_wall(static_cast<std::size_t>(level_index), *start, *through,
                                        *end, size_mm(arguments, "height_m", 3000.0),
                                        size_mm(arguments, "width_m", 200.0));
  // The model's own refusal is passed on unchanged as the tool error.
  if (!added) return tool_failure(added.error());
  JsonObject out;
  out.insert("ok", JsonValue(true));
  out.insert("op", JsonValue("create_arc_wall"));
  out.insert("created_ids", JsonValue(JsonArray{JsonValue(*added)}));
  out.insert("dirty", JsonValue(model_dirty(model)));
  return JsonValue(std::move(out));
}

}  // namespace dorvek::mcp
