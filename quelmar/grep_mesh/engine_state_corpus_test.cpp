// Real geometry through the engine-state snapshot: every corpus file's
// graphics records meshed (as far as meshing reaches today: one mesh per
// graphics record, placed under its element id, with the class of each
// record and the symbols it could not resolve) must come back from the
// snapshot byte for byte. Lean: at most 4 MiB inflated per file and 3000
// graphics records.

#include <iostream>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/corpus_graphics_model.hpp"
#include "quelmar/grep_mesh/engine_state.hpp"

namespace quelmar {
namespace {

class EngineStateCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(EngineStateCorpus, MeshedGraphicsComeBackByteForByte) {
  auto records = testing::load_corpus_records(corpus::corpus_file(GetParam()), 4 << 20);
  if (!records) GTEST_SKIP() << "records not readable: " << records.error().display();
  const ModelGeometry model = testing::meshed_graphics(*records, 3000);
  const auto bytes = encode_engine_state(model);
  auto back = read_engine_state(bytes);
  ASSERT_TRUE(back.has_value()) << back.error().text();
  EXPECT_EQ(encode_engine_state(*back), bytes);
  EXPECT_EQ(back->meshes.size(), model.meshes.size());
  EXPECT_EQ(back->class_tags, model.class_tags);
  std::size_t faces = 0;
  for (const auto& mesh : model.meshes) faces += mesh.analytic_faces.size();
  std::cout << GetParam() << ": " << model.meshes.size() << " meshes, " << faces
            << " analytic faces, " << bytes.size() << " snapshot bytes\n";
}

INSTANTIATE_TEST_SUITE_P(Files, EngineStateCorpus, ::testing::ValuesIn(corpus::corpus_files()),
                         [](const auto& info) {
                           return corpus::test_name(info.index, info.param);
                         });

}  // namespace
}  // namespace quelmar
