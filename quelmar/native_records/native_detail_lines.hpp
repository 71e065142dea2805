#pragma once

// What native detail line authoring reads of a project: the detail curves
// already drawn in plan views with their end points, the sketch planes of
// the views, the thin-lines graphic style and the floor plans with their
// levels and fixed sketch planes.
//
// The curve, parameter and sketch-plane readings belong to the detail line
// writers and are handed in as callables.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/error.hpp"
#include "quelmar/base/id_membership.hpp"
#include "quelmar/partitions/record_framing.hpp"

namespace quelmar {

class RvtFile;
class RecordCapture;
struct ClassTable;

// The built-in category of thin lines.
inline constexpr std::int64_t kThinLinesCategory = -2000042;

struct DetailCurve {
  std::int64_t id = 0;
  std::int64_t second_id = -1;
  std::int64_t owner_view_id = 0;
  std::int64_t sketch_plane_id = -1;
  std::array<double, 3> start{};
  std::array<double, 3> end{};

  friend bool operator==(const DetailCurve&, const DetailCurve&) = default;
};

struct DetailLineReaders {
  // The position of a detail curve's line object.
  std::function<std::optional<std::uint64_t>(const ClassTable&, const DecodedRecord&)>
      read_detail_curve;
  // (curve root, line object): whether their parameter value sets agree.
  std::function<bool(const Object&, const Object&)> detail_curve_parameters_match;
  // (decoded "SketchPlane", owner view id): a number of the plane.
  std::function<std::optional<double>(const DecodedRecord&, std::int64_t)> read_view_sketch_plane;
};

struct DetailLineContextOutputs {
  std::vector<DetailCurve> detail_curves;
  std::set<std::int64_t> matching_curve_ids;
  std::map<std::int64_t, std::pair<std::int64_t, double>> sketch_planes;  // (owner view, number)
  std::optional<std::int64_t> thin_line_style;  // the smallest qualifying id
  std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> plan_view_data;  // (level, plane)
};

inline constexpr std::string_view kDetailLineContextClasses[] = {"DBViewPlan", "CurveElem",
                                                                 "SketchPlane", "GStyleElem"};

struct DetailLineContext {
  unsigned id_width;
  IdMembership wanted_ids;
  const ClassTable& classes;
  bool read_line_styles = true;
  DetailLineReaders readers;
  DetailLineContextOutputs& out;
};

// Lists the wanted records of the detail line classes of a batch, decodes
// them at once on the pool (curves only when they are a view's detail
// curves), then reads them in batch order.
void visit_detail_line_context_records(DetailLineContext& ctx, std::span<const std::uint8_t> run);
void visit_detail_line_context_records(DetailLineContext& ctx, std::span<const std::uint8_t> run,
                                       std::span<const RecordSpan> spans);

RvtResult<void> collect_detail_line_records(const RvtFile& file, DetailLineContext& ctx,
                                            const RecordCapture* capture = nullptr);

}  // namespace quelmar
