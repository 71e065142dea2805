#pragma once

// Small readers that the geometry extraction and the building-model
// conversion apply to one record span of an inflated partition payload,
// many at once on the pool: span selectors that decide from the id alone
// whether a span is wanted, probes for an element's category and box and for
// its model-group membership, the decode of a candidate record (which lets
// only view-owned detail curves through among the curve elements) and an
// exact decode that accepts only records decoding to their last byte.
//
// They read the class table, the payload and the caller's id collections
// and own what they return; hostile spans (past the payload, too short for
// a class tag) answer none.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

// What a probe reads from, borrowed from the caller.
struct RecordPayload {
  const ClassTable& table;
  const OverrideLengths& overrides;
  std::span<const std::uint8_t> bytes;  // the inflated payload the spans index into
};

struct SelectedSpan {
  RecordSpan span;
  std::uint16_t class_tag = 0;  // the body's first u16
  bool primary = false;
  bool secondary = false;
};

struct ElementBox {
  std::array<double, 3> min{};
  std::array<double, 3> max{};
};

struct ElementBoxProbe {
  std::optional<std::int32_t> category;
  std::uint64_t id = 0;
  std::optional<ElementBox> bbox;
};

struct RecordCandidate {
  RecordSpan span;
  std::uint16_t class_tag = 0;
  std::string class_name;
};

struct CandidateRecord {
  std::string class_name;
  std::uint64_t id = 0;
  DecodedRecord record;  // as the decoder left it, with its error if any
};

// The class tag at the span's body, when the body holds one inside the payload.
std::optional<std::uint16_t> record_class_tag(std::span<const std::uint8_t> payload,
                                              const RecordSpan& span);

// Category and stored bounding box ("m_pBBox" -> "m_minmax") from the root
// and the objects it owns directly; none when that decode fails.
std::optional<ElementBoxProbe> probe_category_and_box(const RecordPayload& payload,
                                                      const RecordSpan& span);

// (element id, group id) of a project element that is a member of a model
// group; runs on what decoded even when the decode stopped with an error.
// In a family document the members are the family's own elements.
std::optional<std::pair<std::int64_t, std::int64_t>> probe_group_membership(
    const RecordPayload& payload, const RecordSpan& span, bool family_document = false);

// The full decode of a candidate; a "CurveElem" only when it is a detail
// curve of the project owned by a view (checked on its root alone first).
std::optional<CandidateRecord> decode_candidate_record(const RecordPayload& payload,
                                                       const RecordCandidate& candidate);

// The span decoded without override bytes, accepted only without error and
// ending exactly at the body's end.
std::optional<DecodedRecord> decode_span_exact(const ClassTable& table, const RecordSpan& span,
                                               std::span<const std::uint8_t> payload);

namespace detail {
template <class Set>
bool holds_id(const Set& set, std::uint64_t id) {
  return set.contains(static_cast<typename Set::key_type>(id));
}
std::optional<SelectedSpan> selected_span(std::span<const std::uint8_t> payload,
                                          const RecordSpan& span, bool primary, bool secondary);
}  // namespace detail

// Geometry walk: primary = id in A and not in B; secondary = id in C and
// not in D. Any set or map keyed by element id will do.
template <class A, class B, class C, class D>
std::optional<SelectedSpan> select_geometry_span(const A& a, const B& b, const C& c, const D& d,
                                                 std::span<const std::uint8_t> payload,
                                                 const RecordSpan& span) {
  const std::uint64_t id = span.id;
  const bool primary = detail::holds_id(a, id) && !detail::holds_id(b, id);
  const bool secondary = detail::holds_id(c, id) && !detail::holds_id(d, id);
  return detail::selected_span(payload, span, primary, secondary);
}

// Conversion walk: primary = id in A and not in S; secondary = id in C and
// either not in D or, with `mode` set, in D but not in E.
template <class A, class S, class C, class D, class E>
std::optional<SelectedSpan> select_conversion_span(const A& a, const S& s, const C& c, const D& d,
                                                   const E& e, bool mode,
                                                   std::span<const std::uint8_t> payload,
                                                   const RecordSpan& span) {
  const std::uint64_t id = span.id;
  const bool primary = detail::holds_id(a, id) && !detail::holds_id(s, id);
  const bool in_d = detail::holds_id(d, id);
  const bool secondary = detail::holds_id(c, id) && (!in_d || (mode && !detail::holds_id(e, id)));
  return detail::selected_span(payload, span, primary, secondary);
}

}  // namespace quelmar
