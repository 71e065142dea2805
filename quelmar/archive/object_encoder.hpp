#pragma once

// Writes objects back into Revit's object archive, exactly as the decoder
// reads them: field by field along the class layout, checking that the field
// list is still the one the layout prescribes. Every value keeps enough of
// its stored form that an object decoded and left unchanged encodes to the
// very bytes of its span, so a record in which some objects changed keeps
// every other byte.
//
// The encoder writes no framing, no class tag and no archive index. Errors
// are plain texts; on an error the output may hold part of the object and
// the caller discards it.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

using EncodeResult = std::expected<void, std::string>;

struct EncodeContext {
  const ClassTable& table;
  const OverrideLengths& overrides;
  std::vector<std::uint8_t>& out;
};

// Appends the object's encoding to `ctx.out`.
EncodeResult encode_object(EncodeContext& ctx, const Object& object);

std::expected<std::vector<std::uint8_t>, std::string> encode_object_to_vec(
    const ClassTable& table, const OverrideLengths& overrides, const Object& object);

// Appends one field's value by the field's container kind.
EncodeResult encode_field_value(EncodeContext& ctx, const FieldDef& field,
                                const ArchiveValue& value);

// Appends the u32 count of UTF-16 code units, then the units. Refuses text
// that is not UTF-8 and text the decoder would refuse as too long.
EncodeResult write_utf16_string(std::vector<std::uint8_t>& out, std::string_view text,
                                std::string_view field_name);

// A whole record body: the root's class tag, every object's encoding in
// decode order, and the kept raw tail of a record that stopped at a blob.
// Refuses a record that did not decode (its bytes are not all known).
std::expected<std::vector<std::uint8_t>, std::string> encode_record_body(
    const ClassTable& table, const OverrideLengths& overrides, const DecodedRecord& record);

}  // namespace quelmar
