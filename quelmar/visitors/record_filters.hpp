#pragma once

// Record visitors that look at record heads only, never decoding: a class
// filter over a set of ids, and the two censuses the building-model
// conversion runs to find element ids whose records disagree (a record met
// twice in one pass, or of a class other than the expected one).

#include <cstdint>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "quelmar/visitors/record_visitors.hpp"

namespace quelmar {

struct ClassTable;

// Takes out of `wanted` every id found as a record of `class_tag` or of a
// class derived from it; the visitor finds (the scan stops) once `wanted` is
// empty. Afterwards `wanted` holds the ids that were not found as such.
struct ClassFilterContext {
  unsigned id_width = 0;  // element_id_width of the file's class table
  std::set<std::int64_t>& wanted;
  const ClassTable& classes;
  std::uint16_t class_tag = 0;
};
ScanOutcome<Found> visit_class_filter_records(ClassFilterContext& context, const RunView& batch);
// The class filter under the name its scan callers use.
inline ScanOutcome<Found> find_ids_of_wanted_class(ClassFilterContext& context,
                                                   const RunView& batch) {
  return visit_class_filter_records(context, batch);
}

// Mark bits per element id, one bit per census pass.
using RecordMarks = std::unordered_map<std::int64_t, std::uint8_t>;
using SuspectIds = std::unordered_set<std::int64_t>;

// For every record whose id is a key of `seen`: an id already marked with
// `pass_bit`, or a record of a class other than `expected_tag`, becomes a
// suspect; then the id gets `pass_bit`.
struct ElementHeaderCensus {
  unsigned id_width = 0;
  RecordMarks& seen;
  std::uint8_t pass_bit = 0;
  std::uint16_t expected_tag = 0;
  SuspectIds& suspects;
};
void visit_element_header_records(ElementHeaderCensus& census, const RunView& batch);

// For every record of `class_tag` whose increment number n in `increments`
// lies in the window first < n <= last: the id is marked 1 in `seen`, and an
// id that was already in `seen` becomes a suspect.
struct IncrementWindowCensus {
  unsigned id_width = 0;
  std::uint16_t class_tag = 0;
  const std::unordered_map<std::int64_t, std::uint64_t>& increments;
  std::uint64_t first = 0;  // exclusive
  std::uint64_t last = 0;   // inclusive
  RecordMarks& seen;
  SuspectIds& suspects;
};
void visit_increment_window_records(IncrementWindowCensus& census, const RunView& batch);

}  // namespace quelmar
