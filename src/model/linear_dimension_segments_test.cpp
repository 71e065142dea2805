/*
 * Builds small dimension strings and contexts, runs the walk and checks which figures come out, in
 * what order and with what labels. Two of the tests collect everything through a consumer that
 * never stops; the last one stops the walk itself and checks the returned figure.
 */
#include "src/model/linear_dimension_segments.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace dorvek {
namespace {

// A horizontal string 500 mm above its witnesses.
PlanLinearDimension string_of(ElementId id, std::vector<PlanPoint> witnesses) {
  // Level 7 is what most contexts below ask for; a test changes the level, view or format on the
  // copy it gets.
  PlanLinearDimension d;
  d.id = id;
  d.level_id = 7;
  d.line_origin = {0, 500};
  d.line_direction = {1, 0};
  d.witnesses = std::move(witnesses);
  return d;
}

DimensionWalkContext on_level(ElementId level, bool view_filter = false, ElementId view = 0,
                              std::optional<ElementId> default_view = std::nullopt) {
  DimensionWalkContext context;
  context.level_id = level;
  context.view_filter = view_filter;
  context.view_id = view;
  context.default_view = default_view;
  return context;
}

// The compared parts of a figure as plain values, so that a whole figure can be checked with one
// equality.
struct Seen {
  ElementId dimension;
  std::size_t segment;
  PlanPoint start;
  PlanPoint end;
  std::string label;
  friend bool operator==(const Seen&, const Seen&) = default;
};

std::vector<Seen> walk(std::span<const PlanLinearDimension> dimensions,
                       const DimensionWalkContext& context) {
  std::vector<Seen> seen;
  const auto stopped =
      linear_dimension_segment_figures(dimensions, context, [&](const DimensionSegmentFigure& f) {
        // Copies the values out, because the figure is passed by reference and must not be relied
        // on after the call.
        seen.push_back(
            {f.dimension, f.segment, f.figure.line_start, f.figure.line_end, f.figure.label});
        return false;
      });
  // A walk that no consumer stopped has to return none.
  EXPECT_FALSE(stopped.has_value());
  return seen;
}

TEST(LinearDimensionSegments, OneFigurePerNeighbouringPairOnTheLine) {
  const std::vector<PlanLinearDimension> dims = {
      string_of(1, {{0, 0}, {1000, 0}}),
      string_of(2, {{0, 0}, {100, 0}, {300, 10}, {600, -10}, {1000, 0}}),
      string_of(3, {{0, 0}}),
      // A pair whose projections coincide gives no figure; the next does.
      string_of(4, {{50, 0}, {50, 900}, {80, 0}}),
  };
  const std::vector<Seen> seen = walk(dims, on_level(7));
  // One pair, four pairs, none for the single witness, and one of two pairs for the last string.
  ASSERT_EQ(seen.size(), 1u + 4u + 1u);
  EXPECT_EQ(
      seen[0],
      (Seen{1,
            0,
            {0, 500},
            {1000, 500},
            build_linear_dimension_figure({0, 0}, {1000, 0}, {0, 500}, {1000, 500}, LengthUnit::Mm)
                ->label}));
  // The witnesses are projected onto the line, whatever their offset.
  EXPECT_EQ(seen[3].start, (PlanPoint{300, 500}));
  // Entries 1 to 4 belong to the second string, so entry 3 is its third pair, with witnesses (300,
  // 10) and (600, -10); both offsets vanish on the line.
  EXPECT_EQ(seen[3].end, (PlanPoint{600, 500}));
  EXPECT_EQ(seen[4].segment, 3u);
  EXPECT_EQ(seen[5].dimension, 4);
  // Both (50, 0) and (50, 900) project to (50, 500), so pair 0 is skipped, yet the following pair
  // keeps its index 1.
  EXPECT_EQ(seen[5].segment, 1u);
}

TEST(LinearDimensionSegments, LevelHiddenAndViewDecideWhichTakePart) {
  std::vector<PlanLinearDimension> dims;
  auto add = [&](ElementId id, ElementId level, std::optional<ElementId> view, bool hidden) {
    PlanLinearDimension d = string_of(id, {{0, 0}, {1000, 0}});
    d.level_id = level;
    d.view_id = view;
    d.hidden = hidden;
    dims.push_back(d);
  };
  // Dimensions 1 to 3 differ in their view only; 4 lies on another level and 5 is hidden, so
  // neither may appear in a walk of level 7.
  add(1, 7, std::nullopt, false);
  add(2, 7, 20, false);
  add(3, 7, 21, false);
  add(4, 8, std::nullopt, false);
  add(5, 7, std::nullopt, true);
  auto ids = [&](const DimensionWalkContext& context) {
    std::vector<ElementId> out;
    for (const Seen& s : walk(dims, context)) out.push_back(s.dimension);
    return out;
  };
  struct Case {
    DimensionWalkContext context;
    std::vector<ElementId> expected;
  };
  // With view 21 drawn and 20 as the default, dimension 1 counts as belonging to view 20 and drops
  // out, which leaves 3 alone.
  const std::vector<Case> cases = {
      // Filter off: only dimensions of no view (and no default).
      {on_level(7), {1}},
      // Filter on: the dimensions of the drawn view.
      {on_level(7, true, 20), {2}},
      // A default view stands in for dimensions without one.
      {on_level(7, true, 20, 20), {1, 2}},
      {on_level(7, true, 21, 20), {3}},
      // With a default view and the filter off, nothing takes part.
      {on_level(7, false, 0, 20), {}},
      {on_level(8), {4}},
  };
  for (const Case& c : cases) EXPECT_EQ(ids(c.context), c.expected);
}

TEST(LinearDimensionSegments, OwnFormatRelabelsAndTheConsumerStopsTheWalk) {
  PlanLinearDimension d = string_of(9, {{0, 0}, {1250, 0}, {2000, 0}});
  quelmar::LinearDimensionFormat format;
  // At 1000 mm per unit, 1250 mm becomes 1.25 and the remaining 750 mm becomes 0.75, both already
  // multiples of the 0.01 increment; the comma setting changes the decimal sign.
  format.mm_per_unit = 1000;
  format.increment = 0.01;
  format.decimals = 2;
  format.symbol = "m";
  format.comma = true;
  d.format = format;
  const std::vector<PlanLinearDimension> dims = {d, string_of(10, {{0, 0}, {10, 0}})};
  std::vector<std::string> labels;
  const auto stopped =
      linear_dimension_segment_figures(dims, on_level(7), [&](const DimensionSegmentFigure& f) {
        // The label is stored before the decision, so the figure that stops the walk is in the
        // list as well.
        labels.push_back(f.figure.label);
        return f.segment == 1;
      });
  // Only two labels: after the stop at segment 1, dimension 10 is not offered any more.
  EXPECT_EQ(labels, (std::vector<std::string>{"1,25 m", "0,75 m"}));
  ASSERT_TRUE(stopped.has_value());
  EXPECT_EQ(stopped->dimension, 9);
  EXPECT_EQ(stopped->segment, 1u);
}

}  // namespace
}  // namespace dorvek
