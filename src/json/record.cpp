#include "src/json/record.hpp"

namespace dorvek::json::detail {

std::string struct_text(std::string_view name) { return fmt::format("struct {}", name); }

std::string struct_with_elements_text(std::string_view name, std::size_t count) {
  return fmt::format("struct {} with {} elements", name, count);
}

}  // namespace dorvek::json::detail
