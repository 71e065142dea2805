// What a view's own record says it shows, read from hand-made records: each
// setting from the object that holds it, and the cases where one setting
// decides another (overrides hide the cut patterns, a scheme of none is
// passed over, an id hidden twice counts once).

#include "src/export/view_visibility/view_visibility.hpp"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"

namespace dorvek::native_sheet {
namespace {

using quelmar::ArchiveValue;
using quelmar::Object;
using quelmar::testing::named;
namespace av = quelmar::av;

// The position in this list fixes the tag: classes() and tag() both count from 12, so DBViewPlan
// is 12 and GraphicOverrides is 16. Changing the start in one of them alone would break the match.
const char* const kClasses[] = {"DBViewPlan",
                                "ColorFillSchemaSetting",
                                "AdHocOverrides",
                                "FilterOverrides",
                                "GraphicOverrides",
                                "ParamValueSetInt",
                                "HiddenElementsViewSettings",
                                "IckyExcludedCategoriesSetPtrWrapper"};

quelmar::ClassTable classes() {
  quelmar::ClassTable table;
  for (const char* name : kClasses) {
    quelmar::ClassDef def;
    def.name = name;
    // The size is read before the push, so the first class gets 12 and the eighth 19.
    def.tag = static_cast<std::uint16_t>(12 + table.classes.size());
    table.classes.push_back(def);
  }
  return table;
}

// A name outside kClasses gives 0, a tag that classes() hands to no class. A misspelt name in a
// case would therefore make the reader pass over the object without an error.
std::uint16_t tag(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kClasses); ++i)
    if (kClasses[i] == name) return static_cast<std::uint16_t>(12 + i);
  return 0;
}

ArchiveValue ids(std::initializer_list<std::int64_t> values) {
  av::List list;
  for (const std::int64_t v : values) list.items.push_back(av::Int{v});
  return list;
}

// One entry of the category to scheme list. Tag 0 will do, because the reader finds these nested
// objects by their field names and not by class.
Object pair(std::int64_t first, std::int64_t second) {
  return Object{0, {named("first", av::Int{first}), named("second", av::Int{second})}};
}

// The value is a whole ArchiveValue, so that a case can store a kind the reader does not accept.
Object param(std::int64_t id, ArchiveValue value) {
  return Object{0, {named("m_paramId", av::Int{id}), named("m_value", std::move(value))}};
}

// A plan view's record: its root, then the objects a case adds, the colour
// fill settings owned through the root's pointer.
struct ViewRecord {
  std::vector<ArchiveValue> explicitly_hidden;
  std::optional<Object> fill_settings;
  std::vector<Object> objects;

  // Every object gets its own entry in pointer_targets, empty or not, so the two lists stay the
  // same length and share their indices. The root has to come first, because the reader asks for
  // the pointer targets of object 0.
  quelmar::DecodedRecord record() const {
    quelmar::DecodedRecord out;
    Object root{tag("DBViewPlan"),
                {named("m_explicitlyHiddenElements", av::List{explicitly_hidden})}};
    // The pointer field is added only when its target is added below, so the root never has a
    // pointer without a target.
    if (fill_settings) root.fields.push_back(named("m_pColorFillSchemaSetting", av::Ptr{3, 0}));
    out.objects.push_back({std::nullopt, root});
    out.pointer_targets.push_back({});
    if (fill_settings) {
      // Index 1 holds because the settings object is pushed straight after the root, ahead of the
      // objects a case adds.
      out.pointer_targets[0].push_back(1);
      out.objects.push_back({std::nullopt, *fill_settings});
      out.pointer_targets.push_back({});
    }
    for (const Object& object : objects) {
      out.objects.push_back({std::nullopt, object});
      out.pointer_targets.push_back({});
    }
    return out;
  }
};

// Each case starts from an empty record and an empty expected value and states only its
// differences. The whole struct is compared, so a setting that changes without being asked for
// fails the case as well.
TEST(ViewVisibility, ReadsEachSettingFromTheObjectThatHoldsIt) {
  struct Case {
    const char* what;
    std::function<void(ViewRecord&)> make;
    std::function<void(ViewVisibility&)> expected;  // applied to the empty value
  };
  // Declared outside the table because a case's lambda captures it by reference; it has to live
  // until the loop has run.
  const Object excluded{
      tag("IckyExcludedCategoriesSetPtrWrapper"),
      {named("m_categoryIds", ids({-2000220, -2000011})), named("m_modelsExcluded", av::Bool{true}),
       named("m_annotationsExcluded", av::Int{1})}};
  const Case cases[] = {
      {"an empty view", [](ViewRecord&) {}, [](ViewVisibility&) {}},
      {"fine detail and no overrides",
       [](ViewRecord& r) {
         // The first parameter has another id and is passed over; the second sets level 3, which
         // without overrides turns the cut patterns on.
         r.objects.push_back(
             {tag("ParamValueSetInt"),
              {named("m_paramSet", av::List{{param(-1005500, av::Int{7}),
                                             param(kViewDetailLevelParameter, av::Int{3})}})}});
       },
       [](ViewVisibility& v) {
         v.detail_level = 3;
         v.cut_patterns_shown = true;
       }},
      {"a later detail level that is not a whole number clears it",
       [](ViewRecord& r) {
         // The integer 2 is read first, then the floating 3 replaces it with none. With no level
         // the cut patterns stay off, so the expected value is the empty one.
         r.objects.push_back(
             {tag("ParamValueSetInt"),
              {named("m_paramSet", av::List{{param(kViewDetailLevelParameter, av::Int{2}),
                                             param(kViewDetailLevelParameter, av::F64{3})}})}});
       },
       [](ViewVisibility&) {}},
      {"a filter override hides the cut patterns of a fine view",
       [](ViewRecord& r) {
         r.objects.push_back(
             {tag("ParamValueSetInt"),
              {named("m_paramSet", av::List{{param(kViewDetailLevelParameter, av::Int{3})}})}});
         // The override stands after the detail level on purpose: the flag must not be settled
         // when the level is read. What the item says does not matter, only that the list is not
         // empty.
         r.objects.push_back({tag("FilterOverrides"), {named("m_filters", ids({5}))}});
       },
       [](ViewVisibility& v) { v.detail_level = 3; }},
      {"an empty fill override is none",
       [](ViewRecord& r) {
         r.objects.push_back(
             {tag("ParamValueSetInt"),
              {named("m_paramSet", av::List{{param(kViewDetailLevelParameter, av::Int{2})}})}});
         // The field name matches the fill test, but an empty list overrides nothing, so level 2
         // still shows the cut patterns.
         r.objects.push_back(
             {tag("GraphicOverrides"), {named("m_surfaceFillPattern", av::List{})}});
       },
       [](ViewVisibility& v) {
         v.detail_level = 2;
         v.cut_patterns_shown = true;
       }},
      {"a fill override with an item is one",
       [](ViewRecord& r) {
         r.objects.push_back(
             {tag("ParamValueSetInt"),
              {named("m_paramSet", av::List{{param(kViewDetailLevelParameter, av::Int{2})}})}});
         // The same field as in the case before, now with one item: the level is still reported,
         // and only the cut patterns go.
         r.objects.push_back({tag("GraphicOverrides"), {named("m_surfaceFillPattern", ids({1}))}});
       },
       [](ViewVisibility& v) { v.detail_level = 2; }},
      {"an element hidden twice counts once",
       [](ViewRecord& r) {
         // 11 stands both in the root's list and in the settings object; the union is 10, 11 and
         // 12.
         r.explicitly_hidden = {av::Int{10}, av::Int{11}};
         r.objects.push_back(
             {tag("HiddenElementsViewSettings"), {named("m_hiddenElements", ids({11, 12}))}});
       },
       [](ViewVisibility& v) {
         v.hidden_elements = {10, 11, 12};
       }},
      {"categories off, models off, annotations stored as a number are not off",
       [&](ViewRecord& r) { r.objects.push_back(excluded); },
       [](ViewVisibility& v) {
         // annotations_excluded is left false here: the record holds the integer 1, and only a
         // stored boolean counts.
         v.excluded_categories = {-2000220, -2000011};
         v.models_excluded = true;
       }},
      {"a room scheme of none is passed over for the next",
       [](ViewRecord& r) {
         // 70 belongs to another category, 0 names no scheme, 80 is taken, and 90 shows that the
         // search stops at the first match.
         r.fill_settings =
             Object{tag("ColorFillSchemaSetting"),
                    {named("m_categoryToSchema",
                           av::List{{pair(-2003600, 70), pair(kRoomsCategory, 0),
                                     pair(kRoomsCategory, 80), pair(kRoomsCategory, 90)}})}};
       },
       [](ViewVisibility& v) { v.room_fill_scheme = 80; }},
  };
  for (const Case& c : cases) {
    ViewRecord view;
    c.make(view);
    ViewVisibility expected;
    c.expected(expected);
    EXPECT_EQ(read_view_visibility(view.record(), classes()), expected) << c.what;
  }
  // A record without any objects gives the default value and does not fail.
  EXPECT_EQ(read_view_visibility(quelmar::DecodedRecord{}, classes()), ViewVisibility{});
}

// The checks share one value and build on each other, so their order matters.
TEST(ViewVisibility, AnAnnotationShowsUnlessItsCategoryItselfOrAllAnnotationsAreOff) {
  ViewVisibility v;
  v.excluded_categories = {kGridsCategory};
  v.hidden_elements = {42};
  EXPECT_TRUE(shows_annotation(v, kGenericAnnotationsCategory, 41));
  // Same category as the line above; only the element's own id hides it.
  EXPECT_FALSE(shows_annotation(v, kGenericAnnotationsCategory, 42));
  EXPECT_FALSE(shows_annotation(v, kGridsCategory, 41));
  // Set last, because it turns off every annotation and would hide the effect of the two finer
  // settings. Element 41 of the same category was shown before.
  v.annotations_excluded = true;
  EXPECT_FALSE(shows_annotation(v, kGenericAnnotationsCategory, 41));
}

}  // namespace
}  // namespace dorvek::native_sheet
