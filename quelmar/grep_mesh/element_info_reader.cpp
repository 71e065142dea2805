#include "quelmar/grep_mesh/element_info_reader.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "quelmar/access/alike_param_lists.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/archive/named_field_index.hpp"
#include "quelmar/archive/named_field_lookup.hpp"
#include "quelmar/archive/named_field_values.hpp"
#include "quelmar/base/check.hpp"
#include "quelmar/grep_mesh/direct_shape_app_data.hpp"
#include "quelmar/grep_mesh/element_placement.hpp"
#include "quelmar/grep_mesh/free_standing_record.hpp"
#include "quelmar/grep_mesh/geometry_fields.hpp"
#include "quelmar/grep_mesh/last_element_lists.hpp"
#include "quelmar/grep_mesh/last_value_sets.hpp"
#include "quelmar/grep_mesh/left_value_sets.hpp"
#include "quelmar/grep_mesh/params_read_alike.hpp"
#include "quelmar/grep_mesh/root_class.hpp"
#include "quelmar/grep_mesh/value_set_layout.hpp"
#include "quelmar/grep_mesh/wall_edit_refusal.hpp"
#include "quelmar/grep_mesh/wall_object_classes.hpp"
#include "quelmar/grep_mesh/wall_record_readers.hpp"

namespace quelmar {

namespace {

// Fields that name the element's own id, owners and the links the info
// already carries elsewhere; every other id field is a reference.
constexpr std::string_view kNotReferences[] = {"m_id",
                                               "m_famId",
                                               "m_assocLevelId",
                                               "m_ownerDBViewId",
                                               "m_createdPhaseId",
                                               "m_designOptionId",
                                               "m_unplacedOwnerId",
                                               "m_demolishedPhaseId"};

// The names every record is asked, by number (named_field_lookup.hpp): the
// mark is looked for in each object of a record and the value sets below a
// root of hundreds of fields.
struct InfoFieldNames {
  FieldName value_set_items = FieldName::of(kValueSetItemsField);
  FieldName mark = FieldName::of(kMarkField);
  FieldName symbol_id = FieldName::of(kSymbolIdField);
  FieldName shape_category = FieldName::of(kShapeCategoryField);
  FieldName param_id = FieldName::of("m_paramId");  // a value set item's
  FieldName value = FieldName::of("m_value");
};

const InfoFieldNames& info_field_names() {
  static const InfoFieldNames names;
  return names;
}

// What the information asks of the root, each name found in one pass over
// its fields (`NamedFieldIndex`), by its place in `kRootNames`.
enum RootName : std::size_t {
  kRootValueSetDouble,  // the value sets, in the order of `kValueSets`
  kRootValueSetInt,
  kRootValueSetText,
  kRootValueSetId,
  kRootMark,
  kRootInstanceInfo,
  kRootShapeData,
  kRootCreatedPhase,
  kRootDemolishedPhase,
  kRootLevel,
  kRootLocked,
  kRootDesignOption,
  kRootFlipped,
  kRootWallKeyRef,
  kRootWallCrossSection,
  kRootStructuralSignificant,
  kRootWallStructuralUsage,
  kRootCurveDriver,
  kRootOwnId,  // a wall's joins are told by it
};

constexpr std::string_view kRootNames[] = {kValueSets[0],
                                           kValueSets[1],
                                           kValueSets[2],
                                           kValueSets[3],
                                           kMarkField,
                                           kInstanceInfoField,
                                           kShapeDataField,
                                           "m_createdPhaseId",
                                           "m_demolishedPhaseId",
                                           "m_assocLevelId",
                                           "m_locked",
                                           "m_designOptionId",
                                           "m_isFlipped",
                                           "m_wallKeyRef",
                                           "m_wallCrossSection",
                                           "m_isStructuralSignificant",
                                           "m_wallStructuralUsage",
                                           kCurveDriverField,
                                           "m_id"};
static_assert(std::size(kRootNames) == kRootOwnId + 1);

// The names of `kRootNames` at their places, then those the free-standing
// and straight-wall tests ask a wall's root and `kRootNames` lacks, each
// once: they are found in the same pass (a wall's root has hundreds of
// fields). Merged at compile time, so that a set past
// `FieldNameSet::kMostNames` fails the build, not the first element read.
constexpr std::span<const std::string_view> kTestedRootNames[] = {
    kFreeStandingRootNames, kStraightWallRootNames, kPlacedRootNames, kInstanceMoveRootNames,
    kPlacementRootNames};

constexpr std::size_t kMergedRootNamesMost =
    std::size(kRootNames) + std::size(kFreeStandingRootNames) + std::size(kStraightWallRootNames) +
    std::size(kPlacedRootNames) + std::size(kInstanceMoveRootNames) +
    std::size(kPlacementRootNames);

struct MergedRootNames {
  std::array<std::string_view, kMergedRootNamesMost> texts{};
  std::size_t size = 0;
};

constexpr MergedRootNames merge_root_names() {
  MergedRootNames merged;
  const auto add = [&merged](std::string_view text) {
    const auto held = std::span(merged.texts).first(merged.size);
    if (std::ranges::find(held, text) == held.end()) merged.texts[merged.size++] = text;
  };
  for (const std::string_view text : kRootNames) add(text);
  for (const std::span<const std::string_view> asked : kTestedRootNames)
    for (const std::string_view text : asked) add(text);
  return merged;
}

constexpr MergedRootNames kMergedRootNames = merge_root_names();
static_assert(kMergedRootNames.size <= FieldNameSet::kMostNames,
              "the root names asked in one pass exceed a name set");

const FieldNameSet& root_names() {
  static const FieldNameSet names =
      FieldNameSet::of(std::span(kMergedRootNames.texts).first(kMergedRootNames.size));
  return names;
}

// The places of a test's names among `root_names()`, each its text's place
// in the merged texts: known when the set is, so that a wall's tests read
// their fields at them, not each name looked up in the set again.
template <std::size_t N>
constexpr std::array<std::uint8_t, N> merged_places(std::span<const std::string_view, N> texts) {
  std::array<std::uint8_t, N> places{};
  const auto merged = std::span(kMergedRootNames.texts).first(kMergedRootNames.size);
  for (std::size_t i = 0; i < N; ++i)
    places[i] = static_cast<std::uint8_t>(std::ranges::find(merged, texts[i]) - merged.begin());
  return places;
}

constexpr FreeStandingPlaces kFreeStandingPlaces = merged_places(std::span(kFreeStandingRootNames));
constexpr StraightWallPlaces kStraightWallPlaces = merged_places(std::span(kStraightWallRootNames));
static_assert(std::ranges::all_of(kFreeStandingPlaces,
                                  [](std::uint8_t at) { return at < kMergedRootNames.size; }) &&
                  std::ranges::all_of(kStraightWallPlaces,
                                      [](std::uint8_t at) { return at < kMergedRootNames.size; }),
              "the tests' names are among the root names");

std::optional<std::int64_t> positive_id(const Object& object, FieldName name) {
  return positive_field_element_id(object, name);
}

// Told of class `tag` of `table` by its name and, where the table has the
// wall class `wall_tag`, its lineage; a tag the table lacks tells nothing.
inline RootClass root_class_of(const ClassTable& table, std::uint16_t tag,
                               std::optional<std::uint16_t> wall_tag) {
  const ClassDef* def = table.class_def(tag);
  if (!def) return {};
  const std::string_view name = def->name;
  return {name == "SWall" || name == "VWall",
          name == "Floor" || name == "Roof" || name == "ProfileRoof",
          wall_tag && table.derives_from(tag, *wall_tag)};
}

// The same, told once for the class of the roots a thread reads in turn:
// the copies of one element are of one class, and each was looked up and
// its name and lineage compared again. Inline: it is asked of every root.
inline RootClass root_class_of(const ClassTable& table, std::uint16_t tag,
                               std::optional<std::uint16_t> wall_tag,
                               LastElementLists::Lists* last) {
  if (!last) return root_class_of(table, tag, wall_tag);
  LastElementLists::RootClassSeen& seen = last->root_class;
  if (seen.table != &table || seen.tag != tag || seen.wall_tag != wall_tag)
    seen = {&table, tag, wall_tag, root_class_of(table, tag, wall_tag)};
  return seen.told;
}

// The parameters as they are read, before they are kept at their number.
using ReadParams = std::vector<std::pair<std::int64_t, ParamValue>>;
// The parameters besides the value sets' items: the mark, the room
// bounding, the four wall fields and the two phases.
constexpr std::size_t kParamsBesideValueSets = 8;

// The parameters added beside the value sets but for the room bounding,
// each only where the sets, or an earlier addition, give none of its id:
// which of them the sets give is found in one pass over the sets' items,
// where each addition searched the whole list again.
class AddedOnce {
 public:
  explicit AddedOnce(const ParamsReadAlike& from_value_sets) {
    from_value_sets.each_id([this](std::int64_t id) { held_ |= bit(id); });
  }

  // The value is made only where the list is: most elements' are told
  // alike with the element read before.
  void add(ParamsReadAlike& params, std::int64_t id, const StoredParamValue& value) {
    const std::uint8_t of_id = bit(id);
    QUELMAR_CHECK(of_id != 0, "a parameter added once is one of those told apart");
    if ((held_ & of_id) != 0) return;
    held_ |= of_id;
    params.add(id, value);
  }

 private:
  static std::uint8_t bit(std::int64_t id) {
    switch (id) {
      case kAllModelMark: return 1;
      case kWallKeyRefParam: return 2;
      case kWallCrossSection: return 4;
      case kWallStructuralSignificant: return 8;
      case kWallStructuralUsageParam: return 16;
      case kPhaseCreated: return 32;
      case kPhaseDemolished: return 64;
      default: return 0;
    }
  }

  std::uint8_t held_ = 0;
};

// Only a straight, level wall line longer than 0.05 ft makes an axis; the
// direction is used as stored (it scales the end parameters).
std::optional<std::array<std::array<double, 3>, 2>> wall_axis(
    const std::optional<WallLineFields>& line) {
  if (!line || !line->gline) return std::nullopt;
  const auto& origin = line->origin;
  const auto& direction = line->direction;
  // An end that is no finite number leaves no finite axis either way.
  const auto params = line->end_params ? line->end_params->finite_xy() : std::nullopt;
  if (!origin || !direction || !params) return std::nullopt;
  std::array<std::array<double, 3>, 2> axis{};
  for (int i = 0; i < 3; ++i) {
    axis[0][i] = (*origin)[i] + (*params)[0] * (*direction)[i];
    axis[1][i] = (*origin)[i] + (*params)[1] * (*direction)[i];
  }
  for (const auto& p : axis)
    for (const double v : p)
      if (!std::isfinite(v)) return std::nullopt;
  if (!(std::fabs(axis[1][2] - axis[0][2]) < 1e-6)) return std::nullopt;
  if (!(std::hypot(axis[1][0] - axis[0][0], axis[1][1] - axis[0][1]) > 0.05)) return std::nullopt;
  return axis;
}

// Which names of `root_names()`, by their places, are `kNotReferences`: the
// root's one walk tells each field's place, and a field that is no
// reference by it, where the references' own walk looked each name up in a
// set of its own.
constexpr std::array<bool, kMergedRootNamesMost> not_reference_places() {
  std::array<bool, kMergedRootNamesMost> places{};
  for (std::size_t i = 0; i < kMergedRootNames.size; ++i)
    places[i] =
        std::ranges::find(kNotReferences, kMergedRootNames.texts[i]) != std::end(kNotReferences);
  return places;
}

constexpr std::array<bool, kMergedRootNamesMost> kNotReferencePlaces = not_reference_places();
static_assert(static_cast<std::size_t>(std::ranges::count(kNotReferencePlaces, true)) ==
                  std::size(kNotReferences),
              "every field that names no reference is among the root names");

// The references of the root's fields, in field order, gathered as the
// root's fields are walked, and the instance's type put before them once
// they are: found by their names' numbers, and made texts only when they
// are not the references of the element read before on this thread
// (`LastElementLists`): the copies of one element refer to the same type,
// level and family.
class RootReferences {
 public:
  // The index of the root's `root_names()`, its fields gathered in the walk
  // that builds it: the places the walk hands on are of the set the index
  // is built over, and this alone builds both, so that no other set's
  // places can reach `take`.
  NamedFieldIndex index_root(const DecodedRecord& record, const FieldNameLayout* layout) {
    return NamedFieldIndex(record, 0, root_names(), layout,
                           [this](const ObjectField& field, std::size_t place) {
                             if (holds_object(field)) take(field, place);
                           });
  }
  // A field of the root, its place found here: for a reader that walks the
  // root alone.
  void visit(const ObjectField& field) {
    if (holds_object(field)) take(field, root_names().find(field.name));
  }

  void finish(const DecodedRecord& record, const NamedFieldIndex& fields, ElementRefs* last_refs,
              ElementInfo& info) const;

 private:
  struct Reference {
    FieldName name;
    std::int64_t id;
  };

  // Most of a root's hundreds of fields hold no object: that is asked
  // before the name.
  static bool holds_object(const ObjectField& field) {
    const auto* object = field.value.get_if<av::Obj>();
    return object && !object->fields.empty() && field.name;
  }

  void take(const ObjectField& field, std::size_t place) {
    if (place != FieldNameSet::kNotFound && kNotReferencePlaces[place]) return;
    const auto id = element_id_of_value(field.value);
    if (!id || *id <= 0) return;
    if (count_ < first_.size())
      std::construct_at(&first_[count_++].reference, Reference{field.name, *id});
    else
      more_.push_back({field.name, *id});
  }

  // Left unset but for the places taken: made for every root read, the
  // slots were a store of an empty name each, more than most roots' walks
  // cost besides.
  union Slot {
    Slot() {}
    Reference reference;
  };
  static_assert(std::is_trivially_destructible_v<Reference>);
  // The first place is kept for the instance's type, known only at the end.
  std::array<Slot, 64> first_;
  std::size_t count_ = 1;
  std::vector<Reference> more_;
};

void RootReferences::finish(const DecodedRecord& record, const NamedFieldIndex& fields,
                            ElementRefs* last_refs, ElementInfo& info) const {
  const InfoFieldNames& names = info_field_names();
  std::optional<Reference> symbol;
  if (const auto instance = fields.first_pointer_target(kRootInstanceInfo))
    if (const auto id = positive_id(record.objects[*instance].object, names.symbol_id))
      symbol = Reference{names.symbol_id, *id};
  const std::size_t from_fields = count_ - 1 + more_.size();
  const std::size_t total = from_fields + (symbol ? 1 : 0);
  // The instance's type first, then the fields' in their order.
  const auto found = [&](std::size_t i) -> const Reference& {
    if (symbol) {
      if (i == 0) return *symbol;
      --i;
    }
    return i + 1 < count_ ? first_[i + 1].reference : more_[i + 1 - count_];
  };
  // Told by their texts: a number names one text only while its table lives.
  bool same_as_last = last_refs && last_refs->size() == total;
  for (std::size_t i = 0; same_as_last && i < total; ++i)
    same_as_last =
        found(i).id == (*last_refs)[i].second && found(i).name.text() == (*last_refs)[i].first;
  if (same_as_last) {
    info.refs = *last_refs;
  } else {
    std::vector<std::pair<std::string, std::int64_t>> refs;
    refs.reserve(total);
    for (std::size_t i = 0; i < total; ++i) refs.emplace_back(*found(i).name, found(i).id);
    info.refs = std::move(refs);
    if (last_refs) *last_refs = info.refs;
  }
}

// A value set as the information finds it: its items decoded, or, where
// the decode left it without its values (`LeftValueSets`), its bytes.
struct FoundValueSet {
  const ListItems* items = nullptr;
  std::optional<CheckedValueSet> bytes;
  std::size_t start = 0;    // where its items begin among the parameters
  bool held_alike = false;  // its bytes are those held for the last list (`LastValueSets`)
};
using FoundValueSets = std::array<FoundValueSet, LastValueSets::kSets>;
static_assert(std::size(kValueSets) == LastValueSets::kSets);

FoundValueSets read_value_sets(const DecodedRecord& record, const LeftValueSets* left_sets,
                               const NamedFieldIndex& fields, const LastValueSets* held,
                               ParamsReadAlike& params) {
  const InfoFieldNames& names = info_field_names();
  // The sets' items are counted first: the list is made once, with room for
  // every parameter the record can give.
  FoundValueSets sets{};
  std::size_t most = kParamsBesideValueSets;
  for (std::size_t i = 0; i < sets.size(); ++i) {
    const auto set = fields.first_pointer_target(kRootValueSetDouble + i);
    if (!set) continue;
    if (left_sets && left_sets->left_at(record, *set)) {
      sets[i].bytes = left_sets->items_at(record, *set);
      // The decode checked every set it left, and read the record again
      // with their values were one not to read.
      QUELMAR_CHECK(sets[i].bytes, "a value set left without its values reads from its bytes");
      most += sets[i].bytes->count;
      continue;
    }
    const ArchiveValue* items_value =
        last_field_named(record.objects[*set].object, names.value_set_items);
    const auto* items = items_value ? items_value->get_if<av::List>() : nullptr;
    if (!items) continue;
    sets[i].items = &items->items;
    most += items->items.size();
  }
  params.reserve(most);
  for (std::size_t i = 0; i < sets.size(); ++i) {
    FoundValueSet& set = sets[i];
    set.start = params.size();
    if (set.bytes) {
      // A copy's set holds the bytes of the one the last list was read
      // from: its items are that list's there, and are not read one by one.
      set.held_alike = held && held->same(i, *set.bytes, set.start) &&
                       params.take_alike(set.start, set.bytes->count);
      if (set.held_alike) continue;
      read_value_set_items(*set.bytes, [&](std::int64_t id, const StoredParamValue& value) {
        params.add(id, value);
      });
      continue;
    }
    if (!set.items) continue;
    for (const ArchiveValue& item : *set.items) {
      const auto* entry = item.get_if<av::Obj>();
      if (!entry || entry->fields.empty()) continue;
      // The last id and value of the entry, found in one walk from its
      // last field, where each was a walk of its own.
      const ArchiveValue* param = nullptr;
      const ArchiveValue* stored = nullptr;
      for (std::size_t f = entry->fields.size(); f != 0 && !(param && stored); --f) {
        const ObjectField& field = entry->fields[f - 1];
        if (!param && field.name == names.param_id)
          param = &field.value;
        else if (!stored && field.name == names.value)
          stored = &field.value;
      }
      const auto id = param ? element_id_of_value(*param) : std::nullopt;
      if (!id || !stored) continue;
      if (const auto value = StoredParamValue::of(*stored)) params.add(*id, *value);
    }
  }
  return sets;
}

// Holds the sets read from their bytes for the next element, the list they
// were read into now the last one. A floor's or roof's list had its room
// bounding taken out after the sets were read, which moved their items.
void hold_value_sets(const FoundValueSets& sets, RootClass root_class, LastValueSets& held) {
  if (root_class.floor_or_roof) {
    held.forget_all();
    return;
  }
  for (std::size_t i = 0; i < sets.size(); ++i) {
    if (!sets[i].bytes)
      held.forget(i);
    else if (!sets[i].held_alike)
      held.hold(i, *sets[i].bytes, sets[i].start);
  }
}

// The mark: the first `m_doorNumber` of the record, objects in record
// order, each object's fields from the last. Only the objects whose class
// declares it can hold it: a wall's record holds a few objects that kept
// their values (its driver, its line, its parameter sets), none of them
// with a mark, and each was walked to its first field for it. Where the
// decode noted that it kept no such class (`left_sets`), none is walked.
void read_mark(const DecodedRecord& record, const NamedFieldIndex& fields,
               const std::optional<FactObjectClasses::Holders>& holders,
               const LeftValueSets* left_sets, ParamsReadAlike& params, AddedOnce& added) {
  const FieldName mark_field = info_field_names().mark;
  const ArchiveValue* mark = fields.last(kRootMark);
  // Walked by pointer: by index through the record, each step (some thirty
  // a wall, nearly all without values) loaded the list's place and size
  // again.
  if (!mark && record.objects.size() > 1 && (!left_sets || left_sets->may_hold_mark())) {
    const ObjectEntry* const end = record.objects.data() + record.objects.size();
    for (const ObjectEntry* entry = record.objects.data() + 1; entry != end; ++entry) {
      const Object& object = entry->object;
      if (object.fields.empty()) [[likely]]
        continue;
      if (holders && !holders->may_hold(object.tag)) continue;
      mark = last_field_named(object, mark_field);
      if (mark) break;
    }
  }
  if (mark)
    if (const auto* text = mark->get_if<av::Str>())
      added.add(params, kAllModelMark, StoredParamValue::text(text->value));
}

void read_room_bounding(const DecodedRecord& record, const ClassTable& table, RootClass root_class,
                        ParamsReadAlike& params) {
  if (!root_class.floor_or_roof) return;
  // The derived one takes the place of any the sets give, wherever it was.
  ReadParams& list = params.made();
  std::erase_if(list, [](const auto& entry) { return entry.first == kWallAttrRoomBounding; });
  if (const auto bounding = derived_room_bounding(table, record))
    list.emplace_back(kWallAttrRoomBounding, ParamValue{ParamValue::Int{*bounding ? 1 : 0}});
}

void read_wall_fields(const NamedFieldIndex& fields, ParamsReadAlike& params, AddedOnce& added) {
  if (const auto key = int_of(fields.last(kRootWallKeyRef)))
    added.add(params, kWallKeyRefParam, StoredParamValue::integer(*key));
  if (const auto section = int_of(fields.last(kRootWallCrossSection)))
    added.add(params, kWallCrossSection, StoredParamValue::integer(*section));
  if (const auto significant = fields.flag(kRootStructuralSignificant))
    added.add(params, kWallStructuralSignificant, StoredParamValue::integer(*significant));
  if (const auto usage = int_of(fields.last(kRootWallStructuralUsage)))
    added.add(params, kWallStructuralUsageParam, StoredParamValue::integer(*usage));
}

}  // namespace

namespace {

// Keeps the parameters read (not empty) in the information: at their
// number, once per element record for as long as the document is open, the
// room made for the most they could be is not kept (grown by doublings, the
// list was a third larger again on a large project). The list of the
// element read before on this thread is taken again where the two are the
// same bit for bit, as the lists alike are shared when they are kept: the
// copies of one element follow one another. `reused_room`: the list read
// into is the pass's, its room kept for the next element.
void keep_params(ReadParams& params, bool reused_room, ParamList* last_params, ElementInfo& info) {
  if (last_params && AlikeParamLists::same(last_params->items(), params)) {
    info.params = *last_params;
    return;
  }
  if (!reused_room && params.size() == params.capacity())
    info.params = std::move(params);
  else
    info.params =
        ReadParams(std::make_move_iterator(params.begin()), std::make_move_iterator(params.end()));
  if (last_params) *last_params = info.params;
}

// Holds a thread's `reading` list for one element's read: checked free
// when taken, and let go on every way out. Past a few hundred parameters
// its room is given back, as the faces' scratch is: an element of a huge
// list would keep it on the thread to the end of the pass.
class ReadingHeld {
 public:
  explicit ReadingHeld(LastElementLists::Lists* last) : last_(last) {
    if (!last_) return;
    QUELMAR_CHECK(!last_->reading_in_use, "one element's parameters read on a slot at a time");
    last_->reading_in_use = true;
  }
  ReadingHeld(const ReadingHeld&) = delete;
  ReadingHeld& operator=(const ReadingHeld&) = delete;
  ~ReadingHeld() {
    if (!last_) return;
    constexpr std::size_t kKeptParams = 256;
    if (last_->reading.capacity() > kKeptParams) ReadParams().swap(last_->reading);
    last_->reading_in_use = false;
  }

 private:
  LastElementLists::Lists* last_;
};

// The parameters, in the order the whole information lists them: the value
// sets, the mark, the derived room bounding, the wall fields, the phases.
void read_params(const DecodedRecord& record, const ClassTable& table,
                 const ElementInfoClasses& classes, const LeftValueSets* left_sets,
                 RootClass root_class, const NamedFieldIndex& fields, LastElementLists::Lists* last,
                 ElementInfo& info) {
  // Holders told by another table would name other classes by the same
  // tags, and the mark would be looked for in the wrong objects.
  QUELMAR_CHECK(!classes.mark_holders || classes.mark_holders->table() == &table,
                "the mark's holders are told by the table the record is read with");
  QUELMAR_CHECK(!left_sets || !left_sets->layouts() || left_sets->layouts()->over(table),
                "the value sets' layouts are of the table the record is read with");
  info.created_phase = fields.positive_id(kRootCreatedPhase);
  info.set_demolished_phase(fields.positive_id(kRootDemolishedPhase));
  const ReadingHeld held(last);
  ReadParams alone;
  ReadParams& list = last ? last->reading : alone;
  list.clear();
  ParamsReadAlike params(list, last && !last->params.empty() ? &last->params.items() : nullptr);
  const FoundValueSets sets =
      read_value_sets(record, left_sets, fields, last ? &last->value_sets : nullptr, params);
  AddedOnce added(params);
  read_mark(record, fields, classes.mark_holders, left_sets, params, added);
  read_room_bounding(record, table, root_class, params);
  read_wall_fields(fields, params, added);
  if (info.created_phase)
    added.add(params, kPhaseCreated, StoredParamValue::element_id(*info.created_phase));
  if (info.demolished_phase())
    added.add(params, kPhaseDemolished, StoredParamValue::element_id(*info.demolished_phase()));
  if (params.all_alike())
    info.params = last->params;
  else if (!params.empty())
    keep_params(params.made(), last != nullptr, last ? &last->params : nullptr, info);
  // The last list is this element's wherever it has parameters.
  if (last && !info.params.empty()) hold_value_sets(sets, root_class, last->value_sets);
  // Its texts go now, its room stays.
  list.clear();
}

// Everything but the parameters: none of it adds to or reads them.
void read_all_but_params(const DecodedRecord& record, const ClassTable& table,
                         const ElementInfoClasses& classes, RootClass root_class,
                         const NamedFieldIndex& fields, const RootReferences& references,
                         LastElementLists::Lists* last, ElementInfo& info) {
  const bool wall = root_class.native_wall;
  info.level = fields.positive_id(kRootLevel);
  info.pinned = fields.flag(kRootLocked);
  // The shape's anchor and payload are read from its shape data: a record
  // without any (most) is not looked through for it twice more.
  if (const auto shape = fields.first_pointer_target(kRootShapeData)) {
    info.set_direct_shape_category(
        field_element_id(record.objects[*shape].object, info_field_names().shape_category));
    info.set_direct_shape_anchor(direct_shape_anchor(record));
    info.set_direct_shape_app_data(verified_app_payload(record));
  }
  const auto driver = fields.single_pointer_target(kRootCurveDriver);
  // The line is read once, for the axis of a wall by its class's name and
  // the straight-wall test of one by its ancestry.
  const std::optional<WallLineFields> line =
      root_class.wall || wall ? read_wall_line(table, record, driver) : std::nullopt;
  info.wall_axis = root_class.wall ? wall_axis(line) : std::nullopt;
  if (wall) {
    info.wall_flipped = fields.flag(kRootFlipped);
    const ArchiveValue* own_value = fields.last(kRootOwnId);
    const auto own_id = own_value ? element_id_of_value(*own_value) : std::nullopt;
    // The line's reading found the driver's join set.
    if (auto joins = line ? wall_join_partners_by_end(record, *line, own_id)
                          : wall_join_partners_by_end(record, driver, own_id))
      info.set_wall_end_neighbors(std::move(*joins));
    const WallObjectKinds kinds = wall_object_kinds(
        table, record, classes.wall_objects ? *classes.wall_objects : WallObjectClasses::of(table));
    info.native_wall_has_cutout = kinds.cutout;
    const auto tie = free_standing_failure(record, fields, kFreeStandingPlaces,
                                           {.ignore_pin = true}, kinds.group_member);
    info.native_wall_isolated =
        free_standing_given(tie, fields, kFreeStandingPlaces) &&
        independent_straight_wall(table, record, line, fields, kStraightWallPlaces).has_value();
    info.native_wall_tied = native_wall_edit_refused(tie, kinds.curtain_grid);
  }
  info.set_design_option(fields.positive_id(kRootDesignOption));
  references.finish(record, fields, last ? &last->refs : nullptr, info);
}

// The layout of the root's class, where the pass keeps them for the table
// the record is read with.
const FieldNameLayout* root_layout(const DecodedRecord& record, const ClassTable& table,
                                   const ElementInfoClasses& classes) {
  if (!classes.root_layouts || &classes.root_layouts->table() != &table) return nullptr;
  return classes.root_layouts->of_class(record.root()->tag);
}

LastElementLists::Lists* last_lists_of_thread(const ElementInfoClasses& classes) {
  return classes.last_lists ? classes.last_lists->of_this_thread() : nullptr;
}

}  // namespace

const FieldNameSet& element_info_root_names() { return root_names(); }

ElementInfo extract_element_info(const DecodedRecord& record, const ClassTable& table,
                                 const ElementInfoClasses& classes,
                                 const LeftValueSets* left_sets) {
  auto none = [](const NamedFieldIndex&, const ElementInfo&) {};
  return extract_element_info(record, table, classes, RootFieldsReader(none), left_sets);
}

ElementInfo extract_element_info(const DecodedRecord& record, const ClassTable& table,
                                 const ElementInfoClasses& classes, RootFieldsReader root_fields,
                                 const LeftValueSets* left_sets) {
  // The references are gathered in the walk that finds the root's names.
  RootReferences references;
  const NamedFieldIndex fields = references.index_root(record, root_layout(record, table, classes));
  LastElementLists::Lists* last = last_lists_of_thread(classes);
  const RootClass root_class = root_class_of(table, record.root()->tag, classes.wall, last);
  ElementInfo info;
  read_params(record, table, classes, left_sets, root_class, fields, last, info);
  read_all_but_params(record, table, classes, root_class, fields, references, last, info);
  root_fields(fields, info);
  return info;
}

ElementInfo extract_element_info(const DecodedRecord& record, const ClassTable& table,
                                 std::optional<std::uint16_t> wall_tag) {
  return extract_element_info(record, table, ElementInfoClasses{wall_tag, std::nullopt});
}

std::optional<ElementInfo> extract_element_info_with_params(const DecodedRecord& record,
                                                            const ClassTable& table,
                                                            const ElementInfoClasses& classes,
                                                            const LeftValueSets* left_sets) {
  const NamedFieldIndex fields(record, 0, root_names(), root_layout(record, table, classes),
                               [](const ObjectField&, std::size_t) {});
  LastElementLists::Lists* last = last_lists_of_thread(classes);
  const RootClass root_class = root_class_of(table, record.root()->tag, classes.wall, last);
  ElementInfo info;
  read_params(record, table, classes, left_sets, root_class, fields, last, info);
  if (info.params.empty()) return std::nullopt;
  // Walked for its references only now: most records asked have no
  // parameter.
  RootReferences references;
  for (const ObjectField& field : record.root()->fields) references.visit(field);
  read_all_but_params(record, table, classes, root_class, fields, references, last, info);
  return info;
}

std::optional<ElementInfo> extract_element_info_with_params(const DecodedRecord& record,
                                                            const ClassTable& table,
                                                            std::optional<std::uint16_t> wall_tag) {
  return extract_element_info_with_params(record, table,
                                          ElementInfoClasses{wall_tag, std::nullopt});
}

}  // namespace quelmar
