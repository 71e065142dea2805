/*
 * Builds small element records in memory and checks which of them `extract_paper_symbols` turns
 * into regions and texts and which it refuses whole. A `Region` goes through `region_record` and
 * `add_region` into an element with one planar face, an RTF string goes through `text_record` into
 * an element with one text node, and `paper` runs the extraction on either. The records and the
 * style table share the ids declared below, so a case is refused for the one detail it changes.
 */
#include "quelmar/grep_mesh/paper_symbols.hpp"

#include <string>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/symbol_test_support.hpp"

namespace quelmar {
namespace {

using namespace testing;
using B = RecordBuilder;

const SymbolSchema& schema() {
  static const SymbolSchema s = symbol_schema();
  return s;
}

constexpr std::int64_t kSolid = 50, kHatch = 51, kRegionStyle = 60, kEdgeStyle = 61;

// Pen i is 0.001 * (i + 1) wide, so each pen has its own width and a wrong index shows in the
// result. Without `pens` the table is absent, which is not the same as a table of zero widths.
StyleTable styles(bool pens = true) {
  StyleTable t;
  if (pens) {
    PenWidthTable widths{};
    for (std::size_t i = 0; i < widths.size(); ++i) widths[i] = 0.001 * static_cast<double>(i + 1);
    t.pen_widths = widths;
  }
  t.styles[kRegionStyle] = {0x112233, 0};
  t.styles[kEdgeStyle] = {0x445566, 15};
  // Only `kSolid` is listed, so a filling with `kHatch` counts as a pattern fill.
  t.solid_fill_patterns = {kSolid};
  return t;
}

struct Region {
  std::vector<ParamPoint> outline = rectangle(0, 0, 2, 1);
  std::int64_t pattern = kSolid;
  std::int64_t fill_colour = 0xAABBCC;
  std::int64_t edge_category = kEdgeStyle;
  bool second_loop = false;
  bool foreign_edge = false;  // one more edge, of another face
};

// A "GElement" over one "Geometry" node with one planar face of `r`.
void add_region(B& b, std::uint64_t geometry, const Region& r) {
  const auto surface =
      b.add(schema().plane, {named("m_origin", point(0, 0, 0)), named("m_xVec", point(1, 0, 0)),
                             named("m_yVec", point(0, 1, 0))});
  const auto filling =
      b.add(schema().filling, {named("m_patternId", obj({named("m_id", integer(r.pattern))})),
                               named("m_fillColor", integer(r.fill_colour))});
  // Face, loop and edges point at one another (loop to first edge, edge to face and next edge,
  // face to loop and edges), so their places are reserved before any of them is filled in.
  const auto face = b.reserve();
  const auto loop = b.reserve();
  std::vector<std::uint64_t> edges;
  for (std::size_t i = 0; i < r.outline.size(); ++i) edges.push_back(b.reserve());
  for (std::size_t i = 0; i < r.outline.size(); ++i) {
    const auto& a = r.outline[i];
    // The modulo closes the outline: with four corners, edge 3 runs from corner 3 back to corner 0
    // and its `m_next` is edge 0.
    const auto& c = r.outline[(i + 1) % r.outline.size()];
    b.set(edges[i], schema().edge,
          {category_info(r.edge_category), named("m_pFace", B::ref(face)),
           named("m_next", B::ref(edges[(i + 1) % edges.size()])),
           named("m_firstAndLastEdgePnts", list({list({num(a[0]), num(a[1]), num(0), num(0)}),
                                                 list({num(c[0]), num(c[1]), num(0), num(0)})}))});
  }
  // Added after the ring is linked, so no `m_next` leads to it and only the face's `m_pEdges`
  // lists it. Style 999 is not in the table, so an extraction that took this edge for one of the
  // face's own would refuse the region.
  if (r.foreign_edge)
    edges.push_back(b.add(schema().edge, {category_info(999), named("m_pFace", B::ref(geometry))}));
  // The second loop is the same loop again: the case needs only an `m_nextLoop` that is not null.
  b.set(loop, schema().loop,
        {named("m_next", B::ref(edges.front())),
         named("m_nextLoop", r.second_loop ? B::ptr(loop) : ArchiveValue(av::Null{}))});
  b.set(face, schema().face,
        {category_info(kRegionStyle), named("m_faceRegions", list({})),
         named("m_oBackgroundFilling", av::Null{}), named("m_pGFilling", B::ptr(filling)),
         named("m_pSurf", B::ptr(surface)), named("m_pFirstLoop", B::ptr(loop)),
         named("m_pEdges", B::ptrs(edges))});
  b.set(geometry, schema().geometry, {named("m_pFaces", B::ptrs({face}))});
}

// A `root_tag` of 0 stands for the schema's plain element class; another tag puts the same fields
// under another class.
DecodedRecord region_record(const Region& r, std::uint16_t root_tag = 0) {
  B b;
  const auto root = b.reserve();
  const auto geometry = b.reserve();
  b.set(root, root_tag ? root_tag : schema().element, {named("m_subNodes", B::ptrs({geometry}))});
  add_region(b, geometry, r);
  return b.finish();
}

std::optional<PaperSymbols> paper(const DecodedRecord& r, const StyleTable& t = styles()) {
  return extract_paper_symbols(r, schema().grep, t);
}

TEST(PaperSymbols, ASolidConvexRegionComesWithItsStrokes) {
  const auto out = paper(region_record({}));
  ASSERT_TRUE(out);
  ASSERT_EQ(out->regions.size(), 1u);
  const FilledRegion& region = out->regions[0];
  EXPECT_EQ(region.outline, (std::vector<PaperPoint>{{0, 0}, {2, 0}, {2, 1}, {0, 1}}));
  EXPECT_EQ(region.fill_colour, 0xAABBCCu);
  ASSERT_EQ(region.strokes.size(), 4u);
  EXPECT_EQ(region.strokes[0].points, (std::vector<PaperPoint>{{0, 0}, {2, 0}}));
  EXPECT_EQ(region.strokes[0].colour, 0x445566u);
  // The edge style holds pen index 15, counted from zero: 0.001 * (15 + 1) = 0.016.
  EXPECT_DOUBLE_EQ(region.strokes[0].width, 0.016) << "pen 16 of a table of 16";
}

TEST(PaperSymbols, RegionsTheSheetCannotFillExactlyGiveNothing) {
  struct Case {
    const char* what;
    Region region;
    bool pens = true;
    bool found = true;
  };
  // A case that sets neither flag has a pen table and expects a region. The collinear point and
  // the foreign edge are such cases: they mark what must still be accepted, next to the near
  // misses that must not.
  const Case cases[] = {
      {"a collinear point on a side", {.outline = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {0, 1}}}},
      {"an L shape", {.outline = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}}, true, false},
      {"all points on one line", {.outline = {{0, 0}, {1, 0}, {2, 0}}}, true, false},
      {"a hatch pattern", {.pattern = kHatch}, true, false},
      {"two loops", {.second_loop = true}, true, false},
      {"the style's own colour", {.fill_colour = 0x1000000}},
      {"a colour past 24 bits", {.fill_colour = 0x1000001}, true, false},
      {"an edge without a style", {.edge_category = 12345}, true, false},
      {"an edge of another face", {.foreign_edge = true}},
      {"no pen table of its own", {}, false, false},
  };
  for (const Case& c : cases) {
    const auto out = paper(region_record(c.region), styles(c.pens));
    EXPECT_EQ(out.has_value(), c.found) << c.what;
  }
  // The table above checks only that something came out. This checks which colour: 0x1000000, one
  // past the 24-bit range, selects the region style's 0x112233, while 0x1000001 was refused.
  const auto own = paper(region_record({.fill_colour = 0x1000000}));
  ASSERT_TRUE(own);
  EXPECT_EQ(own->regions[0].fill_colour, 0x112233u);
  EXPECT_EQ(paper(region_record({}, schema().derived_element)), std::nullopt)
      << "a class derived from GElement";
}

ArchiveValue rtf(const std::string& text) {
  std::vector<ArchiveValue> bytes;
  // Through unsigned char, since a plain char may be signed and a byte above 127 would then be
  // stored as a negative number.
  for (const char c : text) bytes.push_back(integer(static_cast<unsigned char>(c)));
  return list(std::move(bytes));
}

ArchiveValue xyz(double x, double y, double z = 0) { return obj({named("m_xyz", point(x, y, z))}); }

// Himetric units are hundredths of a millimetre, so the default width of 30480 is 304.8 mm, one
// foot. The default height of 0 gives a text that is refused.
DecodedRecord text_record(const std::string& stream, std::int64_t width = 30480,
                          std::int64_t height = 0) {
  B b;
  const auto root = b.reserve();
  const auto text =
      b.add(schema().rich_text,
            {named("m_arrRtfRawData", rtf(stream)), named("m_transparentBackground", boolean(true)),
             named("m_defaultHorizontalTextAlignment", integer(2)),
             named("m_modelOrigin", xyz(1, 2)), named("m_modelXUnitVec", xyz(1, 0)),
             named("m_modelYUnitVec", xyz(0, 1)), named("m_layoutWidthHimetric", integer(width)),
             named("m_layoutHeightHimetric", integer(height)),
             named("m_defaultTextColor", integer(0x00FF00))});
  b.set(root, schema().element, {named("m_subNodes", B::ptrs({text}))});
  return b.finish();
}

TEST(PaperSymbols, SingleLineTextsOfOneSize) {
  // RTF sizes are half-points, so `\fs20` is 10 points. The second `\fs20` repeats the size and
  // the text stays of one size; the space after it ends the control word and is not part of
  // "Hello!".
  const auto out = paper(text_record("{\\rtf1\\fs20 Hello\\fs20 !}", 30480, 15240));
  ASSERT_TRUE(out);
  ASSERT_EQ(out->texts.size(), 1u);
  EXPECT_EQ(out->texts[0].text, "Hello!");
  EXPECT_EQ(out->texts[0].size, 10);
  // From the origin (1, 2), half the width of 1 ft along x and half the height of 0.5 ft against
  // y: (1 + 0.5, 2 - 0.25).
  EXPECT_EQ(out->texts[0].centre, (PaperPoint{1.5, 1.75}));
  EXPECT_EQ(out->texts[0].x_direction, (PaperPoint{1, 0}));
  EXPECT_EQ(out->texts[0].colour, 0x00FF00u);
  EXPECT_EQ(paper(text_record("{\\rtf1\\fs20 a\\fs24 b}", 30480, 100)), std::nullopt)
      << "two sizes";
  EXPECT_EQ(paper(text_record("{\\rtf1 a}", 30480, 100)), std::nullopt) << "no size";
  EXPECT_EQ(paper(text_record("{\\rtf1\\fs20 a\\par b}", 30480, 100)), std::nullopt) << "two lines";
  EXPECT_EQ(paper(text_record("{\\rtf1\\fs20 a}", 30480, 0)), std::nullopt) << "no height";
}

TEST(PaperSymbols, GroupsAloneAndNodesReachedTwiceGiveNothing) {
  B groups;
  const auto root = groups.reserve();
  // An empty group yields no primitives, and the result is then no value rather than an empty
  // `PaperSymbols`.
  const auto group = groups.add(schema().group, {named("m_subNodes", list({}))});
  groups.set(root, schema().element, {named("m_subNodes", B::ptrs({group}))});
  EXPECT_EQ(paper(groups.finish()), std::nullopt);

  B cycle;
  const auto top = cycle.reserve();
  const auto geometry = cycle.reserve();
  // The root lists itself after a region that is valid on its own, so the refusal comes from the
  // second visit to the root alone.
  cycle.set(top, schema().element, {named("m_subNodes", B::ptrs({geometry, top}))});
  add_region(cycle, geometry, {});
  SymbolWalkCounts counts;
  EXPECT_EQ(extract_paper_symbols(cycle.finish(), schema().grep, styles(), &counts), std::nullopt);
  EXPECT_EQ(counts.revisited_nodes, 1u);
}

// A walk stopped at its visit budget gives nothing rather than part of the
// element, and says it was cut.
TEST(PaperSymbols, AWalkPastItsBudgetGivesNothingAndIsCounted) {
  const DecodedRecord record = region_record({});
  // The walk spends one visit on the root and one on the geometry node; the face, its loop and its
  // edges take none, so 2 is just enough and 1 cuts it.
  for (const std::uint64_t budget : {1, 2}) {
    SymbolWalkCounts counts;
    const auto out = extract_paper_symbols(record, schema().grep, styles(), &counts, budget);
    EXPECT_EQ(out.has_value(), budget == 2) << budget;
    EXPECT_EQ(counts.cut_walks, budget == 2 ? 0u : 1u) << budget;
  }
}

}  // namespace
}  // namespace quelmar
