#include "src/model/indirect_value.hpp"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "src/model/edits/model_history.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

struct Steps {
  std::vector<std::string> names;
};

// A copy owns its own value: changing one never shows in the other, and
// either may go first without the other's value going with it.
TEST(IndirectValue, CopiesOwnTheirValueAndMovesLeaveTheSourceEmpty) {
  IndirectValue<Steps> a;
  EXPECT_TRUE(std::as_const(a)->names.empty());  // never made: reads empty
  a->names.push_back("first");
  IndirectValue<Steps> b = a;
  b->names.push_back("second");
  EXPECT_EQ(a->names, std::vector<std::string>{"first"});
  EXPECT_EQ(b->names, (std::vector<std::string>{"first", "second"}));
  {
    IndirectValue<Steps> c = b;
    a = c;  // assigned over a value of its own
  }
  EXPECT_EQ(a->names.size(), 2u);
  IndirectValue<Steps> d = std::move(a);
  EXPECT_EQ(d->names.size(), 2u);
  EXPECT_TRUE(std::as_const(a)->names.empty());
  const IndirectValue<Steps> unset;
  IndirectValue<Steps> e = unset;  // a copy of a value never made
  EXPECT_TRUE(std::as_const(e)->names.empty());
}

// A copy of a model (the export's and the save's snapshots) takes the
// history with it without sharing it with the original.
TEST(IndirectValue, ACopiedModelHasAHistoryOfItsOwn) {
  Model model;
  model.history->undo.resize(2);
  Model copy = model;
  copy.history->undo.clear();
  copy.history->redo.resize(1);
  EXPECT_EQ(model.history->undo.size(), 2u);
  EXPECT_TRUE(model.history->redo.empty());
  EXPECT_EQ(copy.history->redo.size(), 1u);
}

}  // namespace
}  // namespace dorvek
