#include "quelmar/access/alike_param_lists.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

using Param = std::pair<std::int64_t, ParamValue>;

Param real(std::int64_t id, double value) { return {id, ParamValue{ParamValue::Double{value}}}; }
Param integer(std::int64_t id, std::int64_t value) {
  return {id, ParamValue{ParamValue::Int{value}}};
}
Param element(std::int64_t id, std::int64_t value) {
  return {id, ParamValue{ParamValue::Id{value}}};
}
Param text(std::int64_t id, const char* value) { return {id, ParamValue{ParamValue::Text{value}}}; }

const std::vector<Param> kRead = {real(-1001, 0.0), integer(-1002, 2), element(-1003, 311),
                                  text(-1004, "a mark longer than the small buffer")};

// A list is shared only with one that would read and write out as it does:
// the same parameters and values in the same order, doubles by their bits.
struct SameCase {
  const char* name;
  std::vector<Param> later;
  bool shared;
};

TEST(AlikeParamLists, ShareOnlyListsThatAreTheSameBitForBit) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const SameCase cases[] = {
      {"the same list made apart", kRead, true},
      {"another value", {kRead[0], integer(-1002, 3), kRead[2], kRead[3]}, false},
      {"another parameter", {kRead[0], integer(-1005, 2), kRead[2], kRead[3]}, false},
      {"another text", {kRead[0], kRead[1], kRead[2], text(-1004, "a mark")}, false},
      {"another order", {kRead[1], kRead[0], kRead[2], kRead[3]}, false},
      {"one item fewer", {kRead[0], kRead[1], kRead[2]}, false},
      // Int 311 and Id 311 are different values of one parameter.
      {"another kind", {kRead[0], kRead[1], integer(-1003, 311), kRead[3]}, false},
      // Equal as doubles, written out apart.
      {"minus zero", {real(-1001, -0.0), kRead[1], kRead[2], kRead[3]}, false},
  };
  for (const SameCase& c : cases) {
    SCOPED_TRACE(c.name);
    AlikeParamLists alike;
    const ParamList first = alike.shared(ParamList(kRead));
    const ParamList later = alike.shared(ParamList(c.later));
    EXPECT_EQ(later.shares_with(first), c.shared);
    EXPECT_EQ(later, c.later);
  }
  // A NaN never equals itself, but the same bits write out the same.
  AlikeParamLists alike;
  const ParamList first = alike.shared(ParamList(std::vector<Param>{real(-1001, nan)}));
  EXPECT_TRUE(alike.shared(ParamList(std::vector<Param>{real(-1001, nan)})).shares_with(first));
}

TEST(AlikeParamLists, AnEditOfOneSharedListLeavesTheOthersAsRead) {
  AlikeParamLists alike;
  const ParamList first = alike.shared(ParamList(kRead));
  ParamList second = alike.shared(ParamList(kRead));
  ASSERT_TRUE(second.shares_with(first));
  second.edit()[1] = integer(-1002, 7);
  EXPECT_EQ(first, kRead);
  EXPECT_EQ(second[1], integer(-1002, 7));
  EXPECT_FALSE(alike.shared(ParamList(kRead)).shares_with(second));
  EXPECT_TRUE(alike.shared(ParamList(kRead)).shares_with(first));
}

}  // namespace
}  // namespace quelmar
