#include "src/export/csv_text/csv_field.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace dorvek {

namespace {

// The fields are mostly short names with nothing to quote, scanned once per
// field of every line: the library's find_first_of looked each byte up with
// a call of its own, and even a byte loop was a fifth of a clash CSV export.
// So the scan reads whole words (and, where the compiler has them, 16-byte
// vectors), two overlapping reads covering any text of up to two widths.
constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// Non-zero when some byte of `word` equals `c` (exact: no false hits).
constexpr std::uint64_t has_byte(std::uint64_t word, char c) {
  const std::uint64_t x = word ^ (kOnes * static_cast<unsigned char>(c));
  return ~(((x & ~kHighs) + ~kHighs) | x | ~kHighs);
}

// Whether some byte of the word is special; padding zero bytes never are.
constexpr bool word_is_special(std::uint64_t word) {
  return (has_byte(word, ';') | has_byte(word, '"') | has_byte(word, '\n') |
          has_byte(word, '\r')) != 0;
}

std::uint64_t load_word(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

using Bytes16 = unsigned char __attribute__((vector_size(16)));

bool block_is_special(const char* at) {
  Bytes16 block;
  std::memcpy(&block, at, sizeof block);
  const Bytes16 hits = (block == ';') | (block == '"') | (block == '\n') | (block == '\r');
  std::uint64_t halves[2];
  std::memcpy(halves, &hits, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

}  // namespace

bool csv_field_needs_quotes(std::string_view text) {
  const char* const p = text.data();
  const std::size_t n = text.size();
  if (n >= 16) {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16)
      if (block_is_special(p + i)) return true;
    return i != n && block_is_special(p + n - 16);
  }
  if (n >= 8) return word_is_special(load_word(p)) || word_is_special(load_word(p + n - 8));
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < n; ++i)
    word |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return word_is_special(word);
}

void append_csv_field(std::string& out, std::string_view text) {
  if (!csv_field_needs_quotes(text)) {
    out += text;
    return;
  }
  out += '"';
  // Runs between double quotes in one copy each, every quote doubled.
  for (std::size_t from = 0; from <= text.size();) {
    const std::size_t quote = std::min(text.find('"', from), text.size());
    out.append(text, from, quote - from);
    if (quote == text.size()) break;
    out += "\"\"";
    from = quote + 1;
  }
  out += '"';
}

std::string csv_field(std::string_view text) {
  std::string out;
  append_csv_field(out, text);
  return out;
}

}  // namespace dorvek
