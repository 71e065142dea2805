/*
 * Decides from header text alone whether a request names the local machine and whether its client
 * can take JSON. The host check tries a numeric address with a port first, then the fixed names.
 * The Origin check only compares two values, so it proves nothing about locality unless the Host
 * value has passed its own check. The functions keep no state.
 */
#include "src/mcp/http/http_checks.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>

#include "src/i18n/unicode_text.hpp"
#include "src/mcp/routing/decimal_text.hpp"

namespace dorvek::mcp {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
  return out;
}

// A socket-address port: 1 to 5 decimal digits, at most 65535.
bool is_socket_port(std::string_view text) {
  // The length and digit tests run before stoul, so at most 99999 reaches it and it cannot throw.
  // Leading zeros pass: "00080" is port 80.
  return !text.empty() && text.size() <= 5 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
         std::stoul(std::string(text)) <= 65535;
}

// address:port with an IPv4 loopback address, or [::1]:port.
bool is_loopback_socket_address(std::string_view host) {
  if (host.starts_with('[')) {
    const std::size_t close = host.find(']');
    // A bare "[::1]" fails here because no port follows the bracket; is_loopback_host accepts it
    // by exact comparison.
    if (close == std::string_view::npos || close + 1 >= host.size() || host[close + 1] != ':') {
      return false;
    }
    const std::string address(host.substr(1, close - 1));
    in6_addr v6{};
    // Comparing the parsed bytes accepts other spellings of the address too, such as
    // "[0:0:0:0:0:0:0:1]:80".
    return inet_pton(AF_INET6, address.c_str(), &v6) == 1 &&
           std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0 &&
           is_socket_port(host.substr(close + 2));
  }
  const std::size_t colon = host.rfind(':');
  if (colon == std::string_view::npos) return false;
  const std::string address(host.substr(0, colon));
  in_addr v4{};
  return inet_pton(AF_INET, address.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127 &&
         is_socket_port(host.substr(colon + 1));
}

std::string_view trim(std::string_view text) { return trim_unicode_whitespace(text); }

// A q value that parses as a positive decimal number.
bool acceptable_quality(std::string_view text) {
  // from_chars does not accept a leading plus sign, so one is removed first.
  if (text.starts_with('+')) text.remove_prefix(1);
  double q = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), q);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return false;
  return !std::isnan(q) && q > 0;
}

}  // namespace

bool is_loopback_host(std::string_view host) {
  if (is_loopback_socket_address(host)) return true;
  if (host == "[::1]" || host == "127.0.0.1" || iequals(host, "localhost")) return true;
  constexpr std::string_view kName = "localhost:";
  // The size must exceed the prefix, so "localhost:" with no port is refused.
  return host.size() > kName.size() && iequals(host.substr(0, kName.size()), kName) &&
         parse_u16_decimal(host.substr(kName.size())).has_value();
}

bool origin_matches_host(std::string_view origin, std::string_view host) {
  constexpr std::string_view kScheme = "http://";
  return origin.starts_with(kScheme) && iequals(origin.substr(kScheme.size()), host);
}

bool is_json_content_type(std::string_view content_type) {
  return iequals(trim(content_type.substr(0, content_type.find(';'))), "application/json");
}

bool accept_rejects_json(std::string_view accept) {
  std::size_t start = 0;
  // An empty value still gives one pass with an empty range, which is skipped, so the result is
  // true. The last pass leaves start at size + 1, which ends the loop.
  while (start <= accept.size()) {
    const std::size_t comma = std::min(accept.find(',', start), accept.size());
    const std::string_view range = accept.substr(start, comma - start);
    start = comma + 1;
    const std::size_t semicolon = std::min(range.find(';'), range.size());
    const std::string type = lower(trim(range.substr(0, semicolon)));
    if (type.empty()) continue;
    if (type != "*/*" && type != "application/*" && type != "application/json") continue;
    bool acceptable = true;
    // Without a semicolon, semicolon + 1 lies past the end and substr would throw; min() gives an
    // empty view instead.
    std::string_view parameters = range.substr(std::min(semicolon + 1, range.size()));
    while (semicolon < range.size() && acceptable) {
      const std::size_t next = std::min(parameters.find(';'), parameters.size());
      const std::string_view parameter = parameters.substr(0, next);
      const std::size_t equals = parameter.find('=');
      const std::string_view name = trim(parameter.substr(0, equals));
      if ((name == "q" || name == "Q") && equals != std::string_view::npos) {
        acceptable = acceptable_quality(trim(parameter.substr(equals + 1)));
      } else if (name == "q" || name == "Q") {
        acceptable = false;  // a q without a value does not parse
      }
      if (next >= parameters.size()) break;
      parameters.remove_prefix(next + 1);
    }
    if (acceptable) return false;
  }
  return true;
}

}  // namespace dorvek::mcp
