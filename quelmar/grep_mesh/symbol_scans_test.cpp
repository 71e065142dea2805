// The file-level symbol and join readers on a file they cannot read: asked
// for nothing they answer nothing without reading the file; asked for
// elements they give the class table's error, never a partial result.

#include "quelmar/grep_mesh/symbol_scans.hpp"

#include <string>

#include <gtest/gtest.h>

#include "quelmar/cfb/compound_file_writer.hpp"
#include "quelmar/grep_mesh/wall_join_partners.hpp"

namespace quelmar {
namespace {

// A compound file holding one stream that is no class table.
RvtFile file_without_classes() {
  cfb::CompoundFileWriter writer;
  const std::vector<std::uint8_t> bytes = {'n', 'o', 'n', 'e'};
  EXPECT_TRUE(writer.write_stream("BasicFileInfo", bytes));
  auto written = writer.finish();
  EXPECT_TRUE(written);
  auto file = RvtFile::open_bytes(std::move(*written));
  EXPECT_TRUE(file) << file.error().display();
  return std::move(*file);
}

TEST(SymbolScans, NothingAskedReadsNothingAndAnUnreadableFileIsAnError) {
  const RvtFile file = file_without_classes();
  const std::set<std::int64_t> none, some = {42};
  FloorSymbolRequest no_symbols, symbols;
  symbols.ids = some;
  struct Case {
    const char* what;
    std::function<std::optional<std::string>(const std::set<std::int64_t>&)> read;
  };
  const auto error_of = [](const auto& result) {
    return result ? std::nullopt : std::optional<std::string>(result.error().display());
  };
  const Case cases[] = {
      {"floor symbols",
       [&](const auto& ids) {
         return error_of(collect_floor_symbols(file, ids.empty() ? no_symbols : symbols));
       }},
      {"instance floor symbols",
       [&](const auto& ids) { return error_of(collect_instance_floor_symbols(file, ids)); }},
      {"tag outlines",
       [&](const auto& ids) { return error_of(collect_plan_tag_outlines(file, ids)); }},
      {"paper symbols",
       [&](const auto& ids) { return error_of(collect_paper_symbols(file, ids)); }},
      {"wall joins",
       [&](const auto& ids) { return error_of(collect_wall_join_partners(file, ids)); }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.read(none), std::nullopt) << c.what;
    const auto error = c.read(some);
    ASSERT_TRUE(error) << c.what;
    EXPECT_FALSE(error->empty()) << c.what;
  }
  EXPECT_TRUE(collect_wall_join_partners(file, none)->empty());
}

}  // namespace
}  // namespace quelmar
