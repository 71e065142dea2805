#include "src/files/temp_file.hpp"

#include <system_error>

#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace dorvek {
namespace {

constexpr std::string_view kNameAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kMaxNameAttempts = 1 << 16;

std::string system_text(int error) { return std::system_category().message(error); }

std::string random_name() {
  unsigned char random[6];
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
  std::string name = ".tmp";
  // 62 does not divide 256; the slight bias does not matter for a name.
  for (unsigned char r : random) name += kNameAlphabet[r % kNameAlphabet.size()];
  return name;
}

}  // namespace

std::expected<TempFile, std::string> TempFile::create(const std::filesystem::path& folder) {
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    std::filesystem::path path =
        folder.empty() ? std::filesystem::path(random_name()) : folder / random_name();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return TempFile(fd, std::move(path));
    if (errno == EEXIST) continue;
    return std::unexpected(system_text(errno) + " at path \"" + path.string() + "\"");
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

}  // namespace dorvek
