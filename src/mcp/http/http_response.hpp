#pragma once

// The one response of a loopback MCP connection. Every head has exactly the
// lines Content-Type, Content-Length, Cache-Control (and Allow for 405,
// Retry-After for 503), Connection: close.

#include <string>
#include <string_view>

#include "src/json/value.hpp"

namespace dorvek::mcp {

inline constexpr std::string_view kStatusOk = "200 OK";
inline constexpr std::string_view kStatusAccepted = "202 Accepted";
inline constexpr std::string_view kStatusNoContent = "204 No Content";
inline constexpr std::string_view kStatusBadRequest = "400 Bad Request";
inline constexpr std::string_view kStatusForbidden = "403 Forbidden";
inline constexpr std::string_view kStatusNotFound = "404 Not Found";
inline constexpr std::string_view kStatusMethodNotAllowed = "405 Method Not Allowed";
inline constexpr std::string_view kStatusNotAcceptable = "406 Not Acceptable";
inline constexpr std::string_view kStatusConflict = "409 Conflict";
inline constexpr std::string_view kStatusTooLarge = "413 Content Too Large";
inline constexpr std::string_view kStatusUnsupportedMedia = "415 Unsupported Media Type";
inline constexpr std::string_view kStatusUnavailable = "503 Service Unavailable";
inline constexpr std::string_view kMalformedRequestText = "Malformed or incomplete HTTP request";
inline constexpr std::string_view kTooManyConnectionsText =
    "Too many MCP connections. Retry shortly.";
// Said with 503 to a connection that sent nothing within the head time-out.
inline constexpr std::string_view kNoRequestText = "No MCP request arrived in time. Retry shortly.";
// Seconds a client that found every connection slot taken waits before it
// tries again.
inline constexpr int kBusyRetrySeconds = 1;

// The whole response, head and body, as the bytes to send.
std::string http_response_bytes(std::string_view status, std::string_view content_type,
                                std::string_view body);

// Write failures end the write silently (the peer is gone).
void write_http_response(int fd, std::string_view status, std::string_view content_type,
                         std::string_view body);
void write_json_http_response(int fd, std::string_view status, const json::JsonValue& value);

}  // namespace dorvek::mcp
