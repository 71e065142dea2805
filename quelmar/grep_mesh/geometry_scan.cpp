#include "quelmar/grep_mesh/geometry_scan.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "quelmar/archive/class_queries.hpp"
#include "quelmar/archive/named_field_index.hpp"
#include "quelmar/grep_mesh/element_info_reader.hpp"
#include "quelmar/grep_mesh/fact_object_classes.hpp"
#include "quelmar/grep_mesh/graphics_reader_fields.hpp"
#include "quelmar/grep_mesh/plain_root_layout.hpp"
#include "quelmar/grep_mesh/record_pass_batches.hpp"
#include "quelmar/grep_mesh/value_set_layout.hpp"
#include "quelmar/grep_mesh/view_mass_visibility.hpp"

namespace quelmar {

GeometryScan::GeometryScan(const GeometryScan& other) = default;
GeometryScan::GeometryScan(GeometryScan&& other) noexcept = default;
GeometryScan& GeometryScan::operator=(const GeometryScan& other) = default;
GeometryScan& GeometryScan::operator=(GeometryScan&& other) noexcept = default;
GeometryScan::~GeometryScan() = default;

namespace {

// The classes whose records say something about levels, types, parameters,
// phases, views or direct shapes even when they have no graphics.
constexpr std::array<std::string_view, 9> kInfoClasses = {
    "Level",        "Symbol",       "Family", "ElemTypeObj", "ParamElem",
    "ParamBinding", "ProjectPhase", "DBView", "DirectShape"};

// Which classes are or derive from each group of bases, by class tag − 12:
// one walk up each class's ancestry for every group at once (a walk per
// base took a dozen walks over the whole table, half the scan's set-up).
struct DerivedFlags {
  std::vector<bool> element, graphics, type, info, whole_facts;
};

DerivedFlags derived_flags(const ClassTable& table) {
  enum : std::uint8_t { kElement = 1, kGraphics = 2, kType = 4, kInfo = 8, kWholeFacts = 16 };
  const std::size_t count = table.classes.size();
  std::vector<std::uint8_t> base_groups(count + kFirstClassTag, 0);  // by tag
  std::uint8_t present = 0;
  const auto mark = [&](std::string_view name, std::uint8_t group) {
    const auto tag = table.tag_of(name);
    if (!tag || *tag < kFirstClassTag || std::size_t{*tag} - kFirstClassTag >= count) return;
    base_groups[*tag] |= group;
    present |= group;
  };
  mark("Element", kElement);
  mark("GRep", kGraphics);
  mark("Symbol", kType);
  for (const std::string_view name : kInfoClasses) mark(name, kInfo);
  // A wall's information and a host type's layers read deep into their
  // records; so do the classes the information names.
  for (const std::string_view name : kWholeRecordInfoClasses) mark(name, kWholeFacts);
  mark("HostObjAttr", kWholeFacts);
  DerivedFlags out;
  // A group whose base the table lacks has no flags at all, as a class
  // mask of a missing base.
  for (auto [flags, group] : {std::pair{&out.element, kElement},
                              std::pair{&out.graphics, kGraphics}, std::pair{&out.type, kType}})
    if (present & group) flags->assign(count, false);
  out.info.assign(count, false);
  out.whole_facts.assign(count, false);
  const std::vector<std::uint8_t> class_groups = lineage_marks(table, base_groups);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t groups = class_groups[i];
    if (groups & kElement) out.element[i] = true;
    if (groups & kGraphics) out.graphics[i] = true;
    if (groups & kType) out.type[i] = true;
    if (groups & kInfo) out.info[i] = true;
    if (groups & kWholeFacts) out.whole_facts[i] = true;
  }
  return out;
}

}  // namespace

void GeometryScan::set_root_reader(ElementRootReader* reader) {
  root_reader = reader;
  root_classes.assign(reader ? classes().classes.size() : 0, false);
  for (std::size_t i = 0; i < root_classes.size(); ++i)
    root_classes[i] = reader->wants_root(static_cast<std::uint16_t>(i + kFirstClassTag));
}

namespace {

// The classes of the type records a walk holds (see `hold_type_records`),
// from the scan's class flags and tags.
std::vector<bool> held_type_class_flags(const GeometryScan& scan, bool family_document) {
  const ClassTable& table = scan.classes();
  // By tag, whether a class is one of the bases below; each class's lineage
  // is then walked once for all of them (`lineage_marks`).
  enum : std::uint8_t { kHeldKind = 1, kGivenApart = 2 };
  std::vector<std::uint8_t> base_marks(table.classes.size() + kFirstClassTag, 0);
  const auto mark = [&](std::optional<std::uint16_t> base, std::uint8_t group) {
    if (base && *base < base_marks.size()) base_marks[*base] |= group;
  };
  const GeometryScan::ElementPassTags& tags = scan.element_pass_tags;
  // A parameter's or a datum's record gives facts beside a type's ones:
  // such a class is never held, whatever it derives from. Nor are phases
  // (their names), bindings, direct shapes (their information builds walls
  // at open) or the 3D views and their exclusions (which masses are drawn).
  mark(tags.host_type, kGivenApart);
  mark(table.tag_of("ParamElem"), kGivenApart);
  mark(table.tag_of("DatumPlane"), kGivenApart);
  // The types of families are what placed elements are: an element's type
  // is asked for as soon as the model is built, so they are decoded in the
  // walk as before.
  mark(table.tag_of("FamilySymbol"), kGivenApart);
  mark(tags.phase, kGivenApart);
  mark(tags.binding, kGivenApart);
  mark(table.tag_of("DirectShape"), kGivenApart);
  mark(tags.view3d, kGivenApart);
  mark(tags.view_exclusions, kGivenApart);
  // Views and families give the open nothing but what their roots hold
  // (what the root reader takes): their names, parameters and information
  // are read when asked. A family document's finish reads the names of its
  // families (which one owns the document), so it holds none of them.
  mark(table.tag_of("DBView"), kHeldKind);
  if (!family_document) mark(tags.family, kHeldKind);
  const std::vector<std::uint8_t> class_groups = lineage_marks(table, base_marks);
  std::vector<bool> held(scan.type_classes.size(), false);
  for (std::size_t i = 0; i < held.size(); ++i) {
    const auto tag = static_cast<std::uint16_t>(i + kFirstClassTag);
    const std::uint8_t groups = i < class_groups.size() ? class_groups[i] : 0;
    const bool kind = scan.type_classes[i] || (groups & kHeldKind) != 0;
    held[i] = kind && class_flag(scan.info_classes, tag) && (groups & kGivenApart) == 0;
  }
  return held;
}

}  // namespace

// Worked out once per table, where every open walked each of its thousands
// of lineages again for them.
struct HeldTypeClasses {
  std::vector<bool> in_project, in_family;
};

void GeometryScan::hold_type_records(HeldTypeFacts::Reopen reopen) {
  const bool in_family = family_document.has_value();
  if (held_by_table)
    held_type_classes = in_family ? held_by_table->in_family : held_by_table->in_project;
  else
    held_type_classes = held_type_class_flags(*this, in_family);
  held_reopen = std::move(reopen);
}

std::optional<GeometryScan> GeometryScan::create(std::shared_ptr<const ClassTable> table) {
  if (!table || !table->tag_of("GRep")) return std::nullopt;
  GeometryScan scan;
  // The table's alone: worked out once per table, where every open of its
  // files walked each of its thousands of lineages again.
  const auto flags =
      table->derived.get_or_make<DerivedFlags>([&table] { return derived_flags(*table); });
  scan.element_classes = flags->element;
  scan.graphics_classes = flags->graphics;
  scan.type_classes = flags->type;
  scan.info_classes = flags->info;
  scan.whole_fact_classes = flags->whole_facts;
  scan.fact_objects = std::make_shared<const FactObjectClasses>(table, element_fact_reads());
  scan.plain_roots = std::make_shared<const PlainRootLayouts>(table);
  scan.info_root_layouts =
      std::make_shared<const FieldNameLayouts>(*table, element_info_root_names());
  scan.value_set_layouts = std::make_shared<const ValueSetLayouts>(table);
  scan.material_tag = table->tag_of("MaterialElem");
  scan.appearance_tag = table->tag_of("AppearanceAssetElem");
  scan.design_option_set_tag = table->tag_of("DesignOptionSet");
  const ViewTags views = ViewTags::of(*table);
  scan.element_pass_tags = {table->tag_of("Level"),
                            table->tag_of("VWall"),
                            table->tag_of("SWall"),
                            table->tag_of("ProjectPhase"),
                            table->tag_of("ParamBinding"),
                            table->tag_of("HostObjAttr"),
                            table->tag_of("Family"),
                            views.view3d,
                            views.exclusions};
  scan.wall_object_classes = WallObjectClasses::with_kinds_by_tag(*table);
  scan.grep = GrepClasses::from_class_table(table);
  scan.held_by_table = table->derived.get_or_make<HeldTypeClasses>([&scan] {
    return HeldTypeClasses{held_type_class_flags(scan, false), held_type_class_flags(scan, true)};
  });
  scan.graphics_fields =
      graphics_reader_fields(std::move(table), scan.grep.edge_layout.get(),
                             scan.grep.plane_layout.get(), scan.grep.face_layout.get());
  return scan;
}

}  // namespace quelmar
