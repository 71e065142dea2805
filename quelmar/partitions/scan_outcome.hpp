#pragma once

// The result of one visit and of one scan: a found value (the scan stops at
// once), nothing found yet (the scan goes on), or an error (the scan stops
// and returns it). Collect-only visitors never find: their `not_found` at
// the end of a scan means success. A scan also reports the frames it had to
// leave out, so that a caller who must see every record (a checksum guard
// before a write) can refuse a partial answer.

#include <cstdint>
#include <utility>
#include <variant>

#include "quelmar/base/check.hpp"
#include "quelmar/base/error.hpp"

namespace quelmar {

struct NotFound {
  friend bool operator==(NotFound, NotFound) = default;
};
// The value of a flag visitor: "done" without anything to hand back.
struct Found {
  friend bool operator==(Found, Found) = default;
};

template <class T>
class ScanOutcome {
 public:
  ScanOutcome() = default;
  static ScanOutcome not_found() { return ScanOutcome(); }
  static ScanOutcome found(T value) {
    ScanOutcome out;
    out.state_.template emplace<1>(std::move(value));
    return out;
  }
  static ScanOutcome failure(RvtError error) {
    ScanOutcome out;
    out.state_.template emplace<2>(std::move(error));
    return out;
  }

  bool is_found() const { return state_.index() == 1; }
  bool is_not_found() const { return state_.index() == 0; }
  bool is_error() const { return state_.index() == 2; }

  T& value() {
    QUELMAR_CHECK(is_found(), "scan outcome holds no value");
    return std::get<1>(state_);
  }
  const T& value() const {
    QUELMAR_CHECK(is_found(), "scan outcome holds no value");
    return std::get<1>(state_);
  }
  const RvtError& error() const {
    QUELMAR_CHECK(is_error(), "scan outcome holds no error");
    return std::get<2>(state_);
  }

  // Frames of the scanned kind left out because they did not inflate.
  std::uint64_t skipped_frames() const { return skipped_frames_; }
  void set_skipped_frames(std::uint64_t n) { skipped_frames_ = n; }

 private:
  std::variant<NotFound, T, RvtError> state_;
  std::uint64_t skipped_frames_ = 0;
};

}  // namespace quelmar
