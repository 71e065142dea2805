// A round of copy edits written on a few real projects gives, byte for
// byte, the file it gave when the commit's per-record checks were counted
// record by record: the digests below were taken then. Counting a run once
// per commit instead of once per changed record must not change a byte.
// Each journal copies every free-standing instance of the sampled records
// twice (two new records behind one source) and deletes one more. The
// digests were taken again once frames that the copies grew past 131,072
// record bytes were cut into new frames: the streams that changed then are
// only those whose frames had grown past it (to 1 MB), their records the
// same bytes and every other frame inflating as before.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/journal/journal_replay.hpp"
#include "quelmar/journal/sample_instance_test_support.hpp"
#include "quelmar/writeback/instance_record_values.hpp"
#include "quelmar/writeback/writeback_test_support.hpp"

namespace quelmar {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Free-standing instances of the sampled records, as readers see them.
std::vector<std::int64_t> movable_instances(const RvtFile& file,
                                            const writeback_testing::SampleRecords& sample) {
  std::vector<std::int64_t> out;
  journal_testing::for_each_current_element(file, sample,
                                            [&](std::int64_t id, const DecodedRecord& d) {
                                              if (check_instance_movable(*sample.table, d))
                                                out.push_back(id);
                                            });
  return out;
}

// The ids of the elements a commit added: those from the output's first
// free id before it on.
std::vector<std::int64_t> added_ids(const Bytes& before, const Bytes& after) {
  auto in = RvtFile::open_bytes(Bytes(before));
  auto out = RvtFile::open_bytes(Bytes(after));
  if (!in || !out) return {};
  auto first = next_free_element_id(*in);
  auto ids = element_id_set(*out);
  if (!first || !ids) return {};
  std::vector<std::int64_t> added;
  for (const std::int64_t id : (*ids)->ordered)
    if (id >= *first) added.push_back(id);
  return added;
}

struct Golden {
  const char* file;
  const char* first_round;   // SHA-256 of the bytes the first round writes
  const char* second_round;  // and of those the second writes on them
};

constexpr Golden kGolden[] = {
    {"2023_02-03_OfficeLayout.rvt",
     "947d2b3a6adea73a89709ce9a3fe39638732c0ee715561e3845cadc635bb7128",
     "5c841960e203d940f0778a024c07d1d107d96216ffcd848287239020aa2a386b"},
    {"2020_revit-elements_v20.rvt",
     "8d53c28c5628e63eaa031b1aeec58b96f3a75006702ffd638200e68c77f8593d",
     "a0e9f70d602a250b94bd08eb4bafdce528285a72c7f9496fa671c68af28d3b23"},
    {"2023_BeamsCols.rvt", "932eb75c0da0e46097686395480cd766a0fcfbf58a0d32cb319d07712906f058",
     "4f8d5bca4dd2320936a9bcd04c6f66383b155a43c9fa1e6ceaf4b5ae2ca81c19"},
};

// The first round copies each sampled free-standing instance 150 times (many
// new records behind one source); the second copies every one of those
// copies once (as many changed records in the same runs) and deletes one.
TEST(CopyRoundDigestCorpus, WritesTheBytesItWroteBefore) {
  for (const Golden& g : kGolden) {
    SCOPED_TRACE(g.file);
    const Bytes stored = writeback_testing::read_file(corpus::corpus_file(g.file));
    auto file = RvtFile::open_bytes(Bytes(stored));
    ASSERT_TRUE(file) << file.error().display();
    auto sample = writeback_testing::sample_element_records(*file, std::uint64_t{1} << 22);
    ASSERT_TRUE(sample) << sample.error().display();
    const std::vector<std::int64_t> instances = movable_instances(*file, *sample);
    ASSERT_FALSE(instances.empty());
    EditJournal first{"first", {}};
    for (const std::int64_t id : instances)
      for (int k = 1; k <= 150; ++k)
        push_edit_command(first, EditCommand{edit_op::Copy{id, 0.5 * k, 0, 0}});
    auto once = apply_edit_journal(first, Bytes(stored));
    ASSERT_TRUE(once) << once.error().display();
    EXPECT_EQ(corpus::sha256_hex(once->bytes), g.first_round) << instances.size() << " sources";

    const std::vector<std::int64_t> copies = added_ids(stored, once->bytes);
    ASSERT_GE(copies.size(), 150u);
    EditJournal second{"second", {}};
    for (std::size_t i = 0; i + 1 < copies.size(); ++i)
      push_edit_command(second, EditCommand{edit_op::Copy{copies[i], 0, 1.0, 0}});
    push_edit_command(second, EditCommand{edit_op::Delete{copies.back()}});
    auto twice = apply_edit_journal(second, once->bytes);
    ASSERT_TRUE(twice) << twice.error().display();
    EXPECT_EQ(corpus::sha256_hex(twice->bytes), g.second_round)
        << copies.size() << " copies, " << twice->applied.size() << " labels applied";
  }
}

}  // namespace
}  // namespace quelmar
