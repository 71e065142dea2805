// Face dimensions drawn on a plan between two witnesses (wall faces or
// points): a new record is checked, given an id and appended as one undo
// step; a record is removed by id, also as one step.

#include <algorithm>
#include <cmath>
#include <limits>

#include "src/i18n/tr.hpp"
#include "src/model/edits/document_whole.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/face_dimension_measure.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

// The key is the Russian text itself, and tr() gives the wording for the current language. Because
// the result is a bare unexpected string, the same helper serves both functions below, though
// their success types differ.
std::unexpected<std::string> refuse(std::string_view key) {
  return std::unexpected(std::string(tr(key)));
}

// Gives the coordinates stored in the witness, not where its wall stands now. The finiteness check
// and the choice of axis work on these; the parallel-face test resolves the walls instead.
PlanPoint witness_point(const Witness& w) {
  if (const auto* side = std::get_if<WallSideWitness>(&w)) return side->original;
  if (const auto* point = std::get_if<PointWitness>(&w)) return point->at;
  return std::get<MissingWitness>(w).at;
}

bool finite(PlanPoint p) { return std::isfinite(p[0]) && std::isfinite(p[1]); }

}  // namespace

// Changes nothing in the model, so a candidate can be built without being stored. Refusals come in
// a fixed order: level, then view, then coordinates.
std::expected<FaceDimension, std::string> Model::build_face_dimension(
    std::size_t level_index, bool view_given, ElementId view,
    const std::array<Witness, 2>& witnesses, PlanPoint placement, bool axis_aligned) const {
  if (level_index >= levels.size()) return refuse("Не найден уровень плана.");
  const ElementId level_id = levels[level_index].id;
  // Stays empty when no view was given and the level has no plan. An explicit view of 0 is stored
  // as 0, which is a different value from empty.
  std::optional<ElementId> owner;
  if (!view_given) {
    const auto plan = std::find_if(dimension_plans.begin(), dimension_plans.end(),
                                   [&](const auto& p) { return p.level_id == level_id; });
    if (plan != dimension_plans.end()) owner = plan->id;
  } else if (view == 0) {
    owner = 0;
  } else {
    const bool known =
        std::any_of(dimension_plans.begin(), dimension_plans.end(),
                    [&](const auto& p) { return p.level_id == level_id && p.id == view; });
    if (!known) return refuse("Выберите нативный план этажа на текущем уровне.");
    owner = view;
  }
  const PlanPoint p1 = witness_point(witnesses[0]), p2 = witness_point(witnesses[1]);
  if (!finite(p1) || !finite(p2) || !finite(placement))
    return refuse("Некорректные координаты размера.");

  FaceDimensionDirection direction = FaceDimensionDirection::Aligned;
  if (axis_aligned) {
    if (std::abs(p2[1] - p1[1]) < 1e-6) {
      direction = FaceDimensionDirection::Horizontal;
    } else if (std::abs(p2[0] - p1[0]) < 1e-6) {
      direction = FaceDimensionDirection::Vertical;
    } else {
      // How far the placement lies outside the span of the two ends in x, negative when it is
      // inside; oy is the same for y. For ends (0, 0) and (1000, 1000) with the placement at
      // (1500, 1100), ox is 500 and oy is 100, so the dimension is Vertical. A tie gives
      // Horizontal.
      const double ox =
          std::max(placement[0] - std::max(p1[0], p2[0]), std::min(p1[0], p2[0]) - placement[0]);
      const double oy =
          std::max(placement[1] - std::max(p1[1], p2[1]), std::min(p1[1], p2[1]) - placement[1]);
      direction = oy >= ox ? FaceDimensionDirection::Horizontal : FaceDimensionDirection::Vertical;
    }
  } else {
    const auto a = resolve_witness_point(witnesses[0], *this);
    const auto b = resolve_witness_point(witnesses[1], *this);
    const auto* fa = std::get_if<WitnessAtFace>(&a);
    const auto* fb = std::get_if<WitnessAtFace>(&b);
    if (fa && fb) {
      const PlanPoint d = fa->direction, e = fb->direction;
      // Both directions have unit length, so the cross product is the sine of the angle between
      // the walls, and opposite directions count as parallel too. The offset below is the distance
      // between the face lines in millimetres; without it, two witnesses on one face would pass as
      // BetweenFaces with nothing to measure.
      const bool parallel = std::abs(d[0] * e[1] - d[1] * e[0]) < 1e-7;
      const double off = std::abs((fb->at[0] - fa->at[0]) * d[1] - (fb->at[1] - fa->at[1]) * d[0]);
      if (parallel && off > 0.001) direction = FaceDimensionDirection::BetweenFaces;
    }
  }
  FaceDimension record;
  // Zero marks a candidate. resolve_face_dimension gives no figure for coincident ends only while
  // the id is 0.
  record.id = 0;
  record.level_id = level_id;
  record.owner_view = owner;
  record.witnesses = witnesses;
  record.placement = placement;
  record.direction = direction;
  return record;
}

// Every check that can refuse runs before the list, the history or the revision is touched. On
// success the result is the label of the figure.
std::expected<std::string, std::string> Model::add_face_dimension(
    std::size_t level_index, bool view_given, ElementId view,
    const std::array<Witness, 2>& witnesses, PlanPoint placement, bool axis_aligned) {
  auto record =
      build_face_dimension(level_index, view_given, view, witnesses, placement, axis_aligned);
  if (!record) return std::unexpected(record.error());
  // A witness on a wall the model no longer holds would be stored showing
  // only its warning.
  for (const Witness& w : record->witnesses)
    if (std::holds_alternative<std::monostate>(resolve_witness_point(w, *this)))
      return refuse("Утрачена опора");
  // Must run before the id is set: with a nonzero id, coincident ends would give a zero-length
  // figure instead of a refusal.
  const auto figure = resolve_face_dimension(*record, *this);
  if (!figure) return refuse("Укажите вторую отличную точку для размера.");
  // Ids are handed out downwards, from just below the end of the range, then one below the lowest
  // in use.
  ElementId id = kFaceDimensionIdEnd - 1;
  if (!face_dims.empty()) {
    const ElementId lowest =
        std::min_element(face_dims.begin(), face_dims.end(), [](const auto& a, const auto& b) {
          return a.id < b.id;
        })->id;
    // The comparison with the minimum comes first because lowest - 1 would overflow there.
    if (lowest == std::numeric_limits<ElementId>::min() || lowest - 1 < kFirstFaceDimensionId)
      return std::unexpected(std::string("Dimension identifier overflow"));
    id = lowest - 1;
  }
  if (auto whole = hold_document_whole(*this); !whole)
    return std::unexpected(std::move(whole.error()));
  record->id = id;
  // The step copies the record and notes the index it is about to take, so this must precede the
  // push_back, which moves the record away and changes the size.
  history->undo.push_back(UndoStep{history::FaceDimensionChanged{*record, face_dims.size(), true}});
  face_dims.push_back(std::move(*record));
  history->clear_redo();
  undone.clear();
  ++revision;
  return figure->figure.label;
}

// An unknown id returns false and leaves the history and revision alone. The position and the
// record are saved before the erase, which invalidates the iterator, so that undo can put the
// record back at its old index.
bool Model::remove_face_dimension(ElementId id) {
  const auto it = std::find_if(face_dims.begin(), face_dims.end(),
                               [&](const FaceDimension& d) { return d.id == id; });
  if (it == face_dims.end()) return false;
  const auto position = static_cast<std::uint64_t>(it - face_dims.begin());
  history->undo.push_back(UndoStep{history::FaceDimensionChanged{*it, position, false}});
  face_dims.erase(it);
  history->clear_redo();
  undone.clear();
  ++revision;
  return true;
}

}  // namespace dorvek
