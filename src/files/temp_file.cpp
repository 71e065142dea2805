#include "src/files/temp_file.hpp"

#include <charconv>
#include <limits>
#include <system_error>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "src/i18n/unicode_text.hpp"
#include "src/log/log.hpp"

namespace dorvek {
namespace {

constexpr std::string_view kNamePrefix = ".tmp";
constexpr std::size_t kRandomLetters = 6;
constexpr std::string_view kWriterMark = "-dorvek-";
constexpr std::string_view kNameAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kMaxNameAttempts = 1 << 16;

std::string system_text(int error) { return std::system_category().message(error); }

std::string random_name() {
  unsigned char random[kRandomLetters];
  std::size_t got = 0;
  while (got < sizeof random) {
    ssize_t n = getrandom(random + got, sizeof random - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < sizeof random) {
    // getrandom cannot fail on a Linux that runs us; should it, vary by time
    // and address so retries still find new names.
    std::uint64_t seed = static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^
                         reinterpret_cast<std::uintptr_t>(&seed) ^
                         static_cast<std::uint64_t>(clock());
    for (unsigned char& r : random) r = static_cast<unsigned char>(seed >>= 7);
  }
  std::string name(kNamePrefix);
  // 62 does not divide 256; the slight bias does not matter for a name.
  for (unsigned char r : random) name += kNameAlphabet[r % kNameAlphabet.size()];
  name += kWriterMark;
  name += std::to_string(::getpid());
  return name;
}

// An exclusive lock on the whole file that fails at once when held; held by
// the open file, so it goes with the writer however the writer ends. Open
// file description locks where the system has them, else flock.
bool try_lock_whole_file(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
  if (errno != EINVAL) return false;
  return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

bool process_is_gone(long pid) {
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Removes one stale file; false when it is not stale or cannot be checked.
bool remove_if_stale(const std::filesystem::path& path) {
  struct stat named {};
  if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat opened {};
  // The lock is taken on the very file that is then unlinked; a name
  // swapped in between is left alone.
  const bool stale = ::fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev &&
                     opened.st_ino == named.st_ino && try_lock_whole_file(fd);
  const bool removed = stale && ::unlink(path.c_str()) == 0;
  ::close(fd);
  return removed;
}

}  // namespace

std::expected<TempFile, std::string> TempFile::create(const std::filesystem::path& folder) {
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    std::filesystem::path path =
        folder.empty() ? std::filesystem::path(random_name()) : folder / random_name();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      // Without the lock (a file system that has none) the process id alone
      // keeps the file from being taken for a stale one.
      try_lock_whole_file(fd);
      return TempFile(fd, std::move(path));
    }
    if (errno == EEXIST) continue;
    return std::unexpected(system_text(errno) + " at path \"" + path.string() + "\"");
  }
  return std::unexpected(std::string("too many temporary files exist"));
}

std::expected<std::filesystem::path, std::string> link_under_temp_name(
    const std::filesystem::path& file, const std::filesystem::path& folder) {
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    std::filesystem::path path =
        folder.empty() ? std::filesystem::path(random_name()) : folder / random_name();
    if (::link(file.c_str(), path.c_str()) == 0) return path;
    if (errno == EEXIST) continue;
    return std::unexpected(system_text(errno));
  }
  return std::unexpected(std::string("too many temporary files exist"));
}

TempFile::TempFile(TempFile&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), keep_(other.keep_) {
  other.fd_ = -1;
  other.keep_ = true;
}

TempFile::~TempFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!keep_ && !path_.empty()) ::unlink(path_.c_str());
}

std::expected<void, std::string> TempFile::write_all_and_sync(const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(system_text(errno) + " at path \"" + path_.string() + "\"");
    if (n == 0) {
      return std::unexpected("write accepted no bytes at path \"" + path_.string() + "\"");
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  while (::fsync(fd_) != 0) {
    if (errno != EINTR) return std::unexpected(system_text(errno));
  }
  return {};
}

void TempFile::committed() {
  keep_ = true;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::optional<long> temp_file_writer_pid(std::string_view name) {
  if (!name.starts_with(kNamePrefix)) return std::nullopt;
  name.remove_prefix(kNamePrefix.size());
  if (name.size() < kRandomLetters) return std::nullopt;
  for (char c : name.substr(0, kRandomLetters))
    if (kNameAlphabet.find(c) == std::string_view::npos) return std::nullopt;
  name.remove_prefix(kRandomLetters);
  if (!name.starts_with(kWriterMark)) return std::nullopt;
  name.remove_prefix(kWriterMark.size());
  long pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (error != std::errc() || end != name.data() + name.size() || name.front() == '0' || pid <= 0)
    return std::nullopt;
  return pid;
}

std::vector<std::filesystem::path> remove_stale_temp_files(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> removed;
  const long own_pid = ::getpid();
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder.empty() ? "." : folder, error), end;
       !error && entry != end; entry.increment(error)) {
    const std::filesystem::path& path = entry->path();
    const std::optional<long> pid = temp_file_writer_pid(path.filename().native());
    if (!pid || *pid == own_pid || !process_is_gone(*pid)) continue;
    if (!remove_if_stale(path)) continue;
    log_warn("removed {}, left by a write that was interrupted (process {} is gone)",
             to_valid_utf8_lossy(path.native()), *pid);
    removed.push_back(path);
  }
  return removed;
}

}  // namespace dorvek
