/*
 * Turns the floor symbols scanned from a model's file into plan segments in two steps. Placing
 * runs once per read: it carries each door's or window's symbol lines into model space, in feet,
 * and keeps the element's parts and origin height beside them. Drawing then runs per band,
 * comparing those parts with the model's present ones, choosing lines by cut height and detail,
 * and converting to millimetres.
 */
#include "src/plan_view/plan_symbol_lines.hpp"

#include <cmath>
#include <set>

#include "quelmar/container/reader.hpp"
#include "quelmar/grep_mesh/symbol_scans.hpp"
#include "src/model/edits/edit_predicates.hpp"
#include "src/model/model.hpp"
#include "src/plan_view/plan_linework.hpp"

namespace dorvek {
namespace {

using P3 = std::array<double, 3>;

// Origin first, then the three axes, as the scan gives a placement.
P3 place(const quelmar::SymbolTransform& t, const quelmar::Vec3& p) {
  P3 out{};
  // For a quarter turn at (5, 0, 0), with x axis (0, 1, 0) and y axis (-1, 0, 0), the point (3, 1,
  // 0) lands on (4, 3, 0).
  for (std::size_t k = 0; k < 3; ++k)
    out[k] = t[k] + p[0] * t[3 + k] + p[1] * t[6 + k] + p[2] * t[9 + k];
  return out;
}

bool finite(const P3& p) {
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

}  // namespace

PlanSymbolLines place_symbol_lines(const Model& model,
                                   const quelmar::InstanceFloorSymbolScan& scan) {
  PlanSymbolLines out;
  for (const auto& [id, instance] : scan.instances) {
    const Element* element = model.element(id);
    const auto symbol = scan.symbols.find(instance.symbol_id);
    if (!element || !is_door_or_window(*element) || symbol == scan.symbols.end()) continue;
    ElementSymbolLines placed{element->parts, instance.transform[2], {}};
    for (const quelmar::FloorSymbolSegment& s : symbol->second) {
      PlanSymbolLine line{place(instance.transform, s.start), place(instance.transform, s.end),
                          s.range_low, s.range_high, s.detail_modes};
      // Tests the end points but not the cut range, which may be infinite for a line open below or
      // above.
      if (finite(line.a) && finite(line.b)) placed.lines.push_back(line);
    }
    if (!placed.lines.empty()) out.elements.emplace(id, std::move(placed));
  }
  return out;
}

std::expected<PlanSymbolLines, std::string> read_plan_symbol_lines(const Model& model) {
  std::set<std::int64_t> wanted;
  for (const auto& [id, element] : model.elements)
    if (is_door_or_window(element)) wanted.insert(id);
  // Returns before opening anything when no element could use the result.
  if (wanted.empty() || model.source.size() == 0) return PlanSymbolLines{};
  auto file = quelmar::RvtFile::open(model.source);
  if (!file) return std::unexpected(file.error().display());
  auto scan = quelmar::collect_instance_floor_symbols(*file, wanted);
  if (!scan) return std::unexpected(scan.error().display());
  return place_symbol_lines(model, *scan);
}

std::vector<PlanSegment> symbol_band_linework(const PlanSymbolLines& lines, const Model& model,
                                              const PlanBand& band, const ElementIdSet& excluded) {
  std::vector<PlanSegment> out;
  // Mode n is bit n - 1 of the mask, so medium is the value 2: a mask of 7 shows here and a mask
  // of 1 does not.
  constexpr std::uint8_t detail = 1u << (kPlanDetailMode - 1);
  for (const auto& [id, element_lines] : lines.elements) {
    if (excluded.contains(id)) continue;
    const Element* element = model.element(id);
    if (!element || element->parts != element_lines.placed) continue;
    // Moves the cutting plane into the symbol's own heights: a plane at 3.94 ft and an origin at 6
    // ft give -2.06, below a range starting at 0.
    const double cut = band.cut_ft - element_lines.origin_z_ft;
    for (const PlanSymbolLine& l : element_lines.lines) {
      if ((l.detail_modes & detail) == 0 || !(l.range_low <= cut && cut <= l.range_high)) continue;
      PlanSegment s{{l.a[0] * kMillimetresPerFoot, l.a[1] * kMillimetresPerFoot},
                    {l.b[0] * kMillimetresPerFoot, l.b[1] * kMillimetresPerFoot},
                    id,
                    0};
      // A line that is vertical in the model shrinks to a point in plan and is left out.
      if (s.a != s.b) out.push_back(s);
    }
  }
  return out;
}

}  // namespace dorvek
