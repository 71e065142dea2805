#pragma once

// Where a JsonWriter's bytes go when they do not go into a caller's buffer:
// a file behind the writer's 8 KiB buffer, or a SHA-256 digest.

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

#include "src/json/error.hpp"

namespace dorvek::json {

class JsonSink {
 public:
  virtual ~JsonSink() = default;
  // Takes all of `bytes` or fails; a failed sink is not written to again.
  virtual JsonResult<void> write(std::string_view bytes) = 0;
};

// An open file owned by the caller. An interrupted write is repeated; any
// other failure carries the operating system's message. Bytes that reached the
// file stay there: callers that must not leave a half-written file write to a
// temporary name and move it over the target after a complete write.
class JsonFileSink final : public JsonSink {
 public:
  explicit JsonFileSink(std::FILE* file) : file_(file) {}
  JsonResult<void> write(std::string_view bytes) override;

 private:
  std::FILE* file_;
};

// SHA-256 of every byte written (OpenSSL's EVP digest).
class Sha256Sink final : public JsonSink {
 public:
  Sha256Sink();
  ~Sha256Sink() override;
  Sha256Sink(const Sha256Sink&) = delete;
  Sha256Sink& operator=(const Sha256Sink&) = delete;

  JsonResult<void> write(std::string_view bytes) override;
  // The digest of everything written so far; the sink is done after this.
  std::array<std::uint8_t, 32> finish();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

// Gives back what the digest library keeps for the calling thread. A
// detached worker calls it before it hands its result over: once the
// result is out, the process may end before the thread does, and what the
// library kept for it would then be left behind.
void release_thread_digest_state();

}  // namespace dorvek::json
