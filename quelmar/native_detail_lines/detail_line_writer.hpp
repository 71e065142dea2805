#pragma once

// New straight detail lines written into the first floor plan of given
// levels of a Revit 2023 or 2026 project, each a copy of the project's
// best-matching plain detail line: a fresh element id, the plan and its
// sketch plane, the caller's ends at the height the prototype keeps above
// its own sketch plane, and a fitted box. All lines of a call go to the
// write-back engine in one commit; the written bytes are opened again and
// every new line must read back within 1e-6 ft.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/native_detail_lines/detail_line_scan.hpp"
#include "quelmar/writeback/commit_request.hpp"

namespace quelmar {

struct NewDetailLine {
  std::array<double, 2> start{};
  std::array<double, 2> end{};
  std::int64_t level = 0;
};

// The commit's report, unverified when it left edits unapplied (their label
// "CurveElem {id}"), or MalformedData: "native detail line writing is
// unavailable for Revit {year}", "native element id overflow", "expected
// finite endpoints of a nonzero detail line", "no floor plan on level {id}",
// "no compatible horizontal sketch plane for floor plan {id}", "no
// compatible straight native detail line prototype in Revit {year}",
// "native detail line {id} failed verification after reopening". No lines:
// the bytes come back unchanged, unopened.
RvtResult<CommitReport> create_native_detail_lines(std::vector<std::uint8_t> bytes,
                                                   std::span<const NewDetailLine> lines);

// The prototype for a plan, of candidates in ascending id: the one with the smallest key (in
// another view, on another level; false first), the lower id on equal keys.
const NativeDetailLine* pick_detail_line_prototype(std::span<const NativeDetailLine> candidates,
                                                   std::int64_t plan, std::int64_t level);

// One edit of the copy of `source` as `target`.
RecordEdit detail_line_record_edit(const NativeDetailLine& source, const NativeDetailLine& target,
                                   std::uint8_t kind);

}  // namespace quelmar
