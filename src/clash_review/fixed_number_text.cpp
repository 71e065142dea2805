#include "src/clash_review/fixed_number_text.hpp"

#include <charconv>
#include <iterator>

#include <fmt/format.h>

namespace dorvek {

void append_fixed(std::string& out, double value, int decimals) {
  char buffer[64];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (ec == std::errc{}) {
    out.append(buffer, end);
  } else {
    // Longer than the buffer (a huge or non-finite value): the general path.
    fmt::format_to(std::back_inserter(out), "{:.{}f}", value, decimals);
  }
}

void append_integer(std::string& out, std::int64_t value) {
  char buffer[24];
  out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

}  // namespace dorvek
