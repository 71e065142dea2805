#include "quelmar/grep_mesh/free_standing_record.hpp"

#include <iterator>
#include <optional>
#include <string_view>

#include "quelmar/archive/named_field_index.hpp"
#include "quelmar/archive/named_field_values.hpp"
#include "quelmar/base/check.hpp"

namespace quelmar {
namespace {

// What the test asks of the root, by its place in `kFreeStandingRootNames`:
// every wall of the element pass is asked all of them.
enum TestedName : std::size_t {
  kTieFamily,
  kTieUnplacedOwner,
  kTieOwnerView,
  kTieDemolishedPhase,
  kTieOwnerElement,
  kTieSketchPlane,
  kDesignOptionName,
  kSuperInstanceName,
  kLockedName,
  kMoribundName,
  kConstraintsName,
};
constexpr std::size_t kTies = kTieSketchPlane + 1;
static_assert(std::size(kFreeStandingRootNames) == kConstraintsName + 1);

const FieldNameSet& tested_names() {
  static const FieldNameSet names = FieldNameSet::of(kFreeStandingRootNames);
  return names;
}

// The root's values of the tested names, from an index of the tests' own
// set or of a reader's that holds them: the names are asked for once (a
// guarded static), not for each value, and read at their places where the
// reader tells them.
struct TestedRoot {
  const NamedFieldIndex& index;
  const FreeStandingPlaces* places = nullptr;
  const FieldNameSet& names = tested_names();

  const ArchiveValue* value(TestedName name) const {
    if (!places) return index.last_named(names.name(name));
#ifndef NDEBUG
    QUELMAR_CHECK(index.place_of(names.name(name)) == (*places)[name],
                  "a tested name is read at its place in the index's set");
#endif
    return index.last((*places)[name]);
  }
};

const ArchiveValue* tested_value(const TestedRoot& root, TestedName name) {
  return root.value(name);
}

std::optional<std::int64_t> tested_id(const TestedRoot& root, TestedName name) {
  const ArchiveValue* value = tested_value(root, name);
  return value ? element_id_of_value(*value) : std::nullopt;
}

// A reference is set when it reads as an element id other than −1. Told
// as a flag, not as the id: the optional id made of the value's absence and
// of its reading was stored in halves and loaded whole again, a stall for
// each of the ties a wall is asked.
bool reference_set(const TestedRoot& root, TestedName name) {
  const ArchiveValue* value = tested_value(root, name);
  if (!value) return false;
  const auto id = element_id_of_value(*value);
  return id && *id != -1;
}

// A set design option ties the record, but for a nested component's: it
// sits in the design option Revit keeps for them.
bool design_option_ties(const TestedRoot& root, bool nested) {
  const ArchiveValue* value = tested_value(root, kDesignOptionName);
  if (!value) return false;
  const auto option = element_id_of_value(*value);
  return option && *option != -1 && !(nested && *option == -4);
}

// Every test but the group membership's: those of the root.
std::optional<std::string_view> root_failure(const DecodedRecord& record, const TestedRoot& fields,
                                             const FreeStandingTest& test) {
  const bool nested = test.nested;
  const Object* root = record.root();
  if (!root || root->fields.empty()) return "root fields";
  for (std::size_t tie = 0; tie < kTies; ++tie)
    if (reference_set(fields, static_cast<TestedName>(tie))) return kFreeStandingRootNames[tie];
  if (design_option_ties(fields, nested)) return "m_designOptionId";
  if (nested) {
    if (tested_id(fields, kSuperInstanceName) != test.super_instance) return "m_superInstanceId";
  } else if (reference_set(fields, kSuperInstanceName)) {
    return "m_superInstanceId";
  }
  if (const ArchiveValue* locked = tested_value(fields, kLockedName);
      !holds_false(locked) && !(test.ignore_pin && locked && locked->is<av::Bool>()))
    return "m_locked";
  if (!holds_false(tested_value(fields, kMoribundName))) return "m_moribund";
  if (!empty_value(tested_value(fields, kConstraintsName))) return "m_constrInfo";
  return std::nullopt;
}

std::optional<std::string_view> root_failure(const DecodedRecord& record,
                                             const FreeStandingTest& test) {
  const NamedFieldIndex index(record, 0, tested_names());
  return root_failure(record, TestedRoot{index}, test);
}

}  // namespace

std::optional<std::string_view> free_standing_failure(const ClassTable& table,
                                                      const DecodedRecord& record,
                                                      const FreeStandingTest& test) {
  if (const auto failure = root_failure(record, test)) return failure;
  if (const auto membership = table.tag_of("GroupMembership")) {
    for (const ObjectEntry& entry : record.objects) {
      const std::uint16_t tag = entry.object.tag;
      if (table.class_def(tag) && table.derives_from(tag, *membership)) return "GroupMembership";
    }
  }
  return std::nullopt;
}

std::optional<std::string_view> free_standing_failure(const DecodedRecord& record,
                                                      const FreeStandingTest& test,
                                                      bool group_member) {
  if (const auto failure = root_failure(record, test)) return failure;
  if (group_member) return "GroupMembership";
  return std::nullopt;
}

std::optional<std::string_view> free_standing_failure(const DecodedRecord& record,
                                                      const NamedFieldIndex& root,
                                                      const FreeStandingTest& test,
                                                      bool group_member) {
  if (const auto failure = root_failure(record, TestedRoot{root}, test)) return failure;
  if (group_member) return "GroupMembership";
  return std::nullopt;
}

std::optional<std::string_view> free_standing_failure(const DecodedRecord& record,
                                                      const NamedFieldIndex& root,
                                                      const FreeStandingPlaces& places,
                                                      const FreeStandingTest& test,
                                                      bool group_member) {
  if (const auto failure = root_failure(record, TestedRoot{root, &places}, test)) return failure;
  if (group_member) return "GroupMembership";
  return std::nullopt;
}

bool free_standing_given(const std::optional<std::string_view>& failure_ignoring_pin,
                         const NamedFieldIndex& root) {
  return !failure_ignoring_pin && holds_false(tested_value(TestedRoot{root}, kLockedName));
}

bool free_standing_given(const std::optional<std::string_view>& failure_ignoring_pin,
                         const NamedFieldIndex& root, const FreeStandingPlaces& places) {
  return !failure_ignoring_pin && holds_false(tested_value(TestedRoot{root, &places}, kLockedName));
}

bool is_free_standing_record(const ClassTable& table, const DecodedRecord& record, bool nested,
                             std::int64_t super_instance) {
  return !free_standing_failure(table, record, {nested, super_instance, false});
}

}  // namespace quelmar
