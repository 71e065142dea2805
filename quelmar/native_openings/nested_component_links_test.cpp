// The links of a window's two nested components built here: the one shape
// the copies reproduce gives both components' ids in table order, and one
// change at a time meets each refusal.

#include "quelmar/native_openings/nested_component_links.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/grep_mesh_test_support.hpp"
#include "quelmar/partitions/frame_layout.hpp"

namespace quelmar {
namespace {

using namespace testing;
using B = RecordBuilder;

// The class table together with the tags its builder handed out. Records are made with these tags
// and checked against this same table, so a tag resolves to the class name it was added under.
struct Schema {
  ClassTable table;
  std::uint16_t header, deps, entry, instance, window, door, info, element, ginst;
};

// Built on the first call and kept for the whole run, so the records of every case and the table
// passed to the check agree on their tags.
const Schema& schema() {
  static const Schema s = [] {
    TableBuilder b;
    Schema out{};
    out.header = b.add("ElemHeader", {});
    out.deps = b.add("Dependencies", {});
    out.entry = b.add("SubInstEntry", {});
    out.instance = b.add("FamilyInstance", {});
    out.window = b.add("FamInstWindow", {});
    out.door = b.add("FamInstDoor", {});
    out.info = b.add("InstanceInfo", {});
    out.element = b.add("GElement", {});
    out.ginst = b.add("GInstance", {});
    out.table = b.build();
    return out;
  }();
  return s;
}

// Four distinct positive ids: the component table reader refuses a component id that is not
// positive, repeats, or equals the wall or the window.
constexpr std::int64_t kWall = 10, kWindow = 20, kC1 = 31, kC2 = 32;

// An element id is stored as an object with one `m_id` number, not as a bare integer.
ArchiveValue id(std::int64_t v) { return obj({named("m_id", integer(v))}); }
ArchiveValue ids(std::vector<std::int64_t> values) {
  std::vector<ArchiveValue> items;
  for (const std::int64_t v : values) items.push_back(id(v));
  return list(std::move(items));
}

// The defaults describe the accepted shape, and a case changes what it needs on a fresh copy. The
// `c2_` members touch the second component alone, so the refusals they cause name component 32
// while component 31 stays valid.
struct Links {
  std::vector<std::int64_t> wall_deletion{kWall, kWindow}, wall_regen{kC1, kC2};
  std::vector<std::int64_t> window_deletion{kWall, kWindow, kC1, kC2}, window_appearance{kC1, kC2};
  std::vector<std::int64_t> table{kC1, kC2};
  std::int64_t c2_host = kWall, c2_level = 3, c2_category = kWindowsCategory;
  std::int64_t c2_symbol = 42;
  // Zero makes add_component fall back to the window class; a case sets the door tag here to
  // change the class of the spec object.
  std::uint16_t c2_spec = 0;  // FamInstWindow unless set
  std::int64_t c2_drawn_symbol = 42;
};

// The root is reserved before the dependency object is added, so it comes first in the record
// although its fields are set last, once there is a target to point at.
DecodedRecord header(std::int64_t category, FieldList lists) {
  B b;
  const auto root = b.reserve();
  const auto deps = b.add(schema().deps, std::move(lists));
  // The category number lies two `m_id` levels deep, because id() already wraps it once.
  b.set(root, schema().header,
        {named("m_categroryId", obj({named("m_id", id(category))})),
         named("m_parents", B::ptr(deps))});
  return b.finish();
}

// Adds three records for one component, under its element, plain and graphics kinds. Component 31
// gets symbol 41 and type 51, component 32 gets 42 and 52 by default; these are the numbers the
// accepted case expects back.
void add_component(NativeRecordMap& out, const Links& l, std::int64_t c) {
  const bool second = c == kC2;
  {
    B b;
    const auto root = b.reserve();
    // What matters in the spec object is its class tag; the field `x` is just filler.
    const auto spec =
        b.add(second && l.c2_spec ? l.c2_spec : schema().window, {named("x", integer(0))});
    const auto info = b.add(schema().info, {named("m_symbolId", id(second ? l.c2_symbol : 41))});
    b.set(root, schema().instance,
          {named("m_locked", boolean(false)), named("m_moribund", boolean(false)),
           named("m_designOptionId", id(-4)), named("m_superInstanceId", id(kWindow)),
           named("m_hostId", id(second ? l.c2_host : kWall)),
           named("m_assocLevelId", id(second ? l.c2_level : 3)),
           named("m_masterSymbolId", id(second ? 52 : 51)), named("m_oFamInstSpec", B::ptr(spec)),
           named("m_pInstanceInfo", B::ptr(info))});
    out.emplace(std::pair(c, kElementFrameKind), b.finish());
  }
  // The component's own deletion list names the wall, the window and the component itself.
  out.emplace(std::pair(c, kPlainFrameKind),
              header(second ? l.c2_category : kWindowsCategory,
                     {named("m_deletion", ids({kWall, kWindow, c}))}));
  {
    B b;
    const auto root = b.reserve();
    const auto node = b.add(schema().ginst, {named("x", integer(0))});
    // The drawn symbol is set apart from the placement's `m_symbolId`, so that a case can make the
    // two disagree: 43 drawn against 42 placed.
    b.add(schema().info, {named("m_symbolId", id(second ? l.c2_drawn_symbol : 41))});
    b.set(root, schema().element, {named("m_subNodes", B::ptr(node))});
    out.emplace(std::pair(c, kGraphicsFrameKind), b.finish());
  }
}

// Gives nine records: the wall's header, the window's header and element record, and three for
// each component. Keys are (element id, kind).
NativeRecordMap records(const Links& l) {
  NativeRecordMap out;
  out.emplace(std::pair(kWall, kPlainFrameKind),
              header(kWallsCategory, {named("m_deletion", ids(l.wall_deletion)),
                                      named("m_regenOnly", ids(l.wall_regen))}));
  out.emplace(std::pair(kWindow, kPlainFrameKind),
              header(kWindowsCategory, {named("m_deletion", ids(l.window_deletion)),
                                        named("m_appearanceParents", ids(l.window_appearance))}));
  {
    B b;
    const auto root = b.reserve();
    std::vector<ArchiveValue> entries;
    std::int64_t index = 1;
    // Indexes count from 1 in the order of the list, since an index of 0 would be refused. The
    // swapped table {32, 31} thus gives 32 index 1 and 31 index 2, valid entries in the wrong
    // order.
    for (const std::int64_t c : l.table)
      entries.push_back(obj({named("first", id(c)), named("second", integer(index++))}));
    b.set(root, schema().instance,
          {named("m_assocLevelId", id(3)), named("m_subInstTable", list(std::move(entries)))});
    out.emplace(std::pair(kWindow, kElementFrameKind), b.finish());
  }
  add_component(out, l, kC1);
  add_component(out, l, kC2);
  return out;
}

// The pair stands in table order, which is what lets the swapped table be told from the expected
// one.
const HostedOpening kWindowFacts{ComponentPair{kC1, kC2}, kWall, kWindow, 30, 31, true};

TEST(NestedComponentLinks, TheLinkedPairGivesItsIdsAndEachChangeItsRefusal) {
  struct Case {
    const char* what;
    std::function<void(Links&)> change;
    std::string want;  // "" for accepted
  };
  const std::string links = "host and window lack reciprocal native component links";
  const std::string dependent = "component 32 is not an independent shared window component";
  const std::string drawn = "component 32 graphics and placement differ";
  const Case cases[] = {
      {"the linked pair", [](Links&) {}, ""},
      {"the wall not deleted with the window",
       [](Links& l) {
         // The wall's list still names the window here, so a single missing direction is enough
         // for the refusal.
         l.window_deletion = {kWindow, kC1, kC2};
       },
       links},
      {"a component the wall does not regenerate", [](Links& l) { l.wall_regen = {kC1}; }, links},
      {"a component the window does not show", [](Links& l) { l.window_appearance = {kC2}; },
       links},
      {"the table swapped",
       [](Links& l) {
         // Both entries are well formed and name the right components, so the refusal comes from
         // the comparison with the opening's pair and not from reading the table.
         l.table = {kC2, kC1};
       },
       links},
      {"the table naming the wall",
       [](Links& l) {
         // 10 is a positive id, but it is the wall's own, which the table reader does not accept
         // as a component.
         l.table = {kC1, kWall};
       },
       "invalid native component table entries"},
      {"three entries",
       [](Links& l) {
         // The count is checked before the ids are read, so it does not matter that no record
         // exists for 33.
         l.table = {kC1, kC2, 33};
       },
       "expected exactly two direct shared components"},
      {"a component in another wall", [](Links& l) { l.c2_host = 11; }, dependent},
      {"a component on another level", [](Links& l) { l.c2_level = 4; }, dependent},
      {"a component of the doors", [](Links& l) { l.c2_category = kDoorsCategory; }, dependent},
      {"a component that is a door", [](Links& l) { l.c2_spec = schema().door; }, drawn},
      {"a component drawn from another symbol", [](Links& l) { l.c2_drawn_symbol = 43; }, drawn},
      {"a component without a symbol",
       [](Links& l) {
         // Both symbols change together so that placement and graphics still agree; otherwise the
         // case would be about their difference.
         l.c2_symbol = -1;
         l.c2_drawn_symbol = -1;
       },
       "missing component geometry symbol"},
  };
  for (const Case& c : cases) {
    Links l;
    // Each case starts from the defaults, so no change leaks into the next one.
    c.change(l);
    const auto got = verify_nested_components(schema().table, records(l), kWindowFacts);
    if (c.want.empty()) {
      ASSERT_TRUE(got) << c.what << ": " << got.error();
      ASSERT_TRUE(*got) << c.what;
      EXPECT_EQ(**got, (NestedComponentSummary{{41, 51}, {42, 52}})) << c.what;
    } else {
      // A success is mapped to the empty text, so a wrongly accepted case fails with a readable
      // difference instead of reading an error that is not there.
      EXPECT_EQ(got ? std::string() : got.error(), c.want) << c.what;
    }
  }
  // A window without components has nothing to check.
  HostedOpening plain = kWindowFacts;
  plain.nested_components.reset();
  // The empty map shows that no record is needed when the opening has no component pair; any
  // lookup would have found nothing and refused.
  const auto none = verify_nested_components(schema().table, NativeRecordMap{}, plain);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  NativeRecordMap partial = records(Links{});
  // One of the nine records is taken away, with all the others still valid, to show that a gap
  // becomes a refusal text.
  partial.erase({kC2, kGraphicsFrameKind});
  EXPECT_EQ(verify_nested_components(schema().table, partial, kWindowFacts).error(),
            "missing hosted opening record");
}

}  // namespace
}  // namespace quelmar
