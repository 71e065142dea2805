#pragma once

// Which member types read as an optional: a record field of one may be
// absent (reset when missing, written as null), where any other field must
// be present. One trait for every reader and writer of records, JSON and
// snapshot alike, so that a holder taught to one is known to all. A holder
// that reads as a std::optional (`has_value`, `*`, `reset`, assigned its
// value) says so beside its own definition by specialising this.

#include <optional>
#include <type_traits>

namespace dorvek::json {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

}  // namespace dorvek::json
