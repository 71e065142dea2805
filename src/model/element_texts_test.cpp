#include <string>

#include <gtest/gtest.h>

#include "quelmar/ifc/ifc_class_text.hpp"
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

// An element compares by its class's text, whether the class is the
// lasting text of the conversion's tables or a text of its own: an element
// whose class was written back to its class as read equals the element as
// read.
TEST(ElementTexts, ClassWrittenBackToItsTextEqualsItsRead) {
  Element read(7, {});
  read.ifc = quelmar::ifc_class_text("IFCBUILDINGELEMENTPROXY");
  Element edited = read;
  edited.ifc = quelmar::ifc_class_text("IFCWALL");
  EXPECT_EQ(read.ifc, "IFCBUILDINGELEMENTPROXY");
  EXPECT_NE(edited, read);
  edited.ifc = std::string("IFCBUILDINGELEMENT") + "PROXY";
  EXPECT_EQ(edited, read);
}

// A large project holds hundreds of thousands of elements in two maps (as
// read and editable): each map node must stay in the 160-byte size class,
// which the one-word texts, ids and shared lists made it fit. A member grown
// in place (a text held as a string, an optional of two words) moves every
// node up a class.
TEST(ElementTexts, AnElementsMapNodeFitsTheAllocatorsBlock) {
  // The map's node: its colour and three links, then the id and element.
  constexpr std::size_t node = 4 * sizeof(void*) + sizeof(std::pair<const ElementId, Element>);
  EXPECT_LE(node, 160u);
  EXPECT_EQ(sizeof(quelmar::SharedText), sizeof(void*));
}

}  // namespace
}  // namespace dorvek
