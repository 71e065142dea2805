/*
 * Builds small records in memory, runs the visitors over them and compares the filled containers
 * with expected values. StyleFixture makes root and target pairs for the style, fill and pen table
 * cases, while FakePaperGrep stands in for the symbol extractor that the template expects. The
 * cases sit on both sides of each limit, so a changed range or a dropped check shows up as a
 * missing or extra entry.
 */
#include "quelmar/native_records/paper_symbols.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "quelmar/native_records/native_records_test_support.hpp"

namespace quelmar {
namespace {

using namespace testing;

struct StyleFixture {
  NativeSchema s = native_schema();
  std::vector<FixtureRecord> records;

  // The pointer field owns object 1, so the caller must place the target object directly after
  // this root in the record body. The default family of -1 makes the root a project element.
  Object root(std::uint16_t tag, std::int64_t id, const char* pointer, std::uint16_t target,
              std::int64_t fam = -1) {
    return make_object(
        s.table, tag,
        {{"m_id", av::Int{id}}, {"m_famId", av::Int{fam}}, {pointer, owns(1, target)}});
  }
  void style(std::int64_t id, std::int64_t colour, std::int64_t pen) {
    records.push_back({static_cast<std::uint64_t>(id),
                       record_body(s.table, {root(s.gstyle_elem, id, "m_pGStyle", s.gstyle),
                                             make_object(s.table, s.gstyle,
                                                         {{"m_color", av::Int{colour}},
                                                          {"m_penNumber", av::Int{pen}}})})});
  }
  void fill(std::int64_t id, av::List grids) {
    records.push_back(
        {static_cast<std::uint64_t>(id),
         record_body(s.table, {root(s.fill_pattern_elem, id, "m_pFillPattern", s.fill_pattern),
                               make_object(s.table, s.fill_pattern, {{"m_gridsArr", grids}})})});
  }
  void pens(std::int64_t id, ArchiveValue numbers, std::int64_t fam = -1) {
    records.push_back(
        {static_cast<std::uint64_t>(id),
         record_body(s.table, {root(s.pen_table_elem, id, "m_pPenWidthTable", s.pen_table, fam),
                               make_object(s.table, s.pen_table, {{"m_draftPenInfo", numbers}})})});
  }
};

// Values count up from first, and bad replaces the one at bad_at. The default position 99 lies
// beyond the lengths used here, so nothing is replaced: widths(16, 1) gives 1 to 16, while
// widths(16, 1, 0, 3) gives 1, 2, 3, 0, 5 and so on.
ArchiveValue widths(std::size_t n, double first, double bad = 0, std::size_t bad_at = 99) {
  av::List l;
  for (std::size_t i = 0; i < n; ++i) l.items.push_back(av::F64{i == bad_at ? bad : first + i});
  return l;
}

TEST(GraphicStyles, KeepsStylesWithinColourAndPenRangesAndSolidFills) {
  StyleFixture f;
  // Styles 1 and 5 hold the highest and lowest pens, 16 and 1, stored as 15 and 0. Style 2 is one
  // above the largest 24-bit colour, and styles 3 and 4 have pens just outside the range, so none
  // of those three may appear in the map.
  f.style(1, 0xFF00FF, 16);
  f.style(2, 0x1000000, 1);
  f.style(3, 0, 0);
  f.style(4, 0, 17);
  f.style(5, 0x123456, 1);
  av::List one;
  one.items.push_back(av::Int{1});
  // Pattern 10 has no grids and counts as solid; pattern 11 has one and does not.
  f.fill(10, av::List{});
  f.fill(11, one);
  // A record whose root names another element is not this one.
  f.records.push_back({12, record_body(f.s.table, {f.root(f.s.fill_pattern_elem, 99,
                                                          "m_pFillPattern", f.s.fill_pattern),
                                                   make_object(f.s.table, f.s.fill_pattern, {})})});
  std::map<std::int64_t, GraphicStyleEntry> styles;
  std::optional<PenWidthTable> pens;
  std::set<std::int64_t> solid;
  GraphicStyleContext ctx = graphic_style_context(f.s.table, 4, styles, pens, solid);
  visit_graphic_style_records(ctx, tagged_run(f.records));
  EXPECT_EQ(styles,
            (std::map<std::int64_t, GraphicStyleEntry>{{1, {0xFF00FF, 15}}, {5, {0x123456, 0}}}));
  EXPECT_EQ(solid, (std::set<std::int64_t>{10}));
  // No pen table was among the records, so the optional must still be empty.
  EXPECT_FALSE(pens);
}

TEST(GraphicStyles, PenWidthTableTakesTheLastSixteenPositiveNumbersOfTheProject) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* behaviour;
    ArchiveValue numbers;
    std::int64_t fam;
    std::optional<double> first_width;
  };
  // Seventeen numbers run from 1 to 17, and the last sixteen begin with 2, hence the expected
  // first width. The bad values sit at the start, middle and end of the table, so a check of just
  // one end would not pass. The last case has valid widths and fails on its family id 12 alone.
  const std::vector<Case> cases = {
      {"sixteen numbers", widths(16, 1), -1, 1.0},
      {"seventeen: the last sixteen", widths(17, 1), -1, 2.0},
      {"fifteen are too few", widths(15, 1), -1, std::nullopt},
      {"a zero among them", widths(16, 1, 0, 3), -1, std::nullopt},
      {"a negative among them", widths(16, 1, -2, 15), -1, std::nullopt},
      {"an infinite width", widths(16, 1, inf, 0), -1, std::nullopt},
      {"a family's table", widths(16, 1), 12, std::nullopt},
  };
  for (const Case& c : cases) {
    // Records and outputs are new for each case, since a table accepted earlier would otherwise
    // remain set and hide a rejection.
    StyleFixture f;
    f.pens(20, c.numbers, c.fam);
    std::map<std::int64_t, GraphicStyleEntry> styles;
    std::optional<PenWidthTable> pens;
    std::set<std::int64_t> solid;
    GraphicStyleContext ctx = graphic_style_context(f.s.table, 4, styles, pens, solid);
    visit_graphic_style_records(ctx, tagged_run(f.records));
    EXPECT_EQ(pens.has_value(), c.first_width.has_value()) << c.behaviour;
    if (pens && c.first_width) {
      EXPECT_EQ((*pens)[0], *c.first_width) << c.behaviour;
    }
  }
}

// Supplies the type names and the two methods that PaperSymbolContext and its visitor use. The
// returned text is the object count times the option, which proves that both the decoded record
// and the options arrive: one object with option 3 gives "3".
struct FakePaperGrep {
  using PaperSymbol = std::string;
  using SymbolOptions = int;
  const ClassTable& table;
  const ClassTable& classes() const { return table; }
  std::optional<std::string> extract_paper_symbols(const DecodedRecord& rec,
                                                   const int& scale) const {
    if (rec.error) return std::nullopt;
    return std::to_string(rec.objects.size() * scale);
  }
};

TEST(PaperSymbols, EachWantedRecordIsReadOnceAndTheScanStopsWhenAllAreFound) {
  const NativeSchema s = native_schema();
  const Bytes run = tagged_run({{7, record_body(s.table, {make_object(s.table, s.grid, {})})},
                                {8, record_body(s.table, {make_object(s.table, s.grid, {})})}});
  // Id 7 is wanted and present, 8 is present but not wanted, and 9 is wanted but absent. The
  // visitor therefore returns false, stores a symbol for 7 alone and leaves 9 in the set for a
  // later run.
  std::set<std::int64_t> wanted = {7, 9};
  std::map<std::int64_t, std::string> symbols;
  FakePaperGrep grep{s.table};
  const int options = 3;
  PaperSymbolContext<FakePaperGrep> ctx{4, wanted, grep, options, symbols};
  EXPECT_FALSE(visit_paper_symbol_records(ctx, run));
  EXPECT_EQ(symbols, (std::map<std::int64_t, std::string>{{7, "3"}}));
  EXPECT_EQ(wanted, (std::set<std::int64_t>{9}));
}

}  // namespace
}  // namespace quelmar
