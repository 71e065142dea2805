#pragma once

// The per-user registry of running windows. Each registered window keeps a
// descriptor "<instance>.session.json" in "mcp-sessions" under a shared file
// lock for as long as it runs; a descriptor that can be locked exclusively is
// left over from a window that is gone. "registry.lock" serialises every
// change and listing across processes, and "mcp-session.json" names the
// window a simple client should use.
//
// The folder is the user's own (mode 0700, refused when another user owns
// it) and every file is created with mode 0600: a descriptor carries the
// instance id that addresses the window.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "src/mcp/routing/loopback_socket.hpp"
#include "src/mcp/routing/session_info.hpp"

namespace dorvek::mcp {

inline constexpr std::string_view kSessionsFolder = "mcp-sessions";
inline constexpr std::string_view kRegistryLockFile = "registry.lock";
inline constexpr std::string_view kCurrentSessionFile = "mcp-session.json";
inline constexpr std::string_view kSessionFileSuffix = ".session.json";

// The exclusively locked "registry.lock"; closing it releases the lock.
class RegistryLock {
 public:
  explicit RegistryLock(FdHandle fd) : fd_(std::move(fd)) {}

 private:
  FdHandle fd_;
};

// Creates "mcp-sessions" (and missing parents) first and waits for the lock.
std::expected<RegistryLock, std::string> lock_session_registry(
    const std::filesystem::path& data_dir);

// The live windows, sorted by port (stable), deleting stale descriptors on
// the way. The caller holds the registry lock.
std::expected<std::vector<SessionInfo>, std::string> list_mcp_sessions(
    const std::filesystem::path& data_dir);

// A window's place in the registry; destroying it unregisters the window.
class SessionRegistration {
 public:
  SessionRegistration(SessionRegistration&&) noexcept = default;
  SessionRegistration& operator=(SessionRegistration&&) = delete;
  SessionRegistration(const SessionRegistration&) = delete;
  ~SessionRegistration();

  const SessionInfo& info() const { return info_; }

 private:
  friend std::expected<SessionRegistration, std::string> register_mcp_session(
      const std::filesystem::path&, const SessionInfo&);
  SessionRegistration(FdHandle file, std::filesystem::path data_dir, SessionInfo info)
      : file_(std::move(file)), data_dir_(std::move(data_dir)), info_(std::move(info)) {}

  FdHandle file_;
  std::filesystem::path data_dir_;
  SessionInfo info_;
};

// Refuses an instance id with anything but ASCII letters, digits and "-".
std::expected<SessionRegistration, std::string> register_mcp_session(
    const std::filesystem::path& data_dir, const SessionInfo& info);

// Replaces "mcp-session.json" atomically (a new 0600 file renamed over it).
std::expected<void, std::string> write_session_file(const std::filesystem::path& data_dir,
                                                    const SessionInfo& info);

// "mcp-session.json", when it is a regular file of this user.
std::expected<SessionInfo, std::string> read_session_file(const std::filesystem::path& data_dir);

}  // namespace dorvek::mcp
