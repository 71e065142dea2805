/*
 * Walks the node tree of a decoded record and turns its curves into horizontal chords, each
 * carrying the cut range, detail modes and category that apply to it. A group or filter first
 * applies its conditions to the state it was handed, then gives each child a copy, so limits pass
 * down a branch but not across to its siblings. A curve gives segments only once a cut range has
 * been met on the way down. A separate search, which takes no account of cut ranges, looks for one
 * full circle that fills the record's stored box. Both use a SymbolWalkGuard to refuse nodes
 * already entered and to bound the work.
 */
#include "quelmar/grep_mesh/floor_symbols.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "quelmar/grep_mesh/brep_surface.hpp"
#include "quelmar/grep_mesh/geometry_fields.hpp"
#include "quelmar/grep_mesh/symbol_nodes.hpp"

namespace quelmar {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
// A full turn gives 360 / 5 = 72 chords. Past 720 degrees the cap of 144 pieces takes over and the
// chords grow: 1000 degrees gives about 6.9 degrees each.
constexpr double kDegreesPerPiece = 5;
// Largest height difference, exclusive, between the ends of one chord. A line of unit length that
// rises 1e-8 is kept, one that rises 1e-6 is dropped.
constexpr double kFlatHeight = 1e-7;
constexpr double kFullTurn = 6.283185307179586;

bool is_curve(NodeKind kind) {
  return kind == NodeKind::Arc || kind == NodeKind::Line || kind == NodeKind::Ellipse;
}

// A detail-mode condition narrows the modes; false drops the node.
bool apply_detail_condition(const Object& c, FloorSymbolState& state) {
  if (c.fields.empty()) return false;
  const auto comp = read_int_field(c, "m_comp");
  const auto param = read_int_field(c, "m_param");
  const auto value = read_int_field(c, "m_value");
  // A missing `m_param` compares unequal to 3, so it is refused like a wrong one. The range check
  // on the value also keeps the shift below within three bits.
  if (!comp || param != 3 || !value || *value < 1 || *value > 3) return false;
  const auto bit = static_cast<std::uint8_t>(1u << (*value - 1));
  if (*comp == 3) {
    // Keeps just the named mode: value 2 is bit 0b010, and 7 & 2 leaves 2.
    state.detail_modes &= bit;
  } else if (*comp == 0) {
    // Takes the named mode away: value 1 is bit 0b001, and 7 without it leaves 6.
    state.detail_modes &= static_cast<std::uint8_t>(~bit);
  } else {
    return false;
  }
  return true;
}

// A cut-range condition on the view direction (0, 0, 1) narrows the range;
// false drops the node. An empty intersection stays as computed.
bool apply_cut_condition(const Object& c, FloorSymbolState& state) {
  if (c.fields.empty() || read_int_field(c, "m_comp") != 6) return false;
  const ArchiveValue* negate = c.field("m_negateDirCondition");
  // The field must be present and hold false; a missing one drops the node just as true does.
  if (!negate || !negate->eq(av::Bool{false})) return false;
  const ArchiveValue* dir = c.field("m_dir");
  const auto d = dir ? dir->xyz() : std::nullopt;
  // The comparison is exact, so a direction of (0, 0, 0.999) is refused.
  if (!d || (*d)[0] != 0 || (*d)[1] != 0 || (*d)[2] != 1) return false;
  const auto low = read_number_field(c, "m_rangeLo");
  const auto high = read_number_field(c, "m_rangeHi");
  if (!low || !high || !std::isfinite(*low) || !std::isfinite(*high) || *low > *high) return false;
  constexpr double inf = std::numeric_limits<double>::infinity();
  // The zeros in a fresh state are no range. Infinities let the first condition through unchanged,
  // where a first range of 4 to 20 would otherwise have its top cut to 0.
  const double previous_low = state.has_range ? state.range_low : -inf;
  const double previous_high = state.has_range ? state.range_high : inf;
  state.range_low = std::max(*low, previous_low);
  state.range_high = std::min(*high, previous_high);
  state.has_range = true;
  return true;
}

bool finite3(const Vec3& p) {
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// Leaves `out` untouched when the parameters or the curve cannot be read, or when the parameter
// span is empty.
void append_curve(const Object& node, NodeKind kind, const FloorSymbolState& state,
                  std::vector<FloorSymbolSegment>& out) {
  const ArchiveValue* ends = node.field("m_endParams");
  const auto t = ends ? ends->xy() : std::nullopt;
  if (!t) return;
  const auto curve = read_curve_definition(kind, node);
  if (!curve) return;
  const double t0 = (*t)[0], t1 = (*t)[1];
  if (!std::isfinite(t0) || !std::isfinite(t1) || t0 == t1) return;
  const std::int64_t category = graphics_category_id(node).value_or(-1);
  unsigned pieces = 1;
  if (kind != NodeKind::Line) {
    const double wanted = std::ceil(std::abs(t1 - t0) * kDegreesPerRadian / kDegreesPerPiece);
    // Clamped while still a double, since converting a value too large for unsigned is undefined.
    pieces = static_cast<unsigned>(std::clamp(wanted, 1.0, double{kFloorSymbolCurvePieces}));
  }
  Vec3 p0 = eval_curve_point(*curve, t0);
  // Each point is computed from t0 rather than from the point before, so rounding does not build
  // up along the curve.
  for (unsigned i = 1; i <= pieces; ++i) {
    const Vec3 p1 = eval_curve_point(*curve, t0 + i * (t1 - t0) / pieces);
    if (finite3(p0) && finite3(p1) && std::abs(p1[2] - p0[2]) < kFlatHeight)
      out.push_back({p0, p1, state.range_low, state.range_high, category, state.detail_modes});
    // Moves on even after a dropped piece, so that the next chord starts at its own place on the
    // curve and does not bridge the gap.
    p0 = p1;
  }
}

}  // namespace

void extract_floor_symbols(const GrepClasses& grep, const DecodedRecord& record,
                           std::uint64_t position, unsigned depth, FloorSymbolState& state,
                           std::vector<FloorSymbolSegment>& out, SymbolWalkGuard& guard) {
  if (depth > kFloorSymbolDepth || position >= record.objects.size()) return;
  // A node shared by two branches is drawn only under the conditions of the branch that reaches it
  // first.
  if (!guard.enter(position)) return;
  const Object& node = record.objects[position].object;
  if (!node_visible(node)) return;
  const NodeKind kind = grep.kind_of(node.tag);
  if (kind == NodeKind::Filter || kind == NodeKind::Group) {
    for (const std::uint64_t c : record.field_pointer_targets(position, "m_oConditions")) {
      const Object& condition = record.objects[c].object;
      const NodeKind condition_kind = grep.kind_of(condition.tag);
      // A condition of an unknown kind counts as failed, so the whole branch is left out rather
      // than drawn without its limit.
      const bool kept =
          condition_kind == NodeKind::ConditionInt   ? apply_detail_condition(condition, state)
          : condition_kind == NodeKind::ConditionCut ? apply_cut_condition(condition, state)
                                                     : false;
      if (!kept) return;
    }
    // Conditions can each be valid and still leave nothing: only mode 2, then not mode 2.
    if (state.detail_modes == 0) return;
    for (const std::uint64_t child : record.field_pointer_targets(position, "m_subNodes")) {
      // Without a copy, a cut range met inside one child would also narrow the children after it.
      FloorSymbolState copy = state;
      extract_floor_symbols(grep, record, child, depth + 1, copy, out, guard);
    }
    return;
  }
  if (state.has_range && is_curve(kind)) append_curve(node, kind, state, out);
}

std::vector<FloorSymbolSegment> extract_floor_symbols(const GrepClasses& grep,
                                                      const DecodedRecord& record,
                                                      SymbolWalkCounts* counts) {
  std::vector<FloorSymbolSegment> out;
  // Only filters and groups can lead to a cut range: most records (every
  // plain graphics record of a project) end here without the walk's set-up.
  const NodeKind root =
      record.objects.empty() ? NodeKind::None : grep.kind_of(record.objects[0].object.tag);
  if (root != NodeKind::Filter && root != NodeKind::Group) return out;
  SymbolWalkGuard guard(record.objects.size());
  FloorSymbolState state;
  extract_floor_symbols(grep, record, 0, 0, state, out, guard);
  if (counts) *counts += guard.counts();
  return out;
}

// Searches depth first with its own stack and stops at the first arc that passes every test. Arcs
// that are readable but fail a test are passed over.
std::optional<double> circle_symbol_radius(const GrepClasses& grep, const DecodedRecord& record,
                                           SymbolWalkCounts* counts) {
  const Object* root = record.root();
  if (!root) return std::nullopt;
  const ArchiveValue* box_value = root->field("m_tightbBox");
  const auto* box = box_value ? box_value->get_if<av::List>() : nullptr;
  if (!box || box->items.size() != 2) return std::nullopt;
  const auto min = box->items[0].xyz();
  const auto max = box->items[1].xyz();
  if (!min || !max) return std::nullopt;

  constexpr double kOnOrigin = 1e-8;
  SymbolWalkGuard guard(record.objects.size());
  std::optional<double> found;
  std::vector<std::uint64_t> stack{0};
  while (!stack.empty() && !found) {
    const std::uint64_t position = stack.back();
    stack.pop_back();
    if (!guard.enter(position)) continue;
    const Object& node = record.objects[position].object;
    if (!node_visible(node)) continue;
    // A node with conditions is skipped with everything below it: the circle has to show without
    // any limit.
    if (!record.field_pointer_targets(position, "m_oConditions").empty()) continue;
    for (const std::uint64_t child : record.field_pointer_targets(position, "m_subNodes"))
      stack.push_back(child);
    if (grep.kind_of(node.tag) != NodeKind::Arc) continue;
    const auto r = read_number_field(node, "m_radius");
    const ArchiveValue* ends = node.field("m_endParams");
    const auto t = ends ? ends->xy() : std::nullopt;
    // Leaves the loop rather than the function, so that the guard's counts are still added.
    const auto c = read_xyz_field(node, "m_center");
    // An arc that cannot be read makes the whole symbol unusable.
    if (!r || !t || !c) break;
    // The tolerance is 0.01 radian, about 0.57 degrees; 359 degrees misses a full turn by 0.0175
    // and fails. The outer abs admits arcs whose parameters run backwards.
    const bool full = std::abs(std::abs((*t)[1] - (*t)[0]) - kFullTurn) < 0.01;
    const bool centred = std::abs((*c)[0]) < kOnOrigin && std::abs((*c)[1]) < kOnOrigin &&
                         std::abs((*c)[2]) < kOnOrigin;
    // The box must be flat at height 0 and reach from -r to r on both x and y.
    bool fills_box = std::abs((*min)[2]) < kOnOrigin && std::abs((*max)[2]) < kOnOrigin;
    for (int axis = 0; axis < 2; ++axis)
      fills_box = fills_box && std::abs((*min)[axis] + *r) < kOnOrigin &&
                  std::abs((*max)[axis] - *r) < kOnOrigin;
    if (std::isfinite(*r) && *r > 0 && full && centred && fills_box) found = *r;
  }
  if (counts) *counts += guard.counts();
  return found;
}

}  // namespace quelmar
