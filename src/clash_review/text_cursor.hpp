#pragma once

// Appends to one long text through a write position of its own, for the
// exports that write some forty short pieces per line: each append to the
// string itself was an out-of-line library call that checked the capacity
// and wrote the terminator again, a third of a CSV export. The text holds
// spare bytes while the cursor writes and gets its length back in
// `finish` (or when the cursor goes).

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "src/clash_review/fixed_number_text.hpp"

namespace dorvek {

class TextCursor {
 public:
  explicit TextCursor(std::string& out) : out_(out), used_(out.size()) {}
  TextCursor(const TextCursor&) = delete;
  TextCursor& operator=(const TextCursor&) = delete;
  ~TextCursor() { finish(); }

  void put(std::string_view text) {
    room(text.size());
    copy(out_.data() + used_, text.data(), text.size());
    used_ += text.size();
  }
  void put(char c) {
    room(1);
    out_[used_++] = c;
  }
  // The text as one CSV field (quoted when it must be).
  void put_csv_field(std::string_view text);
  // The number as `append_fixed` and `append_integer` write it.
  void put_fixed(double value, int decimals) {
    std::array<char, kShortFixedBytes> buffer;
    if (const std::string_view text = write_fixed_short(buffer, value, decimals); !text.empty()) {
      put(text);
    } else {
      put_fixed_exactly(value, decimals);
    }
  }
  void put_integer(std::int64_t value);

  // Gives the text its written length; the cursor may go on writing after.
  void finish() { out_.resize(used_); }

 private:
  void room(std::size_t bytes) {
    if (out_.size() - used_ < bytes) grow(bytes);
  }
  void grow(std::size_t bytes);
  void put_fixed_exactly(double value, int decimals);

  // Most pieces are a few bytes long: two overlapping fixed-size moves,
  // which the compiler writes in place, instead of a call to memcpy.
  static void copy(char* to, const char* from, std::size_t n) {
    if (n > 16 && n <= 32) {
      char head[16], tail[16];
      std::memcpy(head, from, 16);
      std::memcpy(tail, from + n - 16, 16);
      std::memcpy(to, head, 16);
      std::memcpy(to + n - 16, tail, 16);
    } else if (n >= 8 && n <= 16) {
      std::uint64_t head, tail;
      std::memcpy(&head, from, 8);
      std::memcpy(&tail, from + n - 8, 8);
      std::memcpy(to, &head, 8);
      std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4 && n < 8) {
      std::uint32_t head, tail;
      std::memcpy(&head, from, 4);
      std::memcpy(&tail, from + n - 4, 4);
      std::memcpy(to, &head, 4);
      std::memcpy(to + n - 4, &tail, 4);
    } else if (n < 4) {
      for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
    } else {
      std::memcpy(to, from, n);
    }
  }

  std::string& out_;
  std::size_t used_;
};

}  // namespace dorvek
