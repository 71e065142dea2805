// The elements as read (`Model::base`) and the editable ones (`elements`)
// share their elements' out-of-line parts (names, classes, parts, points)
// until one copy is written: after any sequence of edits, undos and redos
// the elements as read must read as they did when the model was made, and
// the editable ones as a regeneration from them gives.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fmt/format.h"
#include "src/model/edits/tests/edit_test_support.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

// Every field an edit may write, as text: a copy of the elements compared
// with their holders would share their blocks and so hide a write through
// them; texts are the elements' own.
std::string plain_text(const std::map<ElementId, Element>& elements) {
  std::string out;
  for (const auto& [id, e] : elements) {
    out += fmt::format("{} {} '{}' '{}' {} {} {} {} {} {} {} {} [", id, e.id, e.ifc.str(),
                       e.name.str(), e.level.value_or(-1), e.lo[0], e.lo[1], e.lo[2], e.hi[0],
                       e.hi[1], e.hi[2], e.type_id.value_or(-1));
    if (e.insert)
      out += fmt::format("{} {} {} {}", (*e.insert)[0], (*e.insert)[1], (*e.insert)[2],
                         (*e.insert)[3]);
    out += "] [";
    if (e.wall_line)
      out += fmt::format("{} {} {} {} {} {} {} {}", e.wall_line->start[0], e.wall_line->start[1],
                         e.wall_line->start[2], e.wall_line->end[0], e.wall_line->end[1],
                         e.wall_line->end[2], e.wall_line->height, e.wall_line->thickness);
    out += fmt::format("] {} parts, {} params\n", e.parts.size(), e.params.size());
    for (const MeshPlacement& part : e.parts)
      out += fmt::format("  {} {}\n", part.mesh_index, fmt::join(part.transform, " "));
  }
  return out;
}

TEST(ElementsAsRead, StayAsReadThroughEditSequences) {
  struct Case {
    const char* what;
    std::function<void(Model&)> edits;
    // Whether the editable elements end as read again.
    bool back_as_read;
  };
  const auto ok = [](std::expected<void, std::string> done) { ASSERT_TRUE(done) << done.error(); };
  const Case cases[] = {
      {"a move",
       [&](Model& m) {
         ok(m.apply_edit(edit::Move{10, 1, 2, 0}));
       },
       false},
      {"a move and its way back",
       [&](Model& m) {
         ok(m.apply_edit(edit::Move{10, 1, 2, 0}));
         ok(m.apply_edit(edit::Move{10, -1, -2, 0}));
       },
       true},
      {"a parameter value",
       [&](Model& m) {
         ok(m.apply_edit(edit::SetParam{10, -1010106, std::string("note")}));
       },
       false},
      {"a wall's new line",
       [&](Model& m) {
         ok(m.apply_edit(edit::ModifyWall{20, {0, 0, 0}, {12, 0, 0}, 9.0}));
       },
       false},
      {"a deletion", [&](Model& m) { ok(m.apply_edit(edit::Delete{10})); }, false},
      {"a copy",
       [&](Model& m) {
         ok(m.apply_edit(edit::Copy{10, 3, 0, 0}));
       },
       false},
      {"an authored element",
       [&](Model& m) {
         ASSERT_TRUE(m.add_box_element("IFCBUILDINGELEMENTPROXY", "Box of a long name", 0, {0, 0},
                                       {500, 500}, 0, 300, {200, 200, 200, 255}));
       },
       false},
      {"edits undone",
       [&](Model& m) {
         ok(m.apply_edit(edit::Move{10, 1, 2, 0}));
         ok(m.apply_edit(edit::Delete{10}));
         ok(m.apply_edit(edit::ModifyWall{20, {0, 0, 0}, {12, 0, 0}, 9.0}));
         m.undo();
         m.undo();
         m.undo();
       },
       true},
      {"edits undone and redone",
       [&](Model& m) {
         ok(m.apply_edit(edit::Move{10, 1, 2, 0}));
         ok(m.apply_edit(edit::Copy{10, 3, 0, 0}));
         m.undo();
         m.undo();
         m.redo();
       },
       false},
      {"an authored element undone",
       [&](Model& m) {
         ASSERT_TRUE(m.add_box_element("IFCSLAB", "Slab", 0, {0, 0}, {500, 500}, 0, 300,
                                       {200, 200, 200, 255}));
         m.undo();
       },
       true},
      // The elements written in place, as the edits' own code does: a
      // class or name written through the editable element must not reach
      // the element as read that shares its text.
      {"a class and a name written in place",
       [](Model& m) {
         Element& e = m.elements.at(10);
         e.ifc = "IFCWALL";
         e.name = "Written in place";
         e.name += " and again";
         m.elements.at(20).ifc.clear();
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model m = test::small_model();
    for (auto& [id, e] : m.elements) e.name = fmt::format("Element {} as read, past SSO", id);
    m.base = std::make_shared<const std::map<ElementId, Element>>(m.elements);
    const std::string as_read = plain_text(*m.base);
    c.edits(m);
    EXPECT_EQ(plain_text(*m.base), as_read);
    const std::string edited = plain_text(m.elements);
    EXPECT_EQ(edited == as_read, c.back_as_read);
  }
}

// The editable elements after edits are what a regeneration from the
// elements as read and the journal makes of them: what an undo or a
// restored snapshot starts from. A write of an element that reached the
// elements as read would show here as the edit applied twice, or not at
// all.
TEST(ElementsAsRead, EditableOnesAreTheirRegeneration) {
  Model m = test::small_model();
  for (auto& [id, e] : m.elements) e.name = fmt::format("Element {} as read, past SSO", id);
  m.base = std::make_shared<const std::map<ElementId, Element>>(m.elements);
  ASSERT_TRUE(m.apply_edit(edit::Move{10, 1, 2, 0}));
  ASSERT_TRUE(m.apply_edit(edit::ModifyWall{20, {0, 0, 0}, {12, 0, 0}, 9.0}));
  ASSERT_TRUE(m.apply_edit(edit::Copy{10, 3, 0, 0}));
  const std::string edited = plain_text(m.elements);
  m.regenerate_wall_geometry();
  EXPECT_EQ(plain_text(m.elements), edited);
}

}  // namespace
}  // namespace dorvek
