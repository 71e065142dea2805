#pragma once

// The protocol versions this server speaks and the identity it reports.

#include <array>
#include <string_view>

namespace dorvek::mcp {

inline constexpr std::string_view kServerName = "dorvek";
inline constexpr std::string_view kServerVersion = "2026.4.0";

// The per-request generation: no handshake, the version travels in every request.
inline constexpr std::string_view kModernProtocolVersion = "2026-07-28";
// The only legacy version that still allows batches.
inline constexpr std::string_view kBatchProtocolVersion = "2025-03-26";

// Accepted by initialize, newest first; the first is the answer to any other.
inline constexpr std::array<std::string_view, 3> kLegacyProtocolVersions = {
    "2025-11-25", "2025-06-18", "2025-03-26"};

// As reported to clients, always in this order.
inline constexpr std::array<std::string_view, 4> kSupportedProtocolVersions = {
    "2026-07-28", "2025-11-25", "2025-06-18", "2025-03-26"};

inline bool is_legacy_protocol_version(std::string_view version) {
  for (std::string_view v : kLegacyProtocolVersions) {
    if (v == version) return true;
  }
  return false;
}

}  // namespace dorvek::mcp
