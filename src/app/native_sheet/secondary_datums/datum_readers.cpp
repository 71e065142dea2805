/*
 * Reads datum planes, heads and per-view extents out of decoded records, following stored object
 * pointers and checking value kinds on the way. A missing required piece gives an empty result or
 * a skipped entry, so callers must treat that as ordinary. The head and label overloads that take
 * a record resolve positions into objects and hand them to the overloads that do the reading. For
 * extents, read_datum_extents matches pointers to list entries, read_datum_extent decodes one
 * target, and read_datum_leader follows its leaders.
 */
#include "src/app/native_sheet/secondary_datums/datum_readers.hpp"

#include <cmath>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/visitors/visit_steps.hpp"

namespace dorvek::native_sheet {
namespace {

namespace av = quelmar::av;
using quelmar::ArchiveValue;
using quelmar::Object;

constexpr std::int64_t kBubbleEnd1 = -1008002, kBubbleEnd2 = -1008001;

std::optional<DatumPoint> point_3d(const ArchiveValue* value) {
  return value ? value->finite_xyz() : std::nullopt;
}

std::optional<std::array<double, 2>> point_2d(const ArchiveValue& value) {
  return value.finite_xy();
}

const Object* object_field(const Object& object, std::string_view name) {
  const ArchiveValue* value = object.field(name);
  return value ? value->get_if<av::Obj>() : nullptr;
}

bool class_is(const quelmar::ClassTable& classes, const Object& object, std::string_view name) {
  const std::string* found = quelmar::class_name_of(classes, object.tag);
  return found && *found == name;
}

std::optional<double> offset(const Object& rec, std::int64_t bits, std::int64_t bit,
                             std::string_view end, std::string_view end_3d) {
  if (!(bits & bit)) return std::nullopt;
  const auto a = quelmar::number_of(rec.field(end));
  const auto b = quelmar::number_of(rec.field(end_3d));
  if (!a || !b || !std::isfinite(*a - *b)) return std::nullopt;
  return *a - *b;
}

// The stored codes differ from the enum's own values (2 is Hide here, but Hide is 0), so a cast
// would not do. Codes 0 and 3 both fall to Default.
BubbleOverride bubble(std::int64_t code) {
  return code == 1   ? BubbleOverride::Show
         : code == 2 ? BubbleOverride::Hide
                     : BubbleOverride::Default;
}

}  // namespace

std::optional<std::array<DatumPoint, 4>> datum_plane_corners(const quelmar::DecodedRecord& datum,
                                                             const quelmar::ClassTable& classes) {
  const Object* plane = quelmar::single_pointed_object(datum, 0, "m_pSurface");
  if (!plane || !class_is(classes, *plane, "Plane")) return std::nullopt;
  const auto origin = point_3d(plane->field("m_origin"));
  const auto x = point_3d(plane->field("m_xVec"));
  const auto y = point_3d(plane->field("m_yVec"));
  const Object* envelope = object_field(*plane, "m_Envelope");
  const ArchiveValue* corners = envelope ? envelope->field("m_corners") : nullptr;
  const auto* list = corners ? corners->get_if<av::List>() : nullptr;
  if (!origin || !x || !y || !list || list->items.size() != 2) return std::nullopt;
  const auto lo = point_2d(list->items[0]);
  const auto hi = point_2d(list->items[1]);
  if (!lo || !hi) return std::nullopt;
  // Envelope coordinates scale the stored axes as they are, without normalising. With origin (0,
  // 0, 10), axes (1, 0, 0) and (0, 1, 0), s -5 and t 2, the corner is (-5, 2, 10).
  const auto at = [&](double s, double t) {
    return DatumPoint{(*origin)[0] + s * (*x)[0] + t * (*y)[0],
                      (*origin)[1] + s * (*x)[1] + t * (*y)[1],
                      (*origin)[2] + s * (*x)[2] + t * (*y)[2]};
  };
  return std::array<DatumPoint, 4>{at((*lo)[0], (*lo)[1]), at((*hi)[0], (*lo)[1]),
                                   at((*hi)[0], (*hi)[1]), at((*lo)[0], (*hi)[1])};
}

// Needs neither origin nor envelope, so it can succeed where the corners do not. The cross product
// is not normalised: its length follows the axes and is zero when they are parallel. Axes (1, 0,
// 0) and (0, 0, 1) give (0, -1, 0).
std::optional<DatumPoint> datum_plane_normal(const quelmar::DecodedRecord& datum,
                                             const quelmar::ClassTable& classes) {
  const Object* plane = quelmar::single_pointed_object(datum, 0, "m_pSurface");
  if (!plane || !class_is(classes, *plane, "Plane")) return std::nullopt;
  const auto x = point_3d(plane->field("m_xVec"));
  const auto y = point_3d(plane->field("m_yVec"));
  if (!x || !y) return std::nullopt;
  return DatumPoint{(*x)[1] * (*y)[2] - (*x)[2] * (*y)[1], (*x)[2] * (*y)[0] - (*x)[0] * (*y)[2],
                    (*x)[0] * (*y)[1] - (*x)[1] * (*y)[0]};
}

std::optional<std::pair<bool, bool>> level_type_bubble_defaults(
    const quelmar::DecodedRecord& type, const quelmar::ClassTable& classes) {
  std::optional<bool> end1, end2;
  for (const quelmar::ObjectEntry& entry : type.objects) {
    if (!class_is(classes, entry.object, "ParamValueSetInt")) continue;
    const ArchiveValue* set = entry.object.field("m_paramSet");
    const auto* list = set ? set->get_if<av::List>() : nullptr;
    if (!list) continue;
    for (const ArchiveValue& item : list->items) {
      const Object* param = item.get_if<av::Obj>();
      if (!param) continue;
      const auto id = quelmar::field_element_id(*param, "m_paramId");
      std::optional<bool>* end = id == kBubbleEnd1 ? &end1 : id == kBubbleEnd2 ? &end2 : nullptr;
      if (!end) continue;
      const ArchiveValue* value = param->field("m_value");
      // A later entry for the same id replaces an earlier one, and one whose value is not an
      // integer clears it again.
      const auto* number = value ? value->get_if<av::Int>() : nullptr;
      *end = number ? std::optional(number->value != 0) : std::nullopt;
    }
  }
  if (!end1 || !end2) return std::nullopt;
  return std::pair{*end1, *end2};
}

std::optional<double> tag_symbol_radius(const Object& symbol_root) {
  const Object* outline = object_field(symbol_root, "m_outline");
  const ArchiveValue* minmax = outline ? outline->field("m_minmax") : nullptr;
  const auto* list = minmax ? minmax->get_if<av::List>() : nullptr;
  if (!list || list->items.size() != 2) return std::nullopt;
  const auto lo = point_3d(&list->items[0]);
  const auto hi = point_3d(&list->items[1]);
  if (!lo || !hi) return std::nullopt;
  const double w = (*hi)[0] - (*lo)[0];
  // The second corner must lie w above the first in y, making the outline square, and level with
  // it in z. Corners (-0.02, -0.02, 0) and (0.02, 0.02, 0) give radius 0.02. The negated
  // comparisons turn NaN away too.
  if (!(w > 0) || !(std::abs((*lo)[1] - (*hi)[1] + w) < 1e-8) ||
      !(std::abs((*lo)[2] - (*hi)[2]) < 1e-8))
    return std::nullopt;
  return w / 2;
}

std::optional<DatumHead> read_datum_head(const quelmar::DecodedRecord& symbol) {
  const Object* root = symbol.root();
  if (!root) return std::nullopt;
  std::vector<Object> labels;
  // Stored order is kept because the later of two equal labels wins.
  for (const std::uint64_t position : symbol.field_pointer_targets(0, "m_tagNoteData"))
    if (position < symbol.objects.size()) labels.push_back(symbol.objects[position].object);
  return read_datum_head(labels, *root);
}

// A label that does not read is skipped without failing the head. read_head_label admits just two
// parameter ids, so whatever is not the name is the elevation. The font sizes stay unset here.
std::optional<DatumHead> read_datum_head(std::span<const Object> labels, const Object& outline) {
  DatumHead out;
  out.radius = tag_symbol_radius(outline);
  // Of equal labels the last.
  for (const Object& note : labels)
    if (auto label = read_head_label(note))
      (label->param_id == kDatumTextParameter ? out.name : out.elevation) = std::move(*label);
  if (!out.name && !out.radius) return std::nullopt;
  return out;
}

std::optional<std::int64_t> datum_head_symbol_id(const quelmar::DecodedRecord& type) {
  const Object* root = type.root();
  return root ? quelmar::positive_field_element_id(*root, "m_familyTagId") : std::nullopt;
}

std::optional<HeadLabel> read_head_label(const quelmar::DecodedRecord& symbol,
                                         std::uint64_t position) {
  if (position >= symbol.objects.size()) return std::nullopt;
  return read_head_label(symbol.objects[position].object);
}

// All or nothing: one required piece missing refuses the label, and so does a formatting list that
// is empty or has a second entry.
std::optional<HeadLabel> read_head_label(const Object& label) {
  const ArchiveValue* formatting = label.field("m_paramDataFormattingArr");
  const auto* list = formatting ? formatting->get_if<av::List>() : nullptr;
  const Object* entry =
      list && list->items.size() == 1 ? list->items[0].get_if<av::Obj>() : nullptr;
  if (!entry) return std::nullopt;
  HeadLabel out;
  const auto param = quelmar::field_element_id(*entry, "m_paramId");
  // An absent id compares unequal to both constants and leaves here, so the optional holds a value
  // when dereferenced next.
  if (param != kLevelElevationParameter && param != kDatumTextParameter) return std::nullopt;
  out.param_id = *param;
  const ArchiveValue* calculated = entry->field("m_oCalculatedValue");
  // The field has to be stored and hold the null value; a label without the field is refused as
  // well.
  if (!calculated || !calculated->is<av::Null>()) return std::nullopt;
  const Object* format = object_field(*entry, "m_formatOptions");
  const std::string* prefix = quelmar::text_field(*entry, "m_prefix");
  const std::string* suffix = quelmar::text_field(*entry, "m_suffix");
  if (!format || !prefix || !suffix) return std::nullopt;
  out.format_options = *format;
  out.prefix = *prefix;
  out.suffix = *suffix;
  const auto origin = point_3d(label.field("m_orig"));
  const auto height = quelmar::number_of(label.field("m_height"));
  const auto flags = quelmar::int_of(label.field("m_flags"));
  const auto type = quelmar::field_element_id(label, "m_attrId");
  // Flags of 0 pass, since only their presence is tested, while a height that is zero, negative,
  // infinite or NaN is refused.
  if (!origin || !height || !(*height > 0) || !std::isfinite(*height) || !flags || !type)
    return std::nullopt;
  out.origin = *origin;
  out.height = *height;
  out.flags = *flags;
  out.type_id = *type;
  return out;
}

std::vector<DatumExtent> read_datum_extents(const quelmar::DecodedRecord& extent,
                                            const quelmar::ClassTable& classes) {
  std::vector<DatumExtent> out;
  const Object* root = extent.root();
  if (!root || extent.pointer_targets.empty()) return out;
  // The entries' pointers are the root's, counted in field and item order.
  std::size_t before = 0;
  const ArchiveValue* extents = nullptr;
  for (const quelmar::ObjectField& field : root->fields) {
    if (field.name_text() == "m_idExtents") {
      extents = &field.value;
      break;
    }
    before += field.value.count_pointers();
  }
  const auto* list = extents ? extents->get_if<av::List>() : nullptr;
  if (!list) return out;
  const auto& targets = extent.pointer_targets[0];
  for (const ArchiveValue& item : list->items) {
    // The count moves on before anything can skip the item, or later items would take the wrong
    // targets. With 2 pointers in earlier fields and items holding 3 and 2, the first owns targets
    // 2 to 4 and the second 5 and 6.
    const std::size_t own = item.count_pointers();
    const std::size_t first = before;
    before += own;
    const Object* entry = item.get_if<av::Obj>();
    const ArchiveValue* first_field = entry ? entry->field("first") : nullptr;
    const auto datum = first_field ? quelmar::element_id_of_value(*first_field) : std::nullopt;
    if (!datum) continue;
    // One item may yield several extents or none, as targets of other classes are passed over.
    for (std::size_t i = first; i < first + own && i < targets.size(); ++i) {
      if (targets[i] >= extent.objects.size()) continue;
      const Object& rec = extent.objects[targets[i]].object;
      if (!class_is(classes, rec, "DatumPlaneRec")) continue;
      if (auto read = read_datum_extent(*datum, extent, targets[i], rec))
        out.push_back(std::move(*read));
    }
  }
  return out;
}

// The override bits are the one field an extent cannot do without. The position must be the index
// of the object within the record, because the leaders are looked up from it.
std::optional<DatumExtent> read_datum_extent(std::int64_t datum_id,
                                             const quelmar::DecodedRecord& extent,
                                             std::uint64_t position, const Object& object) {
  const ArchiveValue* overrides = object.field("m_endBubbleOverrides");
  const auto* bits = overrides ? overrides->get_if<av::Int>() : nullptr;
  if (!bits) return std::nullopt;
  DatumExtent out;
  out.datum_id = datum_id;
  out.free_end_offset = offset(object, bits->value, 0x10, "m_freeEnd", "m_freeEnd3d");
  out.bubble_end_offset = offset(object, bits->value, 0x20, "m_bubbleEnd", "m_bubbleEnd3d");
  // Kept whatever the bits say, but as a pair: one missing or non-finite end drops both.
  const auto free_own = quelmar::number_of(object.field("m_freeEnd3d"));
  const auto bubble_own = quelmar::number_of(object.field("m_bubbleEnd3d"));
  if (free_own && bubble_own && std::isfinite(*free_own) && std::isfinite(*bubble_own))
    out.own_ends = std::array<double, 2>{*free_own, *bubble_own};
  // Bits 0 and 1 hold the code of end 1, bits 2 and 3 that of end 2. For 0x19 they give 1 (Show)
  // and 2 (Hide), and as 0x10 is set but 0x20 is not, only the free end can have an offset.
  out.end1_bubble = bubble(bits->value & 3);
  out.end2_bubble = bubble((bits->value >> 2) & 3);
  out.free_end_leader = read_datum_leader(extent, position, "m_pFreeEndLeader");
  out.leader = read_datum_leader(extent, position, "m_pLeader");
  return out;
}

// One point that does not read drops the whole leader.
std::optional<DatumLeader> read_datum_leader(const quelmar::DecodedRecord& record,
                                             std::uint64_t position, std::string_view field) {
  const Object* leader = quelmar::single_pointed_object(record, position, field);
  if (!leader) return std::nullopt;
  const auto end = point_3d(leader->field("m_end"));
  const auto elbow = point_3d(leader->field("m_elbow"));
  const auto anchor = point_3d(leader->field("m_anchor"));
  if (!end || !elbow || !anchor) return std::nullopt;
  return DatumLeader{*end, *elbow, *anchor};
}

}  // namespace dorvek::native_sheet
