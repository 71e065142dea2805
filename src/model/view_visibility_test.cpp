// A view's hidden elements and phase, and the project's phase order, read
// from hand-built records.

#include "src/model/view_visibility.hpp"

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"

namespace dorvek {
namespace {

using quelmar::ArchiveValue;
using quelmar::Object;
using quelmar::testing::named;
namespace av = quelmar::av;

// Builds an id as two nested objects, each with an m_id field, the inner one holding the integer.
// The readers unwrap it with element_id_of_value, so a change to this nesting would make entries
// in every test unreadable.
ArchiveValue id_of(std::int64_t id) {
  return av::Obj{0, {named("m_id", av::Obj{0, {named("m_id", av::Int{id})}})}};
}
ArchiveValue ids(std::initializer_list<std::int64_t> values) {
  av::List list;
  for (const std::int64_t v : values) list.items.push_back(id_of(v));
  return list;
}
// The value is wrapped as an id too, because the reader takes the phase from m_value as an element
// id.
ArchiveValue parameter(std::int64_t param, std::int64_t value) {
  return av::Obj{0, {named("m_paramId", id_of(param)), named("m_value", id_of(value))}};
}

// The view (position 0) pointing to its hidden-elements settings and to
// its element-id parameter set.
quelmar::DecodedRecord view(ArchiveValue explicitly_hidden, ArchiveValue settings_hidden,
                            std::vector<ArchiveValue> parameters) {
  quelmar::DecodedRecord record;
  // The order of the three push_backs matters: the view lands at position 0, its settings at 1 and
  // the parameter set at 2, the positions pointer_targets relies on below.
  record.objects.push_back(
      {std::nullopt, Object{0,
                            {named("m_explicitlyHiddenElements", std::move(explicitly_hidden)),
                             named("m_oHiddenElementsViewSettings", av::Ptr{3, 0}),
                             named("m_pParamValueSetElementId", av::Ptr{4, 0})}}});
  record.objects.push_back(
      {std::nullopt, Object{0, {named("m_hiddenElements", std::move(settings_hidden))}}});
  record.objects.push_back(
      {std::nullopt, Object{0, {named("m_paramSet", av::List{std::move(parameters)})}}});
  // One inner list for each object: the view's two pointers, in the order of its fields, lead to
  // positions 1 and 2, and the other objects point nowhere.
  record.pointer_targets = {{1, 2}, {}, {}};
  return record;
}

TEST(ViewVisibility, HiddenByHandOnTheViewAndInItsSettingsOnceEachInOrder) {
  // Neither -3 nor 0 is above 0, so both drop out, and 7 stands in both lists to show that it is
  // kept once. The phase parameter holding 0 comes first so that the reader has to go past it to
  // reach 88.
  const auto read = read_view_visibility(
      view(ids({40, 7, -3, 0}), ids({7, 12}), {parameter(-1012102, 0), parameter(-1012102, 88)}));
  EXPECT_EQ(read.hidden, (std::vector<ElementId>{7, 12, 40}));
  EXPECT_EQ(read.phase, 88) << "the first phase that is an id above 0";

  struct Case {
    const char* what;
    quelmar::DecodedRecord record;
  };
  // The first record has a usable value under another parameter id, and the second has an entry
  // that is not an object. The third puts an integer and a string where the hidden lists belong,
  // which must add no ids.
  const Case without_phase[] = {
      {"no phase parameter", view(ids({}), ids({}), {parameter(-1002000, 88)})},
      {"parameters not objects", view(ids({}), ids({}), {av::Int{5}})},
      {"lists of another form", view(av::Int{3}, av::Str{"x"}, {})},
  };
  for (const Case& c : without_phase) {
    const auto r = read_view_visibility(c.record);
    EXPECT_FALSE(r.phase) << c.what;
    EXPECT_TRUE(r.hidden.empty()) << c.what;
  }
  // With no root the reader returns its empty result before following any pointer.
  EXPECT_TRUE(read_view_visibility(quelmar::DecodedRecord{}).hidden.empty()) << "no objects";
}

TEST(ViewVisibility, PhaseOrderOnlyFromAWholeListOfTheProject) {
  const auto phase_list = [](std::int64_t id, std::int64_t family, ArchiveValue phases) {
    return Object{0,
                  {named("m_id", id_of(id)), named("m_famId", id_of(family)),
                   named("m_phaseIds", std::move(phases))}};
  };
  // 29 comes last to show that the stored order is returned, not a sorted one as for hidden ids.
  EXPECT_EQ(read_project_phase_order(phase_list(0, -1, ids({30, 31, 29}))),
            (std::vector<ElementId>{30, 31, 29}));
  struct Case {
    const char* what;
    Object root;
  };
  // The first three rows spoil an entry and the fourth the list itself. The last two keep a good
  // list and change only the id or the family, so their refusal can come only from the check on
  // whose list it is.
  const Case refused[] = {
      {"a phase twice", phase_list(0, -1, ids({30, 31, 30}))},
      {"a zero entry", phase_list(0, -1, ids({30, 0}))},
      {"an entry that is no id", phase_list(0, -1, av::List{{av::Str{"30"}}})},
      {"not a list", phase_list(0, -1, av::Int{30})},
      {"an element's own list", phase_list(5, -1, ids({30}))},
      {"a family's list", phase_list(0, 77, ids({30}))},
  };
  for (const Case& c : refused) EXPECT_FALSE(read_project_phase_order(c.root)) << c.what;
}

}  // namespace
}  // namespace dorvek
