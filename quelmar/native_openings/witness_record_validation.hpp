#pragma once

// The record half of the proof that a witness revision pair shows one door
// or window placed on an existing wall and nothing else: the after records
// hold a new family instance of the requested kind hosted by the wall, with
// its own new family symbol (the opening id + 1), and the wall changed only
// by gaining that opening's one reciprocal cut and the cut's graphics. Each
// group of checks refuses with one text; which check of the group failed is
// not told, as the caller can only ask for another witness.

#include <cstdint>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/error.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/visitors/raw_record_copies.hpp"

namespace quelmar {

struct WitnessOpeningIds {
  std::int64_t wall = 0;
  std::int64_t opening = 0;
  std::int64_t symbol = 0;  // opening + 1
  bool is_window = false;
};

// MalformedData, the first failing group: the record decoding texts,
// "unexpected native opening category for element {id}", "expected an
// uncut native wall and its single reciprocal cut", "native opening
// instance, host or family symbol differ", "expected native family and cut
// wall graphics".
RvtResult<void> validate_opening_witness_records(const ClassTable& classes,
                                                 const RawRecordMap& before,
                                                 const RawRecordMap& after,
                                                 const WitnessOpeningIds& ids);

// The object's `field` points to exactly one object of the record, an
// "InstanceInfo" whose last "m_symbolId" is `symbol`.
bool instance_info_symbol_is(const ClassTable& classes, const DecodedRecord& record,
                             std::uint64_t at, std::string_view field, std::int64_t symbol);

// The first "WallCutoutGStep" of the wall's objects cuts `opening`
// ("m_instId") and cut something ("m_bCutSomething" Int 1), and no other
// object of that class follows.
bool wall_record_cut_by(const ClassTable& classes, const DecodedRecord& wall, std::int64_t opening);

}  // namespace quelmar
