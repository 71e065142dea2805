// An opening drawn as a plan rectangle: it cuts the box-shaped slabs, roofs
// and coverings authored in this session (each replaced by up to four
// pieces around the hole), or, where it cuts nothing, stands as a
// translucent opening volume; its plan symbol and area note always follow.
// The whole call is one undo step.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "quelmar/base/units.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/parametric_frame.hpp"
#include "src/model/edits/parametric_shapes.hpp"
#include "src/model/edits/undo_step.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

using quelmar::kMillimetresPerFoot;
constexpr double kLeastOverlapMm = 10;
constexpr double kLeastPieceMm = 15;
constexpr double kVolumeWallMm = 45;
constexpr Colour kVolumeColour{220, 96, 62, 165};

// Holds copies, because the slab is removed before its pieces are built from these values. Lengths
// are millimetres; `level` is an index into the model's levels.
struct CutCandidate {
  std::string name, ifc;
  ElementId id = 0;
  std::size_t level = 0;
  PlanPointMm lo{}, hi{};
  double base_offset_mm = 0, height_mm = 0;
  Colour colour{};
};

double elevation_mm(const Model& model, std::size_t level) {
  return level < model.levels.size() ? model.levels[level].elevation * kMillimetresPerFoot : 0;
}

// A session slab, roof or covering still shown, on the operation's level
// unless a shaft runs through every level, that the rectangle reaches more
// than 10 mm into on every side.
std::optional<CutCandidate> slab_cut_candidate(const Model& model, const CustomElementEntry& entry,
                                               const PlanPointMm& lo, const PlanPointMm& hi,
                                               bool shaft, std::optional<std::int64_t> level_id,
                                               std::size_t level_index) {
  const auto found = model.elements.find(entry.element.id);
  if (found == model.elements.end()) return std::nullopt;
  const Element& e = found->second;
  if (!e.ifc.starts_with("IFCSLAB") && e.ifc != "IFCROOF" && e.ifc != "IFCCOVERING")
    return std::nullopt;
  // A level index past the end leaves `level_id` empty, which matches only elements that have no
  // level.
  if (!shaft && e.level != level_id) return std::nullopt;
  const PlanPointMm elo{e.lo[0] * kMillimetresPerFoot, e.lo[1] * kMillimetresPerFoot};
  const PlanPointMm ehi{e.hi[0] * kMillimetresPerFoot, e.hi[1] * kMillimetresPerFoot};
  // Negated as a whole so that a NaN coordinate also fails. For a slab spanning 0 to 5000, a
  // rectangle starting at 4995 is left out because 4995 is not below 4990.
  if (!(hi[0] > elo[0] + kLeastOverlapMm && lo[0] < ehi[0] - kLeastOverlapMm &&
        hi[1] > elo[1] + kLeastOverlapMm && lo[1] < ehi[1] - kLeastOverlapMm))
    return std::nullopt;
  CutCandidate c;
  c.name = e.name;
  c.ifc = e.ifc;
  c.id = e.id;
  c.level = level_index;
  // A shaft can meet slabs of other levels, so the pieces go to the slab's own level; the
  // operation's level stands in when none matches.
  for (std::size_t k = 0; k < model.levels.size(); ++k)
    if (e.level && model.levels[k].id == *e.level) c.level = k;
  c.lo = elo;
  c.hi = ehi;
  // Measured from the same elevation that is added back before the pieces are built: a slab bottom
  // at 2800 over a level at 3000 gives -200, and later 2800 again.
  c.base_offset_mm = e.lo[2] * kMillimetresPerFoot - elevation_mm(model, c.level);
  c.height_mm = std::max((e.hi[2] - e.lo[2]) * kMillimetresPerFoot, 20.0);
  c.colour = entry.colour;
  return c;
}

}  // namespace

// The input is checked before anything is cut or drawn. Matching slabs are then gathered and cut
// one by one, and the volume is built only if the count of cuts stays zero, which includes the
// case where the slabs found could not be removed.
std::expected<OpeningCut, std::string> Model::place_opening_volume(std::size_t level,
                                                                   const PlanPoint& c1,
                                                                   const PlanPoint& c2,
                                                                   bool shaft) {
  auto f = parametric_frame(*this, level, {c1[0], c1[1], c2[0], c2[1]});
  if (!f) return std::unexpected(f.error());
  // Taken before the first removal, because the grouping at the end covers the steps added since
  // this depth.
  const std::uint64_t height = history->undo.size();
  const PlanPointMm lo{std::min(c1[0], c2[0]), std::min(c1[1], c2[1])};
  const PlanPointMm hi{std::max(c1[0], c2[0]), std::max(c1[1], c2[1])};
  std::optional<std::int64_t> level_id;
  if (level < levels.size()) level_id = levels[level].id;

  // Gathered in full before cutting, because adding a piece grows `custom_elements`, which must
  // not happen while it is being iterated.
  std::vector<CutCandidate> candidates;
  for (const CustomElementEntry& entry : custom_elements)
    if (auto c = slab_cut_candidate(*this, entry, lo, hi, shaft, level_id, level))
      candidates.push_back(std::move(*c));

  OpeningCut result;
  for (const CutCandidate& c : candidates) {
    const double cx0 = std::clamp(lo[0], c.lo[0], c.hi[0]),
                 cx1 = std::clamp(hi[0], c.lo[0], c.hi[0]);
    const double cy0 = std::clamp(lo[1], c.lo[1], c.hi[1]),
                 cy1 = std::clamp(hi[1], c.lo[1], c.hi[1]);
    // A rectangle can lie well inside a slab and still be too narrow: one 5 mm wide is skipped
    // here, while the slab is still whole.
    if (cx1 - cx0 < kLeastOverlapMm || cy1 - cy0 < kLeastOverlapMm) continue;
    // A pinned slab stays whole.
    if (!remove_session_element(c.id)) continue;
    // The first two strips take the slab's full depth and the last two only the hole's width, so
    // none overlap. A 4000 by 3000 slab with a hole at 1000..2000 by 500..1500 gives strips of
    // 1000 by 3000, 2000 by 3000, 1000 by 500 and 1000 by 1500.
    const std::array<std::array<PlanPointMm, 2>, 4> pieces{{
        {{{c.lo[0], c.lo[1]}, {cx0, c.hi[1]}}},
        {{{cx1, c.lo[1]}, {c.hi[0], c.hi[1]}}},
        {{{cx0, c.lo[1]}, {cx1, cy0}}},
        {{{cx0, cy1}, {cx1, c.hi[1]}}},
    }};
    const double bottom = elevation_mm(*this, c.level) + c.base_offset_mm;
    for (const auto& [a, b] : pieces) {
      // Also drops the empty strips left where the hole reaches a side of the slab.
      if (b[0] - a[0] < kLeastPieceMm || b[1] - a[1] < kLeastPieceMm) continue;
      // The pieces keep their exact sizes: a box widened to be easier to
      // pick would reach into the hole.
      MeshBuilder mesh;
      const PlanPointMm centre{(a[0] + b[0]) / 2, (a[1] + b[1]) / 2};
      mesh_add_plan_box_mm(mesh, centre, {1, 0}, b[0] - a[0], b[1] - a[1], bottom,
                           bottom + c.height_mm);
      result.added.push_back(commit_mesh_element(*this, std::move(mesh), c.level, c.ifc,
                                                 tr_format("{0} (вырез)", c.name), c.colour,
                                                 {centre[0], centre[1], bottom}));
    }
    // Counted even when no strip was wide enough, so a slab swallowed whole does not bring up the
    // volume.
    ++result.cut;
  }

  const double e = f->e;
  if (result.cut == 0) {
    MeshBuilder mesh;
    // The walls start 200 mm below the level, which makes them 460 mm high, or 3200 mm for a
    // shaft.
    const double top = e + (shaft ? 3000 : 260);
    const std::array<std::array<PlanPointMm, 2>, 4> edges{{
        {{{lo[0], lo[1]}, {hi[0], lo[1]}}},
        {{{lo[0], hi[1]}, {hi[0], hi[1]}}},
        {{{lo[0], lo[1]}, {lo[0], hi[1]}}},
        {{{hi[0], lo[1]}, {hi[0], hi[1]}}},
    }};
    for (const auto& [a, b] : edges) {
      const double length = std::hypot(b[0] - a[0], b[1] - a[1]);
      // An edge of a rectangle without width has no direction to stand on.
      if (!(length > 1e-6)) continue;
      mesh_add_plan_box_mm(mesh, {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2},
                           {(b[0] - a[0]) / length, (b[1] - a[1]) / length}, length, kVolumeWallMm,
                           e - 200, top);
    }
    result.added.push_back(
        commit_mesh_element(*this, std::move(mesh), level, "IFCBUILDINGELEMENTPROXY",
                            shaft ? tr("Шахта проёма (3D контур)") : tr("Обрамление проёма 3D"),
                            kVolumeColour, {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, e}));
  }

  const AnnotationMark mark = annotation_mark();
  const PlanPointMm corners[] = {{lo[0], lo[1]}, {hi[0], lo[1]}, {hi[0], hi[1]}, {lo[0], hi[1]}};
  for (int k = 0; k < 4; ++k) push_detail_line(DetailLine{level, corners[k], corners[(k + 1) % 4]});
  push_detail_line(DetailLine{level, corners[0], corners[2]});
  push_detail_line(DetailLine{level, corners[1], corners[3]});
  // The rectangle as drawn, not the part clipped to slabs: 1000 by 1500 mm gives 1.50.
  const double area_m2 = (hi[1] - lo[1]) * (hi[0] - lo[0]) * 1e-6;
  text_notes.push_back(TextNote{level,
                                {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2},
                                tr_format("Проём {0} м²", fmt::format("{:.2f}", area_m2))});
  commit_annotation_step(mark);
  // Must follow the annotation commit, so that the symbol and note are undone together with the
  // elements.
  group_addition_steps_since(height);
  return result;
}

}  // namespace dorvek
