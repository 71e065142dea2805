#pragma once

// The `ElementInfo` of one decoded element record: level, pin state,
// direct-shape data, a wall's straight axis, flags and end joins, the ids
// the element refers to, its parameter values and its phases. Read-only;
// a member that is missing or of another form leaves its field unset.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "quelmar/access/instance_move_blocker.hpp"
#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/archive/nested_field_read.hpp"
#include "quelmar/grep_mesh/direct_shape_app_data.hpp"
#include "quelmar/grep_mesh/element_info.hpp"
#include "quelmar/grep_mesh/fact_object_classes.hpp"
#include "quelmar/grep_mesh/wall_object_classes.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

// Revit's built-in parameter ids (negative by convention) that the element
// information adds from plain record fields.
inline constexpr std::int64_t kAllModelMark = -1001203;
inline constexpr std::int64_t kWallAttrRoomBounding = -1001007;
inline constexpr std::int64_t kWallKeyRefParam = -1001122;
inline constexpr std::int64_t kWallCrossSection = -1019100;
inline constexpr std::int64_t kWallStructuralSignificant = -1001596;
inline constexpr std::int64_t kWallStructuralUsageParam = -1001119;
inline constexpr std::int64_t kPhaseCreated = -1012100;
inline constexpr std::int64_t kPhaseDemolished = -1012101;

// The value sets of an element's parameters, by stored kind; the kind does
// not restrict what a value converts to.
inline constexpr std::string_view kValueSets[] = {"m_pParamValueSetDouble", "m_pParamValueSetInt",
                                                  "m_pParamValueSetAString",
                                                  "m_pParamValueSetElementId"};
inline constexpr std::string_view kValueSetItemsField = "m_paramSet";
inline constexpr std::string_view kMarkField = "m_doorNumber";
inline constexpr std::string_view kSymbolIdField = "m_symbolId";
// What the information reads below the root, besides the direct shape's
// marking (`kShapeMarkingNestedReads`): the value sets' items, the mark in
// any object, the shape's category, the instance's type.
inline constexpr NestedFieldRead kElementInfoNestedReads[] = {
    {kValueSets[0], kValueSetItemsField},
    {kValueSets[1], kValueSetItemsField},
    {kValueSets[2], kValueSetItemsField},
    {kValueSets[3], kValueSetItemsField},
    {{}, kMarkField},
    {kShapeDataField, kShapeCategoryField},
    {kInstanceInfoField, kSymbolIdField}};
// The classes whose information reads further into the record than those
// fields (a wall's axis, a floor's or roof's room bounding), besides every
// class of `wall_tag`'s (its joins, cutouts and ties): their records are
// read whole, but for the walls', whose further reads are listed with the
// wall readers (`kWallNestedReads`).
inline constexpr std::string_view kWholeRecordInfoClasses[] = {"SWall", "VWall", "Floor", "Roof",
                                                               "ProfileRoof"};

class LastElementLists;
class FieldNameSet;
class FieldNameLayouts;
class LeftValueSets;
class NamedFieldIndex;

// The names of a placed element's root that the element pass asks besides
// the information's: they are found in the information's one walk of the
// root, handed to the pass (`RootFieldsReader`), where a walk of their own
// went over a root of hundreds of fields again. So are the names a movable
// placement reads (`kInstanceMoveRootNames`, `kPlacementRootNames`).
inline constexpr std::string_view kPlacedRootNames[] = {
    "m_famId",   "m_unplacedOwnerId", "m_ownerElemId", "m_ownerDBViewId", "m_demolishedPhaseId",
    "m_cutting", "m_designOptionId"};

// The names the information finds in its walk of the root, `kPlacedRootNames`
// and the placement's among them, each at a place of its own.
const FieldNameSet& element_info_root_names();

// A reader handed the index of the record's root the information made over
// `element_info_root_names()`, with the information read from it: a field
// the information reads as the reader would (a demolition phase, a design
// option) is taken from it, not read again. A view of a callable that
// outlives the call it is given to.
class RootFieldsReader {
 public:
  template <class Read>
  explicit RootFieldsReader(Read& read)
      : read_(&read), call_([](void* r, const NamedFieldIndex& root, const ElementInfo& info) {
          (*static_cast<Read*>(r))(root, info);
        }) {}
  void operator()(const NamedFieldIndex& root, const ElementInfo& info) const {
    call_(read_, root, info);
  }

 private:
  void* read_;
  void (*call_)(void*, const NamedFieldIndex&, const ElementInfo&);
};

// The classes the information tells records and their objects by, for a
// pass that asks every record: looked up in the table once. `wall`: the tag
// of "VWall", when the file has it; it decides which elements get the
// wall-only fields. Without `wall_objects`, a wall's record looks them up.
// `last_lists`: the pass's lists of the element each thread read last
// (last_element_lists.hpp), which it must hold while it reads; without
// them every element's lists are made anew. `mark_holders`: the classes
// that declare the mark (`kMarkField`), of the pass's fact classes, made
// over the same table as the one the record is read with (checked);
// without them every object of a record is looked through for it.
// `root_layouts`: where the names of `element_info_root_names()` lie among
// the roots of each class and which of their fields can hold a pointer, for
// a pass that reads thousands of roots of a few classes; taken only for a
// record read with the table they were worked out from, and only where the
// root's fields are its class's (another root is walked). Without them
// every root's names are looked up one by one.
struct ElementInfoClasses {
  std::optional<std::uint16_t> wall = std::nullopt;
  std::optional<WallObjectClasses> wall_objects = std::nullopt;
  LastElementLists* last_lists = nullptr;
  std::optional<FactObjectClasses::Holders> mark_holders = std::nullopt;
  const FieldNameLayouts* root_layouts = nullptr;
};

// The record must hold its root. `left_sets`: the value sets the record's
// decode left without their values (`decode_record_for_facts`), made over
// the same table (checked), read from their bytes; without them such a set
// gives no parameter.
ElementInfo extract_element_info(const DecodedRecord& record, const ClassTable& table,
                                 const ElementInfoClasses& classes,
                                 const LeftValueSets* left_sets = nullptr);
ElementInfo extract_element_info(const DecodedRecord& record, const ClassTable& table,
                                 std::optional<std::uint16_t> wall_tag);
// The same, handing `root_fields` the index of the root and the
// information once it is read.
ElementInfo extract_element_info(const DecodedRecord& record, const ClassTable& table,
                                 const ElementInfoClasses& classes, RootFieldsReader root_fields,
                                 const LeftValueSets* left_sets = nullptr);

// The same information, for a reader that keeps it only when it holds
// parameters: none otherwise, found before the rest is read (most types and
// views have no parameter of their own, and their references, shape data
// and wall facts would be read for nothing).
std::optional<ElementInfo> extract_element_info_with_params(
    const DecodedRecord& record, const ClassTable& table, const ElementInfoClasses& classes,
    const LeftValueSets* left_sets = nullptr);
std::optional<ElementInfo> extract_element_info_with_params(const DecodedRecord& record,
                                                            const ClassTable& table,
                                                            std::optional<std::uint16_t> wall_tag);

}  // namespace quelmar
