// A dimension prototype's layout is checked before anything in it is read:
// entries cut short, a length below the class tag, a class the project's
// table does not hold, and bytes after the third entry are refused each
// with its own text.

#include "quelmar/native_dimensions/dimension_prototype.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

std::string refusal_of(const std::vector<std::uint8_t>& records) {
  const ClassTable none;
  auto made = instantiate_dimension_prototype(none, {records, 7}, {}, {});
  return made ? std::string("instantiated") : made.error().text();
}

TEST(DimensionPrototype, ALayoutThatDoesNotHoldThreeEntriesIsRefused) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> records;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, "truncated dimension prototype"},
      {"three bytes of a length", {2, 0, 0}, "truncated dimension prototype"},
      {"a body of one byte", {1, 0, 0, 0, 12}, "truncated dimension prototype body"},
      {"a body longer than the bytes", {9, 0, 0, 0, 12, 0}, "truncated dimension prototype body"},
      {"a length past 2^31", {0, 0, 0, 0x80, 12, 0}, "truncated dimension prototype body"},
      {"a class tag below the table",
       {2, 0, 0, 0, 11, 0},
       "incompatible native dimension prototype"},
      {"a class the table does not hold",
       {2, 0, 0, 0, 12, 0},
       "incompatible native dimension prototype"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal_of(c.records), c.reason) << c.what;
}

TEST(DimensionPrototype, EntriesArePackedWithTheirLengths) {
  const std::vector<std::vector<std::uint8_t>> bodies = {{1, 2, 3}, {}, {4, 5}};
  EXPECT_EQ(pack_dimension_records(bodies),
            (std::vector<std::uint8_t>{3, 0, 0, 0, 1, 2, 3, 0, 0, 0, 0, 2, 0, 0, 0, 4, 5}));
}

}  // namespace
}  // namespace quelmar
