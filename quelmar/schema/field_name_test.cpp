#include "quelmar/schema/field_name.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

// A name is a number into slots that every table shares: each table's
// names must read their own texts, a table that goes must give its numbers
// back (a long-running process parses class tables with passing tables of
// their own, file after file), and what it gives back must never touch the
// names of the tables still alive.
TEST(FieldName, NumbersOfAGoneTableComeBackWithoutTouchingOthers) {
  const FieldName program = FieldName::of("m_program_name_kept_throughout");
  FieldNameTable alive(16);
  const auto kept = alive.admit("m_alive");
  ASSERT_TRUE(kept);

  std::vector<FieldName> gone_names;
  {
    FieldNameTable passing(16);
    for (const char* text : {"m_alive", "m_a", "m_b", "m_program_name_kept_throughout"}) {
      const auto name = passing.admit(text);
      ASSERT_TRUE(name) << text;
      EXPECT_EQ(**name, text);
      EXPECT_EQ(passing.admit(text), name) << text;  // one text, one name
      gone_names.push_back(*name);
    }
    // Another table's name of the same text is another name.
    EXPECT_NE(gone_names[0], *kept);
    EXPECT_NE(gone_names[3], program);
  }
  FieldNameTable next(16);
  std::vector<FieldName> next_names;
  for (const char* text : {"m_c", "m_d", "m_e", "m_f"}) {
    const auto name = next.admit(text);
    ASSERT_TRUE(name) << text;
    EXPECT_EQ(**name, text);
    next_names.push_back(*name);
  }
  // The numbers given back are the ones taken again (compared as numbers
  // only: the gone names' texts are gone).
  for (const FieldName& gone : gone_names)
    EXPECT_NE(std::find(next_names.begin(), next_names.end(), gone), next_names.end());
  EXPECT_EQ(**kept, "m_alive");
  EXPECT_EQ(*program, "m_program_name_kept_throughout");
  EXPECT_EQ(FieldName::of("m_program_name_kept_throughout"), program);
  EXPECT_EQ(alive.find("m_alive"), kept);
  EXPECT_FALSE(next.find("m_alive"));
}

TEST(FieldName, TheNullNameHasNoText) {
  const FieldName none;
  EXPECT_FALSE(none);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(none.get(), nullptr);
  EXPECT_EQ(none.text(), "");  // read without a test, from the null name's own slot
  EXPECT_EQ(FieldName(std::shared_ptr<const std::string>()), none);
  const FieldName some = std::make_shared<const std::string>("m_some");
  EXPECT_TRUE(some);
  EXPECT_NE(some, none);
  EXPECT_EQ(*some, "m_some");
  EXPECT_EQ(&some.text(), some.get());
}

}  // namespace
}  // namespace quelmar
