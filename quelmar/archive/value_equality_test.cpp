// The structural equality of archive values that record writers compare
// stored and edited values with, and the line point of stored lines.

#include <bit>
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/archive/line_point.hpp"

namespace quelmar {
namespace {

// Allocates a new name string on each call, so two fields of the same name never share a pointer.
// The equality cases rely on this to show that names are compared by content.
ObjectField field(const char* name, ArchiveValue v) {
  return {std::make_shared<const std::string>(name), std::move(v)};
}
// The tag defaults to 20, so two objects differ in class only where a case passes another one.
ArchiveValue obj(FieldList fields, std::uint16_t tag = 20) {
  return av::Obj{tag, std::move(fields)};
}
ArchiveValue list(std::vector<ArchiveValue> items) { return av::List{std::move(items)}; }

TEST(ArchiveValueEq, VariantsAndPayloads) {
  struct Case {
    const char* what;
    ArchiveValue a, b;
    bool equal;
  };
  const double nan = std::nan("");
  // Numbers follow the floating-point ==, unlike a comparison of bits: NaN differs from itself and
  // 0.0 equals -0.0. The sum 0.1 + 0.2 is 0.30000000000000004, so any tolerance would show.
  // "Wall\0" is given its length of 5, because a plain C string would end at the zero byte.
  const Case cases[] = {
      {"Int 1 and F64 1.0", av::Int{1}, av::F64{1.0}, false},
      {"F32 1 and F64 1", av::F32{1}, av::F64{1}, false},
      {"F64 NaN and itself", av::F64{nan}, av::F64{nan}, false},
      {"F32 NaN and itself", av::F32{std::nanf("")}, av::F32{std::nanf("")}, false},
      {"F64 0.0 and -0.0", av::F64{0.0}, av::F64{-0.0}, true},
      {"F64 without tolerance", av::F64{0.1 + 0.2}, av::F64{0.3}, false},
      {"Bool", av::Bool{true}, av::Bool{true}, true},
      {"Str by content", av::Str{"Wall"}, av::Str{std::string("Wall")}, true},
      {"Str of another length", av::Str{"Wall"}, av::Str{std::string("Wall\0", 5)}, false},
      {"Ptr by index and tag", av::Ptr{3, 20}, av::Ptr{3, 20}, true},
      {"Ptr of another tag", av::Ptr{3, 20}, av::Ptr{3, 21}, false},
      {"Ref and Int of the same number", av::Ref{1}, av::Int{1}, false},
      {"Null and Null", av::Null{}, av::Null{}, true},
      {"Null and Ref 0", av::Null{}, av::Ref{0}, false},
      {"List of different lengths", list({av::Int{1}}), list({av::Int{1}, av::Int{2}}), false},
      {"List item by item", list({av::Int{1}, av::F64{-0.0}}), list({av::Int{1}, av::F64{0.0}}),
       true},
      {"List holding NaN", list({av::F64{nan}}), list({av::F64{nan}}), false},
      {"Obj fields in another order", obj({field("a", av::Int{1}), field("b", av::Int{2})}),
       obj({field("b", av::Int{2}), field("a", av::Int{1})}), false},
      {"Obj with names in separate allocations", obj({field("a", list({av::Str{"x"}}))}),
       obj({field("a", list({av::Str{"x"}}))}), true},
      {"Obj of another class", obj({field("a", av::Int{1})}, 20), obj({field("a", av::Int{1})}, 21),
       false},
      {"Obj with a field more", obj({field("a", av::Int{1})}),
       obj({field("a", av::Int{1}), field("b", av::Null{})}), false},
  };
  // Each pair is tried in both directions and through the operator, so neither an asymmetric
  // comparison nor a difference between eq and == can slip by.
  for (const Case& c : cases) {
    EXPECT_EQ(c.a.eq(c.b), c.equal) << c.what;
    EXPECT_EQ(c.b.eq(c.a), c.equal) << c.what << " (swapped)";
    EXPECT_EQ(c.a == c.b, c.equal) << c.what << " (operator)";
  }
}

TEST(LinePointAt, RoundsTheProductBeforeTheSum) {
  const auto p = line_point_at({0.1, 0, 0}, {0.1, 0, 0}, 0.1);
  // 0.1 * 0.1 rounds to 0.010000000000000002 first; a fused multiply-add gives 0.11.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(p[0]), std::bit_cast<std::uint64_t>(0.11000000000000001));
  EXPECT_NE(p[0], std::fma(0.1, 0.1, 0.1));
  // The point is the start plus the parameter times the direction: 1 + 1 * 2 gives 3, and the
  // other coordinates stay.
  EXPECT_EQ(line_point_at({1, 2, 3}, {2, 0, 0}, 1), (std::array<double, 3>{3, 2, 3}));
  // Neither normalised nor clamped.
  EXPECT_EQ(line_point_at({0, 0, 0}, {0, 3, 4}, -2), (std::array<double, 3>{0, -6, -8}));
}

}  // namespace
}  // namespace quelmar
