/*
 * Rebuilds the plan's segment list and hit grid when their key changes, turns the segments into
 * line records for the renderer, and renders them at the canvas's pixel size. Lines and highlights
 * sit behind separate hash keys in PlanViewState, so a new selection or hover rewrites the flag
 * bytes and leaves the line records alone. The order matters: refresh_plan_line_set numbers the
 * flag slots and makes the renderer, refresh_plan_flags needs both, and render_plan_picture draws
 * what they uploaded.
 */
#include "src/plan_view/plan_line_picture.hpp"

#include <bit>
#include <cmath>
#include <limits>
#include <optional>

#include "src/model/ifc_category/ifc_category_label.hpp"
#include "src/model/model.hpp"
#include "src/plan_view/plan_linework.hpp"
#include "src/plan_view/plan_symbol_lines.hpp"
#include "src/plan_view/plan_view_fit.hpp"

namespace dorvek {
namespace {

// Odd, so multiplying by it modulo 2^64 keeps distinct ids distinct.
constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ull;

std::uint64_t bytes_hash(std::string_view text) {
  std::uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
  for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  return h;
}

// Red goes in the lowest byte and alpha is fixed at 255: (1, 2, 3) gives 0xFF030201.
std::uint32_t rgba(PlanRgb c) { return c.r | (c.g << 8u) | (c.b << 16u) | (255u << 24u); }

}  // namespace

// Cuts a line into dashes starting at a. The tests below are written so that a NaN length also
// fails them and comes back as the one undivided line, and the cap on length / period bounds the
// loop.
std::vector<std::array<std::array<double, 2>, 2>> overhead_dashes(std::array<double, 2> a,
                                                                  std::array<double, 2> b) {
  const double length = std::hypot(b[0] - a[0], b[1] - a[1]);
  const double period = kOverheadDashMm + kOverheadGapMm;
  // A line too long for its dashes to count (or no length at all) is drawn
  // whole; a line shorter than one dash is the dash.
  if (!std::isfinite(length) || !(length > kOverheadDashMm) ||
      length / period > kMostOverheadDashes)
    return {{a, b}};
  std::vector<std::array<std::array<double, 2>, 2>> out;
  const auto at = [&](double d) {
    const double t = d / length;
    return std::array<double, 2>{a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t};
  };
  // The last dash is clipped to the line's end. With a dash of 3 and a gap of 2, say, a length of
  // 11 gives 0 to 3, 5 to 8 and 10 to 11; a length of 10 ends in a gap.
  for (double d = 0; d < length; d += period)
    out.push_back({at(d), at(std::min(d + kOverheadDashMm, length))});
  return out;
}

// The selection is an ordered set, so a hash that depends on order is stable for it. The hidden
// set is unordered: equal sets may iterate differently, so its ids are combined by addition, which
// gives the same sum in any order.
std::uint64_t selection_fingerprint(const std::set<std::int64_t>& selection,
                                    const ElementIdSet& hidden) {
  std::uint64_t h = selection.size();
  for (const std::int64_t id : selection) h = h * 31 + static_cast<std::uint64_t>(id);
  std::uint64_t a = hidden.size();
  // The rotation must come before the sum. Without it the products add up to kGolden times the sum
  // of the ids, and hiding {1, 4} would hash like hiding {2, 3}.
  for (const std::int64_t id : hidden) a += std::rotl(static_cast<std::uint64_t>(id) * kGolden, 17);
  return h ^ std::rotl(a, 1);
}

// Covers what alters the lines' colours or which elements are left out. The selection is passed as
// empty on purpose: it is shown through flags, and must not cause a rebuild.
std::uint64_t line_set_style_hash(const PlanViewState& state, const ElementIdSet& hidden) {
  std::uint64_t h = 0;
  for (const auto& [name, colour] : state.category_colors)
    h = std::rotl(h, 7) ^ std::rotl(bytes_hash(name), 25) ^ colour.packed();
  for (const auto& [id, colour] : state.element_colors)
    h = std::rotl(h, 7) ^ (static_cast<std::uint64_t>(id) * kGolden) ^ colour.packed();
  return selection_fingerprint({}, hidden) ^ std::rotl(h, 11);
}

// Whatever changes the collected segments or their records has to be part of this key, or
// refresh_plan_line_set keeps the old lines. Pan, zoom and hover stay out of it.
LineSetKey current_line_set_key(const PlanViewState& state, const Model& model,
                                const ElementIdSet& hidden) {
  return {model.revision, state.level_index, static_cast<std::uint8_t>(state.thin_lines ? 1 : 0),
          static_cast<std::uint8_t>(state.ceiling ? 1 : 0), line_set_style_hash(state, hidden)};
}

std::uint64_t plan_flags_key(const std::set<std::int64_t>& selection, const ElementIdSet& hidden,
                             std::optional<std::int64_t> hovered) {
  return selection_fingerprint(selection, hidden) ^
         (hovered ? std::rotl(static_cast<std::uint64_t>(*hovered), 29) : 0);
}

// Centre of the elements' bounds, converted from feet to millimetres. Non-finite coordinates are
// skipped one by one, so a single bad element cannot spoil the centre.
std::array<double, 2> plan_line_origin(const Model& model) {
  const double inf = std::numeric_limits<double>::infinity();
  double x0 = inf, y0 = inf, x1 = -inf, y1 = -inf;
  for (const auto& [id, e] : model.elements)
    for (const Point3d& p : {e.lo, e.hi}) {
      if (std::isfinite(p[0])) x0 = std::min(x0, p[0]), x1 = std::max(x1, p[0]);
      if (std::isfinite(p[1])) y0 = std::min(y0, p[1]), y1 = std::max(y1, p[1]);
    }
  // With no finite value on an axis, the bounds are still inf and -inf, the comparison fails and
  // that axis alone takes the fallback.
  const double cx = x0 <= x1 ? (x0 + x1) / 2 * kMillimetresPerFoot : 152.4;
  const double cy = y0 <= y1 ? (y0 + y1) / 2 * kMillimetresPerFoot : 152.4;
  return {cx, cy};
}

// Renumbers the flag slots as it goes, so flags written for an earlier call no longer fit. Slots
// count from 1 in order of first appearance, and an element keeps its slot through all three
// passes.
std::vector<LineIn> build_plan_line_records(PlanViewState& state, const Model& model,
                                            const std::array<double, 2>& origin) {
  state.flag_slots.clear();
  std::vector<LineIn> records;
  std::size_t overhead_lines = 0;
  // Overhead first and cut lines last, each drawn over the ones before.
  for (const std::uint8_t pass : {kOverheadLine, kProjectedLine, kCutLine}) {
    // The dashes of the overhead lines (a few) are in; every other line
    // makes one record: the list is made at its full size once, where
    // millions of records grown by doubling would hold their old block and
    // one twice as large at once.
    if (pass == kProjectedLine)
      records.reserve(records.size() + (state.segments.size() - overhead_lines));
    const bool cut = pass == kCutLine;
    const float width =
        state.thin_lines ? kThinLineWidth : (cut ? kCutLineWidth : kProjectedLineWidth);
    // An element's lines mostly come one after another: its slot and colour
    // are looked up once for the run (millions of lookups on a large plan).
    std::optional<std::int64_t> run_element;
    std::uint32_t slot = 0;
    PlanRgb colour{};
    for (const PlanSegment& s : state.segments) {
      if (s.cut != pass) continue;
      // Counts segments, not dashes, for the reserve in the next pass: of 10 segments, 2 overhead
      // ones that made 9 dashes leave 8 to come, so room is made for 9 + 8 = 17.
      if (pass == kOverheadLine) ++overhead_lines;
      if (run_element != s.element) {
        run_element = s.element;
        slot = state.flag_slots
                   .try_emplace(s.element, static_cast<std::uint32_t>(state.flag_slots.size() + 1))
                   .first->second;
        colour = cut ? kCutLineColour : kProjectedLineColour;
        // An element's own colour wins over its category's, which wins over the default for the
        // pass. A category without an entry keeps the default.
        if (const auto it = state.element_colors.find(s.element);
            it != state.element_colors.end()) {
          colour = it->second;
        } else if (!state.category_colors.empty()) {
          if (const Element* e = model.element(s.element)) {
            const auto label = std::string(category_label_for_ifc_class(e->ifc));
            if (const auto c = state.category_colors.find(label); c != state.category_colors.end())
              colour = c->second;
          }
        }
      }
      // The origin is subtracted in double, before narrowing. A float near 500,000,000 mm moves in
      // steps of 32 mm, while an offset from a nearby origin keeps fractions of a millimetre.
      const auto push = [&](std::array<double, 2> a, std::array<double, 2> b) {
        records.push_back(
            {{static_cast<float>(a[0] - origin[0]), static_cast<float>(a[1] - origin[1])},
             {static_cast<float>(b[0] - origin[0]), static_cast<float>(b[1] - origin[1])},
             rgba(colour),
             width,
             slot});
      };
      if (pass == kOverheadLine)
        for (const auto& [a, b] : overhead_dashes(s.a, s.b)) push(a, b);
      else
        push(s.a, s.b);
    }
  }
  return records;
}

// Returns true only when the segments were rebuilt. Uploading unchanged lines to a new renderer
// returns false, though it also renumbers the slots and resets the highlight key.
bool refresh_plan_line_set(PlanViewState& state, const Model& model, const PlanEdgeCache& edges,
                           const ElementIdSet& hidden, const PlanRendererFactory& make_renderer) {
  const LineSetKey key = current_line_set_key(state, model, hidden);
  const bool changed = state.built_key.never_built() || state.built_key != key;
  // A renderer dropped with its context (or never made) gets the lines again.
  const bool needs_upload = !state.line_renderer && make_renderer && !state.renderer_unavailable;
  if (!changed && !needs_upload) return false;

  if (changed) {
    // The old lines and their grid go first: on a large project each set
    // is hundreds of megabytes, and nothing reads the old one any more.
    state.hit_grid.reset();
    // Swapping with an empty vector gives the memory back before the new list is collected;
    // clear() would keep the capacity.
    std::vector<PlanSegment>{}.swap(state.segments);
    const double elevation = plan_level_elevation_ft(model, state.level_index);
    if (state.ceiling) {
      state.segments = collect_plan_band_elements(model, edges, elevation, hidden);
    } else {
      const std::vector<PlanSegment> symbols =
          state.symbol_lines
              ? symbol_band_linework(*state.symbol_lines, model, floor_plan_band(elevation), hidden)
              : std::vector<PlanSegment>{};
      state.segments = collect_floor_plan_elements(model, edges, elevation, hidden,
                                                   kPlanViewDetailLevel, symbols);
    }
    state.segment_count = state.segments.size();
    // The grid's item numbers index state.segments, so it is built once the list is final, and any
    // later change to the list needs a new grid.
    state.hit_grid = PlanHitGrid::build(state.segments);
  }
  if (!state.line_renderer && make_renderer && !state.renderer_unavailable) {
    state.line_renderer = make_renderer();
    // A factory that returns nothing is remembered, so it is not called again on every refresh.
    state.renderer_unavailable = !state.line_renderer;
  }
  if (state.line_renderer) {
    const std::array<double, 2> origin = plan_line_origin(model);
    const std::vector<LineIn> records = build_plan_line_records(state, model, origin);
    state.line_renderer->upload(origin[0], origin[1], records,
                                static_cast<std::uint32_t>(state.flag_slots.size()));
    ++state.line_uploads;
  } else {
    // Without a renderer the slots still say which elements have lines.
    build_plan_line_records(state, model, {0, 0});
  }
  // The slots were just renumbered, so the flags must be written again even if selection, hidden
  // set and hover are the same.
  state.highlight_key.reset();
  if (!changed) return false;

  const std::array<float, 2> canvas = plan_canvas_size_or_default(state);
  // A requested box is used once and takes precedence over the first fit. Later rebuilds without a
  // box keep the user's pan and zoom.
  if (state.zoom_to_box) {
    fit_plan_box_ft(state, *state.zoom_to_box, canvas);
    state.zoom_to_box.reset();
  } else if (state.built_key.never_built()) {
    fit_plan_model(state, model, canvas);
  }
  // Stored last, because the fit above still asks whether anything was ever built.
  state.built_key = key;
  return true;
}

// Writes the whole flag texture from zero, so flags absent from the lists are cleared. List k sets
// kBits[k] at each slot's byte: slot 5 in lists 0 and 2 becomes 1 | 8 = 9. Slots past the texture
// are ignored.
void plan_line_flags_upload(PlanLineRenderer& renderer,
                            const std::array<std::vector<std::uint32_t>, 6>& lists) {
  static constexpr std::array<std::uint8_t, 6> kBits{1, 2, 8, 16, 32, 64};
  const FlagTextureSize size = renderer.stats().flag_size;
  std::vector<std::uint8_t> bytes(std::size_t{size.width} * size.height, 0);
  for (std::size_t k = 0; k < lists.size(); ++k)
    for (const std::uint32_t s : lists[k])
      if (s < bytes.size()) bytes[s] |= kBits[k];
  renderer.write_flags(bytes);
}

// Elements without lines have no slot and are passed over. Only the first three lists are filled
// here; the others stay empty.
bool refresh_plan_flags(PlanViewState& state, const std::set<std::int64_t>& selection,
                        const ElementIdSet& hidden) {
  const std::uint64_t key = plan_flags_key(selection, hidden, state.hovered);
  // Without a renderer the key is left as it was, so the flags are still written once there is
  // one.
  if (state.highlight_key == key || !state.line_renderer) return false;
  std::array<std::vector<std::uint32_t>, 6> lists;  // selected, hidden, hovered
  for (const std::int64_t id : selection)
    if (const auto it = state.flag_slots.find(id); it != state.flag_slots.end())
      lists[0].push_back(it->second);
  for (const std::int64_t id : hidden)
    if (const auto it = state.flag_slots.find(id); it != state.flag_slots.end())
      lists[1].push_back(it->second);
  if (state.hovered)
    if (const auto it = state.flag_slots.find(*state.hovered); it != state.flag_slots.end())
      lists[2].push_back(it->second);
  plan_line_flags_upload(*state.line_renderer, lists);
  state.line_renderer->drop_cached_frame();
  state.highlight_key = key;
  ++state.flag_uploads;
  return true;
}

}  // namespace dorvek

namespace dorvek {

std::array<std::uint32_t, 2> plan_picture_size(std::array<float, 2> points, float ppp) {
  std::array<std::uint32_t, 2> out{};
  for (int k = 0; k < 2; ++k) {
    const double px = std::round(double(points[k]) * ppp);
    // The negated test sends NaN, as well as anything up to 1, to one pixel. The upper clamp comes
    // before the cast, which is undefined for values out of range. 333 points at 1.5 give 499.5,
    // rounded to 500.
    out[k] = !(px > 1) ? 1u : px >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(px);
  }
  return out;
}

PictureStatus render_plan_picture(PlanViewState& state, std::array<float, 2> canvas_points,
                                  float pixels_per_point) {
  if (!state.line_renderer) return PictureStatus::NoPicture;
  const auto size = plan_picture_size(canvas_points, pixels_per_point);
  PlanLineView view;
  view.center_x = state.center_mm[0];
  view.center_y = state.center_mm[1];
  // The scale is clamped per point and only then converted to pixels, so the zoom limits are the
  // same on every display density.
  view.scale = clamp_plan_scale(state.scale) * pixels_per_point;
  view.pixels_per_point = pixels_per_point;
  return state.line_renderer->render(size[0], size[1], view);
}

}  // namespace dorvek
