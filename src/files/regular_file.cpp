#include "src/files/regular_file.hpp"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "src/i18n/tr.hpp"

namespace dorvek {

namespace {
// A folder keeps the system's own text ("Is a directory"), as it had before
// the check.
FileOpenFailure not_regular(const struct stat& info) {
  return FileOpenFailure{S_ISDIR(info.st_mode) ? EISDIR : 0, true};
}
}  // namespace

struct RegularFileOpener {
  static std::expected<RegularFile, FileOpenFailure> open(const std::filesystem::path& path) {
    // Looked at before it is opened: opening some devices does something
    // (a tape rewinds), and a socket cannot be opened at all.
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) return std::unexpected(FileOpenFailure{errno, false});
    if (!S_ISREG(named.st_mode)) return std::unexpected(not_regular(named));
    int fd = -1;
    do {
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(FileOpenFailure{errno, false});
    RegularFile file(fd, 0);
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::unexpected(FileOpenFailure{errno, false});
    // The path may have been swapped since it was looked at.
    if (!S_ISREG(info.st_mode)) return std::unexpected(not_regular(info));
    // Reads of a regular file never wait anyway; a short read must not look
    // like the end because the flag stayed.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
      return std::unexpected(FileOpenFailure{errno, false});
    file.size_ = static_cast<std::uint64_t>(info.st_size);
    return file;
  }
};

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::string FileOpenFailure::text(std::string_view shown) const {
  if (system_error != 0) return std::error_code(system_error, std::system_category()).message();
  return tr_format("«{0}» не является обычным файлом.", shown);
}

std::expected<RegularFile, FileOpenFailure> open_regular_file(const std::filesystem::path& path) {
  return RegularFileOpener::open(path);
}

std::optional<std::string> unreadable_file_reason(const std::filesystem::path& path,
                                                  std::string_view shown) {
  auto file = open_regular_file(path);
  if (file) return std::nullopt;
  if (file.error().not_regular) return tr_format("«{0}» не является обычным файлом.", shown);
  return tr_format("Не удалось прочитать {0}: {1}", shown,
                   std::strerror(file.error().system_error));
}

}  // namespace dorvek
