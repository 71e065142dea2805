#pragma once

// A reference to one canonical category label of the static category table
// ("Стены", "Двери", ..., "Прочее"). Reading canonicalises any text through
// static_category_label, so an unknown text becomes "Прочее" and the record
// never owns the text; writing writes the label.

#include <optional>
#include <set>
#include <string_view>

namespace dorvek {

// A category that may be none, written as null. A type of its own rather
// than std::optional so that records can require its key while allowing null.
struct OptionalCategory : std::optional<std::string_view> {
  using std::optional<std::string_view>::optional;
  using std::optional<std::string_view>::operator=;
  friend bool operator==(const OptionalCategory& a, const OptionalCategory& b) {
    return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
  }
};

// Categories hidden by a view template: labels in byte order, each once.
using CategorySet = std::set<std::string_view>;

}  // namespace dorvek
