#pragma once

// A reference to one canonical category label of the static category table
// ("Стены", "Двери", ..., "Прочее"). Reading canonicalises any text through
// static_category_label, so an unknown text becomes "Прочее" and the record
// never owns the text; writing writes the label.

#include <optional>
#include <set>
#include <string_view>

#include "src/json/codec.hpp"

namespace dorvek {

struct CategoryLabelCodec {
  static bool read(json::JsonReader& r, std::string_view& out);
  static void write(json::JsonWriter& w, std::string_view v) { w.string(v); }
};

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

struct CategorySetCodec {
  static bool read(json::JsonReader& r, CategorySet& out);
  static void write(json::JsonWriter& w, const CategorySet& v);
};

}  // namespace dorvek

template <>
struct dorvek::json::Codec<dorvek::OptionalCategory> {
  static bool read(JsonReader& r, OptionalCategory& out) {
    return OptionalCodec<std::string_view, CategoryLabelCodec>::read(r, out);
  }
  static void write(JsonWriter& w, const OptionalCategory& v) {
    OptionalCodec<std::string_view, CategoryLabelCodec>::write(w, v);
  }
};
