// Which mass categories a project's own 3D view shows: those its exclusion
// set leaves in, nothing when it leaves out the Mass category itself, and
// no answer for templates, a family's views, other view kinds and views
// whose exclusion set is missing.

#include "quelmar/grep_mesh/view_mass_visibility.hpp"

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/grep_mesh_test_support.hpp"

namespace quelmar {
namespace {

using testing::boolean;
using testing::compact_number_lists;
using testing::integer;
using testing::list;
using testing::named;
using testing::obj;
using testing::RecordBuilder;
using testing::TableBuilder;

// The ids are spelled out again here, so that a changed id in the tested code fails a test instead
// of moving both sides.
constexpr std::int64_t kMass = -2003400;
constexpr std::int64_t kMassFloor = -2003403;
constexpr std::int64_t kMassForm = -2003404;
constexpr std::int64_t kMassObsolete = -20034000;

// The tags are kept beside the table they were made for, since a record built with them only makes
// sense against that table.
struct Schema {
  std::uint16_t view, view3d, plan, exclusions;
  ClassTable table;
};

Schema schema() {
  TableBuilder b;
  Schema s{};
  // The base view class goes in first because its tag is the parent handed to the two classes
  // below. The plan view shares that parent but is no 3D view, which gives the test a near miss.
  s.view = b.add("DBView", {});
  s.view3d = b.add("DBView3d", {}, s.view);
  s.plan = b.add("DBViewPlan", {}, s.view);
  s.exclusions = b.add("IckyExcludedCategoriesSetPtrWrapper", {});
  s.table = b.build();
  return s;
}

// An element id is an object holding "m_id" twice over, the inner one being the integer.
ArchiveValue id(std::int64_t value) {
  return obj({named("m_id", obj({named("m_id", integer(value))}))});
}

// The defaults describe a view that gets an answer: no template, no family, an exclusion set
// present. Each case then changes one thing, so a refusal has one cause.
struct View {
  std::uint16_t tag = 0;
  std::vector<std::int64_t> excluded;
  bool is_template = false;
  std::int64_t family = -1;
  bool has_exclusion_set = true;
};

View view_of(std::uint16_t tag, std::vector<std::int64_t> excluded = {}) {
  View v;
  v.tag = tag;
  v.excluded = std::move(excluded);
  return v;
}

// With `bare_ids` the category ids are plain integers.
DecodedRecord view_record(const Schema& s, const View& v, bool bare_ids = false) {
  RecordBuilder b;
  // The root is reserved before the exclusion set is added, and filled only at the end, because
  // its fields need the pointer to that set.
  const auto root = b.reserve();
  FieldList fields{named("m_famId", id(v.family)), named("m_isTemplate", boolean(v.is_template))};
  if (v.has_exclusion_set) {
    std::vector<ArchiveValue> ids;
    for (const std::int64_t c : v.excluded) ids.push_back(bare_ids ? integer(c) : id(c));
    const auto set = b.add(s.exclusions, {named("m_categoryIds", list(std::move(ids)))}, false);
    // The root points at the set here, but the tested code finds the set by its tag among the
    // record's objects, not through this field.
    fields.push_back(named("m_oaDrawFilters", list({RecordBuilder::ptr(set)})));
  }
  b.set(root, v.tag, std::move(fields));
  return b.finish();
}

// Each case runs twice, with nested ids and with bare integers in compact lists, and both forms
// must give the same answer.
TEST(ViewMassVisibility, AProjectViewShowsTheMassCategoriesItLeavesIn) {
  const Schema s = schema();
  const ViewTags tags = ViewTags::of(s.table);
  using Shown = std::optional<std::set<std::int64_t>>;
  struct Case {
    const char* what;
    View view;
    Shown shown;
  };
  View template_view = view_of(s.view3d);
  template_view.is_template = true;
  View family_view = view_of(s.view3d);
  family_view.family = 140852;
  View without_set = view_of(s.view3d);
  without_set.has_exclusion_set = false;
  // With nothing relevant left out, all four ids are expected; leaving out only the floors must
  // remove one id, whereas leaving out Mass must empty the set.
  const std::set<std::int64_t> all{kMassObsolete, kMass, kMassFloor, kMassForm};
  const std::vector<Case> cases = {
      {"nothing left out", view_of(s.view3d), all},
      {"other categories left out", view_of(s.view3d, {-2000011, -2000160}), all},
      {"mass floors left out", view_of(s.view3d, {kMassFloor}),
       std::set{kMassObsolete, kMass, kMassForm}},
      {"the Mass category left out", view_of(s.view3d, {kMass}), std::set<std::int64_t>{}},
      {"a template", template_view, std::nullopt},
      {"a family's own view", family_view, std::nullopt},
      {"a plan view", view_of(s.plan), std::nullopt},
      {"no exclusion set", without_set, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(masses_shown_by_view(tags, s.table, view_record(s, c.view)), c.shown) << c.what;
    // Bare ids, as a decoder asked for compact number lists gives them.
    EXPECT_EQ(
        masses_shown_by_view(tags, s.table, compact_number_lists(view_record(s, c.view, true))),
        c.shown)
        << c.what << ", compact";
  }
}

// The record is a good 3D view, but its table knows only "DBView". Both looked-up tags are
// therefore missing, and the function must return before it asks the table about the root's class.
TEST(ViewMassVisibility, AClassTableWithoutTheViewClassesAnswersNothing) {
  const Schema s = schema();
  TableBuilder bare;
  bare.add("DBView", {});
  const ClassTable table = bare.build();
  EXPECT_EQ(masses_shown_by_view(ViewTags::of(table), table, view_record(s, view_of(s.view3d))),
            std::nullopt);
}

TEST(ViewMassVisibility, MassCategoriesAreTheFourMassIds) {
  for (const std::int64_t c : {kMass, kMassFloor, kMassForm, kMassObsolete})
    EXPECT_TRUE(is_mass_category(c)) << c;
  // Ordinary category ids as well as 0 and -1 must not pass for masses.
  for (const std::int64_t c : {-2000011, -2000160, -2003200, 0, -1})
    EXPECT_FALSE(is_mass_category(c)) << c;
}

}  // namespace
}  // namespace quelmar
