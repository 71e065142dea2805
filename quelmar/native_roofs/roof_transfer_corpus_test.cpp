// The roof transfer's refusals on real projects and on revisions made from
// them: no pair of revisions Revit saved around one roof is known, so each
// check is held to the pair or the made-up revision that fails it, and the
// bytes passed in never change.

#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/cfb/compound_file.hpp"
#include "quelmar/cfb/compound_file_writer.hpp"
#include "quelmar/container/crc32.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/native_roofs/roof_test_support.hpp"
#include "quelmar/native_roofs/roof_transfer.hpp"

namespace quelmar {
namespace {

constexpr std::int64_t kRoof = roof_test::kSampleRoofs[0];

SharedBytes corpus_bytes(std::string_view name) {
  return SharedBytes(corpus::read_file_bytes(corpus::corpus_file(name)));
}

std::vector<std::uint8_t> copy_of(const SharedBytes& bytes) {
  return {bytes.span().begin(), bytes.span().end()};
}

// `bytes` with the streams of `writes` written whole (new ones created).
SharedBytes with_streams(const SharedBytes& bytes,
                         const std::map<std::string, std::vector<std::uint8_t>>& writes) {
  auto document = cfb::CompoundFile::open(bytes);
  EXPECT_TRUE(document.has_value());
  auto writer = cfb::CompoundFileWriter::from_existing(*document);
  for (const auto& [path, contents] : writes)
    EXPECT_TRUE(writer.write_stream("/" + path, contents));
  auto finished = writer.finish();
  EXPECT_TRUE(finished.has_value());
  return SharedBytes(std::move(*finished));
}

std::vector<std::uint8_t> stored(const SharedBytes& bytes, std::string_view path) {
  auto file = RvtFile::open_shared(bytes, ReadLimits{});
  EXPECT_TRUE(file.has_value());
  auto read = file->read_stream(path, ReadLimits{}.max_stream_bytes);
  EXPECT_TRUE(read.has_value()) << path;
  return read ? *read : std::vector<std::uint8_t>{};
}

std::string first_partition(const SharedBytes& bytes) {
  auto file = RvtFile::open_shared(bytes, ReadLimits{});
  for (const std::string& path : file->list_streams())
    if (path.starts_with("Partitions/")) return path;
  return {};
}

struct Revisions {
  SharedBytes plain = corpus_bytes(roof_test::kRoofSample);  // the sample as published
  // The sample with a flat roof the reader accepts, as a branch revision.
  SharedBytes flat{
      roof_test::with_ten_sketch_dimensions(copy_of(corpus_bytes(roof_test::kRoofSample)), kRoof)};
  // The branch and one more partition, empty: a donor of the branch's
  // history that adds no roof.
  SharedBytes added = with_streams(flat, {{"Partitions/9999", {}}});
  RoofTransferLineage lineage{"revisions made by the tests",
                              "",
                              crc32(stored(flat, "Global/Latest")),
                              crc32(stored(added, "Global/Latest")),
                              {}};
};

const Revisions& revisions() {
  static const Revisions r;
  return r;
}

TEST(RoofTransferCorpus, EveryStepRefusesTheRevisionsThatFailIt) {
  const Revisions& r = revisions();
  const SharedBytes later_release = corpus_bytes("2026_02-03_OfficeLayout.rvt");
  const SharedBytes other_project = corpus_bytes("2023_empty_doc_2023.rvt");
  const SharedBytes changed_elsewhere =
      with_streams(r.added, {{"Global/PartitionTable", [&] {
                                auto bytes = stored(r.added, "Global/PartitionTable");
                                bytes.back() ^= 1;
                                return bytes;
                              }()}});
  const std::vector<RoofTransferLineage> known{r.lineage};
  const std::vector<RoofTransferLineage> changed_lineage{
      {"",
       "",
       r.lineage.baseline_save_cache,
       crc32(stored(changed_elsewhere, "Global/Latest")),
       {}}};
  struct Case {
    const char* what;
    const SharedBytes& source;
    const SharedBytes& branch;
    const SharedBytes& donor;
    std::int64_t roof;
    std::span<const RoofTransferLineage> lineages;
    std::string refusal;
  };
  const Case cases[] = {
      {"a later release's source", later_release, r.flat, r.added, kRoof, known,
       std::string(kRoofTransferGate)},
      {"a later release's branch", r.flat, later_release, r.added, kRoof, known,
       std::string(kRoofTransferGate)},
      {"a donor whose roof is not plain", r.plain, r.plain, r.plain, kRoof, known,
       "unsupported rectangular footprint roof"},
      {"a donor that rewrote its partition", r.plain, r.plain, r.flat, kRoof, known,
       "native roof donor must add one partition"},
      {"a donor of another project", other_project, other_project, r.added, kRoof, known,
       "native roof donor must add one partition"},
      {"a source that is not the branch", r.plain, r.flat, r.added, kRoof, known,
       "native roof branch differs at " + first_partition(r.flat)},
      {"a save cache of no known lineage", r.flat, r.flat, r.added, kRoof,
       shipped_roof_transfer_lineages(),
       "unrecognized changes in the native roof global save cache"},
      {"a donor that changed another stream", r.flat, r.flat, changed_elsewhere, kRoof,
       changed_lineage, "native roof donor changed Global/PartitionTable"},
      {"a donor whose roof the branch already has", r.flat, r.flat, r.added, kRoof, known,
       "native roof episode changes unrelated element table entries"},
  };
  for (const Case& c : cases) {
    const auto source = copy_of(c.source), branch = copy_of(c.branch), donor = copy_of(c.donor);
    auto moved = transfer_native_roof(c.source, c.branch, c.donor, c.roof, c.lineages);
    ASSERT_FALSE(moved) << c.what;
    EXPECT_EQ(moved.error().text(), c.refusal) << c.what;
    EXPECT_TRUE(std::ranges::equal(c.source.span(), source)) << c.what;
    EXPECT_TRUE(std::ranges::equal(c.branch.span(), branch)) << c.what;
    EXPECT_TRUE(std::ranges::equal(c.donor.span(), donor)) << c.what;
  }
}

// The two revisions of the 2023_Revit_2023 sample: one project saved twice,
// the later save a whole new partition, and no roof between them.
TEST(RoofTransferCorpus, TheSampleRevisionPairIsNoRoofEpisode) {
  const SharedBytes before = corpus_bytes("2023_Revit_2023-7ce73910.rvt");
  const SharedBytes after = corpus_bytes("2023_Revit_2023.rvt");
  auto branch = RvtFile::open_shared(before, ReadLimits{});
  auto donor = RvtFile::open_shared(after, ReadLimits{});
  ASSERT_TRUE(branch && donor);
  const std::string partition = first_partition(after);
  ASSERT_FALSE(partition.empty());

  auto records = read_roof_episode_records(*donor, partition);
  ASSERT_FALSE(records);
  EXPECT_EQ(records.error().text(), "unrecognized native roof partition frame layout");

  auto flat = RvtFile::open_shared(revisions().flat, ReadLimits{});
  auto roof = read_flat_footprint_roof(*flat, kRoof);
  ASSERT_TRUE(roof.has_value()) << roof.error().display();
  auto episode = verify_native_roof_episode(*branch, *donor, partition, *roof, {});
  ASSERT_FALSE(episode);
  EXPECT_EQ(episode.error().text(), "native roof episode changes unrelated element table entries");

  // Asked as a transfer, the later revision holds no such roof to take.
  auto moved = transfer_native_roof(before, before, after, kRoof, shipped_roof_transfer_lineages());
  ASSERT_FALSE(moved);
  EXPECT_TRUE(moved.error().text().starts_with("element ")) << moved.error().display();
}

}  // namespace
}  // namespace quelmar
