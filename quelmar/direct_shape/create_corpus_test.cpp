// Writing a mesh DirectShape with a payload into copies of the real projects
// saved from 2019 on (4- and 8-byte ids), and reading the result back as a
// user of the file would: the element is in the element table with one
// record of each kind, its payload verifies, the geometry extraction meshes
// the same triangles at the same place, and olefile sees every other stream
// unchanged.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/direct_shape/create.hpp"
#include "quelmar/direct_shape/direct_shape_test_support.hpp"
#include "quelmar/direct_shape/written_file_checks.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/element_index/record_locations.hpp"
#include "quelmar/grep_mesh/direct_shape_app_data.hpp"
#include "quelmar/schema/basic_file_info.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/writeback/container_write.hpp"

namespace quelmar {
namespace {

std::vector<std::string> projects_from_2019() {
  std::vector<std::string> out;
  for (const std::string& name : corpus::corpus_files()) {
    if (!(name.ends_with(".rvt") || name.ends_with(".rte"))) continue;
    if (name.size() < 4 || name.substr(0, 4) < "2019") continue;
    out.push_back(name);
  }
  return out;
}

// A 2 × 3 × 4 ft box away from the origin.
DirectShapeRequest box_request() {
  DirectShapeRequest r = testing::cube_request();
  r.name = "box";
  for (auto& v : r.vertices) v = {100 + 2 * v[0], 50 + 3 * v[1], 10 + 4 * v[2]};
  return r;
}

constexpr std::string_view kPayload = "layout:v1:{\"a\":1}";

void expect_same_triangles(const std::vector<testing::Triangle>& got,
                           const std::vector<testing::Triangle>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t t = 0; t < got.size(); ++t)
    for (std::size_t c = 0; c < 3; ++c)
      for (std::size_t a = 0; a < 3; ++a) EXPECT_NEAR(got[t][c][a], want[t][c][a], 1e-5);
}

class CreateCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(CreateCorpus, ABoxWithAPayloadReadsBackAndLeavesEveryOtherStreamAlone) {
  const std::vector<std::uint8_t> original =
      corpus::read_file_bytes(corpus::corpus_file(GetParam()));
  ASSERT_FALSE(original.empty());
  const DirectShapeRequest request = box_request();
  auto written =
      create_direct_shapes(original, std::span(&request, 1), {{0, std::string(kPayload)}}, {});
  ASSERT_TRUE(written.has_value()) << written.error().display();
  ASSERT_EQ(written->ids.size(), 1u);
  const std::int64_t id = written->ids[0];

  auto file = RvtFile::open_bytes(written->bytes);
  ASSERT_TRUE(file.has_value()) << file.error().display();
  auto ids = element_id_set(*file);
  ASSERT_TRUE(ids.has_value());
  EXPECT_TRUE((*ids)->contains(id));
  std::map<std::uint32_t, int> kinds;
  for (const auto& [kind, body] : testing::element_records(*file, id)) ++kinds[kind];
  EXPECT_EQ(kinds, (std::map<std::uint32_t, int>{{101, 1}, {102, 1}, {103, 1}}));

  const auto record = testing::decode_element_record(*file, id);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(verified_app_payload(*record), std::string(kPayload));

  const auto triangles = testing::meshed_triangles(*file, id);
  ASSERT_TRUE(triangles.has_value()) << "no mesh for the new element";
  expect_same_triangles(*triangles, testing::request_triangles(request));

  std::string failure;
  const auto changed = testing::changed_streams(original, written->bytes, "create", failure);
  ASSERT_EQ(failure, "");
  std::vector<std::string> partitions, others;
  for (const std::string& s : changed)
    (s.starts_with("Partitions/") ? partitions : others).push_back(s);
  EXPECT_EQ(others, std::vector<std::string>{"Global/ElemTable"});
  EXPECT_EQ(partitions.size(), 1u) << fmt::format("{}", fmt::join(partitions, ", "));

  // The same creation on the project as the editor holds it open (where
  // its records lie already found) writes the same bytes.
  auto opened = RvtFile::open_bytes(std::vector<std::uint8_t>(original));
  ASSERT_TRUE(opened.has_value());
  ASSERT_TRUE(record_locations(*opened).has_value());
  auto handed_over = create_direct_shapes(std::move(*opened), std::span(&request, 1),
                                          {{0, std::string(kPayload)}}, {});
  ASSERT_TRUE(handed_over.has_value()) << handed_over.error().display();
  EXPECT_EQ(handed_over->ids, written->ids);
  EXPECT_TRUE(handed_over->bytes == written->bytes);
}

// A record already stored under the id a creation would give (here a box
// created before, whose element table entry was then undone) refuses the
// creation, whether the project comes as bytes or as an open file.
TEST(CreateIdCorpus, AnIdWhoseRecordsAreStoredAlreadyIsRefused) {
  const auto projects = projects_from_2019();
  if (projects.empty()) GTEST_SKIP() << "no project in the corpus";
  const std::vector<std::uint8_t> original =
      corpus::read_file_bytes(corpus::corpus_file(projects.front()));
  const DirectShapeRequest request = box_request();
  auto first = create_direct_shapes(original, std::span(&request, 1), {}, {});
  ASSERT_TRUE(first.has_value()) << first.error().display();
  auto before = RvtFile::open_bytes(std::vector<std::uint8_t>(original));
  auto after = RvtFile::open_bytes(std::vector<std::uint8_t>(first->bytes));
  ASSERT_TRUE(before.has_value() && after.has_value());
  auto table = before->read_stream(kElementTableStream, 1u << 30);
  ASSERT_TRUE(table.has_value());
  auto undone = write_compound_file(after->compound(),
                                    {ContainerEntry{kElementTableStream, *table, {}, false, {}}});
  ASSERT_TRUE(undone.has_value()) << undone.error().display();
  const std::string refusal =
      fmt::format("DirectShape {} has mismatched or duplicate native records", first->ids[0]);
  auto again = create_direct_shapes(*undone, std::span(&request, 1), {}, {});
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().text(), refusal);
  auto opened = RvtFile::open_bytes(std::vector<std::uint8_t>(*undone));
  ASSERT_TRUE(opened.has_value() && record_locations(*opened).has_value());
  auto handed_over = create_direct_shapes(std::move(*opened), std::span(&request, 1), {}, {});
  ASSERT_FALSE(handed_over.has_value());
  EXPECT_EQ(handed_over.error().text(), refusal);
}

INSTANTIATE_TEST_SUITE_P(Projects, CreateCorpus, ::testing::ValuesIn(projects_from_2019()),
                         [](const auto& info) {
                           std::string n = info.param;
                           // '-' and '_' both occur: keep them apart.
                           std::string out;
                           for (const char c : n) {
                             if (std::isalnum(static_cast<unsigned char>(c)))
                               out += c;
                             else
                               out += fmt::format("_{:02x}", static_cast<unsigned char>(c));
                           }
                           return out;
                         });

}  // namespace
}  // namespace quelmar
