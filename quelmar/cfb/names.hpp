#pragma once

// Entry names as MS-CFB keeps them: UTF-16 code units, at most 31 of them,
// ordered first by length and then code unit by code unit after upper-casing.
// Internal to the cfb module (the reader and the writer share it).

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelmar::cfb::detail {

inline constexpr std::size_t kMaxNameUnits = 31;  // 32 with the terminating NUL

char16_t upper_unit(char16_t c);
std::u16string to_upper(std::u16string_view name);

// MS-CFB's directory order over names already upper-cased: the shorter name
// first, then by code unit value.
std::strong_ordering compare_upper(std::u16string_view a, std::u16string_view b);

struct UpperLess {
  bool operator()(std::u16string_view a, std::u16string_view b) const {
    return compare_upper(a, b) < 0;
  }
};

// Unpaired surrogates become U+FFFD: real files can carry them and their
// names must still be listable.
std::string to_utf8(std::u16string_view name);
// Nothing for text that is not valid UTF-8.
std::optional<std::u16string> to_utf16(std::string_view text);

// Splits "/a/b" or "a/b" into its names; "" and "/" give no names (the root).
// Nothing for an empty name inside the path ("a//b", "a/") or invalid UTF-8.
std::optional<std::vector<std::u16string>> split_path(std::string_view path);

// A name the writer accepts: 1..31 code units, none of '/', '\\', ':', '!'
// (MS-CFB reserves them) and no NUL.
bool is_valid_name(std::u16string_view name);

}  // namespace quelmar::cfb::detail
