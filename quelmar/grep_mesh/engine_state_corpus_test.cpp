// Real geometry through the engine-state snapshot: every corpus file's
// graphics records meshed (as far as meshing reaches today: one mesh per
// graphics record, placed under its element id, with the class of each
// record and the symbols it could not resolve) must come back from the
// snapshot byte for byte. Lean: at most 4 MiB inflated per file and 3000
// graphics records.

#include <iostream>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_corpus_support.hpp"
#include "quelmar/archive/class_queries.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/engine_state.hpp"
#include "quelmar/grep_mesh/graphics_walk.hpp"
#include "quelmar/grep_mesh/grep_classes.hpp"

namespace quelmar {
namespace {

constexpr std::size_t kMaxGraphicsRecords = 3000;

ModelGeometry meshed_graphics(const testing::CorpusFileRecords& records) {
  ModelGeometry model;
  const auto grep_tag = records.table.tag_of("GRep");
  if (!grep_tag) return model;
  const std::vector<bool> is_graphics = subclass_mask(records.table, *grep_tag);
  const GrepClasses grep = GrepClasses::from_class_table(records.table);
  std::size_t seen = 0;
  for (const auto& run : records.runs) {
    for (const auto& span : run.records) {
      if (seen == kMaxGraphicsRecords) return model;
      if (span.len < 2 || span.offset + 2 > run.payload.size()) continue;
      const std::uint16_t tag = load_u16le(run.payload.data() + span.offset);
      const std::size_t index = tag - kFirstClassTag;
      if (tag < kFirstClassTag || index >= is_graphics.size() || !is_graphics[index]) continue;
      ++seen;
      const auto id = static_cast<std::int64_t>(span.id);
      model.class_tags.try_emplace(id, tag);
      const DecodedRecord record = decode_element_record(records.table, {}, run.payload, span);
      if (!record.root()) {
        ++model.decode_errors;
        continue;
      }
      GrepBuild build = mesh_record_graphics(grep, record);
      for (const auto& instance : build.instances)
        model.unresolved_ids.push_back(instance.symbol_id);
      if (build.mesh.empty()) continue;
      model.classes[id] = records.table.class_def(tag)->name;
      model.instances[id].push_back(
          {static_cast<std::uint32_t>(model.meshes.size()), Transform::identity()});
      model.meshes.push_back(std::move(build.mesh));
    }
  }
  model.unresolved_instances = model.unresolved_ids.size();
  return model;
}

class EngineStateCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(EngineStateCorpus, MeshedGraphicsComeBackByteForByte) {
  auto records = testing::load_corpus_records(corpus::corpus_file(GetParam()), 4 << 20);
  if (!records) GTEST_SKIP() << "records not readable: " << records.error().display();
  const ModelGeometry model = meshed_graphics(*records);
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
