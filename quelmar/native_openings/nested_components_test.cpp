// The window component table and graphics closure on records built here:
// each refusal of the shapes a copy could not reproduce, and the one shape
// it takes.

#include "quelmar/native_openings/nested_components.hpp"

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/grep_mesh_test_support.hpp"

namespace quelmar {
namespace {

using namespace testing;
using B = RecordBuilder;

ArchiveValue id(std::int64_t v) { return obj({named("m_id", integer(v))}); }
// Takes whole values rather than numbers, so that a case can put a text where an id belongs.
ArchiveValue entry(ArchiveValue first, ArchiveValue second) {
  return obj({named("first", std::move(first)), named("second", std::move(second))});
}

// Without a value the field is left out altogether, which differs from a field that is present and
// holds Null; the cases cover both.
DecodedRecord window_with(std::optional<ArchiveValue> table) {
  B b;
  FieldList fields{named("m_id", integer(10))};
  if (table) fields.push_back(named("m_subInstTable", std::move(*table)));
  b.add(12, std::move(fields));
  return b.finish();
}

// The whole result is compared, so a case fixes both whether the table is accepted and the exact
// pair or refusal text.
TEST(DirectComponentPair, ReadsTwoDistinctComponentsOrRefuses) {
  using Result = std::expected<std::optional<ComponentPair>, std::string>;
  // The accepted result that carries no pair, shared by the three shapes of a window without
  // components.
  const auto none = Result(std::optional<ComponentPair>{});
  const auto refused = [](const char* text) { return Result(std::unexpected(std::string(text))); };
  struct Case {
    const char* what;
    std::optional<ArchiveValue> table;
    Result want;
  };
  // Apart from the accepted shapes, each table breaks one rule and keeps the rest valid, so the
  // text it meets belongs to that rule.
  const Case cases[] = {
      {"no table", std::nullopt, none},
      {"a null table", ArchiveValue(av::Null{}), none},
      {"an empty table", list({}), none},
      {"two components", list({entry(id(21), integer(1)), entry(id(22), integer(2))}),
       Result(std::optional(ComponentPair{21, 22}))},
      {"no list", integer(3), refused("invalid native component table")},
      {"one component", list({entry(id(21), integer(1))}),
       refused("expected exactly two direct shared components")},
      {"an item that is no object", list({entry(id(21), integer(1)), integer(5)}),
       refused("expected exactly two direct shared components")},
      {"a first that is no id", list({entry(text("x"), integer(1)), entry(id(22), integer(2))}),
       refused("invalid native component IDs")},
      {"the same component twice", list({entry(id(21), integer(1)), entry(id(21), integer(2))}),
       refused("invalid native component table entries")},
      {"the wall as a component", list({entry(id(5), integer(1)), entry(id(22), integer(2))}),
       refused("invalid native component table entries")},
      {"the window itself", list({entry(id(10), integer(1)), entry(id(22), integer(2))}),
       refused("invalid native component table entries")},
      {"equal indexes", list({entry(id(21), integer(1)), entry(id(22), integer(1))}),
       refused("invalid native component table entries")},
      {"an index of 0", list({entry(id(21), integer(0)), entry(id(22), integer(2))}),
       refused("invalid native component table entries")},
  };
  // Wall 5 and window 10 are passed for every case, which is why the ids 5 and 10 are refused as
  // components in the table above.
  for (const Case& c : cases)
    EXPECT_EQ(direct_component_pair(window_with(c.table), 5, 10), c.want) << c.what;
}

// `other` is a class that the graphics check does not accept as a node; it also serves for surplus
// objects.
struct GraphicsSchema {
  ClassTable table;
  std::uint16_t element, instance, component_ref, info, other;
};

// Made once and shared, so tags in the built records match the table given to the check.
const GraphicsSchema& schema() {
  static const GraphicsSchema s = [] {
    TableBuilder b;
    GraphicsSchema out{};
    out.element = b.add("GElement", {});
    out.instance = b.add("GInstance", {});
    out.component_ref = b.add("GComponentRef", {});
    out.info = b.add("InstanceInfo", {});
    out.other = b.add("GNode", {});
    out.table = b.build();
    return out;
  }();
  return s;
}

// Nine numbers of the matrix and three of the origin, in the two lists that the identity check
// collects.
ArchiveValue transform(std::vector<double> m, std::vector<double> origin) {
  std::vector<ArchiveValue> a, o;
  for (double v : m) a.push_back(num(v));
  for (double v : origin) o.push_back(num(v));
  return obj({named("m_3x3", list(std::move(a))), named("m_or", list(std::move(o)))});
}
const std::vector<double> kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1};

// The origin {3, 4, 0} is deliberately not zero: the window's own instance must match this
// placement, whereas a component must sit at identity, and the two rules would look alike at the
// origin.
FieldList window_placement() {
  return {named("m_symbolId", id(40)), named("m_GRepId", integer(0)),
          named("m_Trf", transform(kIdentity, {3, 4, 0}))};
}

// One node of the graphics record with the fields of the placement object it points at.
struct Node {
  std::uint16_t tag;
  FieldList info;
};

Node own() { return {schema().instance, window_placement()}; }
// The field order matters to the tests below, which edit by position: 0 is `m_symbolId`, 1 is
// `m_GRepId`, 2 is `m_Trf`.
Node component(std::int64_t target) {
  return {schema().component_ref,
          {named("m_symbolId", id(target)), named("m_GRepId", integer(0)),
           named("m_Trf", transform(kIdentity, {0, 0, 0}))}};
}

// Builds the root, then a node and its placement for each entry, so three nodes give 1 + 3 * 2 = 7
// objects, the count the check asks for. The root's pointers are set last, when all node positions
// are known.
DecodedRecord graphics(const std::vector<Node>& nodes, int extra_objects = 0) {
  B b;
  const auto root = b.reserve();
  std::vector<std::uint64_t> node_at;
  for (const Node& n : nodes) {
    const auto node = b.reserve();
    const auto info = b.add(schema().info, n.info);
    b.set(node, n.tag, {named("m_instanceInfo", B::ptr(info))});
    node_at.push_back(node);
  }
  // Surplus objects raise the object count without joining `m_subNodes`, so the two counts can be
  // varied separately.
  for (int i = 0; i < extra_objects; ++i) b.add(schema().other, {named("x", integer(i))});
  b.set(root, schema().element, {named("m_subNodes", B::ptrs(node_at))});
  return b.finish();
}

TEST(WindowGraphicsClosure, TheWindowsInstanceAndOneIdentityReferencePerComponent) {
  const ComponentPair pair{21, 22};
  Node moved = component(22);
  // Position 2 is the transform. Moving one component by 1 breaks the identity rule and nothing
  // else.
  moved.info[2] = named("m_Trf", transform(kIdentity, {0, 1, 0}));
  Node elsewhere = own();
  // The origin becomes {3, 5, 0} against the expected {3, 4, 0}, so the window's own instance no
  // longer matches its placement.
  elsewhere.info[2] = named("m_Trf", transform(kIdentity, {3, 5, 0}));
  Node no_symbol = component(22);
  // Drops `m_symbolId`, the first field, leaving a reference that names no element.
  no_symbol.info.erase(no_symbol.info.begin());
  Node other_rep = component(22);
  other_rep.info[1] = named("m_GRepId", integer(1));
  struct Case {
    const char* what;
    DecodedRecord record;
    std::string want;  // "" for accepted
  };
  // The missing node is made up for by two surplus objects: 1 + 2 * 2 + 2 = 7, so the object count
  // is right and the node count alone causes the refusal. The eighth object is the reverse, with
  // three nodes and one object too many.
  const Case cases[] = {
      {"the window and its two components", graphics({own(), component(21), component(22)}), ""},
      {"components first", graphics({component(22), component(21), own()}), ""},
      {"a missing node", graphics({own(), component(21)}, 2),
       "expected one window placement and two local component references"},
      {"an eighth object", graphics({own(), component(21), component(22)}, 1),
       "expected one window placement and two local component references"},
      {"a component moved locally", graphics({own(), component(21), moved}),
       "unsupported window graphics or component-local transform"},
      {"the window placed elsewhere", graphics({elsewhere, component(21), component(22)}),
       "unsupported window graphics or component-local transform"},
      {"a reference to another element", graphics({own(), component(21), component(23)}),
       "component graphic references a different element"},
      {"one component twice", graphics({own(), component(21), component(21)}),
       "duplicate graphical component reference"},
      {"a reference without a target", graphics({own(), component(21), no_symbol}),
       "component has no native target"},
      {"a placement of another geometry", graphics({own(), component(21), other_rep}),
       "unsupported native graphics placement"},
      {"two window instances", graphics({own(), own(), component(21)}),
       "unsupported window graphics or component-local transform"},
      {"another node class", graphics({own(), component(21), {schema().other, component(22).info}}),
       "unsupported window graphics or component-local transform"},
  };
  for (const Case& c : cases) {
    // The same placement and pair serve all cases; what varies is the record.
    const auto got =
        verify_window_graphics_closure(schema().table, c.record, window_placement(), pair);
    EXPECT_EQ(got ? std::string() : got.error(), c.want) << c.what;
  }
}

TEST(InstanceInfoFields, BothLackOrBothHoldEqualValues) {
  const auto a = window_placement();
  EXPECT_TRUE(instance_info_fields_match(a, a));
  EXPECT_TRUE(instance_info_fields_match({}, {}));
  auto no_trf = a;
  // `m_Trf` is the last field, so this removes the transform. Both argument orders are then tried,
  // because the function handles a lack on either side in different branches.
  no_trf.pop_back();
  EXPECT_FALSE(instance_info_fields_match(no_trf, a));
  EXPECT_FALSE(instance_info_fields_match(a, no_trf));
  auto later = a;
  // The list now holds symbol 40 and then 41. The comparison reads 41 against 40 and fails; taking
  // the first occurrence would have given a match.
  later.push_back(named("m_symbolId", id(41)));  // the last occurrence counts
  EXPECT_FALSE(instance_info_fields_match(later, a));
}

}  // namespace
}  // namespace quelmar
