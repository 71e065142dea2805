/*
 * Turns one decoded record into filled regions and text lying in the plane z = 0, or into nothing
 * at all. A stack-driven walk starts at the root, passes through groups and filters whose
 * conditions hold, and hands faces and rich text nodes to one `Walk`, which gathers the results.
 * Hidden nodes are passed over with all below them. A visible node that cannot be expressed
 * exactly ends the walk without a result, so a caller does not get a symbol with parts left out.
 */
#include "quelmar/grep_mesh/paper_symbols.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "quelmar/grep_mesh/brep_surface.hpp"
#include "quelmar/grep_mesh/face_loops.hpp"
#include "quelmar/grep_mesh/geometry_fields.hpp"
#include "quelmar/grep_mesh/symbol_nodes.hpp"
#include "quelmar/native_notes/rtf_text.hpp"

namespace quelmar {

namespace {

// Bound on the distance from z = 0, exclusive.
constexpr double kOnPaper = 1e-8;
// Compared with a cross product, so it bounds twice a triangle's area and not an angle; the same
// bend counts for less between shorter edges.
constexpr double kTurnEpsilon = 1e-15;
// Hundredths of a millimetre per foot.
constexpr double kHimetricPerFoot = 30480;
// "use the colour of the face's own style"
constexpr std::int64_t kStyleColour = 0x1000000;

// False for an absent field as well: callers need the field to be there and to hold null.
bool is_null(const ArchiveValue* v) { return v && v->is<av::Null>(); }
bool is_empty_list(const ArchiveValue* v) {
  const auto* list = v ? v->get_if<av::List>() : nullptr;
  return list && list->items.empty();
}

// The z test is negated so that a NaN, which fails every comparison, is refused too.
std::optional<PaperPoint> on_paper(const Vec3& p) {
  if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !(std::abs(p[2]) < kOnPaper))
    return std::nullopt;
  return PaperPoint{p[0], p[1]};
}

// The pointer leads into the style table and is valid only as long as that entry is.
const GraphicStyleEntry* style_of(const StyleTable& styles, const Object& object) {
  const auto category = graphics_category_id(object);
  if (!category) return nullptr;
  const auto it = styles.styles.find(*category);
  return it == styles.styles.end() ? nullptr : &it->second;
}

// Every turn has one sign; collinear turns do not count, but a polygon of
// nothing else is no region.
bool convex(const std::vector<PaperPoint>& p) {
  const std::size_t n = p.size();
  int sign = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Adding n before subtracting keeps the unsigned index from wrapping at i = 0. For the unit
    // square (0,0), (1,0), (1,1), (0,1) each cross product is 1, so the sign stays 1; listed the
    // other way round it stays -1, which passes as well.
    const PaperPoint& a = p[(i + n - 1) % n];
    const PaperPoint& b = p[i];
    const PaperPoint& c = p[(i + 1) % n];
    const double cross = (b[0] - a[0]) * (c[1] - b[1]) - (b[1] - a[1]) * (c[0] - b[0]);
    if (std::abs(cross) <= kTurnEpsilon) continue;
    const int s = cross > 0 ? 1 : -1;
    if (sign != 0 && s != sign) return false;
    sign = s;
  }
  return sign != 0;
}

// Holds references only, so the record, the classes and the styles must outlive it.
struct Walk {
  const DecodedRecord& record;
  const GrepClasses& grep;
  const StyleTable& styles;
  PaperSymbols out;

  // Adds the region to `out` as the last step, so a refused face leaves nothing behind.
  bool face(std::uint64_t position) {
    const ObjectEntry& entry = record.objects[position];
    const Object& f = entry.object;
    // Edges name their faces by this index; without it no edge could be matched to the face below.
    if (!entry.index) return false;
    if (!is_empty_list(f.field("m_faceRegions")) || !is_null(f.field("m_oBackgroundFilling")))
      return false;
    const auto filling = first_pointer_target(record, position, "m_pGFilling");
    if (!filling) return false;
    const Object& fill = record.objects[*filling].object;
    const ArchiveValue* pattern = fill.field("m_patternId");
    const auto pattern_id = pattern ? element_id_of_value(*pattern) : std::nullopt;
    if (!pattern_id || !styles.solid_fill_patterns.contains(*pattern_id)) return false;
    const auto stored_colour = read_int_field(fill, "m_fillColor");
    if (!stored_colour) return false;
    std::uint32_t fill_colour = 0;
    // The marker, 16777216, is one above the largest plain colour, 0xFFFFFF, so the two ranges
    // cannot be confused.
    if (*stored_colour == kStyleColour) {
      const GraphicStyleEntry* own = style_of(styles, f);
      if (!own) return false;
      fill_colour = own->colour;
    } else if (*stored_colour >= 0 && *stored_colour <= 0xFFFFFF) {
      fill_colour = static_cast<std::uint32_t>(*stored_colour);
    } else {
      return false;
    }
    const auto surface_position = first_pointer_target(record, position, "m_pSurf");
    if (!surface_position) return false;
    const auto surface = read_surface_definition(grep, record, *surface_position);
    if (!surface || !surface_is_plane(*surface)) return false;
    const auto loop = first_pointer_target(record, position, "m_pFirstLoop");
    // Exactly one loop is accepted: a further one could not be held in the region's single
    // outline.
    if (!loop || !is_null(record.objects[*loop].object.field("m_nextLoop"))) return false;
    const auto traced = trace_face_loop(record, *loop, *entry.index, *surface);
    if (!traced) return false;
    FilledRegion region;
    region.fill_colour = fill_colour;
    for (const ParamPoint& uv : *traced) {
      const auto p = on_paper(eval_surface_point(*surface, uv[0], uv[1]));
      if (!p) return false;
      region.outline.push_back(*p);
    }
    if (region.outline.size() < 3 || !convex(region.outline)) return false;
    for (const std::uint64_t edge_position : record.field_pointer_targets(position, "m_pEdges")) {
      const Object& edge = record.objects[edge_position].object;
      if (!node_visible(edge)) continue;
      // The place of this face in the edge's list is the side whose points are read. With faces 4
      // and 9 listed and this face being 9, the side is 1; if the face is listed twice, the first
      // place counts.
      const auto faces = list_field_items(edge, "m_pFace");
      std::optional<unsigned> side;
      for (std::size_t i = 0; i < faces.size() && !side; ++i)
        if (const auto* ref = faces[i].get_if<av::Ref>(); ref && ref->index == *entry.index)
          side = static_cast<unsigned>(i);
      if (!side) continue;  // an edge of another face
      // A visible edge of this face must have a style and a known pen width; the index is checked
      // against the table before it is used below.
      const GraphicStyleEntry* style = style_of(styles, edge);
      if (!style || !styles.pen_widths || style->pen_index >= styles.pen_widths->size())
        return false;
      const auto points = edge_points_on_side(edge, *side);
      if (!points) return false;
      RegionStroke stroke{{}, style->colour, (*styles.pen_widths)[style->pen_index]};
      for (const ParamPoint& uv : *points) {
        const auto p = on_paper(eval_surface_point(*surface, uv[0], uv[1]));
        if (!p) return false;
        stroke.points.push_back(*p);
      }
      region.strokes.push_back(std::move(stroke));
    }
    out.regions.push_back(std::move(region));
    return true;
  }

  // Directions pass the same z test as points, so text tilted out of the plane is refused. The
  // vector is not normalised here.
  static std::optional<PaperPoint> paper_vector(const Object& node, std::string_view name) {
    const ArchiveValue* v = node.field(name);
    const auto* o = v ? v->get_if<av::Obj>() : nullptr;
    const ArchiveValue* xyz = o ? o->field("m_xyz") : nullptr;
    const auto p = xyz ? xyz->xyz() : std::nullopt;
    return p ? on_paper(*p) : std::nullopt;
  }

  // The one "\fs" size the stream uses (half-points).
  static std::optional<std::uint32_t> font_size(const std::vector<std::uint8_t>& rtf) {
    std::optional<std::uint32_t> found;
    constexpr std::string_view kWord = "\\fs";
    const std::string_view text(reinterpret_cast<const char*>(rtf.data()), rtf.size());
    for (std::size_t at = text.find(kWord); at != std::string_view::npos;
         at = text.find(kWord, at + 1)) {
      std::size_t i = at + kWord.size();
      std::uint64_t value = 0;
      std::size_t digits = 0;
      // Capping at 65536 keeps a long run of digits from overflowing and still leaves it above the
      // limit tested next: 700000 ends as 65536 and is skipped.
      for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
        value =
            std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(text[i] - '0'), 65536);
      // Words that merely begin alike, such as "\fswiss", have no digits here and are passed over.
      if (digits == 0 || value > 65535) continue;
      // Repeats of one size are fine; two different sizes give no answer, since a text carries a
      // single size.
      if (found && *found != value) return std::nullopt;
      found = static_cast<std::uint32_t>(value);
    }
    return found;
  }

  bool text(const Object& node) {
    const ArchiveValue* raw = node.field("m_arrRtfRawData");
    const auto* list = raw ? raw->get_if<av::List>() : nullptr;
    if (!list) return false;
    std::vector<std::uint8_t> rtf;
    rtf.reserve(list->items.size());
    for (const ArchiveValue& item : list->items) {
      // The raw stream is a list of integers, one per byte; a value outside 0 to 255 refuses the
      // text.
      const auto* byte = item.get_if<av::Int>();
      if (!byte || byte->value < 0 || byte->value > 255) return false;
      rtf.push_back(static_cast<std::uint8_t>(byte->value));
    }
    auto plain = rtf_to_plain_text(rtf);
    if (!plain || plain->find('\n') != std::string::npos) return false;
    const ArchiveValue* transparent = node.field("m_transparentBackground");
    // An absent alignment compares unequal to 2 and is refused like a wrong one.
    if (!transparent || !transparent->eq(av::Bool{true}) ||
        read_int_field(node, "m_defaultHorizontalTextAlignment") != 2)
      return false;
    const auto half_points = font_size(rtf);
    if (!half_points) return false;
    const auto o = paper_vector(node, "m_modelOrigin");
    const auto u = paper_vector(node, "m_modelXUnitVec");
    const auto v = paper_vector(node, "m_modelYUnitVec");
    const auto width_himetric = read_int_field(node, "m_layoutWidthHimetric");
    const auto height_himetric = read_int_field(node, "m_layoutHeightHimetric");
    if (!o || !u || !v || !width_himetric || !height_himetric) return false;
    // Half-points to points: "\fs24" gives 12. A size of 0 gets this far and is refused below.
    const double size = *half_points * 0.5;
    const double width = static_cast<double>(*width_himetric) / kHimetricPerFoot;
    const double height = static_cast<double>(*height_himetric) / kHimetricPerFoot;
    if (!(size > 0) || !(width > 0) || !(height > 0)) return false;
    const auto colour = read_int_field(node, "m_defaultTextColor");
    if (!colour || *colour < 0 || *colour > 0xFFFFFF) return false;
    // The origin is the box's top-left corner; the box runs along u and against v.
    const PaperPoint centre{(*o)[0] + 0.5 * (width * (*u)[0] - height * (*v)[0]),
                            (*o)[1] + 0.5 * (width * (*u)[1] - height * (*v)[1])};
    // With origin (0, 10), u (1, 0), v (0, 1), width 4 and height 2, the centre is (2, 9).
    out.texts.push_back({std::move(*plain), centre, *u, size, static_cast<std::uint32_t>(*colour)});
    return true;
  }
};

}  // namespace

// Also gives nothing when the walk succeeds but finds neither region nor text. `counts` may be
// null; it is added to, not reset, and stays untouched when the record or its root is refused
// before the walk.
std::optional<PaperSymbols> extract_paper_symbols(const DecodedRecord& record,
                                                  const GrepClasses& grep, const StyleTable& styles,
                                                  SymbolWalkCounts* counts,
                                                  std::uint64_t visit_budget) {
  const Object* root = record.root();
  if (record.error || !root) return std::nullopt;
  const std::string* root_name = graphics_class_name(grep, root->tag);
  if (!root_name || *root_name != "GElement") return std::nullopt;

  SymbolWalkGuard guard(record.objects.size(), visit_budget);
  // Every exit after the guard is made goes through here, so the visits are counted for failed
  // walks too.
  const auto done = [&](bool ok, Walk& walk) -> std::optional<PaperSymbols> {
    if (counts) *counts += guard.counts();
    if (!ok || (walk.out.regions.empty() && walk.out.texts.empty())) return std::nullopt;
    return std::move(walk.out);
  };
  Walk walk{record, grep, styles, {}};
  std::vector<std::uint64_t> stack{0};
  // The last child pushed is popped first: children 1, 2, 3 are visited as 3, 2, 1, each with its
  // descendants before the next, and the results are gathered in that order.
  const auto push_children = [&](std::uint64_t position) {
    for (const std::uint64_t child : record.field_pointer_targets(position, "m_subNodes"))
      stack.push_back(child);
  };
  while (!stack.empty()) {
    const std::uint64_t position = stack.back();
    stack.pop_back();
    if (!guard.enter(position)) return done(false, walk);
    const Object& node = record.objects[position].object;
    // Tested before the class, so a hidden node of an unknown class does not spoil the symbol.
    if (!node_visible(node)) continue;
    const std::string* name = graphics_class_name(grep, node.tag);
    if (!name) return done(false, walk);
    if (*name == "GElement" || *name == "GGroup") {
      push_children(position);
    } else if (*name == "GFilter") {
      bool holds = true;
      for (const std::uint64_t c : record.field_pointer_targets(position, "m_oConditions")) {
        const Object& condition = record.objects[c].object;
        const std::string* condition_name = graphics_class_name(grep, condition.tag);
        if (!condition_name || *condition_name != "GConditionDir") return done(false, walk);
        // All conditions must hold, and a filter without any lets its children through. The loop
        // goes on after one fails, because a later condition of another class must still refuse
        // the record.
        holds = holds && grep.condition_holds(condition);
      }
      if (holds) push_children(position);
    } else if (*name == "Geometry") {
      for (const std::uint64_t f : record.field_pointer_targets(position, "m_pFaces"))
        if (!walk.face(f)) return done(false, walk);
    } else if (*name == "GRichText") {
      if (!walk.text(node)) return done(false, walk);
    } else {
      return done(false, walk);
    }
  }
  return done(true, walk);
}

}  // namespace quelmar
