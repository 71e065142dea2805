#include "quelmar/grep_mesh/graphics_reader_fields.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/grep_mesh/graphics_walk.hpp"
#include "quelmar/grep_mesh/grep_classes.hpp"
#include "quelmar/grep_mesh/record_bytes.hpp"
#include "tests/support/test_paths.hpp"

namespace quelmar {
namespace {

namespace fs = std::filesystem;
using namespace quelmar::testing;

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The graphics pass decodes its records for the mesh walk alone, keeping
// the fields this list names. Which sources read them is found as the
// build finds them: the walk's own file and every file of this folder it
// includes, and theirs, header and source alike. Every field name written
// in them must be listed (a name missing is a wrong mesh on a file nobody
// has tried), and every listed name must be written in them (a name no
// reader takes any more is kept for nothing). The list's own source, which
// a reader that consults the list reaches, is no reader.
TEST(GraphicsReaderFields, AreTheNamesTheMeshWalkSourcesTake) {
  const fs::path folder = dorvek::test_paths::source_dir() / "quelmar/grep_mesh";
  const std::regex include(R"(#include "quelmar/grep_mesh/([a-z0-9_]+)\.hpp")");
  const std::regex name(R"re("(m_[A-Za-z0-9_]+)")re");
  std::set<std::string> read;
  std::vector<std::string> todo = {"graphics_walk.cpp"};
  std::map<std::string, std::string> taken;  // name → a file that takes it
  while (!todo.empty()) {
    const std::string file = todo.back();
    todo.pop_back();
    if (!read.insert(file).second || !fs::exists(folder / file)) continue;
    if (file == "graphics_reader_fields.cpp") continue;
    const std::string text = read_text(folder / file);
    for (std::sregex_iterator it(text.begin(), text.end(), include), end; it != end; ++it) {
      todo.push_back((*it)[1].str() + ".hpp");
      todo.push_back((*it)[1].str() + ".cpp");
    }
    for (std::sregex_iterator it(text.begin(), text.end(), name), end; it != end; ++it)
      taken.try_emplace((*it)[1].str(), file);
  }
  // The readers the walk is known to use: the search reached them.
  for (const char* reader : {"face_loops.cpp", "face_triangulation.cpp", "brep_surface.cpp",
                             "faceted_mesh.cpp", "grep_classes.cpp", "geometry_fields.cpp"})
    EXPECT_TRUE(read.contains(reader)) << reader;

  const std::span<const std::string_view> listed = graphics_reader_field_names();
  for (const auto& [field, file] : taken)
    EXPECT_NE(std::ranges::find(listed, field), listed.end())
        << field << " is taken in " << file << " but not listed";
  for (const std::string_view field : listed)
    EXPECT_TRUE(taken.contains(std::string(field))) << field << " is listed but no reader takes it";
  EXPECT_TRUE(std::ranges::is_sorted(listed));
  EXPECT_EQ(std::ranges::adjacent_find(listed), listed.end());
  for (const std::string_view field : graphics_fields_left_out_below()) {
    EXPECT_FALSE(taken.contains(std::string(field)))
        << field << " is left out below the listed fields but " << taken[std::string(field)]
        << " takes it";
    EXPECT_EQ(std::ranges::find(listed, field), listed.end()) << field << " is listed too";
  }
}

// The pass leaves fields out of some classes' objects though the readers
// take them of others': only of classes the walk reads again whole where it
// meets one as a node (an edge listed among a group's nodes is tested for
// its graphics information like any node), and of what derives from them.
TEST(GraphicsReaderFields, AreLeftOutOnlyOfClassesTheWalkReadsAgainAsNodes) {
  const std::span<const std::string_view> narrowed = GrepClasses::narrowed_class_names();
  TableBuilder b;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> tags;  // a left-out class, one derived
  std::set<std::string_view> classes;
  for (const ClassField& f : graphics_fields_left_out_of()) {
    EXPECT_NE(std::ranges::find(narrowed, f.class_name), narrowed.end())
        << f.field << " is left out of " << f.class_name << ", which the walk does not read again";
    if (!classes.insert(f.class_name).second) continue;
    const std::uint16_t tag = b.add(std::string(f.class_name), {});
    tags.emplace_back(tag, b.add(std::string(f.class_name) + "Child", {}, tag));
  }
  const GrepClasses grep = GrepClasses::from_class_table(b.build());
  for (const auto& [tag, child] : tags) {
    EXPECT_TRUE(grep.is_narrowed(tag));
    EXPECT_TRUE(grep.is_narrowed(child));
  }
  const std::uint16_t other = b.add("GGroup", {});
  EXPECT_FALSE(GrepClasses::from_class_table(b.build()).is_narrowed(other));
}

// An edge listed among a group's nodes is tested for its graphics
// information like any node, though the pass decodes edges without it:
// the walk reads it again whole, and a hidden one stays hidden.
TEST(GraphicsReaderFields, AnEdgeListedAsANodeIsTestedWithItsGraphicsInformation) {
  TableBuilder b;
  const std::uint16_t info = b.add("GInfo", {field("m_flags", type_word(4))});
  const std::uint16_t node = b.add("GNode", {field("m_GInfo", type_word(14), {}, info)});
  const std::uint16_t group =
      b.add("GGroup",
            {field("m_subNodes", type_word(13, 0, 5), {}, {}, field("p", type_word(0, 2)))}, node);
  const std::uint16_t edge = b.add("GEdge", {field("m_next", type_word(4))}, node);
  const auto table = std::make_shared<const ClassTable>(b.build());
  // The group (index 2, shown) lists the edge (3), hidden by its flags.
  Bytes body;
  put(body, group, 2);
  put(body, 0, 4);  // its flags
  put(body, 1, 4);  // one node
  put(body, 3, 4);
  put(body, edge, 2);
  put(body, 0x20, 4);  // the edge's flags: hidden
  put(body, 7, 4);
  const RecordSpan span{0, 0, body.size(), 0};
  const GrepClasses grep = GrepClasses::from_class_table(table);
  const OverrideLengths none;
  const ArenaDecodedRecord whole(*table, none, body, span);
  const auto fields = graphics_reader_fields(table);
  const ArenaDecodedRecord some(*table, none, body, span, LongByteLists::Kept, NumberLists::Packed,
                                RecordReach::Whole, fields.get());
  ASSERT_TRUE(whole.record().complete());
  ASSERT_TRUE(some.record().complete());
  ASSERT_EQ(some.record().objects.size(), 2u);
  // Decoded for the walk, the edge comes without its graphics information.
  EXPECT_EQ(some.record().objects[1].object.field("m_GInfo"), nullptr);
  const RecordBytes bytes{table.get(), body};
  const GrepBuild as_whole = mesh_record_graphics(grep, whole.record());
  const GrepBuild as_some =
      mesh_record_graphics(grep, some.record(), CurvedFaces::Refined, nullptr, &bytes);
  EXPECT_EQ(as_whole.diagnostics.skipped_nodes, 1u);
  EXPECT_EQ(as_some, as_whole);
  // An edge begins no quiet subtree: the walk tests it only once read again.
  const HiddenNodesQuiet quiet(grep);
  const ArenaDecodedRecord quiet_some(*table, none, body, span, LongByteLists::Kept,
                                      NumberLists::Packed, RecordReach::Whole, fields.get(),
                                      nullptr, &quiet);
  EXPECT_EQ(quiet_some.record().values, ObjectValues::Some);
  EXPECT_EQ(mesh_record_graphics(grep, quiet_some.record(), CurvedFaces::Refined, nullptr, &bytes),
            as_whole);
}

// Graphics records of groups, bodies and faces as bytes, in the order the
// decoder reads them (an object, then what it owns).
struct NodeBytes {
  std::shared_ptr<const ClassTable> table;
  std::uint16_t group = 0, brep = 0, face = 0;

  NodeBytes() {
    TableBuilder b;
    const std::uint16_t info = b.add("GInfo", {field("m_flags", type_word(4))});
    const std::uint16_t node = b.add("GNode", {field("m_GInfo", type_word(14), {}, info)});
    const auto owned_list = [](const char* name) {
      return field(name, type_word(13, 0, 5), {}, {}, field("p", type_word(0, 2)));
    };
    group = b.add("GGroup", {owned_list("m_subNodes")}, node);
    brep = b.add("GBRep", {owned_list("m_pFaces")}, node);
    face = b.add("GFace", {field("m_v", type_word(4))});
    table = std::make_shared<const ClassTable>(b.build());
  }
  // A group or body: its flags, then the objects it lists (index, class).
  static void node(Bytes& body, std::uint32_t flags,
                   std::initializer_list<std::pair<std::uint32_t, std::uint16_t>> listed) {
    put(body, flags, 4);
    put(body, static_cast<std::uint32_t>(listed.size()), 4);
    for (const auto& [index, tag] : listed) {
      put(body, index, 4);
      put(body, tag, 2);
    }
  }
};

constexpr std::uint32_t kShown = 0, kHidden = 0x20;

// What a hidden group or body owns is decoded without values, and the walk,
// which never enters it, meshes the record as the whole decode does: the
// same skipped nodes, the same faces tried. A node that is shown keeps what
// it owns, and so does a record whose quiet object another node owns too
// (read again whole). A damaged object below a hidden node is refused with
// the same message at the same place.
TEST(GraphicsReaderFields, WhatHiddenNodesOwnIsDecodedWithoutValuesAndMeshesTheSame) {
  const NodeBytes n;
  const auto nested = [&](std::uint32_t outer_flags, std::size_t cut) {
    // The root group lists a group (3) that lists a body (4) of one face (5).
    Bytes body;
    put(body, n.group, 2);
    NodeBytes::node(body, kShown, {{3, n.group}});
    NodeBytes::node(body, outer_flags, {{4, n.brep}});
    NodeBytes::node(body, kShown, {{5, n.face}});
    put(body, 7, 4);
    body.erase(body.end() - static_cast<std::ptrdiff_t>(std::min(cut, body.size())), body.end());
    return body;
  };
  Bytes shared;
  // The root lists a hidden group (3) and a shown one (4); both list the
  // body (5), which the hidden one introduces.
  put(shared, n.group, 2);
  NodeBytes::node(shared, kShown, {{3, n.group}, {4, n.group}});
  NodeBytes::node(shared, kHidden, {{5, n.brep}});
  NodeBytes::node(shared, kShown, {{5, n.brep}});
  NodeBytes::node(shared, kShown, {{6, n.face}});
  put(shared, 7, 4);
  struct Case {
    const char* what;
    Bytes body;
    bool quiet;          // the record says it holds quiet subtrees
    std::size_t values;  // objects decoded with values
    std::uint64_t skipped, faces;
  };
  const Case cases[] = {
      {"a hidden group's body", nested(kHidden, 0), true, 2, 1, 0},
      {"a shown group's body", nested(kShown, 0), false, 4, 0, 1},
      {"a body owned again by a shown group", shared, false, 5, 1, 1},
      {"cut short below a hidden group", nested(kHidden, 2), true, 2, 0, 0},
  };
  const GrepClasses grep = GrepClasses::from_class_table(n.table);
  NodeVisibility tested;
  const HiddenNodesQuiet quiet(grep, &tested);
  const auto fields = graphics_reader_fields(n.table);
  const OverrideLengths none;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tested.clear();
    const RecordSpan span{0, 0, c.body.size(), 0};
    const ArenaDecodedRecord whole(*n.table, none, c.body, span);
    const ArenaDecodedRecord some(*n.table, none, c.body, span, LongByteLists::Kept,
                                  NumberLists::Packed, RecordReach::Whole, fields.get(), nullptr,
                                  &quiet);
    const DecodedRecord& a = whole.record();
    const DecodedRecord& b = some.record();
    EXPECT_EQ(b.error, a.error);
    EXPECT_EQ(b.spans, a.spans);
    EXPECT_EQ(b.children, a.children);
    EXPECT_EQ(b.pointer_targets, a.pointer_targets);
    EXPECT_EQ(b.values, c.quiet ? ObjectValues::QuietSubtrees : ObjectValues::Some);
    EXPECT_EQ(std::ranges::count_if(b.objects,
                                    [](const ObjectEntry& e) { return !e.object.fields.empty(); }),
              static_cast<std::ptrdiff_t>(c.values));
    if (a.error) continue;
    const RecordBytes bytes{n.table.get(), c.body};
    const GrepBuild as_whole = mesh_record_graphics(grep, a);
    EXPECT_EQ(mesh_record_graphics(grep, b, CurvedFaces::Refined, nullptr, &bytes), as_whole);
    // The walk takes the nodes as the quiet test found them, and meshes the
    // same; its own record's nodes are never taken for another's.
    EXPECT_EQ(mesh_record_graphics(grep, b, CurvedFaces::Refined, nullptr, &bytes, &tested),
              as_whole);
    EXPECT_NE(tested.at(0), NodeVisibility::Found::Untested);
    EXPECT_EQ(as_whole.diagnostics.skipped_nodes, c.skipped);
    EXPECT_EQ(as_whole.diagnostics.faces_attempted, c.faces);
  }
}

// The quiet test keeps the nodes a group lists for each hidden one it asks
// about, and the pass reuses one test from record to record: a record
// decoded where the one before was, its groups at the same positions, is
// told what its own groups list. A hidden group the root owns through a
// field other than its nodes, or lists past the first it looks through,
// keeps what it owns, before or after one the root lists.
TEST(GraphicsReaderFields, AReusedQuietTestTellsEachRecordWhatItsOwnGroupsList) {
  TableBuilder b;
  const std::uint16_t info = b.add("GInfo", {field("m_flags", type_word(4))});
  const std::uint16_t node = b.add("GNode", {field("m_GInfo", type_word(14), {}, info)});
  const auto owned_list = [](const char* name) {
    return field(name, type_word(13, 0, 5), {}, {}, field("p", type_word(0, 2)));
  };
  const std::uint16_t group =
      b.add("GGroup", {owned_list("m_subNodes"), owned_list("m_pOther")}, node);
  const std::uint16_t face = b.add("GFace", {field("m_v", type_word(4))});
  const auto table = std::make_shared<const ClassTable>(b.build());
  // The shown root group lists `listed` hidden groups and owns `other` more
  // through its other field; each hidden group lists a face.
  const auto record = [&](std::uint32_t listed, std::uint32_t other) {
    Bytes body;
    put(body, group, 2);
    put(body, kShown, 4);
    std::uint32_t index = 3;
    for (const std::uint32_t count : {listed, other}) {
      put(body, count, 4);
      for (std::uint32_t i = 0; i < count; ++i) {
        put(body, index++, 4);
        put(body, group, 2);
      }
    }
    for (std::uint32_t i = 0; i < listed + other; ++i) {
      put(body, kHidden, 4);
      put(body, 1, 4);
      put(body, index++, 4);
      put(body, face, 2);
      put(body, 0, 4);  // owns nothing else
    }
    for (std::uint32_t i = 0; i < listed + other; ++i) put(body, 7, 4);
    return body;
  };
  struct Case {
    const char* what;
    Bytes body;
    bool quiet;          // the record says it holds quiet subtrees
    std::size_t values;  // objects decoded with values
  };
  const std::uint32_t past = kQuietNodesLookedAt + 1;
  const Case cases[] = {
      {"a hidden group the root lists", record(1, 0), true, 2},
      {"a hidden group the root owns otherwise", record(0, 1), false, 3},
      {"one listed, one owned otherwise", record(1, 1), true, 4},
      {"one listed past the first looked at", record(past, 0), true, 1 + past + 1},
  };
  const GrepClasses grep = GrepClasses::from_class_table(table);
  const auto fields = graphics_reader_fields(table);
  const OverrideLengths none;
  const auto expect_decoded = [&](const HiddenNodesQuiet& quiet, const Case& c,
                                  std::optional<ArenaDecodedRecord>& decoded) {
    SCOPED_TRACE(c.what);
    const RecordSpan span{0, 0, c.body.size(), 0};
    decoded.emplace(*table, none, c.body, span, LongByteLists::Kept, NumberLists::Packed,
                    RecordReach::Whole, fields.get(), nullptr, &quiet);
    const DecodedRecord& r = decoded->record();
    ASSERT_TRUE(r.complete());
    EXPECT_EQ(r.values, c.quiet ? ObjectValues::QuietSubtrees : ObjectValues::Some);
    EXPECT_EQ(std::ranges::count_if(r.objects,
                                    [](const ObjectEntry& e) { return !e.object.fields.empty(); }),
              static_cast<std::ptrdiff_t>(c.values));
  };
  // Alone, and by a test that keeps nothing from node to node.
  for (const Case& c : cases) {
    NodeVisibility tested;
    std::optional<ArenaDecodedRecord> decoded;
    expect_decoded(HiddenNodesQuiet(grep, &tested), c, decoded);
    expect_decoded(HiddenNodesQuiet(grep), c, decoded);
  }
  // Every record after every other, by one test, in one place.
  NodeVisibility tested;
  const HiddenNodesQuiet quiet(grep, &tested);
  for (const Case& first : cases) {
    for (const Case& second : cases) {
      if (&first == &second) continue;
      SCOPED_TRACE(first.what);
      std::optional<ArenaDecodedRecord> decoded;
      tested.clear();
      expect_decoded(quiet, first, decoded);
      const DecodedRecord* const first_at = &decoded->record();
      tested.clear();
      expect_decoded(quiet, second, decoded);
      EXPECT_EQ(&decoded->record(), first_at);
    }
  }
}

}  // namespace
}  // namespace quelmar
