#pragma once

// What one exchange with a Revit Server's administration service gives
// (`RevitServerClient::request`, server_client.hpp): a request with an empty
// body and the user's identity in its headers, answered by a status and a
// body. Plain HTTP and HTTPS (the server's certificate checked against the
// system's trust store) go through the same client.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "src/json/value.hpp"

namespace dorvek {

// A request that reached the server, whatever its status: the callers decide
// which statuses are a success.
struct HttpResponse {
  std::string body;  // already de-chunked
  std::uint16_t status = 0;
};

// A body larger than this is refused rather than held: listings and model
// records are a few kilobytes, and a server (or something posing as one) must
// not be able to fill the editor's memory.
inline constexpr std::size_t kRevitServerBodyLimit = std::size_t{64} << 20;

// The body as one JSON value (a byte-order mark skipped). The failure names
// the reader's complaint and the first 180 bytes of the body.
std::expected<json::JsonValue, std::string> parse_server_json(std::string_view body);

// Whether `error` is the failure to resolve or to reach the host (in the
// current language): a probe of further service years would only fail the
// same way.
bool is_connection_level_failure(std::string_view error);

}  // namespace dorvek
