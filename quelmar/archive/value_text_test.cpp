/*
 * Pins the exact text of a mixed list and of a decode error, checks that deep nesting is cut, and
 * checks which values `lookup_ref_pair` resolves to names.
 */
#include "quelmar/archive/value_text.hpp"

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"

namespace quelmar {
namespace {

using testing::named;

TEST(ValueText, ShowsVariantsAndFieldsInDeclarationOrder) {
  // The quote inside the string value shows that text is escaped.
  Object point{.tag = 40, .fields = {named("m_x", av::F64{1.5}), named("m_name", av::Str{"a\"b"})}};
  const ArchiveValue list = av::List{{av::Int{-3}, av::Ptr{.index = 7, .tag = 90}, av::Ref{2},
                                      av::Null{}, av::Bool{true}, ArchiveValue(point)}};
  EXPECT_EQ(to_debug_text(list),
            "List([Int(-3), Ptr { index: 7, tag: 90 }, Ref(2), Null, Bool(true), "
            "Obj(Object { tag: 40, fields: [(\"m_x\", F64(1.5)), (\"m_name\", Str(\"a\\\"b\"))] })])");
  EXPECT_EQ(to_debug_text(DecodeError{.at = 12, .msg = "truncated"}),
            "DecodeError { at: 12, msg: \"truncated\" }");
}

TEST(ValueText, DeepNestingIsCutShortInsteadOfRecursingWithoutEnd) {
  ArchiveValue v = av::Int{1};
  for (int i = 0; i < 100; ++i) v = av::List{{std::move(v)}};
  const std::string text = to_debug_text(v);
  // Of the 100 lists, depths 0 to 64 are written out at 8 characters each and depth 65 becomes the
  // 10-character marker: 65 * 8 + 10 = 530, under the bound below.
  EXPECT_NE(text.find("List([..])"), std::string::npos);
  EXPECT_LT(text.size(), 1000u);
}

TEST(LookupRefPair, FindsOnlyReferencesWhoseIndexIsKnown) {
  const std::map<std::uint32_t, std::string> by_index{{4, "start"}, {9, "end"}};
  EXPECT_EQ(lookup_ref_pair(av::Ref{4}, av::Ref{9}, by_index),
            std::pair(std::optional<std::string>("start"), std::optional<std::string>("end")));
  // Index 4 is in the map, so the first result is empty because of the value's kind alone.
  const auto [a, b] = lookup_ref_pair(av::Ptr{.index = 4, .tag = 1}, av::Ref{5}, by_index);
  EXPECT_FALSE(a);  // an owning pointer is no reference
  EXPECT_FALSE(b);  // index not in the map
}

}  // namespace
}  // namespace quelmar
