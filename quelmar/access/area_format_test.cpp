// The project's area format read from a hand-built units object: the unit,
// symbol and decimals it gives, and the shapes it refuses.

#include "quelmar/access/area_format.hpp"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"

namespace quelmar {
namespace {

using testing::named;

// The tag is 0 throughout because the reader finds everything by field name and doesn't look at
// the class.
ArchiveValue obj(FieldList fields) { return av::Obj{0, std::move(fields)}; }
ArchiveValue typed(std::string id) { return obj({named("m_typeId", av::Str{std::move(id)})}); }

// The defaults describe a format the reader accepts, square metres to two decimals with a decimal
// comma, so a test changes only the member it is about.
struct Options {
  std::string unit = "autodesk.unit.unit:squareMeters-1.0.1";
  std::string symbol = "autodesk.unit.symbol:mSup2-1.0.1";
  // Held as an ArchiveValue so that a test can store the accuracy as an integer too.
  ArchiveValue accuracy = av::F64{0.01};
  bool use_default = false;
  std::int64_t decimal_symbol = 1;
};

Object units_of(const Options& o) {
  const ArchiveValue options =
      obj({named("m_bUseDefault", av::Bool{o.use_default}),
           named("m_bUseGrouping", av::Bool{false}), named("m_roundingMethod", av::Int{0}),
           named("m_unitTypeId", typed(o.unit)), named("m_symbolTypeId", typed(o.symbol)),
           named("m_accuracy", o.accuracy), named("m_bSuppressSpaces", av::Bool{true}),
           named("m_bSuppressTrailingZeros", av::Bool{false}),
           named("m_bSuppressLeadingZeros", av::Bool{false}),
           named("m_bUsePlusPrefix", av::Bool{false})});
  // A length entry with empty options stands first, so the reader has to pass over it to reach the
  // area; taking the first entry blindly would fail.
  const ArchiveValue length =
      obj({named("first", typed("autodesk.spec.aec:length-2.0.0")), named("second", obj({}))});
  const ArchiveValue area =
      obj({named("first", typed("autodesk.spec.aec:area-2.0.0")), named("second", options)});
  return Object{0,
                {named("m_units", obj({named("m_decimalSymbol", av::Int{o.decimal_symbol}),
                                       named("m_formatOptionsMap", av::List{{length, area}})}))}};
}

TEST(AreaFormat, ReadsUnitSymbolAndDecimals) {
  const auto f = read_area_format(units_of({}));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->symbol, "m²");
  EXPECT_DOUBLE_EQ(f->factor, 0.09290304);
  EXPECT_EQ(f->digits, 2u);
  // The fixture sets m_bSuppressSpaces to true, so this checks the negation.
  EXPECT_FALSE(f->show_space);
  EXPECT_TRUE(f->show_leading_zero);
  EXPECT_TRUE(f->decimal_comma);
  Options feet;
  feet.unit = "autodesk.unit.unit:squareFeet-1.0.1";
  feet.symbol = "";
  // An integer accuracy is read like a double: 1 is already whole at d = 0, which gives no
  // decimals.
  feet.accuracy = av::Int{1};
  feet.decimal_symbol = 0;
  const auto g = read_area_format(units_of(feet));
  ASSERT_TRUE(g);
  EXPECT_EQ(g->symbol, "");
  EXPECT_EQ(g->digits, 0u);
  EXPECT_FALSE(g->decimal_comma);
}

TEST(AreaFormat, RefusesWhatItCannotShow) {
  // Each change breaks one member of options that are otherwise accepted, so a refusal can only
  // come from that member.
  const std::vector<std::function<void(Options&)>> changes = {
      [](Options& o) { o.use_default = true; },
      [](Options& o) { o.unit = "autodesk.unit.unit:acres-1.0.0"; },
      [](Options& o) { o.symbol = "autodesk.unit.symbol:acre-1.0.0"; },
      [](Options& o) { o.accuracy = av::F64{0}; },
      [](Options& o) { o.accuracy = av::F64{1e-12}; },  // more than 9 decimals
      [](Options& o) { o.decimal_symbol = 2; },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    // Fresh options each time keep one change from hiding the effect of the next; the index
    // printed on failure tells which change was let through.
    Options o;
    changes[i](o);
    EXPECT_FALSE(read_area_format(units_of(o))) << i;
  }
  // An object without m_units is refused at the first lookup.
  EXPECT_FALSE(read_area_format(Object{}));
}

}  // namespace
}  // namespace quelmar
