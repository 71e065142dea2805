#pragma once

// One record of a native sheet's web as the sheet reader takes it: a placed
// viewport read straight from its body, or the decoded root of any other
// record for the reader's general path.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <variant>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/visitors/record_visitors.hpp"

namespace dorvek {

// A record span of a sheet with the reader's three flags about it.
struct SheetRecordSpan {
  quelmar::RecordSpan span;
  std::array<bool, 3> flags{};
};

// The viewport classes the sheet reader looked up (up to three).
struct ViewportClasses {
  std::array<std::optional<std::uint16_t>, 3> tags;
  bool contains(std::uint16_t tag) const;
};

// Any record the viewport path does not take: its root decode, id and flags.
struct DecodedSheetRecord {
  quelmar::DecodedRecord record;
  std::int64_t id = 0;
  std::array<bool, 3> flags{};
};

// The class tag when the span goes the viewport path: flags (false, true,
// false) and a body that starts with one of the viewport classes.
std::optional<std::uint16_t> viewport_path_tag(const SheetRecordSpan& span,
                                               std::span<const std::uint8_t> batch,
                                               const ViewportClasses& viewport_classes);

// The root decode of the span's record (the root and what it owns directly).
DecodedSheetRecord decode_sheet_record(const SheetRecordSpan& span,
                                       std::span<const std::uint8_t> batch,
                                       const quelmar::ClassTable& classes);

// A viewport span read with `read_sheet_viewport(body, tag)` (none when that
// reader yields none); every other span decoded.
template <class ReadViewport>
auto read_viewport_or_record(const SheetRecordSpan& span, std::span<const std::uint8_t> batch,
                             const quelmar::ClassTable& classes,
                             const ViewportClasses& viewport_classes,
                             ReadViewport&& read_sheet_viewport)
    -> std::optional<
        std::variant<typename std::invoke_result_t<ReadViewport&, std::span<const std::uint8_t>,
                                                   std::uint16_t>::value_type,
                     DecodedSheetRecord>> {
  if (const auto tag = viewport_path_tag(span, batch, viewport_classes)) {
    auto viewport = read_sheet_viewport(quelmar::span_body(batch, span.span), *tag);
    if (!viewport) return std::nullopt;
    return std::move(*viewport);
  }
  return decode_sheet_record(span, batch, classes);
}

}  // namespace dorvek
