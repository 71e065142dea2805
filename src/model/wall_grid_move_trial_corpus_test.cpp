// A locked grid's move is tried on a private copy of the file the model was
// read from before anything moves: the real projects' own grids are all
// named by another element and refused with the writer's reason, while a
// grid nothing else names (two new ones written into a copy of the project)
// moves, and the file the model holds stays as it was.

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/native_grids/grid_creation.hpp"
#include "src/i18n/language.hpp"
#include "src/model/model.hpp"
#include "src/model/wall_grid_edits.hpp"

namespace dorvek {
namespace {

Model model_of(std::vector<std::uint8_t> bytes, const std::string& name) {
  auto built = Model::from_rvt_bytes(std::move(bytes), name);
  EXPECT_TRUE(built.has_value()) << name;
  return built ? std::move(built->first) : Model{};
}

TEST(WallGridMoveTrialCorpus, TheFilesGridsAreRefusedByTheWriterAndANewGridMoves) {
  set_current_language(Language::Russian);
  const std::string name = "2023_Revit_2023.rvt";
  if (!std::filesystem::exists(quelmar::corpus::corpus_file(name))) GTEST_SKIP() << "no " << name;
  const auto original = quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name));
  Model opened = model_of(original, name);
  ASSERT_FALSE(opened.wall_grid.grids.empty());
  for (const auto& [id, grid] : opened.wall_grid.grids) {
    const auto refused = native_grid_move_refusal(opened, grid, 100);
    ASSERT_TRUE(refused.has_value()) << grid.name;
    EXPECT_EQ(refused->label, "Ось " + grid.name);
    EXPECT_NE(refused->reason.find("cannot be separated from element"), std::string::npos)
        << refused->reason;
  }

  // Two grids parallel to the first, 10 and 13 ft along its normal.
  const GridRecord& first = opened.wall_grid.grids.front().second;
  const double dx = first.b[0] - first.a[0], dy = first.b[1] - first.a[1];
  const double length = std::hypot(dx, dy);
  ASSERT_GT(length, 1e-6);
  std::vector<quelmar::NativeGrid> wanted;
  for (double at : {10.0, 13.0}) {
    const double ox = -dy / length * at, oy = dx / length * at;
    wanted.push_back(quelmar::NativeGrid{first.name + "-" + std::to_string(int(at)),
                                         {first.a[0] + ox, first.a[1] + oy},
                                         {first.b[0] + ox, first.b[1] + oy},
                                         first.z_min,
                                         first.z_max});
  }
  auto created = quelmar::create_native_grids(original, wanted);
  ASSERT_TRUE(created.has_value()) << created.error().text();
  Model grown = model_of(std::move(created->bytes), name);
  const std::vector<std::uint8_t> held = *grown.baseline_bytes().copy();
  int moved = 0;
  for (const auto& [id, grid] : grown.wall_grid.grids) {
    if (grid.name != wanted[0].name && grid.name != wanted[1].name) continue;
    for (double shift : {600.0, -152.4}) {
      const auto refused = native_grid_move_refusal(grown, grid, shift);
      EXPECT_FALSE(refused.has_value()) << grid.name << ": " << refused->reason;
    }
    ++moved;
  }
  EXPECT_EQ(moved, 2);
  EXPECT_EQ(*grown.baseline_bytes().copy(), held);
}

}  // namespace
}  // namespace dorvek
