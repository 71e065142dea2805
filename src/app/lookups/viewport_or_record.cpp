/*
 * Decides from the flags and the first two body bytes whether a span takes the viewport path, and
 * decodes the root of a record. viewport_path_tag answers with a tag or nothing, while
 * decode_sheet_record returns a result in either case and reports a missing tag in the record's
 * error.
 */
#include "src/app/lookups/viewport_or_record.hpp"

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/schema/class_table.hpp"

namespace dorvek {

// Unset slots match nothing, so with no class looked up every tag is refused.
bool ViewportClasses::contains(std::uint16_t tag) const {
  for (const auto& t : tags) {
    if (t && *t == tag) return true;
  }
  return false;
}

std::optional<std::uint16_t> viewport_path_tag(const SheetRecordSpan& span,
                                               std::span<const std::uint8_t> batch,
                                               const ViewportClasses& viewport_classes) {
  const auto& [a, b, c] = span.flags;
  if (a || !b || c) return std::nullopt;
  const auto body = quelmar::span_body(batch, span.span);
  if (body.size() < 2) return std::nullopt;
  const std::uint16_t tag = quelmar::load_u16le(body.data());
  if (!viewport_classes.contains(tag)) return std::nullopt;
  return tag;
}

DecodedSheetRecord decode_sheet_record(const SheetRecordSpan& span,
                                       std::span<const std::uint8_t> batch,
                                       const quelmar::ClassTable& classes) {
  static const quelmar::OverrideLengths kNoOverrides;
  DecodedSheetRecord out;
  out.id = quelmar::span_element_id(span.span);
  out.flags = span.flags;
  const std::uint64_t end = span.span.clamped_end(batch.size());
  // Testing end < 2 first keeps end - 2 from wrapping around, and subtracting here avoids an
  // overflow of offset + 2.
  if (end < 2 || end - 2 < span.span.offset) {
    out.record.error = quelmar::DecodeError{span.span.offset, "eof reading 2 bytes"};
    return out;
  }
  const std::uint16_t tag = quelmar::load_u16le(batch.data() + span.span.offset);
  // Decoding starts behind the tag already read, at an offset that still counts from the start of
  // the batch.
  out.record =
      quelmar::decode_record_root(classes, kNoOverrides, batch.first(static_cast<std::size_t>(end)),
                                  span.span.offset + 2, tag, quelmar::kElementRootIndex);
  return out;
}

}  // namespace dorvek
