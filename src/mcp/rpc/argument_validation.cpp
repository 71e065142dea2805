/*
 * Walks a schema and a value together. validate_tool_arguments applies the keywords that fit a
 * value of whatever kind, then passes numbers, strings, arrays and objects on to the checks for
 * that kind; check_array and check_object call it again for nested values with a longer path.
 * validate_alternatives runs it on the choices of a oneOf or anyOf at an unchanged path. The first
 * refusal ends the walk and travels up as it is, except that refusals met while trying
 * alternatives one by one give way to a general message. Nothing is kept between calls.
 */
#include "src/mcp/rpc/argument_validation.hpp"

#include <algorithm>
#include <array>
#include <set>

#include <fmt/format.h>

#include "src/mcp/rpc/json_text.hpp"

namespace dorvek::mcp {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;

namespace {

// A name listed here passes the keyword gate in validate_tool_arguments, so adding one without
// code that reads it would turn a refused schema into a rule with no effect. "description" and
// "default" are such names: they are accepted and never change the result.
constexpr std::array<std::string_view, 20> kKeywords = {"description",
                                                        "default",
                                                        "type",
                                                        "enum",
                                                        "const",
                                                        "oneOf",
                                                        "anyOf",
                                                        "minimum",
                                                        "maximum",
                                                        "exclusiveMinimum",
                                                        "exclusiveMaximum",
                                                        "minLength",
                                                        "maxLength",
                                                        "minItems",
                                                        "maxItems",
                                                        "items",
                                                        "uniqueItems",
                                                        "required",
                                                        "properties",
                                                        "additionalProperties"};

// Counts bytes where member_path tests for the dotted form and characters where it cuts a key. The
// two agree for dotted keys, which are pure ASCII.
constexpr std::size_t kMaxPathKeyChars = 80;

bool is_keyword(std::string_view key) {
  return std::find(kKeywords.begin(), kKeywords.end(), key) != kKeywords.end();
}

// Goes by the stored kind, not the numeric value, so 5 passes and 5.0 does not.
bool is_integer(const JsonValue& v) { return v.as_u64() || v.as_i64(); }

std::uint64_t count_chars(std::string_view text) {
  // The text is valid UTF-8: every byte that is not a continuation byte
  // starts one scalar value.
  return static_cast<std::uint64_t>(std::count_if(text.begin(), text.end(), [](char c) {
    // Continuation bytes have the top bits 10. "Дом" is six bytes, three of them continuation
    // bytes, which leaves a count of 3.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Exact for two integers, else as doubles. Negative, zero or positive.
int compare_numbers(const JsonValue& a, const JsonValue& b) {
  // Doubles cannot tell large integers apart: 18446744073709551615 and a maximum of
  // 18446744073709551614 would round to the same double, and the value would slip past its bound.
  if (is_integer(a) && is_integer(b)) {
    if (a.as_i64() && b.as_i64())
      return *a.as_i64() < *b.as_i64() ? -1 : (*a.as_i64() > *b.as_i64());
    // Here exactly one side is signed. The answer needs no look at the digits as long as signed
    // storage is used for negative numbers only: -1 against 0 gives -1.
    if (a.as_i64()) return -1;  // negative against non-negative
    if (b.as_i64()) return 1;
    return *a.as_u64() < *b.as_u64() ? -1 : (*a.as_u64() > *b.as_u64());
  }
  // At least one side has a fraction form, as in 2 against 1.5, which compares 2.0 with 1.5 and
  // gives 1.
  double x = 0;
  double y = 0;
  a.to_double(x);
  b.to_double(y);
  return x < y ? -1 : (x > y ? 1 : 0);
}

ValidationResult fail(std::string message) { return std::unexpected(std::move(message)); }

ValidationResult check_number(const JsonObject& schema, const JsonValue& value,
                              std::string_view path) {
  // `holds` receives the sign of value compared with limit, so 0 means the value sits on the
  // bound: the inclusive keywords accept it and the exclusive ones do not.
  struct Bound {
    std::string_view keyword;
    std::string_view relation;
    bool (*holds)(int);
  };
  static constexpr Bound kBounds[] = {
      {"minimum", "at least", [](int c) { return c >= 0; }},
      {"maximum", "at most", [](int c) { return c <= 0; }},
      {"exclusiveMinimum", "greater than", [](int c) { return c > 0; }},
      {"exclusiveMaximum", "less than", [](int c) { return c < 0; }},
  };
  for (const Bound& bound : kBounds) {
    const JsonValue* limit = schema.find(bound.keyword);
    if (!limit) continue;
    // A bound that is present but not a number refuses every number, unlike the count bounds,
    // which are then ignored. The kind test comes first so that compare_numbers sees numbers only.
    if (!limit->is_number() || !bound.holds(compare_numbers(value, *limit))) {
      return fail(
          fmt::format("{}: expected a number {} {}", path, bound.relation, compact_json(*limit)));
    }
  }
  return {};
}

// Checks the count, then each item, then repeats, so an array with both a wrong item and a
// duplicate is refused for the wrong item.
ValidationResult check_array(const JsonObject& schema, const JsonArray& items,
                             std::string_view path) {
  if (auto counted = check_count_bounds(path, items.size(), schema.find("minItems"),
                                        schema.find("maxItems"), "items");
      !counted) {
    return counted;
  }
  if (const JsonValue* item_schema = schema.find("items")) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      auto checked =
          validate_tool_arguments(*item_schema, items[i], fmt::format("{}[{}]", path, i));
      if (!checked) return checked;
    }
  }
  const JsonValue* unique = schema.find("uniqueItems");
  if (unique && unique->as_bool() && *unique->as_bool()) {
    // The set holds pointers into `items`, ordered by the values they point to, so no item is
    // copied. Equality is that of compare_json: 1 and 1.0 may stand together, while objects with
    // the same members are duplicates.
    std::set<const JsonValue*, bool (*)(const JsonValue*, const JsonValue*)> seen(
        [](const JsonValue* a, const JsonValue* b) { return compare_json(*a, *b) < 0; });
    for (std::size_t i = 0; i < items.size(); ++i) {
      // insert reports false when an equal item is already there, so the message names the later
      // one: [1,2,1] is refused at index 2.
      if (!seen.insert(&items[i]).second)
        return fail(fmt::format("{}[{}]: duplicate item", path, i));
    }
  }
  return {};
}

// Required names are checked before the members present, so a missing field is reported ahead of
// an unexpected or wrong one.
ValidationResult check_object(const JsonObject& schema, const JsonObject& object,
                              std::string_view path) {
  if (const JsonValue* required = schema.find("required"); required && required->as_array()) {
    for (const JsonValue& name : *required->as_array()) {
      const std::string* key = name.as_string();
      // Entries of "required" that are not strings are passed over.
      if (key && !object.contains(*key)) {
        return fail(member_path(path, *key) + ": required field is missing");
      }
    }
  }
  const JsonValue* properties_value = schema.find("properties");
  const JsonObject* properties = properties_value ? properties_value->as_object() : nullptr;
  const JsonValue* additional = schema.find("additionalProperties");
  for (const json::JsonMember& member : object) {
    const JsonValue* member_schema = properties ? properties->find(member.key) : nullptr;
    // "additionalProperties" speaks only for members that "properties" does not name. False is
    // answered here to get the "unexpected field" text; true or an object goes on as an ordinary
    // schema.
    if (!member_schema && additional) {
      if (additional->as_bool() && !*additional->as_bool()) {
        return fail(member_path(path, member.key) + ": unexpected field");
      }
      member_schema = additional;
    }
    // With neither a named property nor "additionalProperties", the member is accepted unchecked.
    if (!member_schema) continue;
    auto checked =
        validate_tool_arguments(*member_schema, member.value, member_path(path, member.key));
    if (!checked) return checked;
  }
  return {};
}

// The single value an alternative pins `key` to, or null when it does not.
const JsonValue* pinned_value(const JsonValue& alternative, std::string_view key) {
  const JsonValue* properties = alternative.find("properties");
  const JsonValue* property = properties ? properties->find(key) : nullptr;
  const JsonValue* values = property ? property->find("enum") : nullptr;
  // An enum of two or more values pins nothing, and neither does a "const", which is not looked at
  // here.
  if (!values || !values->as_array() || values->as_array()->size() != 1) return nullptr;
  const JsonValue* required = alternative.find("required");
  if (!required || !required->as_array() || required->as_array()->empty()) return nullptr;
  for (const JsonValue& name : *required->as_array()) {
    // The key must be required as well: an alternative that leaves it optional could accept a
    // value without it, which choosing by key would refuse. The pointer returned leads into the
    // schema and lives as long as it does.
    if (name.as_string() && *name.as_string() == key) return &values->as_array()->front();
  }
  return nullptr;
}

// The first key of the first alternative's properties that every
// alternative pins to one value and requires.
const std::string* discriminator_of(const JsonArray& alternatives) {
  if (alternatives.empty()) return nullptr;
  const JsonValue* properties = alternatives.front().find("properties");
  if (!properties || !properties->as_object() || properties->as_object()->empty()) return nullptr;
  // Looking through one alternative's properties is enough, since a usable key has to be pinned in
  // all of them.
  for (const json::JsonMember& member : *properties->as_object()) {
    const bool all = std::all_of(alternatives.begin(), alternatives.end(), [&](const JsonValue& a) {
      return pinned_value(a, member.key) != nullptr;
    });
    if (all) return &member.key;
  }
  return nullptr;
}

}  // namespace

std::string truncate_chars(std::string_view text, std::size_t n) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // Stops at the byte that starts character n + 1, so no multi-byte character is split: for
      // "Дверь" and 3 that is byte 6, which gives "Две".
      if (chars == n) return std::string(text.substr(0, i));
      ++chars;
    }
  }
  return std::string(text);
}

std::string member_path(std::string_view path, std::string_view key) {
  // The empty key is tested on its own because all_of is true for an empty range, and the path
  // would end in a bare dot.
  const bool plain = !key.empty() && key.size() <= kMaxPathKeyChars &&
                     std::all_of(key.begin(), key.end(), [](char c) {
                       return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                              (c >= '0' && c <= '9') || c == '_';
                     });
  if (plain) return fmt::format("{}.{}", path, key);
  // The cut comes before the quoting, so it cannot split an escape sequence or drop the closing
  // quote.
  return fmt::format("{}[{}]", path, json_string_literal(truncate_chars(key, kMaxPathKeyChars)));
}

bool json_type_matches(std::string_view type_name, const JsonValue& value) {
  if (type_name == "null") return value.is_null();
  if (type_name == "boolean") return value.as_bool() != nullptr;
  if (type_name == "object") return value.as_object() != nullptr;
  if (type_name == "array") return value.as_array() != nullptr;
  if (type_name == "string") return value.as_string() != nullptr;
  // Integers are numbers too, so 5 matches both "number" and "integer", and a oneOf of those two
  // refuses it.
  if (type_name == "number") return value.is_number();
  if (type_name == "integer") return is_integer(value);
  return false;
}

ValidationResult check_count_bounds(std::string_view path, std::uint64_t count,
                                    const JsonValue* minimum, const JsonValue* maximum,
                                    std::string_view unit) {
  // Both bounds are inclusive. A bound that as_u64 does not yield, such as -1, is skipped rather
  // than refused.
  if (minimum && minimum->as_u64() && count < *minimum->as_u64()) {
    return fail(
        fmt::format("{}: expected at least {} {}, got {}", path, *minimum->as_u64(), unit, count));
  }
  if (maximum && maximum->as_u64() && count > *maximum->as_u64()) {
    return fail(
        fmt::format("{}: expected at most {} {}, got {}", path, *maximum->as_u64(), unit, count));
  }
  return {};
}

ValidationResult validate_alternatives(const JsonArray& alternatives, const JsonValue& value,
                                       std::string_view path, bool exactly_one) {
  // A discriminator lets the refusal point at the exact member instead of saying only that no
  // alternative matched.
  if (const std::string* key = discriminator_of(alternatives)) {
    const JsonValue* given = value.find(*key);
    const JsonValue* picked = nullptr;
    bool ambiguous = false;
    for (const JsonValue& alternative : alternatives) {
      // pinned_value can be dereferenced here because discriminator_of returned a key that is
      // pinned in every alternative. `given` is null when the value lacks the key, and then
      // nothing is picked.
      if (!given || !(*pinned_value(alternative, *key) == *given)) continue;
      if (picked) {
        // Two alternatives share this pinned value, so the key cannot decide; the trial of all
        // alternatives below does.
        ambiguous = true;
        break;
      }
      picked = &alternative;
    }
    if (picked && !ambiguous) return validate_tool_arguments(*picked, value, path);
    // Covers a missing key as well as an unlisted value. For "roof" against "wall" and "door" the
    // text ends in: expected one of "wall", "door".
    if (!picked) {
      std::string listed;
      for (const JsonValue& alternative : alternatives) {
        if (!listed.empty()) listed += ", ";
        listed += compact_json(*pinned_value(alternative, *key));
      }
      return fail(fmt::format("{}: expected one of {}", member_path(path, *key), listed));
    }
  }
  std::size_t accepted = 0;
  for (const JsonValue& alternative : alternatives) {
    if (!validate_tool_arguments(alternative, value, path)) continue;
    ++accepted;
    // anyOf is settled by its first match, while oneOf has to try the rest to notice a second one.
    if (!exactly_one) return {};
  }
  // An empty oneOf ends with accepted at 0 and is refused; anyOf gets this far only without a
  // match.
  if (exactly_one && accepted == 1) return {};
  return fail(fmt::format("{}: input must match {} of the declared alternatives", path,
                          exactly_one ? "exactly one" : "one"));
}

ValidationResult validate_tool_arguments(const JsonValue& schema, const JsonValue& value,
                                         std::string_view path) {
  if (const bool* b = schema.as_bool()) {
    if (*b) return {};
    return fail(fmt::format("{}: this value is not allowed", path));
  }
  const JsonObject* keywords = schema.as_object();
  if (!keywords) return fail(fmt::format("{}: invalid built-in tool schema", path));
  // Runs before the value is looked at, so an unsupported keyword is reported even when the value
  // would fail anyway. Nested schemas are checked only once the walk reaches them.
  for (const json::JsonMember& member : *keywords) {
    if (!is_keyword(member.key)) {
      return fail(fmt::format("{}: unsupported built-in schema keyword {}", path, member.key));
    }
  }
  if (const JsonValue* type = keywords->find("type")) {
    // Stays false when "type" is neither a string nor an array, so such a schema refuses every
    // value.
    bool matches = false;
    if (const JsonArray* names = type->as_array()) {
      matches = std::any_of(names->begin(), names->end(), [&](const JsonValue& name) {
        return name.as_string() && json_type_matches(*name.as_string(), value);
      });
    } else if (const std::string* name = type->as_string()) {
      matches = json_type_matches(*name, value);
    }
    if (!matches) {
      const bool integer = type->as_string() && *type->as_string() == "integer";
      return fail(fmt::format("{}: expected {}{}", path, compact_json(*type),
                              integer ? " (use an integer token without a decimal point)" : ""));
    }
  }
  // Equality follows the written form of numbers, so a const of 1 does not accept 1.0. The same
  // holds for "enum" below.
  if (const JsonValue* constant = keywords->find("const"); constant && !(*constant == value)) {
    return fail(fmt::format("{}: expected {}", path, compact_json(*constant)));
  }
  if (const JsonValue* options = keywords->find("enum"); options && options->as_array()) {
    const JsonArray& list = *options->as_array();
    if (std::find(list.begin(), list.end(), value) == list.end()) {
      return fail(fmt::format("{}: expected one of {}", path, compact_json(*options)));
    }
  }
  // Passing the alternatives does not end the check: the keywords beside "oneOf" and "anyOf" still
  // apply.
  if (const JsonValue* one_of = keywords->find("oneOf"); one_of && one_of->as_array()) {
    if (auto checked = validate_alternatives(*one_of->as_array(), value, path, true); !checked) {
      return checked;
    }
  }
  if (const JsonValue* any_of = keywords->find("anyOf"); any_of && any_of->as_array()) {
    if (auto checked = validate_alternatives(*any_of->as_array(), value, path, false); !checked) {
      return checked;
    }
  }
  // The value's kind selects the check, not the schema's "type", so "minLength" says nothing about
  // a number, and null and booleans have no further rules.
  if (value.is_number()) return check_number(*keywords, value, path);
  if (const std::string* text = value.as_string()) {
    return check_count_bounds(path, count_chars(*text), keywords->find("minLength"),
                              keywords->find("maxLength"), "characters");
  }
  if (const JsonArray* items = value.as_array()) return check_array(*keywords, *items, path);
  if (const JsonObject* object = value.as_object()) return check_object(*keywords, *object, path);
  return {};
}

}  // namespace dorvek::mcp
