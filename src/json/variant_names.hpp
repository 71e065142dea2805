#pragma once

// Enumerations in JSON: every value is the exact name of its variant, never a
// number. The accepted forms on reading are the bare string ("hard") and an
// object of one member from the name to null ({"hard": null}); a variant that
// carries content is {"Name": content}. Names compare byte for byte after
// escapes are decoded: case counts, nothing is trimmed, there are no aliases.
// Writers write a unit variant as its name.
//
// An enumeration gets its form from a name table in declaration order, found
// by argument-dependent lookup beside the enum:
//
//   enum class ClashKind : std::uint8_t { Hard, Inside, Clearance, Duplicate };
//   constexpr auto json_enum(json::Tag<ClashKind>) {
//     return json::variant_names<ClashKind>("hard", "inside", "clearance", "duplicate");
//   }
//
// The enumerators must be 0, 1, 2, ... in table order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

#include "quelmar/base/check.hpp"
#include "src/json/carried_enums.hpp"
#include "src/json/codec.hpp"

namespace dorvek::json {

template <class E, std::size_t N>
struct VariantNames {
  std::array<std::string_view, N> names;
};

template <class E, class... Names>
constexpr VariantNames<E, sizeof...(Names)> variant_names(Names... names) {
  static_assert(std::is_enum_v<E>);
  return {{std::string_view(names)...}};
}

// Index of the variant that `text` names exactly, or nullopt.
std::optional<std::size_t> match_variant_name(std::string_view text,
                                              std::span<const std::string_view> names);

// The same on a string just read; on no match it fails with "unknown variant
// `text`, expected ..." at the end of the string.
bool match_variant_name(JsonReader& r, std::string_view text,
                        std::span<const std::string_view> names, std::size_t& index);

// After the `{` of the object form (begin_object done): the member key naming
// the variant and its colon.
bool read_variant_key(JsonReader& r, std::span<const std::string_view> names, std::size_t& index);

// An enumeration whose variants carry no content, in either form.
bool read_enum_value(JsonReader& r, std::span<const std::string_view> names, std::size_t& index);

// An enumeration where the variants in `content_mask` (bit i for variant i)
// carry content: `read_content(index, reader)` reads it in the object form. A
// bare string naming such a variant fails with "invalid type: unit variant,
// expected <content_kind>" ("tuple variant", "struct variant").
template <class ReadContent>
bool read_enum_value(JsonReader& r, std::span<const std::string_view> names,
                     std::uint64_t content_mask, std::string_view content_kind, std::size_t& index,
                     ReadContent&& read_content) {
  const int c = r.peek();
  if (c == '"') {
    std::string_view text;
    if (!r.read_string(text) || !match_variant_name(r, text, names, index)) return false;
    if (content_mask >> index & 1) {
      return r.fail_here(invalid_type_message(Found::unit_variant(), content_kind));
    }
    return true;
  }
  if (c == '{') {
    if (!r.begin_object({}) || !read_variant_key(r, names, index)) return false;
    if (content_mask >> index & 1) {
      if (!read_content(index, r)) return false;
    } else if (!r.read_null()) {
      return false;
    }
    return r.end_single_member_object();
  }
  return r.fail_syntax(c < 0 ? "EOF while parsing a value" : "expected value");
}

// An internally tagged enumeration: an object whose member `tag` (anywhere in
// it) names the variant. The object is looked at twice: first for the tag,
// then `read_variant(index, reader)` reads the whole object again as that
// variant's record (the tag member is then an unknown key and dropped).
// Errors: no tag "missing field `<tag>`", a tag that is not a string
// "invalid type: ..., expected variant identifier", an unknown name the
// unknown-variant message.
template <class ReadVariant>
bool read_internally_tagged(JsonReader& r, std::string_view tag,
                            std::span<const std::string_view> names, std::string_view expected,
                            std::size_t& index, ReadVariant&& read_variant) {
  if (r.peek() != '{') return r.fail_invalid_type(expected);
  const std::size_t start = r.offset();
  if (!r.begin_object({})) return false;
  bool found = false;
  JsonReader::Seq seq;
  for (;;) {
    const auto step = r.next_key(seq);
    if (step == JsonReader::Step::Error) return false;
    if (step == JsonReader::Step::End) break;
    std::string_view key;
    if (!r.read_key(key)) return false;
    if (key != tag) {
      if (!r.skip_value()) return false;
      continue;
    }
    if (found) return r.fail_at_key(duplicate_field_message(tag));
    found = true;
    std::string_view text;
    if (!r.read_string(text, "variant identifier") || !match_variant_name(r, text, names, index)) {
      return false;
    }
  }
  if (!found) return r.fail_here(missing_field_message(tag));
  r.rewind(start);
  return read_variant(index, r);
}

template <class T>
concept JsonEnumType = std::is_enum_v<T> && requires {
  json_enum(Tag<T>{});
};

template <JsonEnumType E>
struct Codec<E> {
  static constexpr auto table = json_enum(Tag<E>{});

  static bool read(JsonReader& r, E& out) {
    std::size_t index = 0;
    if (!read_enum_value(r, table.names, index)) return false;
    out = static_cast<E>(index);
    return true;
  }
  static void write(JsonWriter& w, E value) { w.string(name(value)); }
  static std::string_view name(E value) {
    const auto index = static_cast<std::size_t>(value);
    QUELMAR_CHECK(index < table.names.size(), "enumeration value outside its name table");
    return table.names[index];
  }
};

// The variant name of an enumeration value ("clearance").
template <JsonEnumType E>
std::string_view variant_name(E value) {
  return Codec<E>::name(value);
}

}  // namespace dorvek::json

namespace dorvek {

// The name tables of the enumerations of carried_enums.hpp.

constexpr auto json_enum(json::Tag<ClashKind>) {
  return json::variant_names<ClashKind>("hard", "inside", "clearance", "duplicate");
}

constexpr auto json_enum(json::Tag<ClashStatus>) {
  return json::variant_names<ClashStatus>("New", "Active", "Reviewed", "Approved", "Resolved");
}

constexpr auto json_enum(json::Tag<IssueStatus>) {
  return json::variant_names<IssueStatus>("draft", "queued", "processing", "applied", "rejected");
}

constexpr auto json_enum(json::Tag<LinkChangeKind>) {
  return json::variant_names<LinkChangeKind>("added", "changed", "missing", "ambiguous");
}

constexpr auto json_enum(json::Tag<RecentFileKind>) {
  return json::variant_names<RecentFileKind>("Model", "Family");
}

}  // namespace dorvek
