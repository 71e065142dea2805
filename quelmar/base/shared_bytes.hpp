#pragma once

// The whole bytes of one file, shared read-only by every reader made over
// them. Writers that rebuild a file ask for sole ownership (`is_unique`)
// so that no reader keeps looking at bytes that are being replaced.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace quelmar {

class SharedBytes {
 public:
  // The vector is made non-const and only handed out as const, so that
  // `try_take` may move it out once nobody else can see it.
  SharedBytes() : bytes_(std::make_shared<std::vector<std::uint8_t>>()) {}
  explicit SharedBytes(std::vector<std::uint8_t> bytes)
      : bytes_(std::make_shared<std::vector<std::uint8_t>>(std::move(bytes))) {}

  std::span<const std::uint8_t> span() const { return *bytes_; }
  const std::uint8_t* data() const { return bytes_->data(); }
  std::size_t size() const { return bytes_->size(); }
  bool empty() const { return bytes_->empty(); }
  long use_count() const { return bytes_.use_count(); }
  bool is_unique() const { return bytes_.use_count() == 1; }

  // The bytes themselves, without a copy, when this is their last holder
  // (which is left holding empty bytes); nothing otherwise, and this holder
  // is left as it was.
  std::optional<std::vector<std::uint8_t>> try_take() {
    if (!is_unique()) return std::nullopt;
    std::vector<std::uint8_t> out =
        std::move(const_cast<std::vector<std::uint8_t>&>(*bytes_));  // created non-const above
    bytes_ = std::make_shared<std::vector<std::uint8_t>>();
    return out;
  }

 private:
  std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
};

}  // namespace quelmar
