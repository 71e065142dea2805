/*
 * Keeps one descriptor file per running window and uses flock on it as the sign of life. A
 * SessionRegistration holds a shared lock on its file; a listing that can take the exclusive lock
 * deletes the file as ownerless. Registering and unregistering run under the registry lock, which
 * puts them in sequence across processes, while listing and the functions for the current-session
 * file do not take it themselves. That file names one window: the newest registration claims it,
 * and when the named window ends it passes to the lowest live port or is removed.
 */
#include "src/mcp/routing/session_registry.hpp"

#include <algorithm>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "src/files/temp_file.hpp"
#include "src/json/utf8.hpp"

namespace dorvek::mcp {

namespace fs = std::filesystem;

namespace {

std::unexpected<std::string> os_error(int error, const fs::path& path) {
  return std::unexpected(system_error_text(error) + " at path \"" + path.string() + "\"");
}

// Creates `dir` with mode 0700 when missing; an existing one must be a real
// folder of this user, and loses any group or other permission. Another
// user's folder (a shared temporary folder) could hold planted descriptors
// that would point the stdio router at a stranger's port.
std::expected<void, std::string> ensure_private_folder(const fs::path& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return os_error(errno, dir);
  struct stat st {};
  // lstat does not follow a symbolic link, so a link to a folder fails the next check instead of
  // passing for the folder itself.
  if (::lstat(dir.c_str(), &st) != 0) return os_error(errno, dir);
  if (!S_ISDIR(st.st_mode)) return os_error(ENOTDIR, dir);
  if (st.st_uid != ::geteuid()) {
    return std::unexpected("the MCP session folder \"" + dir.string() +
                           "\" belongs to another user");
  }
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return os_error(errno, dir);
  return {};
}

// Looser than the check of the sessions folder: a link is followed and existing permissions stay
// as they are; only the owner is tested.
std::expected<void, std::string> ensure_data_folder(const fs::path& data_dir) {
  std::error_code ec;
  if (!fs::exists(data_dir, ec)) {
    // The error code is not looked at, because a parent that could not be made shows up as a
    // failure of the mkdir below. Parents get default permissions; only the last folder is made
    // with 0700.
    if (data_dir.has_parent_path()) fs::create_directories(data_dir.parent_path(), ec);
    if (::mkdir(data_dir.c_str(), 0700) != 0 && errno != EEXIST) return os_error(errno, data_dir);
  }
  struct stat st {};
  if (::stat(data_dir.c_str(), &st) != 0) return os_error(errno, data_dir);
  if (st.st_uid != ::geteuid()) {
    return std::unexpected("the data folder \"" + data_dir.string() + "\" belongs to another user");
  }
  return {};
}

bool is_instance_id(std::string_view id) {
  // Neither "/" nor "." can pass, so the id plus the suffix stays a single name inside the
  // sessions folder.
  return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// Returns 0 or the errno value, not -1, and starts again when a signal interrupts the wait.
int lock_waiting(int fd, int operation) {
  for (;;) {
    if (::flock(fd, operation) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

fs::path sessions_dir(const fs::path& data_dir) { return data_dir / kSessionsFolder; }

}  // namespace

// The lock lasts as long as the returned object keeps its descriptor open. flock belongs to the
// open file, not the process, so a thread that calls this while already holding the lock would
// wait for itself for ever.
std::expected<RegistryLock, std::string> lock_session_registry(const fs::path& data_dir) {
  if (auto made = ensure_data_folder(data_dir); !made) return std::unexpected(made.error());
  const fs::path dir = sessions_dir(data_dir);
  if (auto made = ensure_private_folder(dir); !made) return std::unexpected(made.error());
  const fs::path path = dir / kRegistryLockFile;
  FdHandle fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) return os_error(errno, path);
  if (int error = lock_waiting(fd.get(), LOCK_EX); error != 0) return os_error(error, path);
  return RegistryLock(std::move(fd));
}

std::expected<std::vector<SessionInfo>, std::string> list_mcp_sessions(const fs::path& data_dir) {
  const fs::path dir = sessions_dir(data_dir);
  // Names are collected before any file is touched, so the deletions below cannot disturb the
  // folder scan. Each is copied, since readdir may reuse its entry.
  std::vector<std::string> names;
  {
    DIR* folder = ::opendir(dir.c_str());
    if (!folder) return os_error(errno, dir);
    while (const dirent* entry = ::readdir(folder)) {
      const std::string_view name = entry->d_name;
      if (!name.ends_with(kSessionFileSuffix) || !json::is_valid_utf8(name)) continue;
      names.emplace_back(name);
    }
    ::closedir(folder);
  }
  // The folder order is the file system's; listing in name order makes equal
  // ports come out the same way every time.
  std::sort(names.begin(), names.end());
  std::vector<SessionInfo> live;
  for (const std::string& name : names) {
    const fs::path path = dir / name;
    // O_NOFOLLOW turns a link into an error, and O_NONBLOCK keeps open from hanging on a special
    // file. Any such error ends the whole listing, not just this entry.
    FdHandle fd(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.valid()) return os_error(errno, path);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return os_error(errno, path);
    if (!S_ISREG(st.st_mode)) return os_error(EINVAL, path);
    // Success means that nobody holds the shared lock. A file just created by register_mcp_session
    // is also unlocked for a moment, so a listing that runs without the registry lock could delete
    // it.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
      fd.reset();  // the owner is gone
      if (::unlink(path.c_str()) != 0 && errno != ENOENT) return os_error(errno, path);
      continue;
    }
    if (errno != EWOULDBLOCK) return os_error(errno, path);
    // release hands the descriptor over to the reader, which closes it; keeping it in fd as well
    // would close it twice.
    auto info = read_session_info(json::DocumentFile(fd.release()));
    if (!info) return std::unexpected(info.error() + " in \"" + path.string() + "\"");
    live.push_back(std::move(*info));
  }
  // Has to be a stable sort, or equal ports would lose the name order set up above.
  std::stable_sort(live.begin(), live.end(),
                   [](const SessionInfo& a, const SessionInfo& b) { return a.port < b.port; });
  return live;
}

std::expected<SessionRegistration, std::string> register_mcp_session(const fs::path& data_dir,
                                                                     const SessionInfo& info) {
  if (!is_instance_id(info.instance)) {
    return std::unexpected(std::string("the window instance id is not usable as a file name"));
  }
  auto lock = lock_session_registry(data_dir);
  if (!lock) return std::unexpected(lock.error());
  // Called for its clean-up, and the list itself is dropped. It must run before the file is
  // created, so that a stale file with the same id is gone and O_EXCL fails only for a live one.
  if (auto cleaned = list_mcp_sessions(data_dir); !cleaned) {
    return std::unexpected(cleaned.error());
  }
  const fs::path path = sessions_dir(data_dir) / (info.instance + std::string(kSessionFileSuffix));
  FdHandle fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) return os_error(errno, path);
  // On any failure below the file stays unlocked and the next listing
  // removes it.
  if (auto written = write_session_info(fd.get(), info); !written) {
    return std::unexpected(written.error());
  }
  // The lock follows the open file, so it survives moving the handle into the SessionRegistration
  // and ends when that handle is closed.
  if (int error = lock_waiting(fd.get(), LOCK_SH); error != 0) return os_error(error, path);
  if (auto current = write_session_file(data_dir, info); !current) {
    return std::unexpected(current.error());
  }
  return SessionRegistration(std::move(fd), data_dir, info);
}

SessionRegistration::~SessionRegistration() {
  if (!file_.valid()) return;  // moved from
  auto lock = lock_session_registry(data_dir_);
  if (!lock) return;  // the descriptor goes stale when the file closes below
  // Closing gives up the shared lock, so the listing on the next line finds this window's own file
  // ownerless and deletes it. In the other order the window would still count as live.
  file_.reset();
  auto live = list_mcp_sessions(data_dir_);
  if (!live) return;
  auto current = read_session_file(data_dir_);
  // If A registers and then B, the file names B, and closing A must leave it alone. Closing B
  // while A still runs points it back to A.
  if (!current || current->instance != info_.instance) return;
  if (live->empty()) {
    ::unlink((data_dir_ / kCurrentSessionFile).c_str());
  } else {
    // The list is sorted by port, so front is the lowest one. A failure is dropped because a
    // destructor has no way to report it.
    static_cast<void>(write_session_file(data_dir_, live->front()));
  }
}

std::expected<void, std::string> write_session_file(const fs::path& data_dir,
                                                    const SessionInfo& info) {
  // Created in the data folder itself, since rename works only within one file system. The rename
  // replaces the target in one step, so a reader sees either the old descriptor or the complete
  // new one.
  auto temp = TempFile::create(data_dir);
  if (!temp) return std::unexpected(temp.error());
  if (::fchmod(temp->fd(), 0600) != 0) return os_error(errno, temp->path());
  const std::string text = session_info_text(info);
  if (auto written = temp->write_all_and_sync(text.data(), text.size()); !written) {
    return std::unexpected(written.error());
  }
  const fs::path target = data_dir / kCurrentSessionFile;
  if (::rename(temp->path().c_str(), target.c_str()) != 0) return os_error(errno, target);
  temp->committed();
  return {};
}

std::expected<SessionInfo, std::string> read_session_file(const fs::path& data_dir) {
  const fs::path path = data_dir / kCurrentSessionFile;
  FdHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd.valid()) return os_error(errno, path);
  struct stat st {};
  // Checks the opened file rather than the path, so the file that passes is the very one that is
  // read, even if the name is replaced meanwhile.
  if (::fstat(fd.get(), &st) != 0) return os_error(errno, path);
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return os_error(EPERM, path);
  return read_session_info(json::DocumentFile(fd.release()));
}

}  // namespace dorvek::mcp
