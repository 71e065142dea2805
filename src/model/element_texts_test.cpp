#include <string>

#include <gtest/gtest.h>

#include "src/model/model_records.hpp"

namespace dorvek {
namespace {

// An element compares by its name's text, not by the name's block: an
// element whose name was written back to its text as read equals the
// element as read, so that it is no longer a changed one (a save would
// write it again, an undo find it changed).
TEST(ElementTexts, NameWrittenBackToItsTextEqualsItsRead) {
  Element read(3, {});
  read.name = "Generic - 200mm";
  Element edited = read;
  EXPECT_EQ(edited.name.data(), read.name.data()) << "the copy shares the name";
  edited.name = "Generic - 300mm";
  EXPECT_EQ(read.name, "Generic - 200mm");
  EXPECT_NE(edited, read);
  edited.name = std::string("Generic - ") + "200mm";
  EXPECT_NE(edited.name.data(), read.name.data());
  EXPECT_EQ(edited, read);
}

}  // namespace
}  // namespace dorvek
