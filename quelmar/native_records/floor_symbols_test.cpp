/*
 * Runs the record visitors over hand-built byte runs, with a fake grep whose answers can be
 * computed from the record itself. Each test fills a wanted set and output maps, hands them to a
 * context by reference, and then checks both the visitor's return value and what landed in the
 * maps. The wall join test does the same with its own visitor and a reader callback in place of
 * the grep.
 */
#include "quelmar/native_records/floor_symbols.hpp"

#include <gtest/gtest.h>

#include "quelmar/native_records/native_records_test_support.hpp"
#include "quelmar/native_records/wall_joins.hpp"

namespace quelmar {
namespace {

using namespace testing;

// Stands in for the geometry code: every class deriving from "GInstance" is
// an instance node; a record's symbols are its object count; its radius is
// its id.
struct FakeGrep {
  using FloorSymbolItem = int;
  using PlanLineItem = int;
  // Held by reference, so the schema must outlive the grep; each test declares it first.
  const NativeSchema& s;
  const ClassTable& classes() const { return s.table; }
  std::uint8_t class_kind(std::uint16_t tag) const {
    return s.table.derives_from(tag, s.ginstance_base) ? kGInstanceKind : 0;
  }
  // Dereferences the root and its "m_id" unchecked, so it may only be given records built with
  // that field.
  std::optional<double> circle_radius_of_record(const DecodedRecord& rec) const {
    return static_cast<double>(*element_id_of_value(*rec.root()->field("m_id")));
  }
  std::optional<SymbolTransform> transform_of_value(const ArchiveValue& v) const {
    const auto numbers = v.collect_numbers();
    // The count is checked before the copy because the target array has exactly 12 slots; more
    // numbers would write past its end.
    if (numbers.size() != 12) return std::nullopt;
    SymbolTransform t{};
    std::copy(numbers.begin(), numbers.end(), t.begin());
    return t;
  }
  std::vector<int> extract_floor_symbols(const DecodedRecord& rec) const {
    return {static_cast<int>(rec.objects.size())};
  }
  // Ten times the object count, so a plan line result cannot be mistaken for a floor symbol result
  // of the same record.
  std::optional<std::vector<int>> extract_floor_line_graphics(const DecodedRecord& rec) const {
    return std::vector<int>{static_cast<int>(rec.objects.size()) * 10};
  }
};

// Builds the chain that instance_placement follows: root, its one sub-node, then the instance info
// with symbol and transform. The order of the three objects matters, because the owns() calls
// refer to them by position 1 and 2. Passing a node_tag outside "GInstance" gives a record of the
// same shape that is not an instance.
Bytes instance_body(const NativeSchema& s, std::int64_t id, std::int64_t symbol,
                    std::uint16_t node_tag) {
  // Values 0 to 11 make every slot distinct, so a shifted or reordered transform would be noticed.
  av::List trf;
  for (int i = 0; i < 12; ++i) trf.items.push_back(av::F64{static_cast<double>(i)});
  return record_body(
      s.table,
      {make_object(s.table, s.symbol_graphics,
                   {{"m_id", av::Int{id}}, {"m_subNodes", owns(1, node_tag)}}),
       make_object(s.table, node_tag, {{"m_instanceInfo", owns(2, s.instance_info)}}),
       make_object(s.table, s.instance_info, {{"m_symbolId", av::Int{symbol}}, {"m_Trf", trf}})});
}

TEST(FloorSymbols, RadiusInstanceAndSymbolRecordsAreEachReadTheirOwnWay) {
  const NativeSchema s = native_schema();
  const Bytes plain =
      record_body(s.table, {make_object(s.table, s.symbol_graphics, {{"m_id", av::Int{4}}})});
  Bytes broken = plain;
  // Cutting off the last two bytes leaves the record truncated, which makes decoding fail.
  broken.resize(broken.size() - 2);
  const Bytes run = tagged_run({
      {1, broken},  // does not decode: the id stays wanted, a later copy is read
      {1, plain},
      {2, instance_body(s, 2, 50, s.ginstance)},
      {3, instance_body(s, 3, 51, s.ginstance)},  // places another symbol
      {5, instance_body(s, 5, 50, s.ginstance)},  // listed as radius and instance
      {6, instance_body(s, 6, 50, s.gnode)},      // the node is no instance
  });
  std::set<std::int64_t> wanted = {1, 2, 3, 5, 6};
  const std::set<std::int64_t> radius_ids = {5};
  // Ids 2, 3, 5 and 6 are all expected to place symbol 50, but record 3 places 51 and record 6 has
  // a plain node, so neither yields an instance.
  const std::map<std::int64_t, std::int64_t> instance_ids = {{2, 50}, {3, 50}, {5, 50}, {6, 50}};
  std::map<std::int64_t, double> radii;
  std::map<std::int64_t, SymbolInstance> instances;
  std::map<std::int64_t, std::vector<int>> symbols;
  FakeGrep grep{s};
  FloorSymbolContext<FakeGrep> ctx{4,     wanted,    grep,   radius_ids, instance_ids,
                                   radii, instances, symbols};
  // True means the wanted set was emptied. Ids 3 and 6 count as found although they produce
  // nothing, because an id is erased as soon as its record decodes.
  EXPECT_TRUE(visit_floor_symbol_records(ctx, run));
  // Id 5 appears here and not among the instances: the radius check comes first and ends the work
  // on that record.
  EXPECT_EQ(radii, (std::map<std::int64_t, double>{{5, 5.0}}));
  ASSERT_EQ(instances.size(), 1u);
  EXPECT_EQ(instances.at(2).symbol_id, 50);
  EXPECT_EQ(instances.at(2).transform[11], 11.0);
  // The instance of another symbol is not read as a floor symbol either.
  EXPECT_EQ(symbols, (std::map<std::int64_t, std::vector<int>>{{1, {1}}}));
}

TEST(PlanLines, WantedRecordsAreReadOnce) {
  const NativeSchema s = native_schema();
  const Bytes body = record_body(s.table, {make_object(s.table, s.grid, {})});
  std::set<std::int64_t> wanted = {1};
  std::map<std::int64_t, std::vector<int>> lines;
  FakeGrep grep{s};
  PlanLineContext<FakeGrep> ctx{4, wanted, grep, lines};
  // The first copy of id 1 erases it from the wanted set, so the second is skipped, as is id 2,
  // which was never asked for. One object times ten gives the 10 expected below.
  EXPECT_TRUE(visit_plan_line_records(ctx, tagged_run({{1, body}, {1, body}, {2, body}})));
  EXPECT_EQ(lines, (std::map<std::int64_t, std::vector<int>>{{1, {10}}}));
}

// A grep that knows grids draw no annotation: their records are passed
// over undecoded, yet count as found, so the scan still ends when every
// wanted id was met.
struct GridlessGrep : FakeGrep {
  bool may_draw_annotation(std::uint16_t tag) const { return tag != s.grid; }
};

TEST(PlanLines, RecordsTheGrepRulesOutAreFoundWithoutBeingRead) {
  const NativeSchema s = native_schema();
  const Bytes grid = record_body(s.table, {make_object(s.table, s.grid, {})});
  const Bytes symbol = record_body(s.table, {make_object(s.table, s.symbol_graphics, {})});
  std::set<std::int64_t> wanted = {1, 2};
  std::map<std::int64_t, std::vector<int>> lines;
  // The outer braces initialise the derived aggregate, the inner ones its FakeGrep base with the
  // schema reference.
  GridlessGrep grep{{s}};
  PlanLineContext<GridlessGrep> ctx{4, wanted, grep, lines};
  // Id 1 is erased before the grep is asked about its class, which is why the result is true with
  // only id 2 in the map.
  EXPECT_TRUE(visit_plan_line_records(ctx, tagged_run({{1, grid}, {2, symbol}})));
  EXPECT_EQ(lines, (std::map<std::int64_t, std::vector<int>>{{2, {10}}}));
}

TEST(WallJoins, ReadsWallsAndRefusesAWantedIdMetTwice) {
  const NativeSchema s = native_schema();
  const auto wall = [&](std::int64_t id, std::uint16_t tag) {
    return record_body(s.table, {make_object(s.table, tag, {{"m_id", av::Int{id}}})});
  };
  // Doubling the id makes the stored join traceable to the wall it was read for: wall 1 gives 2.
  const auto read = [](std::int64_t id) { return std::optional<std::int64_t>(id * 2); };
  // Each call starts with an empty seen set, so duplicates are detected within one run and not
  // across calls. The joins map belongs to the caller and keeps its entries, hence the clearing
  // between runs.
  const auto run_with = [&](const Bytes& run, const std::set<std::int64_t>& wanted,
                            std::map<std::int64_t, std::int64_t>& joins) {
    std::set<std::int64_t> seen;
    WallJoinContext<std::int64_t> ctx{
        4,
        wanted,
        seen,
        s.table,
        [&](const ClassTable&, const DecodedRecord&, std::int64_t id) { return read(id); },
        joins};
    return visit_wall_join_records(ctx, run);
  };
  std::map<std::int64_t, std::int64_t> joins;
  auto ok = run_with(
      tagged_run({{1, wall(1, s.basic_wall)}, {2, wall(2, s.grid)}, {3, wall(3, s.vwall)}}), {1, 2},
      joins);
  // Not found is the outcome of a run scanned without error, even though wall 1 was read. Id 2 is
  // wanted but is a grid, and id 3 is a wall nobody asked for, so neither adds a join.
  EXPECT_TRUE(ok.is_not_found());
  EXPECT_EQ(joins, (std::map<std::int64_t, std::int64_t>{{1, 2}}));
  // Twice, even when neither copy is a wall.
  joins.clear();
  auto twice = run_with(tagged_run({{2, wall(2, s.grid)}, {2, wall(2, s.grid)}}), {2}, joins);
  ASSERT_TRUE(twice.is_error());
  EXPECT_EQ(twice.error().display(), "Malformed data: duplicate native record for wall 2");
  joins.clear();
  // With nothing wanted, even a real wall record is passed over.
  EXPECT_TRUE(run_with(tagged_run({{1, wall(1, s.vwall)}}), {}, joins).is_not_found());
  EXPECT_TRUE(joins.empty());
}

}  // namespace
}  // namespace quelmar
