#include "quelmar/base/shared_text.hpp"

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

TEST(SharedText, IsAValueLikeTheTextItHolds) {
  const SharedText level("Level 1");
  const SharedText same(std::string("Level 1"));  // made apart, equal by text
  EXPECT_EQ(level, same);
  EXPECT_EQ(level, "Level 1");
  EXPECT_EQ(level, std::string_view("Level 1"));
  EXPECT_NE(level, "Level 2");
  EXPECT_LT(level, SharedText("Level 2"));
  EXPECT_EQ(level.size(), 7u);
  EXPECT_EQ(std::string(level), "Level 1");
  EXPECT_STREQ(level.c_str(), "Level 1");

  const SharedText empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty, "");
  EXPECT_EQ(empty, SharedText(std::string()));
  EXPECT_STREQ(empty.c_str(), "");
}

TEST(SharedText, CopiesShareOneTextAndLastingTextIsTheSourceItself) {
  const SharedText made("TypeParamLen: Unconnected Height");
  const SharedText copy = made;  // NOLINT(performance-unnecessary-copy-initialization)
  EXPECT_EQ(copy.data(), made.data());

  static const LastingText kName("LevelElevationFeet");
  const SharedText a = kName;
  const SharedText b = kName.shared();
  EXPECT_EQ(a.data(), b.data());
  EXPECT_EQ(a, "LevelElevationFeet");
}

// The count decides when the text goes: every copy must keep it alive and
// the last one must free it once (the sanitizers see a text read after it
// went, or freed twice).
TEST(SharedText, TheTextLivesAsLongAsItsLastCopy) {
  std::vector<SharedText> copies;
  {
    SharedText made(std::string("Family: Basic Wall"));
    for (int i = 0; i < 4; ++i) copies.push_back(made);
    SharedText assigned;
    assigned = made;
    const SharedText& same = assigned;
    assigned = same;  // a self-assignment keeps the text
    copies.push_back(std::move(assigned));
    EXPECT_TRUE(assigned.empty());  // NOLINT(bugprone-use-after-move): moved out
  }
  for (const SharedText& copy : copies) EXPECT_EQ(copy, "Family: Basic Wall");
  copies.erase(copies.begin(), copies.begin() + 4);
  EXPECT_EQ(copies.back().view(), "Family: Basic Wall");
  copies.back() = SharedText(std::string("Level 2"));
  EXPECT_EQ(copies.back(), "Level 2");

  static const LastingText kName("Category");
  SharedText lasting = kName;
  lasting = copies.back();
  EXPECT_EQ(lasting.data(), copies.back().data());
  copies.clear();
  EXPECT_EQ(lasting, "Level 2");
  EXPECT_EQ(SharedText(kName), "Category");
}

// The string's reading members, which the editor's readers of element
// names call as they called them on the string the name was: each must read
// the text, and the empty holder (no block) must read as the empty text.
TEST(SharedText, ReadsAsItsTextThroughTheStringsMembers) {
  const SharedText name = std::string("Basic Wall: Generic - 200mm");
  EXPECT_EQ(name.length(), 27u);
  EXPECT_EQ(name[6], 'W');
  EXPECT_EQ(std::string(name.begin(), name.end()), "Basic Wall: Generic - 200mm");
  EXPECT_TRUE(name.ends_with("200mm"));
  EXPECT_FALSE(name.ends_with("Basic"));
  EXPECT_TRUE(name.contains("Generic"));
  EXPECT_FALSE(name.contains("generic"));
  EXPECT_EQ(name.find("Generic"), 12u);
  EXPECT_EQ(name.find("Wall", 7), std::string::npos);
  EXPECT_EQ(name.substr(0, 10), "Basic Wall");
  EXPECT_EQ(name + "!", "Basic Wall: Generic - 200mm!");
  EXPECT_EQ("Type " + name, "Type Basic Wall: Generic - 200mm");
  EXPECT_LT(name, "Basic Wall: Z");
  EXPECT_GT(name, std::string("Basic"));
  std::ostringstream written;
  written << name << '|' << SharedText() << '|';
  EXPECT_EQ(written.str(), "Basic Wall: Generic - 200mm||");

  const SharedText none;
  EXPECT_EQ(none.length(), 0u);
  EXPECT_EQ(none.begin(), none.end());
  EXPECT_EQ(none.find("a"), std::string::npos);
  EXPECT_TRUE(none.ends_with(""));
}

// The editor's editable elements are a copy of the elements as read that
// shares their names: each write of one copy's name must leave the other's
// as it was, lasting source or counted, or an edit would show in the
// elements as read (and a save would find nothing changed, an undo nothing
// to restore).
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
  static const LastingText kLasting("Door 1");
  for (const bool lasting : {false, true})
    for (const Case& c : cases) {
      const SharedText read = lasting ? kLasting.shared() : SharedText(std::string("Door 1"));
      SharedText edited = read;
      EXPECT_EQ(edited.data(), read.data()) << c.what;
      c.write(edited);
      EXPECT_EQ(read, "Door 1") << c.what << (lasting ? ", lasting" : "");
      EXPECT_EQ(edited, c.after) << c.what << (lasting ? ", lasting" : "");
      EXPECT_NE(edited.data(), read.data()) << c.what;
    }
}

// Holders compare and hash by their texts, not by their blocks: a name
// written back to its text as read equals the name as read, and finds it in
// a hashed set.
TEST(SharedText, EqualAndHashedByTextWhateverTheBlock) {
  static const LastingText kLasting("Generic - 200mm");
  const SharedText read = std::string("Generic - 200mm");
  const SharedText written = std::string("Generic - ") + "200mm";
  ASSERT_NE(written.data(), read.data());
  for (const SharedText& other : {written, kLasting.shared()}) {
    EXPECT_EQ(other, read);
    EXPECT_FALSE(other < read || read < other);
    EXPECT_EQ(std::hash<SharedText>{}(other), std::hash<SharedText>{}(read));
  }
  EXPECT_NE(SharedText("Generic - 300mm"), read);

  // Sorted as their texts, not by where lasting and counted texts live.
  static const LastingText kWindow("IFCWINDOW");
  static const LastingText kBeam("IFCBEAM");
  std::vector<SharedText> classes = {kWindow.shared(), SharedText("IFCSLAB"), kBeam.shared(),
                                     SharedText(), SharedText("IFCDOOR")};
  std::ranges::sort(classes);
  EXPECT_EQ(classes, (std::vector<SharedText>{"", "IFCBEAM", "IFCDOOR", "IFCSLAB", "IFCWINDOW"}));
  EXPECT_EQ(std::hash<SharedText>{}(SharedText()), std::hash<std::string_view>{}(""));
}

}  // namespace
}  // namespace quelmar
