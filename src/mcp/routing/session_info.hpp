#pragma once

// The descriptor of one registered window: where its MCP endpoint listens
// and which instance answers there. Stored as mcp-sessions/<instance>.session.json
// and mcp-session.json, one compact object with no whitespace and no final
// line break.
//
// Every writer writes all four members. Descriptors of builds without
// instance ids lack `instance`; they still read (as an empty instance, and
// in the array form as three values), since refusing them would hide a
// running window from the router.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "src/json/document_file.hpp"
#include "src/json/record.hpp"

namespace dorvek::mcp {

struct SessionInfo {
  std::string url;  // "http://127.0.0.1:<port>/mcp"
  std::uint16_t port = 0;
  std::uint32_t pid = 0;
  std::string instance;  // empty in descriptors of builds without instance ids

  friend bool operator==(const SessionInfo&, const SessionInfo&) = default;
};

constexpr auto json_record(json::Tag<SessionInfo>) {
  using json::field;
  return json::record("SessionInfo", field("url", &SessionInfo::url),
                      field("port", &SessionInfo::port), field("pid", &SessionInfo::pid),
                      field("instance", &SessionInfo::instance).or_default());
}

// Descriptors are a few hundred bytes; anything past this is not one.
inline constexpr std::size_t kMaxSessionInfoBytes = 64 * 1024;

std::expected<SessionInfo, std::string> read_session_info(std::string_view bytes);
// From an open descriptor file, one byte per read, at most
// kMaxSessionInfoBytes; the file is closed before this returns.
std::expected<SessionInfo, std::string> read_session_info(json::DocumentFile file);
// One compact object: "url", "port", "pid", "instance" in this order.
std::string session_info_text(const SessionInfo& info);
// Into an open file at its current position.
std::expected<void, std::string> write_session_info(int fd, const SessionInfo& info);

}  // namespace dorvek::mcp
