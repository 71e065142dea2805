#pragma once

// The straight detail lines of a project as the detail line writer and the
// editor see them: one scan of the floor plans, detail curves, sketch planes
// and (for the writer) thin-line styles, from which the lines of each
// level's first floor plan, the plans' sketch planes with their elevations
// and the plain lines a writer may copy are taken.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/error.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

struct NativeDetailLine {
  std::int64_t id = 0;
  std::int64_t level = -1;
  std::int64_t view = 0;
  std::int64_t sketch_plane = -1;
  std::array<double, 3> start{};
  std::array<double, 3> end{};

  friend bool operator==(const NativeDetailLine&, const NativeDetailLine&) = default;
};

struct NativeDetailLineScan {
  std::optional<std::int64_t> thin_line_style;
  std::vector<NativeDetailLine> lines;                                    // in floor plans, by id
  std::map<std::int64_t, std::int64_t> first_plans;                       // level -> plan
  std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> plans;    // plan -> (level, plane)
  std::map<std::int64_t, std::pair<std::int64_t, double>> sketch_planes;  // -> (view, elevation)
  std::set<std::int64_t> plain_lines;
};

// (curve driver, GLine) positions of a view's straight detail curve: the
// driver the root's "m_pCurveDriver" owns, the "GLine" its "m_pCrv" owns, a
// "CurveElem" root with "m_detail" true and no family.
struct DetailCurvePositions {
  std::uint64_t driver = 0;
  std::uint64_t line = 0;
};
std::optional<DetailCurvePositions> find_detail_line_curve(const ClassTable& classes,
                                                           const DecodedRecord& record);

RvtResult<NativeDetailLineScan> scan_native_detail_lines(const RvtFile& file, bool collect_styles);

// The lines of each level's first floor plan, by id.
RvtResult<std::vector<NativeDetailLine>> read_native_detail_lines(const RvtFile& file);

}  // namespace quelmar
