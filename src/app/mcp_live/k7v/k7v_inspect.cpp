/*
 * Asks the bridge about one wall and narrows the reply step by step, from rows to the first row,
 * its id and its parameters. A reply of the wrong shape ends in one of the client's fixed error
 * texts.
 */
#include <string>
#include <utility>

#include "src/app/mcp_live/k7v/k7v_client.hpp"
#include "src/json/utf8.hpp"

namespace dorvek {

namespace {

// Only an integer literal counts: 7.0 or 7e0 is not the element 7.
bool is_integer_equal(const json::JsonValue& value, std::int64_t id) {
  // The sign is tested before the cast: as an unsigned number, -1 would equal
  // 18446744073709551615.
  if (const std::uint64_t* u = value.as_u64())
    return id >= 0 && *u == static_cast<std::uint64_t>(id);
  if (const std::int64_t* i = value.as_i64()) return *i == id;
  return false;
}

}  // namespace

std::expected<json::JsonObject, std::string> k7v_inspect_wall_parameters(
    const std::filesystem::path& document, std::int64_t wall_id, const K7vCallControl& control) {
  const std::string& path = document.native();
  if (!json::is_valid_utf8(path)) return std::unexpected(std::string(kK7vPathNotUtf8));

  json::JsonObject body;
  body.insert("doc", json::JsonValue(path));
  body.insert("ids", json::JsonValue(json::JsonArray{json::JsonValue(wall_id)}));
  auto reply = k7v_call("inspect", body, control);
  if (!reply) return std::unexpected(std::move(reply.error()));

  const json::JsonArray* rows = reply->as_array();
  // One id was asked for, so the first row alone is looked at. A reply that is no array, an empty
  // one or a row for another wall all end as "wall not found".
  const json::JsonValue* first = rows && !rows->empty() ? &rows->front() : nullptr;
  const json::JsonValue* id = first && first->as_object() ? first->find("id") : nullptr;
  if (!id || !is_integer_equal(*id, wall_id)) return std::unexpected(std::string(kK7vWallNotFound));
  const json::JsonValue* parameters = first->find("parameters");
  if (!parameters || !parameters->as_object())
    return std::unexpected(std::string(kK7vNoWallParameters));
  return *parameters->as_object();
}

}  // namespace dorvek
