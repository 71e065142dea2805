#include "src/review_issues/strict_fields.hpp"

#include <string>

#include "quelmar/ifc/stored_form_errors.hpp"

namespace dorvek {

bool read_strict_key(json::JsonReader& r, std::span<const std::string_view> fields,
                     std::size_t& index) {
  std::string_view key;
  if (!r.read_key(key)) return false;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i] == key) {
      index = i;
      return true;
    }
  }
  // Same composition as every other unknown-name message of the stored
  // records, from the one place that builds it.
  return r.fail_at_key(quelmar::stored_form::unknown_field(key, fields));
}

}  // namespace dorvek
