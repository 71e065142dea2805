#pragma once

// The texts of the building model's stored-form reader. They name what was
// found and what was expected in a fixed wording that cached snapshots and
// their tests rely on: "invalid type: integer `5`, expected a string",
// "invalid length 2, expected struct Storey with 2 elements",
// "unknown variant `Foo`, expected one of `A`, `B`, `C`",
// "missing field `name`", "duplicate field `name`".

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "quelmar/ifc/msgpack_tree.hpp"

namespace quelmar::stored_form {

// What a value is, as the texts name it: "integer `5`", "floating point
// `1.5`", "boolean `true`", "string \"abc\"", "byte array", "unit value",
// "sequence", "map".
std::string describe(const MsgpackTree& tree, const MsgpackNode& node);

// A float as the texts show it: shortest round-trip digits, never an
// exponent, always with a decimal point ("1.0", "0.0001", "NaN", "inf").
std::string float_text(double v);

std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(std::size_t count, std::string_view expected);
// "struct Storey with 2 elements" ("with 1 element" for one).
std::string with_count(std::string_view description, std::size_t fields);
// "3 elements in sequence" ("1 element in sequence").
std::string in_sequence(std::size_t count);
std::string array_incorrect_length(std::size_t expected);
std::string missing_field(std::string_view name);
std::string duplicate_field(std::string_view name);
// `name` is shown as UTF-8 with ill-formed parts replaced.
std::string unknown_variant(std::string_view name, std::span<const std::string_view> variants);
std::string unknown_field(std::string_view name, std::span<const std::string_view> fields);
// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string one_of(std::span<const std::string_view> names);

}  // namespace quelmar::stored_form
