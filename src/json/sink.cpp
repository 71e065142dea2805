#include "src/json/sink.hpp"

#include <cerrno>
#include <cstring>

#include <openssl/crypto.h>

#include "quelmar/base/sha256.hpp"

namespace dorvek::json {

JsonResult<void> JsonFileSink::write(std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    errno = 0;
    const std::size_t written = std::fwrite(p, 1, left, file_);
    p += written;
    left -= written;
    if (left == 0) break;
    if (errno == EINTR) {
      std::clearerr(file_);
      continue;
    }
    return json_fail(std::strerror(errno != 0 ? errno : EIO));
  }
  // The writer already buffers 8 KiB; pushing each piece through at once makes
  // a failing write show up here, at the member that caused it, instead of at
  // some later close.
  for (;;) {
    errno = 0;
    if (std::fflush(file_) == 0) return {};
    if (errno != EINTR) return json_fail(std::strerror(errno != 0 ? errno : EIO));
    std::clearerr(file_);
  }
}

struct Sha256Sink::Context {
  quelmar::Sha256Hash hash;
};

Sha256Sink::Sha256Sink() : context_(std::make_unique<Context>()) {}

Sha256Sink::~Sha256Sink() = default;

JsonResult<void> Sha256Sink::write(std::string_view bytes) {
  context_->hash.update({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  return {};
}

std::array<std::uint8_t, 32> Sha256Sink::finish() { return context_->hash.finish(); }

void release_thread_digest_state() { OPENSSL_thread_stop(); }

}  // namespace dorvek::json
