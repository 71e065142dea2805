#pragma once

// The header checks of a window's loopback endpoint: requests must name the
// local machine (a browser page elsewhere cannot reach the window through DNS
// rebinding or a cross-site form) and must be able to take JSON.

#include <string_view>

namespace dorvek::mcp {

// 127.x.y.z:port, [::1]:port, "127.0.0.1", "[::1]", "localhost" and
// "localhost:port" (the name in any letter case).
bool is_loopback_host(std::string_view host);

// "http://" followed by the Host value, ignoring ASCII case.
bool origin_matches_host(std::string_view origin, std::string_view host);

// The media type before any ";" is application/json, ignoring ASCII case.
bool is_json_content_type(std::string_view content_type);

// True when no range of the Accept value can take JSON (*/*, application/*
// or application/json without a zero or unreadable q).
bool accept_rejects_json(std::string_view accept);

}  // namespace dorvek::mcp
