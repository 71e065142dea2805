#pragma once

// Whether an element record stands on its own, as a plain model element the
// native writers may copy and the wall graphics reader may treat as a wall
// of its own: no family, owner, view, demolition, sketch plane, design
// option or parent instance ties it to anything else, it is neither pinned
// nor being deleted, it carries no constraints, and it is no group member.
// A nested component of a family instance passes as well when asked for
// (`nested`): it is owned by exactly `super_instance` and sits in the
// nested design option −4.

#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

class NamedFieldIndex;

// The root fields the tests read, the ties first, in the order they are
// tested.
inline constexpr std::string_view kFreeStandingRootNames[] = {
    "m_famId",       "m_unplacedOwnerId",    "m_ownerDBViewId",  "m_demolishedPhaseId",
    "m_ownerElemId", "m_assocSketchPlaneId", "m_designOptionId", "m_superInstanceId",
    "m_locked",      "m_moribund",           "m_constrInfo"};

// The name of the first test the record fails, in the order they are made:
// "root fields" (a root without fields), the root field that ties it
// ("m_famId", "m_unplacedOwnerId", "m_ownerDBViewId", "m_demolishedPhaseId",
// "m_ownerElemId", "m_assocSketchPlaneId", "m_designOptionId",
// "m_superInstanceId", "m_locked", "m_moribund", "m_constrInfo"), or
// "GroupMembership"; none when the record stands on its own.
// `ignore_pin` passes a pinned record on to the later tests (for edits that
// check the pin themselves).
struct FreeStandingTest {
  bool nested = false;
  std::int64_t super_instance = -1;
  bool ignore_pin = false;
};
std::optional<std::string_view> free_standing_failure(const ClassTable& table,
                                                      const DecodedRecord& record,
                                                      const FreeStandingTest& test = {});

// The same, told whether one of the record's objects is a group's
// membership (`wall_object_kinds`): a pass that asks every wall looks
// through its objects once for that and the curtain grid.
std::optional<std::string_view> free_standing_failure(const DecodedRecord& record,
                                                      const FreeStandingTest& test,
                                                      bool group_member);

// The same again, the root's fields found in `root`: an index of the
// record's root over a set that holds every name of
// `kFreeStandingRootNames`, for a reader that finds them and its own in one
// pass over a root of hundreds of fields.
std::optional<std::string_view> free_standing_failure(const DecodedRecord& record,
                                                      const NamedFieldIndex& root,
                                                      const FreeStandingTest& test,
                                                      bool group_member);

// Where each of `kFreeStandingRootNames` lies in the set of an index, by
// its place there: for a reader whose set is merged when it is built, so
// that a wall's eleven names are not each looked up in the set again.
using FreeStandingPlaces = std::array<std::uint8_t, std::size(kFreeStandingRootNames)>;

// The same again, each name read at its place in `places`, which must be
// those of the names in `root`'s set (checked where checks are built).
std::optional<std::string_view> free_standing_failure(const DecodedRecord& record,
                                                      const NamedFieldIndex& root,
                                                      const FreeStandingPlaces& places,
                                                      const FreeStandingTest& test,
                                                      bool group_member);

bool is_free_standing_record(const ClassTable& table, const DecodedRecord& record,
                             bool nested = false, std::int64_t super_instance = -1);
// `is_free_standing_record` of the record whose root's fields are found in
// `root`, an index as above, given what `free_standing_failure` finds of it
// with the pin ignored (and the same `nested` and `super_instance`): the
// pin is the one test that differs, so a reader that needs both answers
// tests the record once.
bool free_standing_given(const std::optional<std::string_view>& failure_ignoring_pin,
                         const NamedFieldIndex& root);
bool free_standing_given(const std::optional<std::string_view>& failure_ignoring_pin,
                         const NamedFieldIndex& root, const FreeStandingPlaces& places);

}  // namespace quelmar
