#include "src/model/ifc_class_name.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "src/model/model_records.hpp"

namespace dorvek {
namespace {

// Names made apart from one text are one name, and names of other texts are
// not, whichever form the text came in: the model compares elements (undo's
// and the save's changed-element checks) through these comparisons.
TEST(IfcClassName, EqualExactlyWhenTheTextsAre) {
  struct Case {
    const char* what;
    IfcClassName a;
    IfcClassName b;
    bool equal;
  };
  const std::string wall = "IFCWALL";
  const Case cases[] = {
      {"literal and string", IfcClassName("IFCWALL"), IfcClassName(wall), true},
      {"view of a longer text", IfcClassName(std::string_view("IFCWALLSTANDARDCASE").substr(0, 7)),
       IfcClassName("IFCWALL"), true},
      {"past the short-string room", IfcClassName("IFCBUILDINGELEMENTPROXY"),
       IfcClassName(std::string("IFCBUILDINGELEMENTPROXY")), true},
      {"a prefix is another name", IfcClassName("IFCWALL"), IfcClassName("IFCWALLSTANDARDCASE"),
       false},
      {"case counts", IfcClassName("IFCWALL"), IfcClassName("IfcWall"), false},
      {"empty text is no name", IfcClassName(""), IfcClassName(), true},
      {"no name is not a name", IfcClassName(), IfcClassName("IFCSLAB"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.what;
    EXPECT_EQ(c.a == std::string_view(c.b), c.equal) << c.what;
    EXPECT_EQ(c.a.str() == c.b.str(), c.equal) << c.what;
  }
}

// Reading a name reads its text; an empty name reads as the empty text (a
// name that held no table text and read through it would crash here).
TEST(IfcClassName, ReadsAsItsText) {
  const IfcClassName none;
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.size(), 0u);
  EXPECT_EQ(std::string_view(none), "");
  EXPECT_STREQ(none.c_str(), "");

  IfcClassName name;
  name = std::string("IFCBUILDINGELEMENTPROXY");
  const std::string& text = name;
  EXPECT_EQ(text, "IFCBUILDINGELEMENTPROXY");
  EXPECT_TRUE(name.starts_with("IFCBUILDING"));
  EXPECT_FALSE(name.starts_with("IFCWALL"));
  EXPECT_EQ(name.size(), 23u);
  EXPECT_EQ(name, "IFCBUILDINGELEMENTPROXY");
  EXPECT_NE(name, "IFCBUILDINGELEMENT");
  name.clear();
  EXPECT_TRUE(name.empty());
  EXPECT_EQ(name, IfcClassName());
}

// Names order by their texts, as the strings they replace did: ordered by
// where the table holds them, lists sorted by class would change with the
// order the names were first met.
TEST(IfcClassName, OrdersByText) {
  // Met in an order unlike the alphabet's.
  std::vector<IfcClassName> names = {IfcClassName("IFCWINDOW"), IfcClassName("IFCBEAM"),
                                     IfcClassName("IFCSLAB"), IfcClassName(),
                                     IfcClassName("IFCDOOR")};
  std::ranges::sort(names);
  std::vector<std::string> texts;
  for (const IfcClassName& name : names) texts.emplace_back(name);
  EXPECT_EQ(texts, (std::vector<std::string>{"", "IFCBEAM", "IFCDOOR", "IFCSLAB", "IFCWINDOW"}));
  EXPECT_LT(IfcClassName("IFCBEAM"), std::string_view("IFCCOLUMN"));
  EXPECT_GT(IfcClassName("IFCWALL"), std::string_view("IFCSLAB"));
}

// Names made on several threads at once, each thread with its own cache
// before the shared table, are one name per text: a cache that handed out
// its own copy of a text would make equal classes unequal.
TEST(IfcClassName, OneNamePerTextAcrossThreads) {
  const std::vector<std::string> texts = {"IFCTHREADA", "IFCTHREADB", "IFCTHREADLONGERTHANSSO"};
  std::vector<std::vector<IfcClassName>> made(4);
  std::vector<std::thread> threads;
  for (auto& mine : made)
    threads.emplace_back([&texts, &mine] {
      for (int round = 0; round < 100; ++round)
        for (const std::string& text : texts) mine.emplace_back(text);
    });
  for (std::thread& thread : threads) thread.join();
  for (const auto& mine : made)
    for (std::size_t k = 0; k < mine.size(); ++k) {
      EXPECT_EQ(mine[k], made[0][k % texts.size()]);
      EXPECT_EQ(mine[k].data(), made[0][k % texts.size()].data()) << "one text held once";
    }
}

// Elements compare by their classes' texts, so that an element whose class
// was written back to the class as read equals the element as read.
TEST(IfcClassName, ElementWrittenBackToItsClassEqualsItsRead) {
  Element read(7, {});
  read.ifc = "IFCBUILDINGELEMENTPROXY";
  Element edited = read;
  edited.ifc = "IFCWALL";
  EXPECT_NE(edited, read);
  edited.ifc = std::string("IFCBUILDINGELEMENT") + "PROXY";
  EXPECT_EQ(edited, read);
}

}  // namespace
}  // namespace dorvek
