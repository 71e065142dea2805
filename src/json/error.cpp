/*
 * Formats an error for display, adding its position only when line is nonzero.
 */
#include "src/json/error.hpp"

#include <fmt/format.h>

namespace dorvek::json {

std::string JsonError::display() const {
  if (line == 0) return message;
  return fmt::format("{} at line {} column {}", message, line, column);
}

}  // namespace dorvek::json
