// The snapshot's body of an editor's read, whose held types are read from
// the file when something asks for every fact.

#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/element_facts_lookup.hpp"
#include "quelmar/grep_mesh/geometry_body.hpp"
#include "quelmar/grep_mesh/held_type_facts.hpp"
#include "quelmar/ifc/build_ifc_model.hpp"

namespace quelmar {
namespace {

// The body walks every fact once: the catalogue gathered with the held
// types for it is freed after, not kept beside the model for its life (a
// copy of every element's facts), and the body is the one the kept
// catalogue gives.
TEST(HeldFactsBody, TheBodyGathersEveryFactWithoutKeepingTheCopy) {
  const auto path = corpus::corpus_file("2021_DeleteWalls2021.rvt");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "not in the corpus";
  auto file = RvtFile::open_path(path.string());
  ASSERT_TRUE(file) << file.error().display();
  auto built = build_ifc_model_for_editor(*file, {});
  ASSERT_TRUE(built) << built.error().display();
  ASSERT_TRUE(built->geometry);
  const ModelGeometry& model = *built->geometry;
  ASSERT_TRUE(model.held_types) << "the editor's read holds the project's types";
  std::vector<std::uint8_t> once;
  write_geometry_body(model, once);
  EXPECT_FALSE(model.held_types->keeps_with_held());
  (void)all_facts(model);
  EXPECT_TRUE(model.held_types->keeps_with_held());
  std::vector<std::uint8_t> kept;
  write_geometry_body(model, kept);
  EXPECT_EQ(once, kept);
}

}  // namespace
}  // namespace quelmar
