#pragma once

// What native dimension authoring reads of a project before it writes, and
// reads back after: which views are floor plans and on which level, the
// project's length format, the dimension styles and their fonts, the
// existing linear dimensions; then, after a write, whether each new
// dimension record is the one that was meant.
//
// The dimension-specific readings (a linear dimension, its state, a style's
// format, the read-back comparison) belong to the dimension writers and are
// handed in as callables.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "quelmar/access/length_format.hpp"
#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/error.hpp"
#include "quelmar/base/id_membership.hpp"
#include "quelmar/partitions/record_framing.hpp"

namespace quelmar {

class RvtFile;
class RecordCapture;
struct ClassTable;

using Point3 = std::array<double, 3>;

// One linear dimension as its record holds it.
struct NativeDimension {
  std::vector<std::int64_t> references;  // "m_witnessRefs", one per reference point
  std::vector<Point3> reference_points;  // "m_refPnts"
  std::int64_t id = 0;
  std::int64_t owner_view_id = 0;
  std::int64_t style_id = 0;  // "m_styleSymbolId"
  Point3 line_origin{};       // of the "GLine" that "m_pDimLine" owns
  Point3 line_direction{};

  friend bool operator==(const NativeDimension&, const NativeDimension&) = default;
};

// The dimension's value and the origin of its segment.
struct DimensionState {
  double value = 0;
  Point3 origin{};

  friend bool operator==(const DimensionState&, const DimensionState&) = default;
};

// One existing linear dimension of a target project, prepared for the
// comparison the grid dimension transfer makes before it writes: a
// dimension to be transferred that coincides with an entry is not written
// again, and must agree with it in style, points and state.
struct ExistingDimensionEntry {
  std::array<std::int64_t, 2> references{};  // stored order
  std::array<Point3, 2> points{};            // stored order
  std::int64_t owner_view = 0;
  Point3 line_origin{};
  Point3 line_direction{};
  std::int64_t style = 0;
  // Only for a dimension whose records read back and matched their
  // description: an entry without it never counts as agreeing.
  std::optional<DimensionState> state;

  friend bool operator==(const ExistingDimensionEntry&, const ExistingDimensionEntry&) = default;
};

// None unless the dimension has exactly two references and two reference
// points. `state` is the dimension's entry in `states` when its id is also
// among `confirmed`.
std::optional<ExistingDimensionEntry> existing_dimension_entry(
    const NativeDimension& dimension, const std::map<std::int64_t, DimensionState>& states,
    const std::set<std::int64_t>& confirmed);

struct LinearDimensionReading {
  NativeDimension dimension;
  std::vector<std::int64_t> referenced_ids;  // every element the dimension depends on
};

struct DimensionRecordReaders {
  // (classes, decoded "LinearDimString", its id, its owner view id)
  std::function<std::optional<LinearDimensionReading>(const ClassTable&, const DecodedRecord&,
                                                      std::int64_t, std::int64_t)>
      read_linear_dimension;
  std::function<std::optional<DimensionState>(const ClassTable&, const DecodedRecord&)>
      read_dimension_state;
  std::function<std::optional<LinearDimensionFormat>(const DecodedRecord&)> read_dimension_format;
};

struct DimensionContextOutputs {
  std::set<std::int64_t> grid_ids;
  std::set<std::int64_t> units_ids;
  std::map<std::int64_t, double> font_sizes;
  // Replaced by every units record read, in record order.
  std::optional<UnitsLengthFormat> length_format;
  std::map<std::int64_t, std::int64_t> plan_view_levels;
  std::map<std::int64_t, std::string> plan_view_names;
  std::set<std::int64_t> linear_style_ids;
  std::map<std::int64_t, std::int64_t> style_fonts;
  std::map<std::int64_t, LinearDimensionFormat> style_formats;
  std::vector<NativeDimension> existing_dimensions;  // decode order
  std::map<std::int64_t, DimensionState> dimension_states;
};

inline constexpr std::string_view kDimensionContextClasses[] = {
    "UnitsElem", "DBViewPlan", "DimensionStyle", "FontElem", "LinearDimString", "Grid"};

// Which of the wanted records a visit reads: every one, or all but the
// styles and the fonts, for a reader that uses none of what they give
// (a project holds hundreds of styles).
enum class DimensionRecordsRead : std::uint8_t { All, AllButStyles };

struct DimensionContext {
  unsigned id_width;
  IdMembership wanted_ids;  // the project's live elements
  const ClassTable& classes;
  DimensionRecordReaders readers;
  DimensionContextOutputs& out;
  DimensionRecordsRead read = DimensionRecordsRead::All;
};

// Lists the wanted records of the dimension classes of a batch, decodes them
// at once on the pool, then reads them in batch order.
void visit_dimension_context_records(DimensionContext& ctx, std::span<const std::uint8_t> run);
void visit_dimension_context_records(DimensionContext& ctx, std::span<const std::uint8_t> run,
                                     std::span<const RecordSpan> spans);

RvtResult<void> collect_dimension_records(const RvtFile& file, DimensionContext& ctx,
                                          const RecordCapture* capture = nullptr);

struct DimensionReadbackContext {
  unsigned id_width;
  const std::set<std::int64_t>& expected_ids;
  // Whether the decoded record is the dimension the caller meant to write
  // under that id.
  std::function<bool(const DecodedRecord&, std::int64_t)> dimension_matches;
  const ClassTable& classes;
  std::map<std::int64_t, bool>& verdicts;
};

// Over plain (kind 101) batches: a record that does not decode to its last
// byte, and a dimension met twice, is false.
void visit_dimension_readback_records(DimensionReadbackContext& ctx,
                                      std::span<const std::uint8_t> run);

}  // namespace quelmar
