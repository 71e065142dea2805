// The model-state value of real projects, one per release from 2019 on:
// written without error, and read by python3-msgpack (which nobody here
// wrote) into 44 model fields whose collections hold what the model holds.
// Python packs what it read back into our very bytes (shortest integer,
// text and header forms, float64, bin 8) once the one single-precision
// field, the mesh boxes, is left out: python has no 32-bit floats.

#include <expected>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/ifc/ifc_model.hpp"
#include "src/model/model_build.hpp"
#include "src/model/snapshot/model_state.hpp"
#include "src/model/snapshot/model_state_reader.hpp"
#include "src/model/snapshot/python_msgpack.hpp"

namespace dorvek::snapshot {
namespace {

std::vector<std::string> one_project_per_release() {
  std::map<std::string, std::string> first;
  for (const std::string& name : quelmar::corpus::corpus_files()) {
    if (!name.ends_with(".rvt")) continue;
    const std::string release = name.substr(0, 4);
    if (release >= "2019" && release <= "2026" && !first.contains(release)) first[release] = name;
  }
  std::vector<std::string> out;
  for (const auto& [release, name] : first) out.push_back(name);
  return out;
}

// Counts of the value's parts as python3-msgpack reads them; "python packs
// other bytes" first when asked to compare and the bytes differ.
std::string python_summary(const std::vector<std::uint8_t>& bytes, bool repack) {
  return testing::python_on(bytes, R"(import sys
import msgpack
data = open(sys.argv[1], "rb").read()
value = msgpack.unpackb(data, raw=False, strict_map_key=False)
m, stats = value
if len(sys.argv) > 2 and msgpack.packb(value, use_bin_type=True) != data:
    print("python packs other bytes")
ifc = m[8]
print(len(m), len(stats), len(ifc), len(ifc[2]), len(m[9]), len(m[10]), len(m[12]), len(m[13]),
      len(m[14]), len(m[37]), len(m[40]))
)",
                            repack ? "repack" : "");
}

class ModelStateCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(ModelStateCorpus, PythonReadsTheModelAsTheModelHoldsIt) {
  const std::string& name = GetParam();
  const quelmar::SharedBytes bytes(
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name)));
  auto built = build_model_from_rvt(bytes, name, true, {});
  if (!built) GTEST_SKIP() << name << " does not open: " << built.error();
  Model& model = built->first;

  std::vector<std::uint8_t> state;
  std::expected<void, std::string> written;
  tbb::task_arena one(1);
  one.execute([&] { written = write_model_state_value(model, built->second, state); });
  ASSERT_TRUE(written) << written.error();
  // The pieces the cache stores in turn, written on the pool, join to the
  // bytes of one thread.
  for (const int threads : {2, 4, 8}) {
    std::expected<std::vector<std::vector<std::uint8_t>>, std::string> pieces;
    tbb::task_arena arena(threads);
    arena.execute([&] { pieces = write_model_state_parts(model, built->second, {}); });
    ASSERT_TRUE(pieces) << pieces.error();
    std::vector<std::uint8_t> joined;
    for (const auto& piece : *pieces) joined.insert(joined.end(), piece.begin(), piece.end());
    EXPECT_TRUE(joined == state) << name << " on " << threads << " threads";
    // Streamed as the cache writes it, a batch of element runs at a time.
    std::vector<std::uint8_t> streamed;
    std::expected<void, std::string> streamed_state;
    arena.execute([&] {
      streamed_state = stream_model_state_value(model, built->second, {}, [&](auto piece) {
        streamed.insert(streamed.end(), piece.begin(), piece.end());
        return true;
      });
    });
    ASSERT_TRUE(streamed_state) << streamed_state.error();
    EXPECT_TRUE(streamed == state) << name << " streamed on " << threads << " threads";
  }
  const auto boxes_kept = std::move(model.mesh_boxes);
  model.mesh_boxes = nullptr;
  std::vector<std::uint8_t> without_boxes;
  ASSERT_TRUE(write_model_state_value(model, built->second, without_boxes));
  model.mesh_boxes = boxes_kept;

  const std::size_t entities = model.ifc ? model.ifc->entities.size() : 0;
  const std::size_t boxes = model.mesh_boxes ? model.mesh_boxes->size() : 0;
  const std::size_t base = model.base ? model.base->size() : 0;
  const std::string want = fmt::format(
      "44 4 11 {} {} {} {} {} {} {} {}\n", entities, boxes, base, model.levels.size(),
      model.views_3d.size(), model.native_sheets.size(), model.grids.size(), model.groups.size());
  EXPECT_EQ(python_summary(state, false), want) << name;
  const std::string no_boxes = fmt::format(
      "44 4 11 {} 0 {} {} {} {} {} {}\n", entities, base, model.levels.size(),
      model.views_3d.size(), model.native_sheets.size(), model.grids.size(), model.groups.size());
  EXPECT_EQ(python_summary(without_boxes, true), no_boxes) << name;
  // The comparison does see a difference: the boxes' 32-bit floats.
  if (boxes > 0) {
    EXPECT_NE(python_summary(state, true).find("python packs other bytes"), std::string::npos)
        << name;
  }

  // Our reader takes back every stored field, in either form: what it read
  // writes the very same bytes again.
  for (const auto names : {quelmar::MsgpackFieldNames::Off, quelmar::MsgpackFieldNames::On}) {
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(write_model_state_value(model, built->second, bytes, names));
    std::size_t offset = 0;
    auto read = read_model_state_value(bytes, offset);
    ASSERT_TRUE(read) << name << ": " << read.error();
    EXPECT_EQ(offset, bytes.size()) << name;
    std::vector<std::uint8_t> again;
    ASSERT_TRUE(write_model_state_value(read->model, read->stats, again));
    EXPECT_TRUE(again == state) << name;
    EXPECT_TRUE(read->model.base && *read->model.base == *model.base) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ModelStateCorpus, ::testing::ValuesIn(one_project_per_release()),
                         [](const auto& info) {
                           std::string id = info.param.substr(0, info.param.find('.'));
                           for (char& c : id) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return id;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ModelStateCorpus);

}  // namespace
}  // namespace dorvek::snapshot
