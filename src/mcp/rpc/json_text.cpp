/*
 * Turns JSON values into text and puts them in order. The text functions run a JsonWriter over a
 * string and return it only after finish() succeeds, with "null" as the fallback. compare_json
 * orders by kind first, then by content, and calls itself for nested values.
 */
#include "src/mcp/rpc/json_text.hpp"

#include "src/json/writer.hpp"

namespace dorvek::mcp {

using json::JsonValue;

std::string compact_json(const JsonValue& value) {
  std::string text;
  json::JsonWriter writer(text, json::JsonLayout::Compact, json::NonFinite::WriteNull);
  writer.value(value);
  // A value tree holds no NaN and its strings came through the strict
  // reader or our own code, so the writer has nothing to refuse.
  if (!writer.finish()) return "null";
  return text;
}

std::string indented_json_text(const JsonValue& value) {
  std::string text;
  json::JsonWriter writer(text, json::JsonLayout::Indented, json::NonFinite::WriteNull);
  writer.value(value);
  if (!writer.finish()) return "null";
  return text;
}

std::string json_string_literal(std::string_view text) { return compact_json(JsonValue(text)); }

namespace {
// Needs only operator<, and gives 0 when neither side is less, which is how -0.0 and 0.0 come out
// equal.
template <class T>
int three_way(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}
}  // namespace

int compare_json(const JsonValue& a, const JsonValue& b) {
  // Different kinds are never equal, which keeps 1 and 1.0 apart. It also lets the cases below
  // read both sides through the same accessor.
  if (a.kind() != b.kind()) return a.kind() < b.kind() ? -1 : 1;
  switch (a.kind()) {
    case JsonValue::Kind::Null: return 0;
    case JsonValue::Kind::Bool: return three_way(*a.as_bool(), *b.as_bool());
    case JsonValue::Kind::U64: return three_way(*a.as_u64(), *b.as_u64());
    case JsonValue::Kind::I64: return three_way(*a.as_i64(), *b.as_i64());
    // No NaN in a value tree; -0.0 and 0.0 are equal, as they are under ==.
    case JsonValue::Kind::F64: return three_way(*a.as_f64(), *b.as_f64());
    case JsonValue::Kind::String: {
      const int c = a.as_string()->compare(*b.as_string());
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case JsonValue::Kind::Array: {
      const auto& x = *a.as_array();
      const auto& y = *b.as_array();
      for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
        if (int c = compare_json(x[i], y[i]); c != 0) return c;
      }
      // The shared part is equal, so the shorter array sorts first: [1,2] comes before [1,2,0].
      return three_way(x.size(), y.size());
    }
    case JsonValue::Kind::Object: {
      const auto& x = a.as_object()->members();
      const auto& y = b.as_object()->members();
      // Members are paired by position, so equal objects compare as equal only because both lists
      // are in key order.
      for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
        if (int c = x[i].key.compare(y[i].key); c != 0) return c < 0 ? -1 : 1;
        if (int c = compare_json(x[i].value, y[i].value); c != 0) return c;
      }
      return three_way(x.size(), y.size());
    }
  }
  return 0;
}

}  // namespace dorvek::mcp
