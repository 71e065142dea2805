/*
 * Feeds hand-built records, framed into in-memory runs, to the context visitor and the read-back
 * visitor, and checks what lands in their outputs. A fixture gathers the record bytes together
 * with the set of wanted ids; a test frames them into one run, builds a context over fake readers
 * or a fake match test, visits the run and compares the collected maps and sets. The making of a
 * comparison entry from a dimension is tested directly, without records.
 */
#include "quelmar/native_records/native_dimensions.hpp"

#include <gtest/gtest.h>

#include "quelmar/native_records/native_records_test_support.hpp"

namespace quelmar {
namespace {

using namespace testing;

// The same class table encodes the records here and decodes them in the visitor, so both sides
// agree on the fields of each class.
struct DimensionFixture {
  NativeSchema s = native_schema();
  std::unordered_set<std::uint64_t> wanted;
  std::vector<FixtureRecord> records;

  // The first object is the record's root; the others are reached through owning pointers by
  // index, so owns(1, ...) means the second object. With `want` false the record is still in the
  // run, but its id is not listed.
  void add(std::int64_t id, std::vector<Object> objects, bool want = true) {
    records.push_back({static_cast<std::uint64_t>(id), record_body(s.table, objects)});
    if (want) wanted.insert(static_cast<std::uint64_t>(id));
  }
  Object element(std::uint16_t tag, std::int64_t id,
                 std::initializer_list<std::pair<std::string, ArchiveValue>> more) {
    // The id and family are set last and so override whatever `more` gives for them. A family id
    // of -1 makes the element the project's own.
    Object o = make_object(s.table, tag, more);
    o.field("m_id")->variant() = av::Int{id};
    o.field("m_famId")->variant() = av::Int{-1};
    return o;
  }
};

// Reads "m_refs" as the dimension's references; its state is its id.
DimensionRecordReaders fake_readers() {
  // `read_dimension_format` stays empty, and calling an empty std::function throws, so the linear
  // style 8 used below also needs the visitor not to call it.
  DimensionRecordReaders r;
  r.read_linear_dimension = [](const ClassTable&, const DecodedRecord& rec, std::int64_t id,
                               std::int64_t view) -> std::optional<LinearDimensionReading> {
    LinearDimensionReading out;
    // Nothing is checked for null here: a linear dimension given to this reader must hold "m_refs"
    // as a list of integers.
    for (const ArchiveValue& v : rec.root()->field("m_refs")->get_if<av::List>()->items)
      out.referenced_ids.push_back(v.get_if<av::Int>()->value);
    out.dimension.id = id;
    out.dimension.owner_view_id = view;
    out.dimension.references = out.referenced_ids;
    return out;
  };
  r.read_dimension_state = [](const ClassTable&, const DecodedRecord& rec) {
    // With the id as its value, a state can be traced to its record: dimension 20 gives 20.0.
    return std::optional(
        DimensionState{static_cast<double>(*element_id_of_value(*rec.root()->field("m_id"))), {}});
  };
  return r;
}

av::List ints(std::initializer_list<std::int64_t> values) {
  av::List l;
  for (auto v : values) l.items.push_back(av::Int{v});
  return l;
}

// Records to be collected stand beside near misses of the same class, which differ in the field
// that must exclude them.
TEST(DimensionContext, CollectsViewsStylesFontsUnitsAndDimensions) {
  DimensionFixture f;
  const auto& s = f.s;
  f.add(1, {f.element(s.grid, 1, {})});
  // A grid counts without being decoded, also when it would not decode.
  f.records.push_back({2, Bytes{static_cast<std::uint8_t>(s.grid), 0, 9}});
  f.wanted.insert(2);
  f.add(3, {f.element(s.font_elem, 3, {{"m_pFont", owns(1, s.font)}}),
            make_object(s.table, s.font, {{"m_size", av::F64{0.01}}})});
  // A size of zero is not recorded: font 3 with 0.01 reaches `font_sizes`, font 4 does not.
  f.add(4, {f.element(s.font_elem, 4, {{"m_pFont", owns(1, s.font)}}),
            make_object(s.table, s.font, {{"m_size", av::F64{0}}})});
  // The accepted plan view: type 1 and no template, so view 5 gives level 30 and its name.
  f.add(5, {f.element(s.view_plan, 5,
                      {{"m_planViewType", av::Int{1}},
                       {"m_genElemId", av::Int{30}},
                       {"m_viewName", av::Str{"Level 1"}}})});
  // Same type and level as view 5, but a template is not listed.
  f.add(6, {f.element(s.view_plan, 6,
                      {{"m_planViewType", av::Int{1}},
                       {"m_isTemplate", av::Bool{true}},
                       {"m_genElemId", av::Int{30}}})});
  f.add(7, {f.element(s.view_plan, 7,
                      {{"m_planViewType", av::Int{2}}, {"m_genElemId", av::Int{30}}})});
  // The font is found in two steps: style 8 owns object 1, whose "m_fontId" is 3.
  f.add(8,
        {f.element(s.dimension_style, 8,
                   {{"m_linearDimType", av::Int{1}}, {"m_pLineAndTextAttr", owns(1, s.text_attr)}}),
         make_object(s.table, s.text_attr, {{"m_fontId", av::Int{3}}})});
  f.add(9, {f.element(s.dimension_style, 9, {{"m_linearDimType", av::Int{2}}})});
  // Both references are wanted ids, so dimension 20 is kept, even though the record of grid 2 does
  // not decode.
  f.add(20,
        {f.element(s.linear_dim, 20, {{"m_ownerDBViewId", av::Int{5}}, {"m_refs", ints({1, 2})}})});
  // References an element outside the wanted set: dropped.
  f.add(21, {f.element(s.linear_dim, 21,
                       {{"m_ownerDBViewId", av::Int{5}}, {"m_refs", ints({1, 99})}})});
  // A family's dimension is not the project's.
  Object family =
      f.element(s.linear_dim, 22, {{"m_ownerDBViewId", av::Int{5}}, {"m_refs", ints({1})}});
  // Replaces the -1 that `element` set. Reference 1 is wanted, so the family alone is the reason
  // to drop this one.
  family.field("m_famId")->variant() = av::Int{8};
  f.add(22, {family});
  // Not wanted: never looked at.
  f.add(23, {f.element(s.linear_dim, 23, {{"m_ownerDBViewId", av::Int{5}}, {"m_refs", ints({1})}})},
        false);

  DimensionContextOutputs out;
  DimensionContext ctx{4, f.wanted, s.table, fake_readers(), out};
  visit_dimension_context_records(ctx, tagged_run(f.records));
  EXPECT_EQ(out.grid_ids, (std::set<std::int64_t>{1, 2}));
  EXPECT_EQ(out.font_sizes, (std::map<std::int64_t, double>{{3, 0.01}}));
  EXPECT_EQ(out.plan_view_levels, (std::map<std::int64_t, std::int64_t>{{5, 30}}));
  EXPECT_EQ(out.plan_view_names, (std::map<std::int64_t, std::string>{{5, "Level 1"}}));
  EXPECT_EQ(out.linear_style_ids, (std::set<std::int64_t>{8}));
  EXPECT_EQ(out.style_fonts, (std::map<std::int64_t, std::int64_t>{{8, 3}}));
  // Stops the test on a wrong count, before an element of a possibly empty vector is read.
  ASSERT_EQ(out.existing_dimensions.size(), 1u);
  EXPECT_EQ(out.existing_dimensions[0].id, 20);
  EXPECT_EQ(out.existing_dimensions[0].owner_view_id, 5);
  // The dropped dimensions must leave no state behind either.
  EXPECT_EQ(out.dimension_states.size(), 1u);
  EXPECT_EQ(out.dimension_states.at(20).value, 20);
}

// A reader that uses nothing of the styles and fonts leaves them out and
// reads everything else as one visit of every record does.
TEST(DimensionContext, StylesAndFontsLeftOutChangeNothingElse) {
  DimensionFixture f;
  const auto& s = f.s;
  f.add(3, {f.element(s.font_elem, 3, {{"m_pFont", owns(1, s.font)}}),
            make_object(s.table, s.font, {{"m_size", av::F64{0.01}}})});
  f.add(5, {f.element(s.view_plan, 5,
                      {{"m_planViewType", av::Int{1}},
                       {"m_genElemId", av::Int{30}},
                       {"m_viewName", av::Str{"Level 1"}}})});
  f.add(8,
        {f.element(s.dimension_style, 8,
                   {{"m_linearDimType", av::Int{1}}, {"m_pLineAndTextAttr", owns(1, s.text_attr)}}),
         make_object(s.table, s.text_attr, {{"m_fontId", av::Int{3}}})});
  // The references are the font and the style themselves. Leaving out their records must not cost
  // dimension 20 its place, since a reference is judged by the wanted ids and not by what was
  // read.
  f.add(20,
        {f.element(s.linear_dim, 20, {{"m_ownerDBViewId", av::Int{5}}, {"m_refs", ints({3, 8})}})});
  const Bytes run = tagged_run(f.records);
  DimensionContextOutputs every;
  DimensionContext all{4, f.wanted, s.table, fake_readers(), every};
  visit_dimension_context_records(all, run);
  // Shows that the run does hold a readable style and font; otherwise the empty outputs below
  // would prove nothing.
  ASSERT_EQ(every.linear_style_ids, (std::set<std::int64_t>{8}));
  ASSERT_EQ(every.font_sizes.size(), 1u);

  DimensionContextOutputs out;
  DimensionContext ctx{
      4, f.wanted, s.table, fake_readers(), out, DimensionRecordsRead::AllButStyles};
  visit_dimension_context_records(ctx, run);
  EXPECT_TRUE(out.linear_style_ids.empty());
  EXPECT_TRUE(out.style_fonts.empty());
  EXPECT_TRUE(out.font_sizes.empty());
  EXPECT_EQ(out.plan_view_levels, every.plan_view_levels);
  EXPECT_EQ(out.plan_view_names, every.plan_view_names);
  ASSERT_EQ(out.existing_dimensions.size(), 1u);
  EXPECT_EQ(out.existing_dimensions[0].id, 20);
  EXPECT_EQ(out.dimension_states, every.dimension_states);
}

TEST(DimensionContext, EveryUnitsRecordIsListedAndReplacesTheLengthFormat) {
  DimensionFixture f;
  const auto& s = f.s;
  const auto units = [&](std::int64_t id, std::int64_t decimal) {
    // The inner object is embedded in the "m_units" field by value, so the record needs no second
    // object and no pointer.
    Object inner = make_object(s.table, s.units_inner, {{"m_decimalSymbol", av::Int{decimal}}});
    f.add(id, {f.element(s.units, id, {{"m_units", inner}})});
  };
  units(40, 1);
  units(41, 0);
  DimensionContextOutputs out;
  DimensionContext ctx{4, f.wanted, s.table, fake_readers(), out};
  visit_dimension_context_records(ctx, tagged_run(f.records));
  // Both ids are listed although neither record yields a format.
  EXPECT_EQ(out.units_ids, (std::set<std::int64_t>{40, 41}));
  // Neither holds a "length" entry, so the last one read leaves no format.
  EXPECT_FALSE(out.length_format);
}

TEST(DimensionReadback, ARecordCutShortOrMetTwiceIsNeverTheMeantDimension) {
  DimensionFixture f;
  const auto& s = f.s;
  // One object serves every record, with "m_id" 0 throughout. The verdicts can therefore differ
  // only by the id in the frame, the extra byte or the repetition.
  const Object dim = f.element(s.linear_dim, 0, {{"m_refs", ints({1, 2})}});
  f.records.push_back({50, record_body(s.table, {dim})});
  Bytes longer = record_body(s.table, {dim});
  longer.push_back(0);  // decodes one byte short of its body end
  f.records.push_back({51, longer});
  // Either copy alone would be true; it is the second meeting that makes 52 false.
  f.records.push_back({52, record_body(s.table, {dim})});
  f.records.push_back({52, record_body(s.table, {dim})});
  f.records.push_back({53, record_body(s.table, {dim})});
  const std::set<std::int64_t> expected = {50, 51, 52, 53};
  std::map<std::int64_t, bool> verdicts;
  // The match test refuses 53 only. It would accept 51 and 52, so their false verdicts have to
  // come from the visitor's own checks.
  DimensionReadbackContext ctx{4, expected,
                               [](const DecodedRecord&, std::int64_t id) { return id != 53; },
                               s.table, verdicts};
  visit_dimension_readback_records(ctx, plain_run(f.records));
  // Comparing the whole map also fails on a missing or an extra id.
  EXPECT_EQ(verdicts,
            (std::map<std::int64_t, bool>{{50, true}, {51, false}, {52, false}, {53, false}}));
}

// The entry copies what the comparison reads; it takes part only with two
// references and two points, and carries a state only for a dimension that
// both has one and was confirmed.
TEST(ExistingDimensionEntry, TwoReferencesAndAConfirmedStateAreNeeded) {
  NativeDimension d;
  d.id = 40;
  d.references = {7, 9};
  d.reference_points = {Point3{0, 0, 0}, Point3{10, 0, 0}};
  d.owner_view_id = 300;
  d.style_id = 12;
  d.line_origin = {0, 5, 0};
  d.line_direction = {1, 0, 0};
  const DimensionState state{10, {5, 5, 0}};
  // Dimension 41 has a different state, value 3 instead of 10, so a lookup under the wrong id
  // would show in the result.
  const std::map<std::int64_t, DimensionState> states{{40, state}, {41, {3, {}}}};

  const auto entry = existing_dimension_entry(d, states, {40});
  ASSERT_TRUE(entry);
  // The values follow the order of the entry's members, so 300 is the owner view and 12 the style,
  // although the dimension was filled in another order.
  EXPECT_EQ(
      *entry,
      (ExistingDimensionEntry{
          {7, 9}, {Point3{0, 0, 0}, Point3{10, 0, 0}}, 300, {0, 5, 0}, {1, 0, 0}, 12, state}));

  // `has_state` is compared only when an entry came back; for the cases without one it is just a
  // filler.
  struct Case {
    const char* what;
    std::vector<std::int64_t> references;
    std::vector<Point3> points;
    std::set<std::int64_t> confirmed;
    std::int64_t id;
    bool entry, has_state;
  };
  // The first two cases fail on the counts. The other three pass them and each miss a half of the
  // state rule: 40 has a state but only 41 is confirmed, 42 is confirmed but has no state, and an
  // empty set confirms nothing.
  const Case cases[] = {
      {"three references", {7, 9, 11}, {{}, {}, {}}, {40}, 40, false, false},
      {"two references, one point", {7, 9}, {{}}, {40}, 40, false, false},
      {"a state not confirmed", {7, 9}, {{}, {}}, {41}, 40, true, false},
      {"confirmed without a state", {7, 9}, {{}, {}}, {42}, 42, true, false},
      {"nothing confirmed", {7, 9}, {{}, {}}, {}, 40, true, false},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps one case's changes out of the next.
    NativeDimension other = d;
    other.id = c.id;
    other.references = c.references;
    other.reference_points = c.points;
    const auto e = existing_dimension_entry(other, states, c.confirmed);
    EXPECT_EQ(e.has_value(), c.entry) << c.what;
    if (e) {
      EXPECT_EQ(e->state.has_value(), c.has_state) << c.what;
    }
  }
}

}  // namespace
}  // namespace quelmar
