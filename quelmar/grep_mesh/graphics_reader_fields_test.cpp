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

#include "tests/support/test_paths.hpp"

namespace quelmar {
namespace {

namespace fs = std::filesystem;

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

}  // namespace
}  // namespace quelmar
