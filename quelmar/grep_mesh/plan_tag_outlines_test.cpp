/*
 * Builds small records in memory and checks the outline extracted from each: how many segments it
 * has, or that there is none. Flat trees come from `tag_record`, while nested, cyclic or
 * null-holding ones are put together by hand with a `RecordBuilder`. The last two tests also read
 * the walk counts, which must be filled in even when the outline is refused.
 */
#include "quelmar/grep_mesh/plan_tag_outlines.hpp"

#include <numbers>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/symbol_test_support.hpp"

namespace quelmar {
namespace {

using namespace testing;
using B = RecordBuilder;

// Built on first use and shared by the tests, so that the class tags put in records match the
// `grep` that reads them.
const SymbolSchema& schema() {
  static const SymbolSchema s = symbol_schema();
  return s;
}

constexpr std::int64_t kTags = -2005000;

// A "GElement" root of category kTags over the given nodes.
DecodedRecord tag_record(const std::vector<std::pair<std::uint16_t, FieldList>>& nodes,
                         std::uint16_t root_tag = 0) {
  // The root is reserved before its children so that it takes position 0, where the walk starts;
  // its fields are set last, once the children's positions are known.
  B b;
  const auto root = b.reserve();
  std::vector<std::uint64_t> children;
  for (const auto& [tag, fields] : nodes) children.push_back(b.add(tag, fields));
  // A `root_tag` of 0 picks the plain element class.
  b.set(root, root_tag ? root_tag : schema().element,
        {category_info(kTags), named("m_subNodes", B::ptrs(children))});
  return b.finish();
}

// Keeps a refusal (none) apart from an outline without segments (0), which the cases below rely
// on.
std::optional<std::size_t> outline_size(const DecodedRecord& r) {
  const auto out = extract_plan_tag_outline(schema().grep, r);
  if (!out) return std::nullopt;
  return out->size();
}

// A line gives one segment however long its range: direction (1, 0, 0) over 0 to 2 ends at (2, 0).
// The second line has category -1 and is still drawn.
TEST(PlanTagOutlines, LinesGiveOneSegmentAndCirclesOneChordPerStep) {
  const double turn = 2 * std::numbers::pi;
  const auto lines = extract_plan_tag_outline(
      schema().grep, tag_record({{schema().line, line_node(kTags, {0, 0, 0}, {1, 0, 0}, 0, 2)},
                                 {schema().line, line_node(-1, {0, 1, 0}, {0, 1, 0}, 0, 1)}}));
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), 2u);
  // The stack walks the last child first.
  EXPECT_EQ(lines->at(1), (PlanSegment{0, 0, 2, 0}));
  // Full circles: at radius 0.1 the step is √(0.000525 / 0.1) = 0.0725, and 6.2832 / 0.0725 = 86.7
  // rounds up to 87. Radius 1e6 would need some 274,000 chords, past the limit of 4096, and radius
  // 0 is refused before any division.
  struct Case {
    double radius;
    std::optional<std::size_t> segments;
  } cases[] = {{1, 275}, {0.1, 87}, {0.01, 28}, {1e6, std::nullopt}, {0, std::nullopt}};
  for (const Case& c : cases)
    EXPECT_EQ(outline_size(tag_record({{schema().arc, arc_node(kTags, c.radius, 0, turn)}})),
              c.segments)
        << "radius " << c.radius;
}

TEST(PlanTagOutlines, AnythingItCannotDrawGivesNoOutline) {
  const auto line = [](std::int64_t category, double z = 0) {
    return std::pair{schema().line, line_node(category, {0, 0, z}, {1, 0, 0}, 0, 1)};
  };
  struct Case {
    const char* what;
    DecodedRecord record;
    std::optional<std::size_t> segments;
  };
  // The filter has no children, so its condition is the one thing that can refuse the outline.
  B filter_with_condition;
  {
    const auto root = filter_with_condition.reserve();
    const auto filter = filter_with_condition.reserve();
    const auto cond = filter_with_condition.add(schema().cond_dir, {});
    filter_with_condition.set(root, schema().element,
                              {category_info(kTags), named("m_subNodes", B::ptrs({filter}))});
    filter_with_condition.set(filter, schema().filter,
                              {category_info(-1), named("m_oConditions", B::ptrs({cond})),
                               named("m_subNodes", list({}))});
  }
  // One list item but no target to walk to: the counts of items and targets differ.
  B null_child;
  {
    const auto root = null_child.reserve();
    null_child.set(root, schema().element,
                   {category_info(kTags), named("m_subNodes", list({av::Null{}}))});
  }
  // Each refused record differs from a drawable one in one respect; the derived root, for example,
  // holds a line that is drawn under the plain class. The height of 0.001 is far beyond the
  // plane's tolerance of 1e-8.
  const Case cases[] = {
      {"another category", tag_record({line(-2000011)}), std::nullopt},
      {"off the plane", tag_record({line(kTags, 0.001)}), std::nullopt},
      {"empty filter",
       tag_record({{schema().filter,
                    {category_info(-1), named("m_oConditions", list({})),
                     named("m_subNodes", list({}))}}}),
       0},
      {"filter with a condition", filter_with_condition.finish(), std::nullopt},
      {"geometry without faces",
       tag_record(
           {{schema().geometry,
             {category_info(-1), named("m_pFaces", list({})), named("m_pEdges", list({}))}}}),
       0},
      {"geometry with a face",
       tag_record({{schema().geometry,
                    {category_info(-1), named("m_pFaces", list({av::Ref{9}})),
                     named("m_pEdges", list({}))}}}),
       std::nullopt},
      {"a null child", null_child.finish(), std::nullopt},
      {"a derived root class", tag_record({line(kTags)}, schema().derived_element), std::nullopt},
      {"a class it does not know", tag_record({{schema().other, {category_info(kTags)}}}),
       std::nullopt},
      {"a node without graphics info", tag_record({{schema().line, {}}}), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(outline_size(c.record), c.segments) << c.what;
}

TEST(PlanTagOutlines, ARecordThatIsNoTreeGivesNoOutlineAndIsCounted) {
  // The root holds a group that holds the root again, so the walk comes back to position 0 and
  // must stop there rather than loop.
  B b;
  const auto root = b.reserve();
  const auto group = b.reserve();
  b.set(root, schema().element, {category_info(kTags), named("m_subNodes", B::ptrs({group}))});
  b.set(group, schema().group, {category_info(-1), named("m_subNodes", B::ptrs({root}))});
  SymbolWalkCounts counts;
  EXPECT_EQ(extract_plan_tag_outline(schema().grep, b.finish(), &counts), std::nullopt);
  EXPECT_EQ(counts.revisited_nodes, 1u);
}

// All or nothing at the visit budget too: a tag of two lines (three nodes
// with its root) cut after two gives no outline, not one line of it.
TEST(PlanTagOutlines, AWalkPastItsBudgetGivesNoOutlineAndIsCounted) {
  const DecodedRecord record =
      tag_record({{schema().line, line_node(kTags, {0, 0, 0}, {1, 0, 0}, 0, 2)},
                  {schema().line, line_node(kTags, {0, 1, 0}, {1, 1, 0}, 0, 1)}});
  // A budget equal to the node count is enough. With 2, the root and the last line are entered and
  // that line's segment is already gathered when the walk is cut, so the test shows it is dropped.
  for (const std::uint64_t budget : {2, 3}) {
    // Fresh for each budget, because the extraction adds to the counts it is given.
    SymbolWalkCounts counts;
    const auto out = extract_plan_tag_outline(schema().grep, record, &counts, budget);
    EXPECT_EQ(out ? out->size() : 0u, budget == 3 ? 2u : 0u) << budget;
    EXPECT_EQ(out.has_value(), budget == 3) << budget;
    EXPECT_EQ(counts.cut_walks, budget == 3 ? 0u : 1u) << budget;
  }
}

}  // namespace
}  // namespace quelmar
