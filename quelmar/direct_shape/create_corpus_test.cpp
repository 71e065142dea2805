// Writing a mesh DirectShape with a payload into copies of the real projects
// saved from 2019 on (4- and 8-byte ids), and reading the result back as a
// user of the file would: the element is in the element table with one
// record of each kind, its payload verifies, the geometry extraction meshes
// the same triangles at the same place, and olefile sees every other stream
// unchanged.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quelmar/container/raw_deflate.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/direct_shape/create.hpp"
#include "quelmar/direct_shape/direct_shape_test_support.hpp"
#include "quelmar/direct_shape/written_file_checks.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/element_index/record_locations.hpp"
#include "quelmar/grep_mesh/direct_shape_app_data.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/partitions/partition_index.hpp"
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

  // The new records go into the frames that hold the anchor's records. One
  // written at the end of a frame whose run goes on after it (a frame that
  // does not end with the run's end record) leaves the frame's stored
  // deflate data before it: the creation added to the frame instead of
  // compressing it again. (They go there unless the frame's last record is
  // stored twice or crosses frames.)
  auto source = RvtFile::open_bytes(std::vector<std::uint8_t>(original));
  ASSERT_TRUE(source.has_value());
  const auto anchor = find_insertion_anchor(*source, {});
  const auto before = record_locations(*source);
  const auto now = record_locations(*file);
  ASSERT_TRUE(anchor.has_value() && before.has_value() && now.has_value());
  int kept_frames = 0;
  for (const std::uint32_t kind : {101u, 102u, 103u}) {
    const auto was = (*before)->find(static_cast<std::uint64_t>(*anchor), kind);
    const auto added = (*now)->find(static_cast<std::uint64_t>(id), kind);
    ASSERT_EQ(was.size(), 1u);
    ASSERT_EQ(added.size(), 1u);
    const std::string& stream = (*before)->streams[was.front().stream].name;
    EXPECT_EQ((*now)->streams[added.front().stream].name, stream);
    if (was.front().frames != 1) continue;
    const std::uint32_t frame = was.front().first_frame;
    // The anchor's frame where it lies now (frames cut off a frame before
    // it moved it); a frame the new record would take past 131,072 record
    // bytes is cut, and the new record may then open the frame after it.
    const auto anchor_now = (*now)->find(static_cast<std::uint64_t>(*anchor), kind);
    ASSERT_EQ(anchor_now.size(), 1u);
    const std::uint32_t frame_now = anchor_now.front().first_frame;
    if (added.front().first_frame != frame_now) {
      EXPECT_EQ(added.front().first_frame, frame_now + 1) << kind;
      auto old_payload = source->read_payload(stream);
      ASSERT_TRUE(old_payload.has_value());
      const auto full = inflate_partition_frame(
          *old_payload, (*before)->streams[was.front().stream].frames[frame], 1u << 30);
      ASSERT_TRUE(full.has_value());
      std::uint64_t body = 0;
      for (const auto& [k, b] : testing::element_records(*file, id))
        if (k == kind) body = b.size();
      EXPECT_GT(full->size() + body, 131072u) << kind << ": a frame that had room was cut";
      continue;
    }
    const auto& frames = (*before)->streams[was.front().stream].frames;
    if (frame + 1 >= frames.size() || frames[frame + 1].frame_kind != kind) continue;
    const SegmentTail* last = (*now)->streams[added.front().stream].tail_of_segment(frame_now);
    if (!last || last->last_id != static_cast<std::uint64_t>(id)) continue;
    ++kept_frames;
    auto old_payload = source->read_payload(stream);
    auto new_payload = file->read_payload(stream);
    ASSERT_TRUE(old_payload.has_value() && new_payload.has_value());
    const auto deflate_data = [](const std::vector<std::uint8_t>& payload,
                                 const PartitionFrame& f) {
      return std::span<const std::uint8_t>(payload).subspan(f.member_offset + 10,
                                                            frame_member_len(payload, f) - 18);
    };
    const auto stored = deflate_data(*old_payload, frames[frame]);
    const auto written_data =
        deflate_data(*new_payload, (*now)->streams[added.front().stream].frames[frame_now]);
    const auto end = raw_deflate_data_end_bit(stored);
    ASSERT_TRUE(end.has_value()) << "every real frame closes with a partial flush";
    EXPECT_TRUE(std::equal(stored.begin(), stored.begin() + *end / 8, written_data.begin()))
        << kind;
  }
  RecordProperty("frames_added_to", kept_frames);
  // Wherever its records went, the new element's table entry is the
  // anchor's (here: its directory slot).
  const auto slot_of = [](const RvtFile& f, std::int64_t element) -> std::optional<std::int64_t> {
    auto table = shared_element_table(f);
    if (!table) return std::nullopt;
    for (const ElementTableEntry& e : (*table)->entries())
      if (e.id == element) return e.slot;
    return std::nullopt;
  };
  const auto anchor_slot = slot_of(*source, *anchor);
  ASSERT_TRUE(anchor_slot.has_value());
  EXPECT_EQ(slot_of(*file, id), anchor_slot);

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
