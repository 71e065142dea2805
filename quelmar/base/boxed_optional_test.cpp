/*
 * Checks that the boxed optional behaves as std::optional does, with a table of pairs for equality
 * and one running sequence for ownership. In that sequence each step uses the boxes the earlier
 * ones left, so its statements depend on their order.
 */
#include "quelmar/base/boxed_optional.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

using Box = BoxedOptional<std::vector<std::string>>;

// Equality must read as std::optional's: the building elements that hold
// boxes compare by value, and a model read back must equal the one written.
TEST(BoxedOptional, ComparesAsAnOptionalDoes) {
  struct Case {
    const char* what;
    Box a, b;
    bool equal;
  };
  const std::vector<std::string> two{"a", "b"};
  const Case cases[] = {
      {"both empty", Box{}, Box{std::nullopt}, true},
      {"empty and present", Box{}, Box{two}, false},
      {"present and empty", Box{two}, Box{}, false},
      {"equal values held apart", Box{two}, Box{std::vector<std::string>{"a", "b"}}, true},
      {"different values", Box{two}, Box{std::vector<std::string>{"a"}}, false},
      {"present but empty value against none", Box{std::vector<std::string>{}}, Box{}, false},
  };
  // The rows share this one expectation, so `what` names the pair that failed.
  for (const Case& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << c.what;
}

TEST(BoxedOptional, ACopyOwnsItsValue) {
  Box original{std::vector<std::string>{"wall"}};
  Box copy = original;
  copy->push_back("door");
  EXPECT_EQ(original->size(), 1u);
  EXPECT_EQ(copy->size(), 2u);

  Box assigned;
  assigned = original;
  // Emptying the source before reading `assigned` shows that the assignment made its own vector.
  original.reset();
  ASSERT_TRUE(assigned);
  EXPECT_EQ((*assigned)[0], "wall");
  // Going through a reference keeps compilers from warning about a plain self-assignment.
  const Box& same = assigned;
  assigned = same;  // a self-assignment keeps the value
  EXPECT_EQ(assigned.value_or(std::vector<std::string>{}).size(), 1u);

  Box moved = std::move(assigned);
  EXPECT_TRUE(moved.has_value());
  assigned = std::nullopt;
  EXPECT_FALSE(assigned);
  EXPECT_TRUE(assigned.value_or(std::vector<std::string>{"none"}) ==
              std::vector<std::string>{"none"});
  // Both arguments reach the vector's count-and-value constructor, which makes {"x", "x"}.
  EXPECT_EQ(assigned.emplace(2, "x").size(), 2u);
}

}  // namespace
}  // namespace quelmar
