#pragma once

// The decoded form of the up to 32 bytes that follow a field name in
// "Formats/Latest", as the tolerant formats schema reads them: a type code,
// a 16-bit container word and extra bytes, classified into a few kinds.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace quelmar {

struct SchemaScalar {
  std::uint8_t code = 0;
  std::uint8_t size = 0;  // bytes: 1, 2, 4 or 8
  friend bool operator==(const SchemaScalar&, const SchemaScalar&) = default;
};
struct SchemaUtf16Text {
  friend bool operator==(const SchemaUtf16Text&, const SchemaUtf16Text&) = default;
};
struct SchemaGuid {
  friend bool operator==(const SchemaGuid&, const SchemaGuid&) = default;
};
struct SchemaElementRef {
  friend bool operator==(const SchemaElementRef&, const SchemaElementRef&) = default;
};
struct SchemaClassRef {
  std::uint16_t first = 0;   // the u16 at byte 4
  std::uint16_t second = 0;  // the u16 at byte 6
  friend bool operator==(const SchemaClassRef&, const SchemaClassRef&) = default;
};
struct SchemaPointerKind {
  std::uint8_t kind = 0;  // byte 1
  friend bool operator==(const SchemaPointerKind&, const SchemaPointerKind&) = default;
};
struct SchemaList {
  std::uint8_t code = 0;
  std::vector<std::uint8_t> extra;
  friend bool operator==(const SchemaList&, const SchemaList&) = default;
};
struct SchemaCompound {
  std::vector<std::uint8_t> extra;
  std::optional<std::string> type_name;
  std::uint8_t code = 0;
  friend bool operator==(const SchemaCompound&, const SchemaCompound&) = default;
};
struct SchemaOpaque {
  std::vector<std::uint8_t> bytes;
  friend bool operator==(const SchemaOpaque&, const SchemaOpaque&) = default;
};

using SchemaType =
    std::variant<SchemaScalar, SchemaUtf16Text, SchemaGuid, SchemaElementRef, SchemaClassRef,
                 SchemaPointerKind, SchemaList, SchemaCompound, SchemaOpaque>;

// Never fails; what matches no kind is `SchemaOpaque` of all the bytes.
SchemaType parse_schema_type(std::span<const std::uint8_t> bytes);

}  // namespace quelmar
