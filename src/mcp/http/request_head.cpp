/*
 * Scans raw head bytes without building a parsed request: one function finds where the head ends,
 * the other walks its lines for the key header. Both work on views and copy nothing themselves, so
 * the caller's buffer must stay unchanged during the call.
 */
#include "src/mcp/http/request_head.hpp"

#include <algorithm>

#include "src/i18n/unicode_text.hpp"
#include "src/mcp/routing/loopback_socket.hpp"

namespace dorvek::mcp {

namespace {

constexpr std::string_view kHeadEnd = "\r\n\r\n";
// Kept in lower case, because is_key_header_name() folds only the received name.
constexpr std::string_view kKeyHeader = "x-dorvek-instance";

bool is_key_header_name(std::string_view name) {
  return name.size() == kKeyHeader.size() &&
         std::equal(name.begin(), name.end(), kKeyHeader.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? char(x - 'A' + 'a') : x) == y;
         });
}

}  // namespace

std::optional<std::size_t> find_request_head_end(std::string_view received, std::size_t searched) {
  // The end may straddle what was searched and what came since.
  const std::size_t from = searched < kHeadEnd.size() ? 0 : searched - (kHeadEnd.size() - 1);
  // With 26 bytes searched the scan restarts at 23, so an end at 23 to 26 is found although three
  // of its bytes were seen before.
  const std::size_t at = received.find(kHeadEnd, from);
  if (at == std::string_view::npos) return std::nullopt;
  return at + kHeadEnd.size();
}

bool request_head_carries_key(std::string_view head, std::string_view key) {
  // The first line break ends the request line, so a key in the request target is not considered.
  std::size_t line_start = head.find("\r\n");
  bool carries = false;
  while (line_start != std::string_view::npos) {
    line_start += 2;
    const std::size_t line_end = head.find("\r\n", line_start);
    const std::string_view line =
        head.substr(line_start, line_end == std::string_view::npos ? std::string_view::npos
                                                                   : line_end - line_start);
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && is_key_header_name(line.substr(0, colon))) {
      // Every line is compared, so the time does not tell where the key sits.
      carries |= constant_time_equal(trim_unicode_whitespace(line.substr(colon + 1)), key);
    }
    line_start = line_end;
  }
  return carries;
}

}  // namespace dorvek::mcp
