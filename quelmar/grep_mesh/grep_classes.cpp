#include "quelmar/grep_mesh/grep_classes.hpp"

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "quelmar/archive/class_queries.hpp"
#include "quelmar/archive/named_field_lookup.hpp"
#include "quelmar/grep_mesh/edge_byte_layout.hpp"
#include "quelmar/grep_mesh/face_byte_layout.hpp"
#include "quelmar/grep_mesh/geometry_fields.hpp"
#include "quelmar/grep_mesh/loop_byte_layout.hpp"
#include "quelmar/grep_mesh/plane_byte_layout.hpp"

namespace quelmar {

namespace {

constexpr std::array<std::pair<std::string_view, NodeKind>, 10> kExactClasses{{
    {"Plane", NodeKind::Plane},
    {"CylSurf", NodeKind::CylSurf},
    {"ConeSurf", NodeKind::ConeSurf},
    {"SurfRev", NodeKind::SurfRev},
    {"RuledSurf", NodeKind::RuledSurf},
    {"HermiteSurf", NodeKind::HermiteSurf},
    {"GHermiteSpline", NodeKind::HermiteSpline},
    {"GArc", NodeKind::Arc},
    {"GLine", NodeKind::Line},
    {"GEllipse", NodeKind::Ellipse},
}};

constexpr std::array<std::pair<std::string_view, NodeKind>, 9> kInheritedClasses{{
    {"GFilter", NodeKind::Filter},
    {"GGroup", NodeKind::Group},
    {"GBRep", NodeKind::Brep},
    {"GPolyMesh", NodeKind::PolyMesh},
    {"GInstance", NodeKind::Instance},
    {"GConditionCut", NodeKind::ConditionCut},
    {"GConditionDir", NodeKind::ConditionDir},
    {"GConditionInt", NodeKind::ConditionInt},
    {"GConditionSelected", NodeKind::ConditionSelected},
}};

// The exact 64-bit threshold of directional conditions (not π/1800).
constexpr double kDirThreshold = 0.001745329251994328;

// Classes no node of a real file is made of, whose objects a graphics
// record holds by the thousand: the faces, loops and edges of solids, the
// surfaces their faces lie on and the fillings of faces.
constexpr std::string_view kNarrowedClasses[] = {"GEdgeLoop", "GEdge", "Surface", "GFilling",
                                                 "GFace"};

}  // namespace

std::span<const std::string_view> GrepClasses::narrowed_class_names() { return kNarrowedClasses; }

GrepClasses GrepClasses::from_class_table(ClassTable table) {
  return from_class_table(std::make_shared<const ClassTable>(std::move(table)));
}

GrepClasses GrepClasses::borrowing_class_table(const ClassTable& table) {
  // A pointer that owns nothing: the caller keeps the table.
  return from_class_table(std::shared_ptr<const ClassTable>(std::shared_ptr<void>(), &table));
}

namespace {

// What the meshing takes of a table's classes: each class's kind and bits
// and the byte layouts of its edges, planes, faces and loops. The table's alone,
// kept with it (none of it holds the table).
struct GrepClassFacts {
  std::vector<std::uint8_t> class_bits;
  std::shared_ptr<const EdgeByteLayout> edge_layout;
  std::shared_ptr<const PlaneByteLayout> plane_layout;
  std::shared_ptr<const FaceByteLayout> face_layout;
  std::shared_ptr<const LoopByteLayout> loop_layout;
};

GrepClassFacts grep_class_facts(const ClassTable& t) {
  GrepClassFacts out;
  out.edge_layout = edge_byte_layout(t);
  out.plane_layout = plane_byte_layout(t);
  out.face_layout = face_byte_layout(t);
  out.loop_layout = loop_byte_layout(t);
  // The kind each of the named classes gives, by tag: a class is of its own
  // exact kind, else of the kind of its nearest named ancestor. A table of
  // thousands of classes was searched name by name for each ancestor of
  // each class, on every open.
  constexpr std::size_t kTags = std::size_t{1} << 16;
  std::vector<NodeKind> exact(kTags, NodeKind::None);
  std::vector<NodeKind> inherited(kTags, NodeKind::None);
  // Where two names share a tag, the first of its list gives the kind, as
  // the search by name took it.
  for (auto it = kExactClasses.rbegin(); it != kExactClasses.rend(); ++it)
    if (const auto tag = t.tag_of(it->first)) exact[*tag] = it->second;
  for (auto it = kInheritedClasses.rbegin(); it != kInheritedClasses.rend(); ++it)
    if (const auto tag = t.tag_of(it->first)) inherited[*tag] = it->second;

  // By tag, the flags a class gives itself and every class derived from
  // it; each class's lineage is walked once for all of them.
  std::vector<std::uint8_t> base_bits(t.classes.size() + kFirstClassTag, 0);
  for (const std::string_view name : {"GFace", "GEdgeLoop", "GEdge"})
    if (const auto tag = t.tag_of(name)) base_bits[*tag] |= GrepClasses::kFacePartBit;
  for (const std::string_view name : kNarrowedClasses)
    if (const auto tag = t.tag_of(name)) base_bits[*tag] |= GrepClasses::kNarrowedBit;
  // Narrowed too: one met as a node is read again whole.
  if (const auto tag = t.tag_of("GFilling")) base_bits[*tag] |= GrepClasses::kBareBit;
  // Derived as `ClassTable::derives_from` tells it: by the traced lineage.
  const std::vector<std::uint8_t> lineage_bits = lineage_marks(t, base_bits);
  out.class_bits.assign(t.classes.size(), 0);
  for (std::size_t index = 0; index < t.classes.size(); ++index) {
    const auto tag = static_cast<std::uint16_t>(index + kFirstClassTag);
    const std::optional<ClassLineage> lineage = t.lineage_of(tag);
    NodeKind kind = exact[tag];
    if (kind == NodeKind::None) {
      const std::vector<std::uint16_t> computed =
          lineage ? std::vector<std::uint16_t>{} : t.ancestry(tag);
      const std::span<const std::uint16_t> ancestry =
          lineage ? lineage->ancestry : std::span<const std::uint16_t>(computed);
      // Nearest ancestor first: a class derived from GFilter (itself a
      // GGroup) is a filter.
      for (auto it = ancestry.rbegin(); it != ancestry.rend() && kind == NodeKind::None; ++it)
        kind = inherited[*it];
    }
    static_assert(static_cast<std::uint8_t>(NodeKind::Ellipse) <= GrepClasses::kKindBits);
    const auto bits = static_cast<std::uint8_t>(base_bits[tag] | lineage_bits[index]);
    out.class_bits[index] = static_cast<std::uint8_t>(bits | static_cast<std::uint8_t>(kind));
  }
  // The faces and loops read from their bytes: exactly the classes their
  // layouts read (stored alike, each narrowed as a face part).
  const auto bare = [&](std::span<const std::uint16_t> tags) {
    for (const std::uint16_t tag : tags)
      if (tag >= kFirstClassTag && std::size_t{tag} - kFirstClassTag < out.class_bits.size()) {
        // Only a narrowed class: the walk reads one it meets as a node
        // again whole, which it does for narrowed classes alone.
        std::uint8_t& bits = out.class_bits[tag - kFirstClassTag];
        if (bits & GrepClasses::kNarrowedBit) bits |= GrepClasses::kBareBit;
      }
  };
  if (out.face_layout && out.face_layout->links) bare(out.face_layout->face_tags);
  if (out.loop_layout) bare(out.loop_layout->loop_tags);
  return out;
}

}  // namespace

GrepClasses GrepClasses::from_class_table(std::shared_ptr<const ClassTable> table) {
  GrepClasses out;
  out.table = std::move(table);
  const ClassTable& t = *out.table;
  // Worked out once per table, where every open of its files worked them
  // out again: the classes' kinds over every lineage, and the layouts.
  const auto facts = t.derived.get_or_make<GrepClassFacts>([&t] { return grep_class_facts(t); });
  out.class_bits = facts->class_bits;
  out.class_bits_owner = facts;
  out.edge_layout = facts->edge_layout;
  out.plane_layout = facts->plane_layout;
  out.face_layout = facts->face_layout;
  out.loop_layout = facts->loop_layout;
  return out;
}

GraphicsInfoTest test_graphics_info(const Object& node) {
  if (node.fields.empty()) return {};
  const ArchiveValue* info_value = last_field_named(node, "m_GInfo"_field);
  const auto* info = info_value ? info_value->get_if<av::Obj>() : nullptr;
  if (!info || info->fields.empty()) return {};
  // Both numbers in one pass from the last field on (the last of a name
  // wins, as `read_int_field` takes it): a lookup of each walked the
  // fields twice, for every node the quiet test and the walk ask.
  const FieldName flags_name = "m_flags"_field;
  const FieldName command_name = "m_controlCommand"_field;
  const ArchiveValue* flags = nullptr;
  const ArchiveValue* command = nullptr;
  for (std::size_t i = info->fields.size(); i != 0 && (!flags || !command); --i) {
    const ObjectField& field = info->fields[i - 1];
    if (!flags && field.name == flags_name) flags = &field.value;
    if (!command && field.name == command_name) command = &field.value;
  }
  const auto* flags_int = flags ? flags->get_if<av::Int>() : nullptr;
  const auto* command_int = command ? command->get_if<av::Int>() : nullptr;
  GraphicsInfoTest out;
  if (flags_int) out.flags = flags_int->value;
  out.visible =
      graphics_info_shows(flags_int ? flags_int->value : 0, command_int ? command_int->value : 0);
  return out;
}

bool node_visible(const Object& node) { return test_graphics_info(node).visible; }

bool GrepClasses::condition_holds(const Object& condition) const {
  const ArchiveValue* negate_value = last_field_named(condition, "m_negateDirCondition"_field);
  const auto* negate_bool = negate_value ? negate_value->get_if<av::Bool>() : nullptr;
  const bool negate = negate_bool && negate_bool->value;
  const std::int64_t comp = read_int_field(condition, "m_comp"_field).value_or(-1);
  if (condition.tag < kFirstClassTag ||
      static_cast<std::size_t>(condition.tag - kFirstClassTag) >= class_bits.size())
    return true;
  switch (kind_of(condition.tag)) {
    case NodeKind::ConditionCut: return negate;
    case NodeKind::ConditionDir: {
      const ArchiveValue* dir_value = last_field_named(condition, "m_dir"_field);
      const auto dir = dir_value ? dir_value->xyz() : std::nullopt;
      if ((comp != 10 && comp != 11) || !dir) return negate;
      const double d =
          direction[0] * (*dir)[0] + direction[1] * (*dir)[1] + direction[2] * (*dir)[2];
      const bool test = comp == 10 ? d >= kDirThreshold : d <= -kDirThreshold;
      return test != negate;
    }
    case NodeKind::ConditionInt: {
      if (condition.fields.empty()) return false;
      const std::int64_t param = read_int_field(condition, "m_param"_field).value_or(-1);
      const std::int64_t value = read_int_field(condition, "m_value"_field).value_or(0);
      std::int64_t p = 0;
      switch (param) {
        case 1: p = 4; break;
        case 3: p = static_cast<std::int64_t>(mode); break;
        case 6: p = 0; break;
        case 7: return true;
        default: return false;
      }
      if (comp == 3) return p == value;
      if (comp == 0) return p != value;
      return false;
    }
    case NodeKind::ConditionSelected: return false;
    default: return true;
  }
}

bool all_conditions_hold(const GrepClasses& grep, const DecodedRecord& record,
                         std::span<const std::uint64_t> positions) {
  for (const std::uint64_t p : positions) {
    if (p >= record.objects.size()) continue;
    if (!grep.condition_holds(record.objects[p].object)) return false;
  }
  return true;
}

}  // namespace quelmar
