#pragma once

// The integer a field of an integer step kind decodes to (an `av::Int`),
// read from its stored bytes. One read for the decoder and for a reader
// that takes such a field's integer straight from a record's bytes
// (plain_root_layout.hpp), which counts on giving what the decode gives:
// the sign of each width, the 32-bit unsigned kind kept positive.

#include <cstdint>

#include "quelmar/archive/object_field_plan.hpp"
#include "quelmar/base/check.hpp"
#include "quelmar/base/endian.hpp"

namespace quelmar {

// Whether a field of `kind` decodes to an integer.
constexpr bool is_integer_step(FieldStepKind kind) {
  switch (kind) {
    case FieldStepKind::Int8:
    case FieldStepKind::Int16:
    case FieldStepKind::Int32:
    case FieldStepKind::UInt32:
    case FieldStepKind::UInt16:
    case FieldStepKind::Int64: return true;
    default: return false;
  }
}

// The integer a field of integer kind `kind` decodes to from its
// `plain_scalar_bytes(kind)` stored bytes at `p`.
inline std::int64_t step_integer(const std::uint8_t* p, FieldStepKind kind) {
  switch (kind) {
    case FieldStepKind::Int8: return static_cast<std::int8_t>(*p);
    case FieldStepKind::Int16: return static_cast<std::int16_t>(load_u16le(p));
    case FieldStepKind::UInt16: return load_u16le(p);
    case FieldStepKind::UInt32: return load_u32le(p);
    case FieldStepKind::Int64: return static_cast<std::int64_t>(load_u64le(p));
    case FieldStepKind::Int32: return static_cast<std::int32_t>(load_u32le(p));
    default: QUELMAR_CHECK(false, "an integer step kind"); return 0;
  }
}

}  // namespace quelmar
