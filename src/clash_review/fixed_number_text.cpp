#include "src/clash_review/fixed_number_text.hpp"

#include <array>
#include <charconv>
#include <iterator>

#include <fmt/format.h>

namespace dorvek {
namespace {

// The general path: correctly rounded from the exact binary value.
void append_exact(std::string& out, double value, int decimals) {
  char buffer[64];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (ec == std::errc{}) {
    out.append(buffer, end);
  } else {
    // Longer than the buffer (a huge or non-finite value).
    fmt::format_to(std::back_inserter(out), "{:.{}f}", value, decimals);
  }
}

}  // namespace

void append_fixed(std::string& out, double value, int decimals) {
  std::array<char, kShortFixedBytes> buffer;
  if (const std::string_view text = write_fixed_short(buffer, value, decimals); !text.empty()) {
    out += text;
  } else {
    append_exact(out, value, decimals);
  }
}

void append_integer(std::string& out, std::int64_t value) {
  char buffer[24];
  out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

}  // namespace dorvek
