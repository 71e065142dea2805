/*
 * Holds the codec parts that need no template: the wording and reporting of array length errors,
 * and the path codec, which turns native paths into UTF-8 text and back and refuses to write a
 * path that has no such form.
 */
#include "src/json/codec.hpp"

#include <fmt/format.h>

#include "src/json/utf8.hpp"

namespace dorvek::json {
namespace detail {

std::string array_of_length(std::size_t n) { return fmt::format("an array of length {}", n); }

bool fail_short_array(JsonReader& r, std::size_t got, std::string_view expected) {
  return r.fail_here(invalid_length_message(got, expected));
}

}  // namespace detail

bool Codec<std::filesystem::path>::read(JsonReader& r, std::filesystem::path& out) {
  std::string_view text;
  if (!r.read_string(text, "path string")) return false;
  // The char8_t view marks the bytes as UTF-8; plain char would be taken in the platform's narrow
  // encoding on Windows.
  out = std::filesystem::path(
      std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
  return true;
}

void Codec<std::filesystem::path>::write(JsonWriter& w, const std::filesystem::path& v) {
  if constexpr (std::is_same_v<std::filesystem::path::value_type, char>) {
    // POSIX paths are bytes; only well-formed UTF-8 is text.
    if (!is_valid_utf8(v.native())) {
      w.fail("path contains invalid UTF-8 characters");
      return;
    }
    w.string(v.native());
  } else {
    // Windows paths are UTF-16; an unpaired surrogate has no UTF-8 form.
    const auto& wide = v.native();
    for (std::size_t i = 0; i < wide.size(); ++i) {
      const auto c = static_cast<std::uint32_t>(wide[i]);
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() &&
          static_cast<std::uint32_t>(wide[i + 1]) >= 0xDC00 &&
          static_cast<std::uint32_t>(wide[i + 1]) <= 0xDFFF) {
        // A high surrogate followed by a low one is a pair, as in D83C DFE0 for U+1F3E0. The low
        // half is skipped so that it is not taken for an unpaired one.
        ++i;
      } else if (c >= 0xD800 && c <= 0xDFFF) {
        w.fail("path contains invalid UTF-8 characters");
        return;
      }
    }
    const std::u8string text = v.u8string();
    w.string(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
  }
}

}  // namespace dorvek::json
