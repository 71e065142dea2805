/*
 * Supplies a cloud load with bytes from either the caller's memory or an open file behind one set
 * of read and seek calls. A non-null file_ selects the stream; otherwise bytes_ is read at
 * position_. Both kinds of read advance position_, and read_exact is a loop over read_some.
 * Failures come back as message texts in std::expected.
 */
#include "src/point_cloud/import/cloud_input.hpp"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <unistd.h>

#include "src/files/outside_path.hpp"
#include "src/files/regular_file.hpp"
#include "src/i18n/tr.hpp"

namespace dorvek {

std::string cloud_read_error(std::string_view what) {
  return tr_format("Ошибка чтения облака точек: {0}", what);
}

// Keeps a view and copies nothing, so the caller's bytes must outlive the input.
CloudInput CloudInput::from_bytes(std::span<const std::uint8_t> bytes) {
  CloudInput in;
  in.bytes_ = bytes;
  in.length_ = bytes.size();
  return in;
}

std::expected<CloudInput, std::string> CloudInput::open_file(const std::filesystem::path& path) {
  if (auto refused = outside_path_refusal(path.native()))
    return std::unexpected(std::move(*refused));
  // A regular file only, opened without waiting (a FIFO would hold the load).
  auto opened = open_regular_file(path);
  if (!opened) return std::unexpected(opened.error().text(path.filename().string()));
  // The stream gets its own duplicate, because the fclose in the destructor closes whatever
  // descriptor the stream holds.
  const int fd = ::dup(opened->fd());
  std::FILE* f = fd < 0 ? nullptr : ::fdopen(fd, "rb");
  if (!f) {
    // errno is saved before close, which may overwrite it.
    const int error = errno;
    if (fd >= 0) ::close(fd);
    return std::unexpected(std::string(std::strerror(error)));
  }
  CloudInput in;
  in.file_ = f;
  in.length_ = opened->size();
  return in;
}

CloudInput::CloudInput(CloudInput&& other) noexcept
    : bytes_(other.bytes_), file_(other.file_), length_(other.length_), position_(other.position_) {
  // The source must let go of the stream, or both destructors would close it.
  other.file_ = nullptr;
}

CloudInput::~CloudInput() {
  if (file_) std::fclose(file_);
}

std::expected<std::size_t, std::string> CloudInput::read_some(std::uint8_t* out, std::size_t size) {
  if (file_) {
    const std::size_t got = std::fread(out, 1, size, file_);
    if (got == 0 && std::ferror(file_))
      return std::unexpected(cloud_read_error(std::strerror(errno)));
    position_ += got;
    return got;
  }
  // A seek past the end of memory succeeds, so this test also keeps the subtraction below from
  // wrapping.
  if (position_ >= bytes_.size()) return 0;
  const std::size_t got = std::min<std::uint64_t>(size, bytes_.size() - position_);
  std::memcpy(out, bytes_.data() + position_, got);
  position_ += got;
  return got;
}

std::expected<void, std::string> CloudInput::read_exact(std::uint8_t* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    auto got = read_some(out + done, size - done);
    if (!got) return std::unexpected(got.error());
    // Short reads are retried; 0 here means the input ended before the buffer was full.
    if (*got == 0) return std::unexpected(cloud_read_error("failed to fill whole buffer"));
    done += *got;
  }
  return {};
}

std::expected<void, std::string> CloudInput::seek(std::uint64_t offset) {
  if (file_) {
    if (offset > static_cast<std::uint64_t>(INT64_MAX) ||
        fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0)
      return std::unexpected(cloud_read_error(std::strerror(errno)));
  }
  position_ = offset;
  return {};
}

}  // namespace dorvek
