#pragma once

// The byte source of one cloud load: bytes in memory, or an open file the
// load owns and closes on every path. Every reader works on both.

#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace dorvek {

class CloudInput {
 public:
  static CloudInput from_bytes(std::span<const std::uint8_t> bytes);
  // Fails with the system's text when the file cannot be opened or sized.
  static std::expected<CloudInput, std::string> open_file(const std::filesystem::path& path);

  CloudInput(CloudInput&& other) noexcept;
  CloudInput& operator=(CloudInput&&) = delete;
  CloudInput(const CloudInput&) = delete;
  ~CloudInput();

  std::uint64_t length() const { return length_; }
  // Up to `size` bytes; 0 at the end. Errors are the read-error message.
  std::expected<std::size_t, std::string> read_some(std::uint8_t* out, std::size_t size);
  // Exactly `size` bytes, or the read-error message (also at an early end).
  std::expected<void, std::string> read_exact(std::uint8_t* out, std::size_t size);
  std::expected<void, std::string> seek(std::uint64_t offset);

 private:
  CloudInput() = default;
  std::span<const std::uint8_t> bytes_;
  std::FILE* file_ = nullptr;
  std::uint64_t length_ = 0;
  std::uint64_t position_ = 0;
};

// "Ошибка чтения облака точек: {0}" with the failure's own text.
std::string cloud_read_error(std::string_view what);

}  // namespace dorvek
