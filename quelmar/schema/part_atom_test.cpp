/*
 * Runs parse_part_atom on literal XML and checks the record it builds or, for refused input, the
 * error's kind and text. The cases cover a full document, skipped and trimmed content, entities,
 * the empty stream and malformed input.
 */
#include "quelmar/schema/part_atom.hpp"

#include <string>
#include <string_view>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quelmar {
namespace {

using ::testing::HasSubstr;

RvtResult<PartAtom> parse(std::string_view xml) {
  return parse_part_atom(std::span(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size()));
}

// ASSERT macros cannot be used in a function that returns a value, so a failed parse is recorded
// with its error text and the test goes on with an empty record.
PartAtom parse_ok(std::string_view xml) {
  auto atom = parse(xml);
  EXPECT_TRUE(atom) << (atom ? "" : atom.error().display());
  return atom ? *atom : PartAtom{};
}

TEST(PartAtom, ReadsARealShapedDocument) {
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<entry xmlns=\"http://www.w3.org/2005/Atom\" xmlns:A=\"urn:schemas-autodesk-com:partatom\">"
      "<title>TAG_Door</title><id>Door Tag-0000-USA-ENU</id><updated>2024-01-29T09:28:25Z</updated>"
      "<A:taxonomy><term>adsk:revit</term><label>Autodesk Revit</label></A:taxonomy>"
      "<category><term>23.30.10.00</term><scheme>std:oc1</scheme></category>"
      "<category scheme=\"a&amp;b\"><term>Doors</term></category>"
      "<category><term>11.22</term></category>"
      "<A:family type=\"user\"><A:part type=\"user\"><title>Standard</title></A:part></A:family>"
      "</entry>";
  const PartAtom atom = parse_ok(xml);
  EXPECT_EQ(atom.xml, xml);
  EXPECT_EQ(atom.title, "Standard");  // the last title wins
  EXPECT_EQ(atom.id, "Door Tag-0000-USA-ENU");
  EXPECT_EQ(atom.updated, "2024-01-29T09:28:25Z");
  ASSERT_EQ(atom.taxonomies.size(), 1u);
  EXPECT_EQ(atom.taxonomies[0], (PartAtomTaxonomy{"adsk:revit", "Autodesk Revit"}));
  ASSERT_EQ(atom.categories.size(), 3u);
  EXPECT_EQ(atom.categories[0], (PartAtomCategory{"23.30.10.00", std::nullopt}));  // child ignored
  EXPECT_EQ(atom.categories[1], (PartAtomCategory{"Doors", "a&amp;b"}));           // as written
  // The term 11.22 has the numeric form too, but the earlier match is kept.
  EXPECT_EQ(atom.classification, "23.30.10.00");
}

TEST(PartAtom, SkippedAndTrimmedContent) {
  // A self-closing category holds no term; CDATA is not text; white space
  // around child elements never reaches a field.
  const PartAtom atom = parse_ok(
      "<entry><category term=\"x\" scheme=\"s\"/>"
      "<category><term><![CDATA[hidden]]></term></category>"
      "<title>\n  Outer <b>inner</b>  \n</title>"
      "<taxonomy><label>only label</label></taxonomy></entry>");
  EXPECT_TRUE(atom.categories.empty());
  // "Outer" is stored first and then replaced by "inner", since the unknown element b leaves the
  // title current.
  EXPECT_EQ(atom.title, "inner");
  ASSERT_EQ(atom.taxonomies.size(), 1u);
  EXPECT_EQ(atom.taxonomies[0], (PartAtomTaxonomy{"", "only label"}));
}

TEST(PartAtom, TextWithUnknownEntityIsIgnored) {
  const PartAtom atom = parse_ok("<entry><title>Good</title><title>Bad &nope; x</title></entry>");
  // The unresolved entity discards the whole second text, not just the reference, so the first
  // title stays.
  EXPECT_EQ(atom.title, "Good");
  // Predefined entities and character references are resolved by expat; 0x42 is the letter B.
  EXPECT_EQ(parse_ok("<entry><title>A &lt; B &#x42;</title></entry>").title, "A < B B");
}

TEST(PartAtom, EmptyStreamIsAnEmptyRecord) {
  const PartAtom atom = parse_ok("");
  // The stored document is empty too, so the record equals a default one.
  EXPECT_EQ(atom, PartAtom{});
}

TEST(PartAtom, Refusals) {
  const auto bad_utf8 = parse("<entry>\xFF</entry>");
  ASSERT_FALSE(bad_utf8);
  EXPECT_EQ(bad_utf8.error().kind(), RvtErrorKind::MalformedPartAtom);
  EXPECT_THAT(bad_utf8.error().display(), HasSubstr("Malformed PartAtom XML: invalid UTF-8: "));

  // Declared in another encoding, still read as UTF-8.
  const auto latin = parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><e>\xE9</e>");
  // E9 is a letter in ISO-8859-1, but in UTF-8 it opens a three-byte sequence that the following
  // '<' cannot continue.
  ASSERT_FALSE(latin);
  EXPECT_THAT(latin.error().text(), HasSubstr("invalid UTF-8"));

  for (const char* xml : {"<entry><title>x</wrong></entry>", "<entry>", "<a b=></a>"}) {
    const auto r = parse(xml);
    ASSERT_FALSE(r) << xml;
    EXPECT_EQ(r.error().kind(), RvtErrorKind::MalformedPartAtom);
    EXPECT_THAT(r.error().text(), HasSubstr("line 1")) << xml;
  }
}

}  // namespace
}  // namespace quelmar
