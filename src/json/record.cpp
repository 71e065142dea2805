#include "src/json/record.hpp"

#include <fmt/format.h>

namespace dorvek::json::detail {

std::string struct_text(std::string_view name) { return fmt::format("struct {}", name); }

std::string struct_with_elements_text(std::string_view name, std::size_t count) {
  // One field reads "with 1 element", as every peer that writes these texts spells it.
  return fmt::format("struct {} with {} element{}", name, count, count == 1 ? "" : "s");
}

}  // namespace dorvek::json::detail
