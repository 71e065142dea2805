#include "quelmar/grep_mesh/graphics_reader_fields.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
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
// reader takes any more is kept for nothing).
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
}

}  // namespace
}  // namespace quelmar
