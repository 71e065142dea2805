#pragma once

// The grids of a project as their records hold them, collected in one scan:
// each grid's name and line, the grid types ("GridAttributes": which ends
// show a bubble, which family draws the head), the per-view overrides of
// grid end bubbles ("ExtentElem" records of the views) and a grid that can
// serve as the prototype of new grids.
//
// The grid line and the prototype test belong to the grid writers; the
// reader takes them as callables so that it never has to know what makes a
// grid plane straight or a grid plain.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/base/error.hpp"
#include "quelmar/base/id_membership.hpp"
#include "quelmar/partitions/record_framing.hpp"

namespace quelmar {

class RvtFile;
class RecordCapture;
struct ClassTable;

// A named vertical rectangle standing on a plan segment, in feet.
struct GridLine {
  std::string name;
  std::array<double, 2> start{};
  std::array<double, 2> end{};
  double bottom = 0;
  double top = 0;

  friend bool operator==(const GridLine&, const GridLine&) = default;
};

// Builds a grid's line from its name and its surface object; none when the
// surface is not a grid plane.
using GridLineOfSurface =
    std::function<std::optional<GridLine>(std::string_view name, const Object& surface)>;
// Whether a grid's root object can serve as the prototype of new grids.
using GridPrototypeTest = std::function<bool(const Object& root)>;

struct GridEntry {
  std::int64_t id = 0;
  GridLine line;
};

struct GridRecordOutputs {
  std::vector<GridEntry> grids;  // scan order; only grids whose record decoded completely
  std::set<std::int64_t> face_tag_zero_grids;
  std::unordered_set<std::string> seen_names;
  std::unordered_set<std::string> duplicate_names;
  std::set<std::int64_t> grid_type_ids;
  std::optional<std::pair<std::int64_t, std::int64_t>> prototype;  // (grid id, grid type id)
  // Grid records left out of `grids` because they did not decode to their
  // last byte: a grid read from part of its record is not one a writer may
  // measure or copy. Their names still count in `seen_names`.
  std::uint64_t incomplete_grids = 0;
};

// Present or absent as a whole.
struct GridTypeInfo {
  std::map<std::string, std::pair<std::int64_t, std::int64_t>> type_of_grid_name;  // (grid, type)
  std::map<std::int64_t, std::uint16_t> bubble_ends;  // bit 0 end 1, bit 8 end 2
  std::map<std::int64_t, std::int64_t> family_tag_ids;
  std::map<std::int64_t, std::map<std::int64_t, std::int64_t>> bubble_overrides;  // view, datum
};

inline constexpr std::string_view kGridClassesWithExtents[] = {"Grid", "GridAttributes",
                                                               "ExtentElem"};
inline constexpr std::string_view kGridClasses[] = {"Grid", "GridAttributes"};

struct GridRecordContext {
  unsigned id_width;
  const ClassTable& classes;
  std::span<const std::string_view> accepted_classes;  // compared byte for byte
  IdMembership element_ids;                            // only listed elements are read
  GridLineOfSurface grid_line_of_surface;
  GridPrototypeTest is_grid_prototype_candidate;
  GridRecordOutputs& out;
  GridTypeInfo* types = nullptr;
};

void visit_grid_records(GridRecordContext& ctx, std::span<const std::uint8_t> run);
void visit_grid_records(GridRecordContext& ctx, std::span<const std::uint8_t> run,
                        std::span<const RecordSpan> spans);

// The visitor over every partition stream of the file (answered from the
// capture when it holds the streams); the first scan error is returned.
RvtResult<void> collect_grid_records(const RvtFile& file, GridRecordContext& ctx,
                                     const RecordCapture* capture = nullptr);

}  // namespace quelmar
