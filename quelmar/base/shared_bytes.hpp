#pragma once

// The whole bytes of one file, shared read-only by every reader made over
// them. Writers that rebuild a file ask for sole ownership (`is_unique`)
// so that no reader keeps looking at bytes that are being replaced.

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace quelmar {

class SharedBytes {
 public:
  SharedBytes() : bytes_(std::make_shared<const std::vector<std::uint8_t>>()) {}
  explicit SharedBytes(std::vector<std::uint8_t> bytes)
      : bytes_(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))) {}

  std::span<const std::uint8_t> span() const { return *bytes_; }
  const std::uint8_t* data() const { return bytes_->data(); }
  std::size_t size() const { return bytes_->size(); }
  bool empty() const { return bytes_->empty(); }
  long use_count() const { return bytes_.use_count(); }
  bool is_unique() const { return bytes_.use_count() == 1; }

 private:
  std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
};

}  // namespace quelmar
