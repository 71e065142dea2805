#include "src/model/shared_text.hpp"

#include <functional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "src/model/model_records.hpp"

namespace dorvek {

TEST(SharedText, ReadsAsItsText) {
  const SharedText none;
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.size(), 0u);
  EXPECT_STREQ(none.c_str(), "");
  EXPECT_EQ(none, "");
  EXPECT_EQ(SharedText(""), none) << "the empty text is no block";

  const SharedText name = std::string("Basic Wall: Generic - 200mm");
  const std::string& text = name;
  EXPECT_EQ(text, "Basic Wall: Generic - 200mm");
  EXPECT_EQ(std::string_view(name).substr(0, 10), "Basic Wall");
  EXPECT_TRUE(name.starts_with("Basic"));
  EXPECT_EQ(name.find("Generic"), 12u);
  EXPECT_EQ(name + "!", "Basic Wall: Generic - 200mm!");
  EXPECT_EQ(name, std::string("Basic Wall: Generic - 200mm"));
  EXPECT_NE(name, "Basic Wall");
  EXPECT_LT(name, "Basic Wall: Z");
  EXPECT_GT(name, std::string("Basic"));
}

// The editable elements are a copy of the elements as read that shares
// their names: each write of one copy's name must leave the other's as it
// was, or an edit would show in the elements as read (and a save would find
// nothing changed, an undo nothing to restore).
TEST(SharedText, AWriteOfOneCopyLeavesTheOther) {
  struct Case {
    const char* what;
    std::function<void(SharedText&)> write;
    std::string after;
  };
  const Case cases[] = {
      {"assigned a string", [](SharedText& t) { t = std::string("Door 2"); }, "Door 2"},
      {"assigned a literal", [](SharedText& t) { t = "Door 3"; }, "Door 3"},
      {"assigned a view", [](SharedText& t) { t = std::string_view("Door 45").substr(0, 6); },
       "Door 4"},
      {"appended to", [](SharedText& t) { t += " (copy)"; }, "Door 1 (copy)"},
      {"cleared", [](SharedText& t) { t.clear(); }, ""},
      {"emptied by assignment", [](SharedText& t) { t = {}; }, ""},
      {"moved from", [](SharedText& t) { SharedText taken = std::move(t); }, ""},
  };
  for (const Case& c : cases) {
    const SharedText read = std::string("Door 1");
    SharedText edited = read;
    EXPECT_TRUE(edited.shares_with(read)) << c.what;
    c.write(edited);
    EXPECT_EQ(read, "Door 1") << c.what;
    EXPECT_EQ(edited, c.after) << c.what;
    EXPECT_FALSE(edited.shares_with(read)) << c.what;
  }
}

// Holders compare by their texts, not by their blocks: a name written back
// to its text as read equals the name as read, so that the element is no
// longer a changed one.
TEST(SharedText, EqualByTextWhateverTheBlock) {
  Element read(3, {});
  read.name = "Generic - 200mm";
  Element edited = read;
  EXPECT_TRUE(edited.name.shares_with(read.name));
  edited.name = "Generic - 300mm";
  EXPECT_NE(edited, read);
  edited.name = std::string("Generic - ") + "200mm";
  EXPECT_FALSE(edited.name.shares_with(read.name));
  EXPECT_EQ(edited, read);
  EXPECT_EQ(std::hash<SharedText>{}(edited.name), std::hash<SharedText>{}(read.name));
}

}  // namespace dorvek
