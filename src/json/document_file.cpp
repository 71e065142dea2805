#include "src/json/document_file.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dorvek::json {

namespace {

std::unexpected<JsonError> system_fail(int error) {
  return json_fail(std::strerror(error != 0 ? error : EIO));
}

std::unexpected<JsonError> too_large(std::uint64_t max_bytes) {
  return json_fail(fmt::format("file is larger than {} bytes", max_bytes));
}

}  // namespace

DocumentFile& DocumentFile::operator=(DocumentFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void DocumentFile::close() {
  // Nothing was written through the descriptor, so a failing close loses
  // nothing; after EINTR the descriptor is gone on Linux, so no retry.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

JsonResult<DocumentFile> DocumentFile::open(const std::filesystem::path& path) {
  // Opened without blocking, so a FIFO planted under a store's name cannot
  // hang the caller here; the flag is cleared once the file proves regular.
  DocumentFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.fd() < 0) return system_fail(errno);
  struct stat st {};
  if (::fstat(file.fd(), &st) != 0) return system_fail(errno);
  if (S_ISDIR(st.st_mode)) return system_fail(EISDIR);
  if (!S_ISREG(st.st_mode)) return json_fail("not a regular file");
  const int flags = ::fcntl(file.fd(), F_GETFL);
  if (flags < 0 || ::fcntl(file.fd(), F_SETFL, flags & ~O_NONBLOCK) != 0) return system_fail(errno);
  return file;
}

JsonResult<std::string> read_document_file(DocumentFile file, FileReading reading,
                                           std::uint64_t max_bytes) {
  struct stat st {};
  if (::fstat(file.fd(), &st) != 0) return system_fail(errno);
  if (S_ISREG(st.st_mode)) {
    const off_t position = ::lseek(file.fd(), 0, SEEK_CUR);
    if (position >= 0 && st.st_size > position &&
        static_cast<std::uint64_t>(st.st_size - position) > max_bytes) {
      return too_large(max_bytes);
    }
  }
  std::string bytes;
  char buffer[kDocumentReadBuffer];
  const std::size_t chunk = reading == FileReading::Buffered ? sizeof buffer : 1;
  for (;;) {
    const ssize_t n = ::read(file.fd(), buffer, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_fail(errno);
    }
    if (n == 0) break;
    // Checked before the text grows, so a file that grows while it is read
    // (or a pipe without end) is refused without holding it all.
    if (bytes.size() + static_cast<std::size_t>(n) > max_bytes) return too_large(max_bytes);
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  file.close();
  return bytes;
}

JsonResult<std::string> read_document_file(const std::filesystem::path& path,
                                           std::uint64_t max_bytes) {
  auto file = DocumentFile::open(path);
  if (!file) return std::unexpected(std::move(file.error()));
  return read_document_file(std::move(*file), FileReading::Buffered, max_bytes);
}

}  // namespace dorvek::json
