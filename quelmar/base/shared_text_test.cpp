#include "quelmar/base/shared_text.hpp"

#include <string>
#include <string_view>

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

}  // namespace
}  // namespace quelmar
