// Compound structures of host types: the layers, the core range, and when
// the vertical structure is a plain stack of the layers.

#include "quelmar/grep_mesh/compound_structure.hpp"

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/grep_mesh_test_support.hpp"

namespace quelmar {
namespace {

using testing::boolean;
using testing::integer;
using testing::list;
using testing::named;
using testing::num;
using testing::obj;
using testing::RecordBuilder;
using testing::text;

// The width is a raw archive value, not a double, so that a test can store something that is no
// number.
struct Layer {
  ArchiveValue width;
  std::int64_t function = 1;
};

// What type() writes into a record. The defaults describe a simple stack without shell layers, so
// a test changes just the member whose effect it checks; the layers must be filled in, since an
// empty list is never simple.
struct Stack {
  std::vector<Layer> layers;
  std::int64_t exterior = 0;
  std::int64_t interior = 0;
  std::int64_t variable = -1;
  // Vertical segment offsets; empty: one per boundary from x = 5.
  std::vector<double> verticals;
  std::size_t regions = 0;  // 0: one per layer of positive width
  bool sweep = false;
  std::vector<ArchiveValue> extra_layers;  // appended to the list as they are
};

// With orientation 1 the coordinate is a height, with 0 an offset across the layers.
ArchiveValue segment(double c, int orientation) {
  return obj({named("m_coordinate", num(c)), named("m_orientation", integer(orientation))});
}

// Root and structure are reserved first, because each needs a pointer to an object that is filled
// in before it. The vertical object is thus the third, at position 2, where the compact case of
// the last test looks for it.
DecodedRecord type(const Stack& s, bool with_function = true) {
  RecordBuilder b;
  const auto root = b.reserve();
  const auto structure = b.reserve();
  std::vector<ArchiveValue> layers;
  std::vector<double> boundaries{0};
  for (const Layer& l : s.layers) {
    layers.push_back(
        obj({named("m_layerWidth", l.width), named("m_layerFunction", integer(l.function)),
             named("m_materialId", obj({named("m_id", integer(33))}))}));
    // Only positive floating-point widths move the boundary, in step with the reader's own sums; a
    // text or zero width adds no region.
    if (const auto* f = l.width.get_if<av::F64>(); f && f->value > 0)
      boundaries.push_back(boundaries.back() + f->value);
  }
  for (const auto& extra : s.extra_layers) layers.push_back(extra);
  const double height = 10;
  const std::size_t regions = s.regions ? s.regions : boundaries.size() - 1;
  std::vector<ArchiveValue> segments;
  // Each region gets its own bottom and top segment, so a surplus region keeps those counts
  // consistent and fails on the number of regions alone.
  for (std::size_t r = 0; r < regions; ++r) {
    segments.push_back(segment(0, 1));
    segments.push_back(segment(height, 1));
  }
  std::vector<double> verticals = s.verticals;
  if (verticals.empty())
    for (const double boundary : boundaries) verticals.push_back(5 + boundary);
  for (auto it = verticals.rbegin(); it != verticals.rend(); ++it)
    segments.push_back(segment(*it, 0));  // stored in any order
  std::vector<ArchiveValue> regions_list(regions, obj({named("m_id", integer(1))}));
  const auto vertical = b.add(
      13,
      {named("m_wallSweeps", list(s.sweep ? std::vector{obj({})} : std::vector<ArchiveValue>{})),
       named("m_reveals", list({})), named("m_extendableRegionIdsTop", list({})),
       named("m_extendableRegionIdsBottom", list({})), named("m_sampleHeight", num(height)),
       named("m_grid",
             obj({named("m_segments", list(segments)), named("m_regions", list(regions_list))}))});
  b.set(structure, 14,
        {named("m_endCap", integer(2)), named("m_layers", list(layers)),
         named("m_numShellLayersExt", integer(s.exterior)),
         named("m_numShellLayersInt", integer(s.interior)),
         named("m_variableLayerIdx", integer(s.variable)),
         named("m_oVertRegStructure", RecordBuilder::ptr(vertical))});
  FieldList root_fields{named("m_pCompoundStructure", RecordBuilder::ptr(structure))};
  if (with_function) root_fields.push_back(named("m_function", integer(1)));
  b.set(root, 12, std::move(root_fields));
  return b.finish();
}

Stack stack_of(std::vector<Layer> layers, std::int64_t exterior = 0, std::int64_t interior = 0) {
  Stack s;
  s.layers = std::move(layers);
  s.exterior = exterior;
  s.interior = interior;
  return s;
}

TEST(CompoundType, LayersAndCoreRange) {
  const Stack three = stack_of({{num(0.1)}, {num(0.5)}, {num(0.1)}}, 1, 1);
  const auto info = read_compound_type(type(three));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->wall_function, 1);
  EXPECT_EQ(info->end_cap, 2);
  ASSERT_EQ(info->layers.size(), 3u);
  EXPECT_EQ(info->layers[1], (CompoundLayerInfo{0.5, 1, 33, false}));
  EXPECT_EQ(info->core_layer_range, (std::pair<std::uint64_t, std::uint64_t>{1, 2}));
  EXPECT_TRUE(info->simple_layer_stack);
  Stack no_core = three;
  no_core.interior = 2;  // 1 is not less than 1
  EXPECT_FALSE(read_compound_type(type(no_core))->core_layer_range);
  // The stray integer is skipped, leaving three layers, but it withdraws both the core range and
  // the stack flag.
  Stack skipped = three;
  skipped.extra_layers = {integer(3)};
  const auto with_stray = read_compound_type(type(skipped));
  EXPECT_EQ(with_stray->layers.size(), 3u);
  EXPECT_FALSE(with_stray->core_layer_range);
  EXPECT_FALSE(with_stray->simple_layer_stack);
  // Text is no number, so the width falls back to 0.
  EXPECT_EQ(read_compound_type(type(stack_of({{text("0.1")}})))->layers[0].width_ft, 0.0);
}

// A wall function is enough for a result, with the structure's values left at their defaults; with
// neither function nor layers there is none.
TEST(CompoundType, FunctionAloneOrNothing) {
  RecordBuilder b;
  b.add(12, {named("m_function", integer(2))});
  const auto only_function = read_compound_type(b.finish());
  ASSERT_TRUE(only_function);
  EXPECT_EQ(*only_function, (CompoundTypeInfo{2, 0, 0, {}, std::nullopt, false}));
  RecordBuilder none;
  none.add(12, {});
  EXPECT_FALSE(read_compound_type(none.finish()));
}

// Each case keeps the wall function, so the read itself gives a result and the stack flag alone is
// under test.
TEST(SimpleLayerStack, WhatBreaksIt) {
  struct Case {
    const char* what;
    Stack stack;
    bool simple;
  };
  Stack variable = stack_of({{num(0.1)}});
  variable.variable = 2;
  Stack sweep = stack_of({{num(0.1)}});
  sweep.sweep = true;
  // The widths put the boundaries at 0, 0.1 and 0.3, so the last offset misses by 0.05, far more
  // than the tolerance of 1e-7.
  Stack off = stack_of({{num(0.1)}, {num(0.2)}});
  off.verticals = {0, 0.1, 0.35};
  Stack regions = stack_of({{num(0.1)}});
  regions.regions = 2;
  const Case cases[] = {
      {"two layers at any offset", stack_of({{num(0.1)}, {num(0.2)}}), true},
      {"membrane of no width", stack_of({{num(0.1)}, {num(0), 100}, {num(0.2)}}), true},
      {"finish of no width", stack_of({{num(0.1)}, {num(0), 4}}), false},
      {"negative width", stack_of({{num(0.1)}, {num(-0.01)}}), false},
      {"variable layer", variable, false},
      {"a wall sweep", sweep, false},
      {"boundaries off", off, false},
      {"a region too many", regions, false},
  };
  for (const Case& c : cases) {
    const auto info = read_compound_type(type(c.stack));
    ASSERT_TRUE(info) << c.what;
    EXPECT_EQ(info->simple_layer_stack, c.simple) << c.what;
    // Decoded with compact number lists, the region ids among them.
    DecodedRecord compact = testing::compact_number_lists(type(c.stack));
    // Object 2 is the vertical structure. Its region id lists become empty number lists, which
    // must still count as empty lists, so the result has to equal that of the plain form in every
    // member.
    for (ObjectField& f : compact.objects[2].object.fields)
      if (f.name_text().starts_with("m_extendableRegionIds")) f.value = av::Numbers{};
    EXPECT_EQ(read_compound_type(compact), info) << c.what << ", compact";
  }
}

}  // namespace
}  // namespace quelmar
