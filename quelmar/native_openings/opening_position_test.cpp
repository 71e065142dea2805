// The position of an opening on its straight host wall, on records built
// here: the field readers' counts, the wall's line, and the parameter that
// must agree with the opening's origin and lie on the wall.

#include "quelmar/native_openings/opening_position.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/grep_mesh_test_support.hpp"

namespace quelmar {
namespace {

using namespace testing;
using B = RecordBuilder;

std::string text_of(const RvtError& e) { return e.text(); }

// Covers the shared reader through its public wrappers: integers and floats mixed in one list,
// numbers gathered from nested objects, a repeated name, a wrong count, a missing field and an
// infinite value.
TEST(OpeningFieldReaders, TakeExactlyTheirCountOfFiniteNumbers) {
  const FieldList fields{
      named("m_endParams", list({num(1), integer(2)})),
      named("m_or", point(1, 2, 3)),
      named("m_bad", point(1, std::numeric_limits<double>::infinity(), 3)),
      named("m_box", obj({named("a", point(0, 0, 0)), named("b", point(1, 1, 1))})),
      named("m_or", point(4, 5, 6)),  // the last one counts
  };
  EXPECT_EQ(*read_end_params(fields), (std::array<double, 2>{1, 2}));
  EXPECT_EQ(*read_xyz_field(fields, "m_or"), (Xyz{4, 5, 6}));
  EXPECT_EQ(*read_box_field(fields, "m_box"), (Box{0, 0, 0, 1, 1, 1}));
  // The field exists but holds two numbers where three are needed, so it gets the same refusal as
  // the absent m_none below.
  EXPECT_EQ(text_of(read_xyz_field(fields, "m_endParams").error()),
            "invalid native field m_endParams");
  EXPECT_EQ(text_of(read_xyz_field(fields, "m_none").error()), "invalid native field m_none");
  // The count is right here, so the infinity is what causes the refusal, and the text differs
  // accordingly.
  EXPECT_EQ(text_of(read_xyz_field(fields, "m_bad").error()), "non-finite native field m_bad");
}

struct Schema {
  ClassTable table;
  std::uint16_t wall, driver, line, arc, instance, info;
};

// Built once on first use and shared by the tests, so the class ids written into the records are
// the ones the table passed to wall_line_of knows.
const Schema& schema() {
  static const Schema s = [] {
    TableBuilder b;
    Schema out{};
    out.wall = b.add("SWall", {});
    out.driver = b.add("CurveDriver", {});
    out.line = b.add("GLine", {});
    out.arc = b.add("GArc", {});
    out.instance = b.add("FamilyInstance", {});
    out.info = b.add("InstanceInfo", {});
    out.table = b.build();
    return out;
  }();
  return s;
}

// A wall along x from x = 2 (origin (0, 5, 0), parameters 2 to 12).
DecodedRecord wall(std::uint16_t curve_class = 0, int drivers = 1) {
  // The root is reserved before its children so that it stays object 0, where the readers start,
  // and is filled last because it needs their pointers. A curve_class of 0 stands for the straight
  // GLine; other values put that class on the same three fields, so only the class can cause the
  // refusal.
  B b;
  const auto root = b.reserve();
  std::vector<std::uint64_t> driver_at;
  for (int i = 0; i < drivers; ++i) {
    const auto line = b.add(curve_class ? curve_class : schema().line,
                            {named("m_origin", point(0, 5, 0)), named("m_dirVec", point(1, 0, 0)),
                             named("m_endParams", list({num(2), num(12)}))});
    driver_at.push_back(b.add(schema().driver, {named("m_pCrv", B::ptr(line))}));
  }
  // One driver is written as a plain pointer and several as a list of pointers, which the
  // single-target lookup does not accept.
  b.set(root, schema().wall,
        {named("m_pCurveDriver", drivers == 1 ? B::ptr(driver_at[0]) : B::ptrs(driver_at))});
  return b.finish();
}

// The x value goes into both the instance origin and the transform origin, while t is stored
// separately, so a case can make the parameter disagree with the position. With transform false
// the info object is still there but empty, which gets past the pointer lookup and fails on the
// missing m_Trf.
DecodedRecord door(double x, double t, bool transform = true) {
  B b;
  const auto root = b.reserve();
  FieldList info;
  if (transform) info.push_back(named("m_Trf", obj({named("m_or", point(x, 5, 0))})));
  const auto placement = b.add(schema().info, std::move(info));
  b.set(root, schema().instance,
        {named("m_instOrigin", point(x, 5, 0)), named("m_hostParam", num(t)),
         named("m_pInstanceInfo", B::ptr(placement))});
  return b.finish();
}

TEST(OpeningPositionOnWall, TheParameterMatchesTheOriginAndLiesOnTheWall) {
  auto line = wall_line_of(schema().table, wall());
  ASSERT_TRUE(line.has_value()) << line.error().display();
  EXPECT_EQ(line->start, 2);
  EXPECT_EQ(line->end, 12);
  struct Case {
    const char* what;
    DecodedRecord record;
    std::string want;  // "" when accepted
  };
  // The wall runs from 2 to 12. An offset of 5e-8 is under the 1e-7 tolerance and 0.001 is far
  // over it. The cases at 12 and at 1 have matching origins, so they fail on the range alone: 12
  // because the end is excluded, 1 because it lies before the start.
  const Case cases[] = {
      {"in the middle", door(7, 7), ""},
      {"at the wall's start", door(2, 2), ""},
      {"within the tolerance", door(7 + 5e-8, 7), ""},
      {"the origin elsewhere", door(7.001, 7),
       "native opening position differs from its wall parameter"},
      {"at the wall's end", door(12, 12),
       "native opening position differs from its wall parameter"},
      {"before the wall", door(1, 1), "native opening position differs from its wall parameter"},
      {"no instance transform", door(7, 7, false), "native opening has no instance transform"},
  };
  for (const Case& c : cases) {
    auto got = opening_position_on_wall(*line, c.record);
    EXPECT_EQ(got ? std::string() : got.error().text(), c.want) << c.what;
    if (got) {
      // Holds because door() writes the same point to both fields.
      EXPECT_EQ(got->transform_origin, got->origin) << c.what;
    }
  }
}

TEST(WallLineOf, OneDriverOneStraightCurve) {
  EXPECT_EQ(wall_line_of(schema().table, wall(schema().arc)).error().text(),
            "native hosted opening placement requires a straight wall");
  EXPECT_EQ(wall_line_of(schema().table, wall(0, 2)).error().text(),
            "native wall needs one curve driver");
  // Built by hand because wall() gives each driver a curve; this driver has no m_pCrv, so the walk
  // stops at its second step.
  B c;
  const auto root = c.reserve();
  const auto d = c.add(schema().driver, {});
  c.set(root, schema().wall, {named("m_pCurveDriver", B::ptr(d))});
  EXPECT_EQ(wall_line_of(schema().table, c.finish()).error().text(),
            "native wall needs one driving curve");
}

}  // namespace
}  // namespace quelmar
