// The identity proofs a linked file gives beyond its ids, on small values
// built here: the IFC GUID parameter and the GUIDs of its history.

#include "src/linked_models/link_snapshot_records.hpp"

#include <gtest/gtest.h>

#include "quelmar/archive/archive_value.hpp"

namespace dorvek::links {
namespace {

using quelmar::ParamValue;

// Each row changes one property of a valid text, so a failure points at a single rule of
// link_ifc_guid. The last row puts a non-text value and a short text ahead of the valid one, to
// show that the search goes on past both.
TEST(LinkIfcGuid, TheFirstValidGuidTextIsTakenTrimmed) {
  struct Case {
    const char* behaviour;
    std::vector<std::pair<std::int64_t, ParamValue>> params;
    std::optional<std::string> guid;
  };
  const auto text = [](std::string value) {
    return ParamValue{ParamValue::Text{std::move(value)}};
  };
  const Case cases[] = {
      {"a valid GUID", {{kIfcGuidParam, text("2V0t1Na6H8kxx3GA7bwcnA")}}, "2V0t1Na6H8kxx3GA7bwcnA"},
      {"surrounding spaces are trimmed",
       {{kIfcGuidParam, text("  3cUkl32yn9qRSPvBJVy$Yp\t")}},
       "3cUkl32yn9qRSPvBJVy$Yp"},
      {"all zeros is no GUID", {{kIfcGuidParam, text("0000000000000000000000")}}, std::nullopt},
      {"a dash is not a GUID character",
       {{kIfcGuidParam, text("2V0t1Na6H8kxx3GA7bwc-A")}},
       std::nullopt},
      {"21 characters", {{kIfcGuidParam, text("2V0t1Na6H8kxx3GA7bwcn")}}, std::nullopt},
      {"another parameter's text", {{-1010106, text("2V0t1Na6H8kxx3GA7bwcnA")}}, std::nullopt},
      {"a bad value is passed over for the next",
       {{kIfcGuidParam, ParamValue{ParamValue::Int{5}}},
        {kIfcGuidParam, text("bad")},
        {kIfcGuidParam, text("1hqIFTRjfV6AWq_bMtnZwI")}},
       "1hqIFTRjfV6AWq_bMtnZwI"},
  };
  // The behaviour text is streamed into the failure message, since the loop would otherwise not
  // tell which row failed.
  for (const Case& c : cases) EXPECT_EQ(link_ifc_guid(c.params), c.guid) << c.behaviour;
}

// Builds an object with a single field; nesting two calls gives the shape that read_history_guid
// walks.
quelmar::ArchiveValue object_with(std::string_view name, quelmar::ArchiveValue value) {
  quelmar::Object object;
  object.fields.push_back(quelmar::ObjectField{quelmar::FieldName::of(name), std::move(value)});
  return quelmar::ArchiveValue{quelmar::av::Obj{std::move(object)}};
}

// Covers the depth of the nesting as well as the text: the same good GUID is refused when it sits
// one object down or stands alone.
TEST(ReadHistoryGuid, OnlyThirtyTwoHexDigitsTwoObjectsDownAreAGuid) {
  struct Case {
    const char* behaviour;
    quelmar::ArchiveValue value;
    std::optional<std::string> guid;
  };
  const auto guid_value = [](std::string text) {
    return object_with(
        "m_guid", object_with("m_guid", quelmar::ArchiveValue{quelmar::av::Str{std::move(text)}}));
  };
  // Ends in capital AF after lower-case digits, so one value covers both cases and the expected
  // result shows that case is kept. Dropping its first character gives the 31-digit row.
  const std::string good = "9d537ac734e5d54aa5c75cb60e5d22AF";
  const Case cases[] = {
      {"hexadecimal of either case", guid_value(good), good},
      {"a g is not hexadecimal", guid_value("9d537ac734e5d54aa5c75cb60e5d22ag"), std::nullopt},
      {"31 digits", guid_value(good.substr(1)), std::nullopt},
      {"one object down only", object_with("m_guid", quelmar::ArchiveValue{quelmar::av::Str{good}}),
       std::nullopt},
      {"not an object", quelmar::ArchiveValue{quelmar::av::Str{good}}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(read_history_guid(c.value), c.guid) << c.behaviour;
}

}  // namespace
}  // namespace dorvek::links
