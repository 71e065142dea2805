/*
 * Appends numbers and paths to one byte vector, some through the MessagePack writer, some as raw
 * bytes. Both routes share it, so call order is output order. Faults are recorded without stopping
 * the output.
 */
#include "src/model/snapshot/snapshot_encoder.hpp"

#include <bit>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "src/json/utf8.hpp"

namespace dorvek::snapshot {

namespace {

// The highest byte goes first: 0x0102 in 4 bytes gives 00 00 01 02.
void push_be(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

// On false, the header calls omit the header, yet the elements still follow.
bool SnapshotEncoder::count_fits(std::size_t count) {
  if (count <= std::numeric_limits<std::uint32_t>::max()) return true;
  fail(fmt::format("a collection of {} elements is too large for the model snapshot", count));
  return false;
}

void SnapshotEncoder::f64(double v) {
  // Past 2^53 a double's integer is no longer every integer's, and the
  // reader turns the integer back into a double.
  constexpr double kExactIntegers = 9'007'199'254'740'992.0;
  // NaN and infinities fail here and stay float 64; the bound keeps both casts in range.
  if (doubles_ == DoubleForm::Whole && std::fabs(v) <= kExactIntegers && v == std::trunc(v) &&
      !(v == 0 && std::signbit(v))) {
    if (v >= 0) {
      w_.uint(static_cast<std::uint64_t>(v));
    } else {
      w_.sint(static_cast<std::int64_t>(v));
    }
    return;
  }
  w_.f64(v);
}

void SnapshotEncoder::f32(float v) {
  out_.push_back(0xCA);
  push_be(out_, std::bit_cast<std::uint32_t>(v), 4);
}

void SnapshotEncoder::u128(std::uint64_t v) {
  out_.push_back(0xC4);
  out_.push_back(16);
  // The high half is zero: 1 becomes fifteen zero bytes, then 01.
  out_.insert(out_.end(), 8, 0);
  push_be(out_, v, 8);
}

namespace detail {

void write_path(SnapshotEncoder& e, const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (!json::is_valid_utf8(text)) {
    e.fail("path contains invalid UTF-8 characters");
  }
  e.writer().str(text);
}

}  // namespace detail

}  // namespace dorvek::snapshot
