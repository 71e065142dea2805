// The element-record pass: every element record's class tag is noted, and
// the records that matter for the model (elements with graphics, the
// information classes, materials, appearance assets, design option sets)
// are decoded on the pool and reduced to their facts, merged in record
// order.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_invoke.h>

#include "quelmar/access/instance_move_blocker.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/archive/named_field_index.hpp"
#include "quelmar/archive/named_field_lookup.hpp"
#include "quelmar/base/check.hpp"
#include "quelmar/grep_mesh/compound_structure.hpp"
#include "quelmar/grep_mesh/direct_shape_app_data.hpp"
#include "quelmar/grep_mesh/element_info_reader.hpp"
#include "quelmar/grep_mesh/element_placement.hpp"
#include "quelmar/grep_mesh/fact_object_classes.hpp"
#include "quelmar/grep_mesh/geometry_fields.hpp"
#include "quelmar/grep_mesh/geometry_scan.hpp"
#include "quelmar/grep_mesh/held_appearances.hpp"
#include "quelmar/grep_mesh/last_element_lists.hpp"
#include "quelmar/grep_mesh/left_value_sets.hpp"
#include "quelmar/grep_mesh/material_colours.hpp"
#include "quelmar/grep_mesh/parameter_records.hpp"
#include "quelmar/grep_mesh/record_pass_batches.hpp"
#include "quelmar/grep_mesh/record_pass_support.hpp"
#include "quelmar/grep_mesh/value_set_layout.hpp"
#include "quelmar/grep_mesh/view_mass_visibility.hpp"
#include "quelmar/grep_mesh/wall_record_readers.hpp"
#include "quelmar/grep_mesh/word_sort.hpp"
#include "quelmar/visitors/record_visitors.hpp"

namespace quelmar {

namespace {

using namespace record_pass;

const OverrideLengths kNoOverrides;

// The reads' pointers the pass asks every root's class for, found among
// them once for a batch.
struct RootThroughs {
  FactObjectClasses::Through instance_info;
  FactObjectClasses::Through shape_data;

  static std::optional<RootThroughs> of(const GeometryScan& scan) {
    if (!scan.fact_objects) return std::nullopt;
    return RootThroughs{scan.fact_objects->through(kInstanceInfoField),
                        scan.fact_objects->through(kShapeDataField)};
  }
};

// The classes that declare the mark, where the scan tells objects by
// their classes.
std::optional<FactObjectClasses::Holders> mark_holders(const GeometryScan& scan) {
  if (!scan.fact_objects) return std::nullopt;
  return scan.fact_objects->holders_of(kMarkField);
}

// The tags of the classes whose records the job treats apart.
struct JobTags {
  std::optional<std::uint16_t> level;
  std::optional<std::uint16_t> wall;  // "VWall"
  std::optional<std::uint16_t> phase;
  std::optional<std::uint16_t> binding;
  std::optional<std::uint16_t> host_type;  // "HostObjAttr": wall, floor and roof types
  ViewTags views;
  std::optional<std::uint16_t> family;
  ElementInfoClasses info;
  std::optional<RootThroughs> throughs;  // none where the scan has no fact objects

  static JobTags of(const GeometryScan& scan) {
    const auto& t = scan.element_pass_tags;
    return {t.level,
            t.vwall,
            t.phase,
            t.binding,
            t.host_type,
            ViewTags{t.view3d, t.view_exclusions},
            t.family,
            ElementInfoClasses{t.vwall, scan.wall_object_classes, nullptr, mark_holders(scan)},
            RootThroughs::of(scan)};
  }
};

bool derives(const ClassTable& table, std::uint16_t tag, std::optional<std::uint16_t> base) {
  return base && table.class_def(tag) && table.derives_from(tag, *base);
}

std::optional<ParamBindingMeta> binding_of(const Object& root) {
  const auto param = field_element_id(root, "m_paramId");
  const auto category = field_element_id(root, "m_categoryId");
  if (!param || !category) return std::nullopt;
  // Only a stored 0 makes it a type binding.
  const bool instance = int_of(last_field_named(root, "m_elemOrSymbol"_field)) != 0;
  return ParamBindingMeta{*param, *category, instance};
}

// Tags of the classes whose records must decode whole to be trusted: a
// wall read partially would give a wrong axis or join.
struct StrictTags {
  std::optional<std::uint16_t> swall;
  std::optional<std::uint16_t> vwall;
  std::optional<std::uint16_t> appearance;

  bool contains(std::uint16_t tag) const {
    return tag == swall || tag == vwall || tag == appearance;
  }
};

constexpr std::string_view kNameField = "m_name";
constexpr std::string_view kNamePointers[] = {"m_symbolInfo", kShapeDataField};
constexpr NestedFieldRead kNameNestedReads[] = {{kNamePointers[0], kNameField},
                                                {kNamePointers[1], kNameField}};

// What a placed element's root is asked besides its information, by its
// place in `kPlacedRootNames`: found in the information's walk of the root.
enum PlacedName : std::size_t {
  kPlacedFamily,
  kPlacedUnplacedOwner,
  kPlacedOwnerElement,
  kPlacedOwnerView,
  kPlacedDemolishedPhase,
  kPlacedCutting,
  kPlacedDesignOption,
};
static_assert(std::size(kPlacedRootNames) == kPlacedDesignOption + 1);
static_assert(kPlacedRootNames[kPlacedFamily] == "m_famId" &&
              kPlacedRootNames[kPlacedUnplacedOwner] == "m_unplacedOwnerId" &&
              kPlacedRootNames[kPlacedOwnerElement] == "m_ownerElemId" &&
              kPlacedRootNames[kPlacedOwnerView] == "m_ownerDBViewId" &&
              kPlacedRootNames[kPlacedDemolishedPhase] == "m_demolishedPhaseId" &&
              kPlacedRootNames[kPlacedCutting] == "m_cutting" &&
              kPlacedRootNames[kPlacedDesignOption] == "m_designOptionId");

// Each of `kPlacedRootNames` at its place among the information's root
// names.
const std::array<std::size_t, std::size(kPlacedRootNames)>& placed_places() {
  static const auto places = [] {
    std::array<std::size_t, std::size(kPlacedRootNames)> at{};
    for (std::size_t i = 0; i < at.size(); ++i) {
      at[i] = element_info_root_names().find(FieldName::of(kPlacedRootNames[i]));
      QUELMAR_CHECK(at[i] != FieldNameSet::kNotFound,
                    "the information's root names hold the placed ones");
    }
    return at;
  }();
  return places;
}

// What ties a placed element to another or leaves it out, from its root's
// index and the information read from it, which holds the demolition phase
// and the design option as they are read here (each a set id of its field).
void read_placed_ties(const NamedFieldIndex& fields, const ElementInfo& info,
                      bool collect_demolished, ElementFacts& facts) {
  const auto& places = placed_places();
  const auto set_id = [&](PlacedName name) { return fields.positive_id(places[name]); };
  const auto family = set_id(kPlacedFamily);
  std::optional<LeftOutReason> other_owner;
  for (const auto& [owner, tie] : {std::pair{kPlacedUnplacedOwner, LeftOutReason::UnplacedOwner},
                                   std::pair{kPlacedOwnerElement, LeftOutReason::OwnerElement},
                                   std::pair{kPlacedOwnerView, LeftOutReason::OwnerView}}) {
    if (set_id(owner)) {
      other_owner = tie;
      break;
    }
  }
  const bool owned_otherwise = other_owner.has_value();
  const bool owned = family || owned_otherwise;
  const bool demolished_phase = info.demolished_phase().has_value();
  if (family)
    facts.not_placed_tie = LeftOutReason::Family;
  else if (other_owner)
    facts.not_placed_tie = other_owner;
  else if (demolished_phase)
    facts.not_placed_tie = LeftOutReason::Demolished;
  if (family && !owned_otherwise && !demolished_phase) facts.owner_family = family;
  if (const ArchiveValue* cutting = fields.last(places[kPlacedCutting]))
    facts.cutting = cutting->eq(av::Bool{true});
  facts.demolished = demolished_phase && !owned && collect_demolished;
  facts.design_option = info.design_option();
}

template <class T>
std::unique_ptr<T> boxed(std::optional<T> value) {
  return value ? std::make_unique<T>(std::move(*value)) : nullptr;
}

ElementFacts element_facts(const GeometryScan& scan, const ElementCandidate& candidate,
                           const DecodedRecord& record, const JobTags& tags,
                           const LeftValueSets& left) {
  const Object& root = *record.root();
  ElementFacts facts;
  facts.id = static_cast<std::int64_t>(candidate.span->id);
  if (candidate.tag == scan.appearance_tag) {
    facts.appearance_asset = true;
    facts.appearance_colour = appearance_colour(record);
    return facts;
  }
  if (candidate.tag == scan.material_tag) {
    facts.material = boxed(material_facts(record, facts.id));
    if (facts.material) facts.name = facts.material->name;
  }
  if (candidate.tag == scan.design_option_set_tag || candidate.info_class)
    facts.class_facts = std::make_unique<RecordClassFacts>();
  if (candidate.tag == scan.design_option_set_tag)
    facts.class_facts->main_design_option = set_id_field(root, "m_mainDesignOption"_field);
  if (candidate.info_class) {
    const ClassTable& classes = scan.classes();
    RecordClassFacts& of_class = *facts.class_facts;
    if (auto name = element_record_name(record)) facts.name = std::move(name);
    if (derives(classes, candidate.tag, tags.phase))
      if (const std::string* phase = text_field(root, "m_name"); phase && !phase->empty())
        of_class.phase_name = *phase;
    if (derives(classes, candidate.tag, tags.binding)) of_class.binding = binding_of(root);
    if (derives(classes, candidate.tag, tags.host_type))
      of_class.compound_type = boxed(read_compound_type(record));
    of_class.type_params = read_type_params(record);
    of_class.param_def = boxed(read_param_def(record, facts.name));
    if (of_class.param_def && of_class.param_def->name) facts.name = of_class.param_def->name;
    of_class.family = set_id_field(root, "m_familyId"_field);
    if (derives(classes, candidate.tag, tags.family))
      of_class.family_category = field_element_id(root, "m_categoryId");
    of_class.elevation = datum_elevation(record, candidate.tag == tags.level);
    of_class.masses_shown = masses_shown_by_view(tags.views, scan.classes(), record);
  }
  const ClassTable& table = scan.classes();
  if (candidate.has_graphics) {
    // Only a root that points to its instance information can be moved
    // (`movable_placement`): a wall or a shape is told by its class, before
    // its id is looked for among the instances.
    const bool instance_root =
        !tags.throughs ||
        scan.fact_objects->for_root(candidate.tag).declares(tags.throughs->instance_info);
    const bool placed = instance_root && scan.instance_graphics.contains(facts.id);
    // The placement's root fields are found in the information's walk.
    auto placed_ties = [&](const NamedFieldIndex& fields, const ElementInfo& info) {
      if (placed)
        facts.placement =
            movable_placement(table, record, scan.wall_object_classes.group_membership, fields);
      read_placed_ties(fields, info, scan.collect_demolished, facts);
    };
    facts.info = element_info_entry(
        facts.id,
        extract_element_info(record, table, tags.info, RootFieldsReader(placed_ties), &left));
  } else if (candidate.info_class || candidate.tag == scan.element_pass_tags.swall) {
    // A wall drawn by further elements (a curtain wall's panels and
    // mullions) has no triangles of its own, yet it is the element the user
    // picks and edits: its level, type, axis and parameters are still read.
    if (auto info = extract_element_info_with_params(record, table, tags.info, &left))
      facts.info = element_info_entry(facts.id, std::move(*info));
  }
  return facts;
}

// The facts of a held type's record, as `element_facts` takes them from an
// information record without graphics.
TypeRecordFacts type_facts_of_record(const DecodedRecord& record, const ClassTable& table,
                                     std::optional<std::uint16_t> wall_tag) {
  TypeRecordFacts facts;
  if (auto name = element_record_name(record)) facts.name = std::move(name);
  if (const auto def = read_param_def(record, facts.name); def && def->name) facts.name = def->name;
  facts.type_params = read_type_params(record);
  facts.family = set_id_field(*record.root(), "m_familyId"_field);
  facts.info = extract_element_info_with_params(record, table, wall_tag);
  return facts;
}

// What the scan's root reader takes of the record's root, as the root
// decodes alone: from the record's own decode where that read the record to
// its end with every value kept (the root decodes first, alike), else from
// the root decoded alone.
std::unique_ptr<RootFacts> root_facts(const GeometryScan& scan, std::span<const std::uint8_t> chunk,
                                      const ElementCandidate& candidate,
                                      const DecodedRecord* record) {
  const auto id = static_cast<std::int64_t>(candidate.span->id);
  if (record && record->complete() && !record->long_byte_lists_left_out)
    return scan.root_reader->take_root(id, *record->root());
  // Read as `decode_span_root_object` reads it, its field lists in an arena
  // dropped here.
  const std::uint64_t end = candidate.span->clamped_end(chunk.size());
  std::uint64_t position = candidate.span->offset + 2;
  if (end < position) return nullptr;
  const ArenaDecodedObject root(scan.classes(), kNoOverrides,
                                chunk.first(static_cast<std::size_t>(end)), position,
                                candidate.tag);
  return root.object() ? scan.root_reader->take_root(id, *root.object()) : nullptr;
}

// Every reader `element_facts` calls that reads below the root, with what
// it reads there. A reader not listed here reads the root alone or sits
// behind a class whose records are read whole (`whole_fact_classes`).
constexpr std::span<const NestedFieldRead> kFactReads[] = {
    kNameNestedReads,           kElementInfoNestedReads, kShapeMarkingNestedReads,
    kMoveBlockerNestedReads,    kPlacementNestedReads,   kParameterNestedReads,
    kMassVisibilityNestedReads, kWallNestedReads};

}  // namespace

std::span<const std::span<const NestedFieldRead>> element_fact_reads() { return kFactReads; }

std::optional<std::string> element_record_name(const DecodedRecord& record) {
  const Object& root = *record.root();
  // By the names' numbers: asked of every element record with a name, the
  // lookups by text compared each of the root's many fields with each name.
  static const std::array<FieldName, 2> pointers = {FieldName::of(kNamePointers[0]),
                                                    FieldName::of(kNamePointers[1])};
  static const FieldName name_field = FieldName::of(kNameField);
  static const std::array<FieldName, 3> root_names = {
      FieldName::of("m_name"), FieldName::of("m_viewName"), FieldName::of("m_text")};
  const ArchiveValue* deciding = nullptr;
  for (const FieldName pointer : pointers) {
    if (const auto target = first_pointer_target(record, 0, pointer)) {
      deciding = last_field_named(record.objects[*target].object, name_field);
      if (deciding) break;
    }
  }
  for (const FieldName name : root_names) {
    if (deciding) break;
    deciding = last_field_named(root, name);
  }
  if (!deciding) return std::nullopt;
  const auto* text = deciding->get_if<av::Str>();
  if (!text || text->value.empty()) return std::nullopt;
  return text->value;
}

namespace {

// The objects the facts are read from keep their values, but for the value
// sets whose items the information reads from their bytes: the decode
// built every item of them, an object holding an identifier object, only
// to be read back. Notes the classes it left so, and whether it kept one of
// the classes that can hold the mark (`marks`): a wall keeps its driver and
// its line, neither of which can, and its thirty objects were each looked
// at for the mark.
class ValuedButValueSets final : public ValuedClasses {
 public:
  ValuedButValueSets(const FactObjectClasses::ForRoot& valued,
                     const std::optional<FactObjectClasses::Holders>& marks, LeftValueSets& left)
      : valued_(&valued), marks_(marks ? &*marks : nullptr), left_(&left) {
    if (marks_) left_->note_mark_holders();
  }

  // Asked of every class of every record the pass reads, nearly all of
  // which keep no values: that way calls nothing, the others each call a
  // way of their own (at their end, so that no register is saved for them).
  bool valued(std::uint16_t tag) const override {
    const std::uint64_t* facts = valued_->kept_facts(tag);
    if (!facts) [[unlikely]]
      return valued_first(tag);
    if (!valued_->valued_by(*facts)) [[likely]]
      return false;
    return valued_unless_left(tag, facts);
  }

 private:
  [[gnu::noinline]] bool valued_first(std::uint16_t tag) const {
    return valued_->valued(tag) && valued_unless_left(tag, nullptr);
  }
  // `facts`: the class's, where they are kept.
  [[gnu::noinline]] bool valued_unless_left(std::uint16_t tag, const std::uint64_t* facts) const {
    if (!left_->layouts()->of_class(tag)) {
      if (marks_ && (facts ? marks_->may_hold_by(*facts) : marks_->may_hold(tag)))
        left_->kept_mark_holder();
      return true;
    }
    left_->leave(tag);
    return false;
  }

  const FactObjectClasses::ForRoot* valued_;  // final: called, not looked up
  const FactObjectClasses::Holders* marks_;   // none: the classes kept are not told apart
  LeftValueSets* left_;
};

const DecodedRecord& decode_for_facts(const GeometryScan& scan,
                                      const std::optional<RootThroughs>& throughs,
                                      const std::optional<FactObjectClasses::Holders>& marks,
                                      std::span<const std::uint8_t> chunk, const RecordSpan& span,
                                      std::uint16_t tag, std::optional<ArenaDecodedRecord>& decoded,
                                      LeftValueSets& left) {
  left = {};
  const ClassTable& table = scan.classes();
  const auto whole = [&]() -> const DecodedRecord& {
    left = {};
    return decoded
        .emplace(table, kNoOverrides, chunk, span, LongByteLists::LeftOut, NumberLists::Packed)
        .record();
  };
  const std::optional<std::uint16_t> wall = scan.element_pass_tags.vwall;
  if (!throughs || tag == scan.appearance_tag ||
      (class_flag(scan.whole_fact_classes, tag) && !(wall && table.derives_from(tag, *wall))))
    return whole();
  const FactObjectClasses::ForRoot valued = scan.fact_objects->for_root(tag);
  const auto decode = [&](const ValuedClasses& kept) -> const DecodedRecord& {
    return decoded
        .emplace(table, kNoOverrides, chunk, span, LongByteLists::LeftOut, NumberLists::Packed,
                 RecordReach::Whole, nullptr, &kept)
        .record();
  };
  const DecodedRecord* decoding = nullptr;
  if (scan.value_set_layouts && scan.value_set_layouts->over(table)) {
    LeftValueSets noted(*scan.value_set_layouts, chunk);
    const ValuedButValueSets but_sets(valued, marks, noted);
    decoding = &decode(but_sets);
    // A record cut short is read as it always was: what a set that kept its
    // values gave up to the fault, its bytes cannot tell. So is one with a
    // set whose bytes do not read as its layout's, whose parameters the
    // decoded items still give.
    if (noted.any() && (decoding->error || !noted.all_read(*decoding)))
      decoding = nullptr;
    else
      left = noted;
  }
  const DecodedRecord& record = decoding ? *decoding : decode(valued);
  // A shape the editor marked has its facets checked against the marking;
  // a root whose class has no shape data holds no marking.
  if (!record.root() || !valued.declares(throughs->shape_data) ||
      !read_direct_shape_app_data(record))
    return record;
  return whole();
}

}  // namespace

const DecodedRecord& decode_record_for_facts(const GeometryScan& scan,
                                             std::span<const std::uint8_t> chunk,
                                             const RecordSpan& span, std::uint16_t tag,
                                             std::optional<ArenaDecodedRecord>& decoded,
                                             LeftValueSets& left) {
  return decode_for_facts(scan, RootThroughs::of(scan), mark_holders(scan), chunk, span, tag,
                          decoded, left);
}

std::optional<TypeRecordFacts> type_facts_of_body(const ClassTable& table,
                                                  std::optional<std::uint16_t> wall_tag,
                                                  std::uint64_t id,
                                                  std::span<const std::uint8_t> body) {
  const RecordSpan span{id, 0, body.size(), 0};
  // Read for its facts and dropped, as the walk's whole records: its field
  // lists go in an arena of its own.
  const ArenaDecodedRecord decoded(table, kNoOverrides, body, span, LongByteLists::LeftOut,
                                   NumberLists::Packed);
  const DecodedRecord& record = decoded.record();
  if (!record.root()) return std::nullopt;
  return type_facts_of_record(record, table, wall_tag);
}

ElementInfoEntries::node_type element_info_entry(std::int64_t id, ElementInfo info) {
  ElementInfoEntries one;
  one.emplace(id, std::move(info));
  return one.extract(one.begin());
}

void hand_over_element_tables(ElementBatch& batch) {
  for (auto& result : batch.results) {
    // A held type's facts go to its copies, in the in-order merge.
    if (!result || result->appearance_asset || result->held_type_class || result->held_type)
      continue;
    ElementFacts& facts = *result;
    if (facts.name)
      batch.name_entries.insert_or_assign(batch.name_entries.end(), facts.id,
                                          std::move(*facts.name));
    if (facts.info) {
      // A later record of the id takes the place of the earlier one's.
      const auto at = batch.info_entries.insert(batch.info_entries.end(), std::move(facts.info));
      if (facts.info) at->second = std::move(facts.info.mapped());
    }
    facts.name.reset();
    facts.info = {};
  }
}

ElementBatch select_element_records(const GeometryScan& scan, std::span<const std::uint8_t> chunk,
                                    std::span<const RecordSpan> records) {
  ElementBatch batch;
  // Room for every record, made once: grown by doublings, the two lists
  // were most of the heap blocks a batch's selection made (the tags are
  // kept at their size once the batch merges, the candidates go with it).
  batch.element_tags.reserve(records.size());
  batch.candidates.reserve(records.size());
  for (const RecordSpan& span : records) {
    const std::uint16_t tag = record_tag(chunk, span);
    if (tag < kFirstClassTag) continue;
    const auto id = static_cast<std::int64_t>(span.id);
    if (class_flag(scan.element_classes, tag)) batch.element_tags.emplace_back(id, tag);
    ElementCandidate candidate{&span, tag, class_flag(scan.info_classes, tag), false};
    if (const GrepBuild* build = scan.graphics.find(id))
      candidate.has_graphics = has_geometry(*build);
    candidate.facts = candidate.info_class || candidate.has_graphics ||
                      tag == scan.element_pass_tags.swall || tag == scan.material_tag ||
                      tag == scan.appearance_tag || tag == scan.design_option_set_tag;
    candidate.root_wanted = class_flag(scan.root_classes, tag);
    if (candidate.facts || candidate.root_wanted) batch.candidates.push_back(candidate);
  }
  return batch;
}

void decode_element_records(const GeometryScan& scan, std::span<const std::uint8_t> chunk,
                            ElementBatch& batch) {
  const ClassTable& table = scan.classes();
  const StrictTags strict{scan.element_pass_tags.swall, scan.element_pass_tags.vwall,
                          scan.appearance_tag};
  // The lists of the element each thread read last go with the batch:
  // made here, in the arena whose threads `indexed_map` below runs on.
  LastElementLists last_lists;
  JobTags tags = JobTags::of(scan);
  tags.info.last_lists = &last_lists;
  // Where the information's names lie in each class's roots, kept for the
  // scan.
  tags.info.root_layouts = scan.info_root_layouts.get();
  batch.results = indexed_map<std::optional<ElementFacts>>(
      batch.candidates.size(), [&](std::size_t i) -> std::optional<ElementFacts> {
        const ElementCandidate& candidate = batch.candidates[i];
        // Read only: a type's stored thumbnail or an appearance's texture
        // would cost some forty times its bytes decoded, and none of the
        // facts comes from them. The facts are read through the number
        // accessors and the list helpers, so number lists come compact:
        // a fifth of the memory and no heap block per number.
        // A material or a design option set and nothing else: its facts are
        // the root's own and those of the objects the root owns, and the
        // rest of a material's record (its assets' properties) was a sixth
        // of this pass on a project with many materials. The root and its
        // objects read as the whole record's do.
        std::optional<ElementFacts> facts;
        std::unique_ptr<RootFacts> taken;
        if (batch.place && candidate.tag == scan.appearance_tag && !candidate.root_wanted) {
          // Only a material that takes its asset's colour needs the record:
          // where it lies is noted, and the scan's finish reads it if so.
          const std::uint64_t end = candidate.span->clamped_end(chunk.size());
          const std::uint64_t offset = std::min<std::uint64_t>(candidate.span->offset, end);
          facts.emplace();
          facts->id = static_cast<std::int64_t>(candidate.span->id);
          facts->appearance_asset = true;
          facts->held_appearance = std::make_unique<StreamRecordPlace>(StreamRecordPlace{
              batch.place->stream,
              {batch.place->run_origin, batch.place->run_consumed + offset, end - offset}});
          return facts;
        }
        const bool held_type_class = class_flag(scan.held_type_classes, candidate.tag);
        if (batch.place && held_type_class && !candidate.has_graphics) {
          // Nothing at open needs the record but what its root holds:
          // where it lies is noted, and the model reads it when asked
          // (held_type_facts.hpp); a root the root reader wants is decoded
          // alone for it.
          const std::uint64_t end = candidate.span->clamped_end(chunk.size());
          const std::uint64_t offset = std::min<std::uint64_t>(candidate.span->offset, end);
          facts.emplace();
          facts->id = static_cast<std::int64_t>(candidate.span->id);
          facts->held_type = std::make_unique<StreamRecordPlace>(StreamRecordPlace{
              batch.place->stream,
              {batch.place->run_origin, batch.place->run_consumed + offset, end - offset}});
          if (candidate.root_wanted)
            facts->root_facts = root_facts(scan, chunk, candidate, nullptr);
          return facts;
        }
        if (!candidate.facts) {
          // Wanted by the root reader alone: its root is all it decodes.
          taken = root_facts(scan, chunk, candidate, nullptr);
        } else {
          const bool shallow =
              !candidate.info_class && !candidate.has_graphics && !strict.contains(candidate.tag);
          // The record (or its root and the objects the root owns, read as
          // they always were: lists item by item, long byte lists kept) is
          // read here and dropped: its field lists go in an arena of its
          // own, released with it at once.
          std::optional<ArenaDecodedRecord> decoded;
          // The value sets the decode left without their values, read from
          // the bytes the record is decoded from.
          LeftValueSets left;
          const DecodedRecord& record =
              shallow
                  ? decoded
                        .emplace(table, kNoOverrides, chunk, *candidate.span, LongByteLists::Kept,
                                 NumberLists::Items, RecordReach::RootAndOwned)
                        .record()
                  : decode_for_facts(scan, tags.throughs, tags.info.mark_holders, chunk,
                                     *candidate.span, candidate.tag, decoded, left);
          if (record.root() && (!strict.contains(candidate.tag) || decoded_strictly(record)))
            facts = element_facts(scan, candidate, record, tags, left);
          if (candidate.root_wanted) taken = root_facts(scan, chunk, candidate, &record);
        }
        if (taken) {
          if (!facts) facts.emplace().id = static_cast<std::int64_t>(candidate.span->id);
          facts->root_facts = std::move(taken);
        }
        if (facts) facts->held_type_class = held_type_class;
        return facts;
      });
  hand_over_element_tables(batch);
}

namespace {

// A record's facts of its class, each table of the scan its own: merged
// after the rest of the record's, the tables take them in record order.
void merge_class_facts(GeometryScan& scan, std::int64_t id, RecordClassFacts& of_class) {
  if (of_class.main_design_option) scan.primary_options.insert(*of_class.main_design_option);
  if (of_class.type_params) scan.type_params.insert_or_assign(id, std::move(*of_class.type_params));
  if (of_class.param_def) {
    if (of_class.param_def->spec_type_id)
      scan.param_spec.insert_or_assign(id, *of_class.param_def->spec_type_id);
    scan.param_defs.insert_or_assign(id, std::move(of_class.param_def->meta));
  }
  if (of_class.binding) scan.param_bindings.push_back(*of_class.binding);
  if (of_class.phase_name && scan.phase_ids.insert(id).second)
    scan.phases.emplace_back(id, std::move(*of_class.phase_name));
  if (of_class.compound_type)
    scan.compound_types.insert_or_assign(id, std::move(*of_class.compound_type));
  if (of_class.family) scan.type_family.insert_or_assign(id, *of_class.family);
  if (of_class.elevation) {
    scan.level_elevation.insert_or_assign(id, of_class.elevation->value_ft);
    if (of_class.elevation->host) scan.host_level_ids.insert(id);
  }
  if (of_class.family_category)
    scan.family_categories.insert_or_assign(id, *of_class.family_category);
  if (of_class.masses_shown)
    scan.mass_categories_shown.insert(of_class.masses_shown->begin(), of_class.masses_shown->end());
}

}  // namespace

void merge_element_facts(GeometryScan& scan, ElementBatch& batch) {
  for (auto& result : batch.results) {
    if (!result) continue;
    ElementFacts& facts = *result;
    const std::int64_t id = facts.id;
    if (facts.root_facts) {
      scan.root_reader->read_root_facts(id, *facts.root_facts);
      facts.root_facts.reset();
    }
    if (facts.held_type) {
      scan.held_types[id].emplace_back(std::move(*facts.held_type));
      continue;
    }
    if (facts.held_type_class) {
      RecordClassFacts* of_class = facts.class_facts.get();
      TypeRecordFacts type{std::move(facts.name), std::nullopt,
                           of_class ? std::move(of_class->type_params) : std::nullopt,
                           of_class ? of_class->family : std::nullopt};
      if (facts.info) type.info = std::move(facts.info.mapped());
      scan.held_types[id].emplace_back(std::make_shared<const TypeRecordFacts>(std::move(type)));
      facts.name.reset();
      facts.info = {};
      if (of_class) {
        of_class->type_params.reset();
        of_class->family.reset();
      }
    }
    if (facts.appearance_asset) {
      if (facts.held_appearance)
        merge_held_appearance(scan, id, std::move(*facts.held_appearance));
      else
        merge_appearance_colour(scan, id, facts.appearance_colour);
      continue;
    }
    if (facts.material) {
      scan.material_name_colours.insert_or_assign(id, facts.material->name_colour);
      if (facts.material->material) scan.materials.push_back(std::move(*facts.material->material));
    }
    if (facts.not_placed_tie) scan.owned_or_demolished.try_emplace(id, *facts.not_placed_tie);
    if (facts.owner_family) scan.family_owned.insert_or_assign(id, *facts.owner_family);
    if (facts.cutting) scan.cutting_forms.insert(id);
    if (facts.demolished) scan.demolished.insert(id);
    if (facts.design_option) scan.element_options.insert_or_assign(id, *facts.design_option);
    // Once the plain record has decided, a later copy of the element record
    // may update a kept placement but never revive a refused one.
    if (facts.placement && (!scan.plain_seen.contains(id) || scan.movable.contains(id)))
      scan.movable.insert_or_assign(id, *facts.placement);
    if (facts.class_facts) merge_class_facts(scan, id, *facts.class_facts);
  }
}

namespace {

// Moves every entry of the runs into `into`, in key order; where two runs
// (or `into` and a run) hold a key, the later run's entry wins, as though
// each run had been linked in after the ones before it. Nodes change maps:
// nothing is allocated or moved. A run's ids ascend, but the runs' ids
// interleave (a partition holds ids from all over the file). Each map is
// emptied at once, its nodes taken from the front while its small tree is
// in the cache, and the nodes are then put in key order by the keys alone
// and linked in at the end, each asked for some nodes ahead: taken from the
// runs in key order instead, every node taken rebalanced a tree the cache
// had let go since that run's previous node, and that was most of the
// finish's linking on a large project.
template <class Map>
void link_runs(Map& into, std::vector<Map>& runs) {
  using Key = typename Map::key_type;
  std::size_t count = into.size();
  for (const Map& run : runs) count += run.size();
  QUELMAR_CHECK(count < UINT32_MAX, "more entries than positions");
  // Each node's key in the order they came: `into`'s first, then the runs'
  // in their order, which the order by key keeps among one key's.
  std::vector<std::int64_t> keys;
  std::vector<typename Map::node_type> nodes;
  keys.reserve(count);
  nodes.reserve(count);
  const auto take = [&](Map& map) {
    while (!map.empty()) {
      keys.push_back(map.begin()->first);
      nodes.push_back(map.extract(map.begin()));
    }
  };
  take(into);
  for (Map& run : runs) take(run);
  runs = {};
  // Of one key the latest comes last.
  const KeyOrder order = positions_by_key(keys);
  keys = {};
  const auto key_at = [&](std::size_t k) { return static_cast<Key>(order.keys[k]); };
  const auto node_at = [&](std::size_t k) -> auto& { return nodes[order.positions[k]]; };
  constexpr std::size_t kAhead = 8;
  auto last = into.end();
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    // A handle's key is reached without reading its node.
    if (k + kAhead < nodes.size()) __builtin_prefetch(&node_at(k + kAhead).key());
    auto& node = node_at(k);
    if (last != into.end() && last->first == key_at(k)) {
      last->second = std::move(node.mapped());
      node = {};
    } else {
      last = into.insert(into.end(), std::move(node));
    }
  }
}

// Shares a table's lists one after another as `AlikeLists::shared` does:
// most elements of a batch hold the very list of the element before them
// (a thread's last lists, last_element_lists.hpp), and such a list takes
// the answer that one got, where its items were hashed and compared with
// the kept list's once more. The list given last is held, so that its
// block is not freed and another list made where it was.
template <class Alike, class List>
class SharedInTurn {
 public:
  explicit SharedInTurn(Alike& alike) : alike_(&alike) {}

  List shared(List list) {
    if (list.same_block(given_)) return answer_;
    given_ = list;
    answer_ = alike_->shared(std::move(list));
    return answer_;
  }

 private:
  Alike* alike_;
  List given_;
  List answer_;
};

}  // namespace

void merge_element_tables(GeometryScan& scan, ElementBatch& batch) {
  // Kept at its size: grown by doublings, a batch's list was up to twice
  // its tags.
  if (!batch.element_tags.empty()) {
    batch.element_tags.shrink_to_fit();
    scan.element_tag_runs.push_back(std::move(batch.element_tags));
  }
  if (!batch.name_entries.empty()) scan.name_runs.push_back(std::move(batch.name_entries));
  // Shared as they are handed over, one batch at a time: a batch's lists
  // are held apart only while it is in flight.
  SharedInTurn<AlikeParamLists, ParamList> params(scan.alike_params);
  SharedInTurn<AlikeRefs, ElementRefs> refs(scan.alike_refs);
  for (auto& [id, info] : batch.info_entries) {
    info.params = params.shared(std::move(info.params));
    info.refs = refs.shared(std::move(info.refs));
  }
  if (!batch.info_entries.empty()) scan.info_runs.push_back(std::move(batch.info_entries));
  batch.name_entries.clear();
  batch.info_entries.clear();
}

void settle_element_names(GeometryScan& scan) { link_runs(scan.names, scan.name_runs); }

void settle_element_infos(GeometryScan& scan) { link_runs(scan.infos, scan.info_runs); }

void settle_element_tables(GeometryScan& scan) {
  // Two trees of every element, apart from each other: linked side by side.
  tbb::parallel_invoke([&] { settle_element_names(scan); }, [&] { settle_element_infos(scan); });
}

std::vector<std::pair<std::int64_t, std::uint16_t>> settled_class_tags(GeometryScan& scan) {
  // Every run's tags with where each came among all of them: put in order
  // by id and, of one id, by where they came, the first of each id is the
  // record that decides. Taken run by run into one map, one after another,
  // the tags were the longest step of the finish's start on a large project.
  auto& runs = scan.element_tag_runs;
  std::vector<std::size_t> starts{0};
  for (const auto& run : runs) starts.push_back(starts.back() + run.size());
  QUELMAR_CHECK(starts.back() < UINT32_MAX, "more class tags than positions");
  // Every run's ids and tags one after another, the ids put in order by
  // where they came among one id's: sorted as triples, they were most of
  // this step.
  std::vector<std::int64_t> ids(starts.back());
  std::vector<std::uint16_t> tags(starts.back());
  tbb::parallel_for(std::size_t{0}, runs.size(), [&](std::size_t r) {
    auto& run = runs[r];
    for (std::size_t k = 0; k < run.size(); ++k) {
      ids[starts[r] + k] = run[k].first;
      tags[starts[r] + k] = run[k].second;
    }
    std::vector<std::pair<std::int64_t, std::uint16_t>>().swap(run);
  });
  runs = {};
  const KeyOrder order = positions_by_key(ids);
  ids = {};
  const auto id_at = [&](std::size_t k) { return order.keys[k]; };
  const auto tag_at = [&](std::size_t k) { return tags[order.positions[k]]; };
  const std::size_t count = starts.back();
  std::vector<std::pair<std::int64_t, std::uint16_t>> settled;
  settled.reserve(count + scan.class_tags.size());
  // An id the table holds was decided before any run's record of it.
  auto held = scan.class_tags.begin();
  for (std::size_t k = 0; k < count; ++k) {
    const std::int64_t id = id_at(k);
    if (k > 0 && id_at(k - 1) == id) continue;
    for (; held != scan.class_tags.end() && held->first <= id; ++held)
      settled.emplace_back(held->first, held->second);
    if (!settled.empty() && settled.back().first == id) continue;
    settled.emplace_back(id, tag_at(k));
  }
  for (; held != scan.class_tags.end(); ++held) settled.emplace_back(held->first, held->second);
  return settled;
}

void link_class_tags(GeometryScan& scan,
                     std::span<const std::pair<std::int64_t, std::uint16_t>> settled) {
  for (const auto& [id, tag] : settled) {
    // Ascending: the hint makes each insertion at the end constant time.
    const std::size_t before = scan.class_tags.size();
    scan.class_tags.try_emplace(scan.class_tags.end(), id, tag);
    if (scan.class_tags.size() == before) continue;  // the table held it
    if (class_flag(scan.type_classes, tag)) scan.types.insert(scan.types.end(), id);
  }
}

void settle_class_tags(GeometryScan& scan) { link_class_tags(scan, settled_class_tags(scan)); }

void merge_element_records(GeometryScan& scan, ElementBatch&& batch) {
  merge_element_facts(scan, batch);
  merge_element_tables(scan, batch);
}

void extract_model_geometry(GeometryScan& scan, std::span<const std::uint8_t> chunk,
                            std::span<const RecordSpan> records) {
  ElementBatch batch = select_element_records(scan, chunk, records);
  decode_element_records(scan, chunk, batch);
  merge_element_records(scan, std::move(batch));
}

}  // namespace quelmar
