/*
 * Converts window descriptors between SessionInfo and JSON and writes them to open files. Both
 * readers and the writer rest on the same record description, so what is written reads back
 * through either reader.
 */
#include "src/mcp/routing/session_info.hpp"

#include <errno.h>
#include <unistd.h>

#include "quelmar/base/check.hpp"
#include "src/json/document.hpp"
#include "src/mcp/routing/loopback_socket.hpp"

namespace dorvek::mcp {

std::expected<SessionInfo, std::string> read_session_info(std::string_view bytes) {
  auto info = json::parse<SessionInfo>(bytes);
  if (!info) return std::unexpected(info.error().display());
  return std::move(*info);
}

// Takes the file by value and moves it on, so the caller gives up the descriptor even when parsing
// fails. The size limit applies here, not to the overload for bytes in memory.
std::expected<SessionInfo, std::string> read_session_info(json::DocumentFile file) {
  auto info = json::parse_file<SessionInfo>(std::move(file), json::FileReading::ByteAtATime,
                                            kMaxSessionInfoBytes);
  if (!info) return std::unexpected(info.error().display());
  return std::move(*info);
}

std::string session_info_text(const SessionInfo& info) {
  auto text = json::to_json(info, json::JsonLayout::Compact);
  QUELMAR_CHECK(text.has_value(), "texts and integers always write");
  return std::move(*text);
}

std::expected<void, std::string> write_session_info(int fd, const SessionInfo& info) {
  const std::string text = session_info_text(info);
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    // An interrupted write took no bytes, so the same rest is offered again. After any other
    // error, bytes written earlier stay in the file.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(system_error_text(errno));
    // A file that takes no bytes would make this loop spin for ever.
    if (n == 0) return std::unexpected(std::string("failed to write whole buffer"));
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace dorvek::mcp
