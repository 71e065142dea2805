/*
 * Covers the choice between document defaults and an object's own format, then the two dimension
 * transfer builders. The format tests assemble archive objects field by field, so that one field
 * at a time can be given a wrong form while the rest stays readable.
 */
#include "quelmar/native_records/format_options.hpp"

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/native_records/dimension_transfer.hpp"

namespace quelmar {
namespace {

using testing::named;

// Takes both settings as raw archive values, so a test can pass a wrong type as easily as a valid
// one.
Object units_object(ArchiveValue decimal, ArchiveValue map) {
  Object inner;
  inner.fields = {named("m_decimalSymbol", std::move(decimal)),
                  named("m_formatOptionsMap", std::move(map))};
  Object units;
  units.fields = {named("m_units", inner)};
  return units;
}

// Everything but "m_bUseDefault" is fixed to a form that from_format_options understands, so a
// failing result can be put down to the flag or to the units object.
Object custom_options(ArchiveValue use_default) {
  Object o;
  o.fields = {
      named("m_bUseDefault", std::move(use_default)),
      named("m_bUseGrouping", av::Bool{false}),
      named("m_roundingMethod", av::Int{0}),
      named("m_unitTypeId",
            [] {
              Object id;
              id.fields = {named("m_typeId", av::Str{"autodesk.unit.unit:millimeters-1.0.1"})};
              return id;
            }()),
      named("m_symbolTypeId",
            [] {
              Object id;
              id.fields = {named("m_typeId", av::Str{""})};
              return id;
            }()),
      named("m_accuracy", av::F64{1}),
      named("m_bSuppressSpaces", av::Bool{false}),
      named("m_bSuppressTrailingZeros", av::Bool{false}),
      named("m_bUsePlusPrefix", av::Bool{false}),
      named("m_bSuppressLeadingZeros", av::Bool{false})};
  return o;
}

TEST(FormatOptions, DefaultsComeFromTheUnitsObjectOnly) {
  av::List map;
  map.items.push_back(av::Int{1});
  const auto read = read_default_format_options(units_object(av::Int{1}, map));
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->decimal_comma);
  EXPECT_EQ(read->format_options.size(), 1u);
  // Each of the next calls breaks one condition: a decimal symbol out of range, one of type Bool
  // where an Int is required, a map that is not a List, and an object without "m_units".
  EXPECT_FALSE(read_default_format_options(units_object(av::Int{2}, map)));
  EXPECT_FALSE(read_default_format_options(units_object(av::Bool{true}, map)));
  EXPECT_FALSE(read_default_format_options(units_object(av::Int{0}, av::Int{3})));
  EXPECT_FALSE(read_default_format_options(Object{}));
}

TEST(FormatOptions, TheObjectChoosesBetweenTheDefaultsAndItsOwnSettings) {
  // An empty options map is still a valid List, so these defaults are readable.
  const Object units = units_object(av::Int{1}, av::List{});
  const auto by_default = effective_format_options(custom_options(av::Bool{true}), units);
  ASSERT_TRUE(by_default);
  EXPECT_TRUE(std::holds_alternative<DefaultFormatOptions>(*by_default));

  const auto own = effective_format_options(custom_options(av::Bool{false}), units);
  ASSERT_TRUE(own);
  ASSERT_TRUE(std::holds_alternative<LinearDimensionFormat>(*own));
  // The document's decimal comma reaches the object's own format.
  EXPECT_TRUE(std::get<LinearDimensionFormat>(*own).comma);
  // The unit is millimetres, hence a factor of one.
  EXPECT_EQ(std::get<LinearDimensionFormat>(*own).mm_per_unit, 1.0);

  // "m_bUseDefault" missing or not a Bool: none, even with readable defaults.
  EXPECT_FALSE(effective_format_options(custom_options(av::Int{1}), units));
  EXPECT_FALSE(effective_format_options(Object{}, units));
  // Unreadable defaults: none, whatever the object says.
  EXPECT_FALSE(effective_format_options(custom_options(av::Bool{true}), Object{}));
}

TEST(DimensionTransfer, RecordsCopyTheSourceUnderEachKeyWithAFreshCounter) {
  const DimensionTransferSource a{1, "x", "y", {1.5, 2}};
  const TransferKey k1{1}, k2{2};
  // One source under two keys shows that pairs are not merged: each gives its own record, equal
  // but for the key.
  const std::vector<std::pair<DimensionTransferSource, TransferKey>> pairs = {{a, k1}, {a, k2}};
  const auto records = dimension_transfer_records(pairs);
  EXPECT_EQ(records, (std::vector<DimensionTransferRecord>{{k1, "x", "y", {1.5, 2}, 0},
                                                           {k2, "x", "y", {1.5, 2}, 0}}));
}

TEST(DimensionTransfer, TheMapTakesFlaggedKindTwoCandidatesUnderTheOnlyKey) {
  // Only ids 5 and 2 have both kind 2 and the flag; 3 lacks the flag and 4 has kind 1.
  const TransferKey key{9};
  const std::vector<DimensionTransferCandidate> candidates = {
      {5, 2, true, {}}, {3, 2, false, {}}, {4, 1, true, {}}, {2, 2, true, {}}};
  const auto map = dimension_transfer_map(candidates, {{70, key}});
  ASSERT_EQ(map.size(), 2u);
  // Candidate 5 comes first in the input, but the map is sorted by id, so it begins with 2.
  EXPECT_EQ(map.begin()->first, 2);
  EXPECT_EQ(map.at(5).second, key);
  EXPECT_TRUE(dimension_transfer_map(candidates, {}).empty());
  // Both entries hold the same key and the result is still empty: the rule counts entries, not
  // distinct keys.
  EXPECT_TRUE(dimension_transfer_map(candidates, {{70, key}, {71, key}}).empty());
}

}  // namespace
}  // namespace quelmar
