// Which plan roots the floor-plan writers take as a copy source, and which
// they recognise as a plan they laid out themselves: each field of the rule
// in turn, on one root that passes, changed one field at a time.

#include "quelmar/native_plan_copy/plan_project_check.hpp"

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

void set(Object& o, const char* name, ArchiveValue value) {
  if (ArchiveValue* v = o.field(name)) {
    *v = std::move(value);
    return;
  }
  o.fields.push_back(ObjectField{std::make_shared<const std::string>(name), std::move(value)});
}

constexpr std::int64_t kViewType = 49552;
constexpr std::int64_t kFirstId = 1098317;

Object source_plan() {
  Object o;
  for (const char* field : {"m_primaryViewId", "m_ownerDBViewId", "m_unplacedOwnerId", "m_famId"})
    set(o, field, av::Int{-1});
  set(o, "m_isTemplate", av::Bool{false});
  set(o, "m_moribund", av::Bool{false});
  set(o, "m_planViewType", av::Int{1});
  set(o, "m_scale", av::F64{0.01});
  set(o, "m_dbViewTypeId", av::Int{kViewType});
  set(o, "m_genElemId", av::Int{311});
  return o;
}

TEST(PlanProjectCheck, APlanIsACopySourceOnlyWithEveryFieldAsTheRuleSays) {
  const auto plain = read_plan_data(source_plan(), 312, "Level 1", kViewType);
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, (PlanViewData{"Level 1", 312, kViewType, 311, 100}));
  // Another type asked for, with the root unchanged.
  EXPECT_FALSE(read_plan_data(source_plan(), 312, "Level 1", kViewType + 1));

  struct Case {
    const char* what;
    std::function<void(Object&)> change;
  };
  const Case refused[] = {
      {"placed under a primary view", [](Object& o) { set(o, "m_primaryViewId", av::Int{5}); }},
      {"owned by a view", [](Object& o) { set(o, "m_ownerDBViewId", av::Int{7}); }},
      {"an unplaced owner", [](Object& o) { set(o, "m_unplacedOwnerId", av::Int{9}); }},
      {"a family's view", [](Object& o) { set(o, "m_famId", av::Int{11}); }},
      {"no family field",
       [](Object& o) {
         erase_if(o.fields, [](const ObjectField& f) { return f.name_text() == "m_famId"; });
       }},
      {"a template", [](Object& o) { set(o, "m_isTemplate", av::Bool{true}); }},
      {"moribund", [](Object& o) { set(o, "m_moribund", av::Bool{true}); }},
      {"a ceiling plan", [](Object& o) { set(o, "m_planViewType", av::Int{2}); }},
      {"1:50", [](Object& o) { set(o, "m_scale", av::F64{0.02}); }},
      {"the scale as F32", [](Object& o) { set(o, "m_scale", av::F32{0.01f}); }},
      {"another view type", [](Object& o) { set(o, "m_dbViewTypeId", av::Int{kViewType + 1}); }},
      {"no level", [](Object& o) { set(o, "m_genElemId", av::Str{"311"}); }},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    Object root = source_plan();
    c.change(root);
    EXPECT_FALSE(read_plan_data(root, 312, "Level 1", kViewType));
  }
  // The last field of a name wins: a later, sound scale puts the plan back.
  Object twice = source_plan();
  twice.fields.insert(twice.fields.begin(),
                      ObjectField{std::make_shared<const std::string>("m_scale"), av::F64{0.02}});
  EXPECT_TRUE(read_plan_data(twice, 312, "Level 1", kViewType));
}

TEST(PlanProjectCheck, OnlyAPlanLaidOutFromItsOwnIdUpIsANewIndependentPlan) {
  const auto laid_out = [](std::int64_t base) {
    Object o;
    set(o, "m_extentElemId", av::Int{base + 1});
    set(o, "m_viewerId", av::Int{base + 2});
    set(o, "m_dbDrawingId", av::Int{base + 6});
    set(o, "m_fixedSketchPlaneId", av::Int{base + 8});
    return o;
  };
  struct Case {
    std::int64_t view_id;
    std::optional<std::int64_t> viewer;
  };
  const Case cases[] = {
      {kFirstId, kFirstId + 2},
      {kFirstId - 1, std::nullopt},  // below the first id the template left free
      {1200000, 1200002},
      {2147483638, 2147483640},
      {2147483639, std::nullopt},  // the closure's ids would leave 32 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view_id);
    EXPECT_EQ(independent_new_plan_viewer(laid_out(c.view_id), c.view_id, kFirstId), c.viewer);
  }
  // No first id calibrated: no plan is one the writers laid out.
  EXPECT_FALSE(independent_new_plan_viewer(laid_out(kFirstId), kFirstId, 0));
  for (const char* field :
       {"m_extentElemId", "m_viewerId", "m_dbDrawingId", "m_fixedSketchPlaneId"}) {
    SCOPED_TRACE(field);
    Object moved = laid_out(1200000);
    set(moved, field, av::Int{1300000});
    EXPECT_FALSE(independent_new_plan_viewer(moved, 1200000, kFirstId));
  }
}

}  // namespace
}  // namespace quelmar
