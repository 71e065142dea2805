#include "quelmar/schema/global_records.hpp"

#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include "quelmar/cfb/compound_file_writer.hpp"
#include "quelmar/container/compression.hpp"
#include "quelmar/container/reader.hpp"

namespace quelmar {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

Bytes gzip(const Bytes& data) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
  Bytes out(deflateBound(&z, data.size()) + 32);
  z.next_in = const_cast<Bytes::value_type*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

void u16(Bytes& b, std::uint16_t v) {
  b.push_back(v & 0xFF);
  b.push_back(v >> 8);
}
void u32(Bytes& b, std::uint32_t v) {
  u16(b, v & 0xFFFF);
  u16(b, v >> 16);
}

// Two classes as the tolerant schema reads them, each with three element
// references; "Other" has no field named like an id, "Keyed" has "m_id" last.
Bytes formats() {
  Bytes b;
  for (const auto& [name, tag, last] :
       {std::tuple{"Keyed", 300, "m_id"}, std::tuple{"Other", 301, "m_zz"}}) {
    const std::string_view n = name;
    u16(b, static_cast<std::uint16_t>(n.size()));
    b.insert(b.end(), n.begin(), n.end());
    u16(b, static_cast<std::uint16_t>(0x8000 | tag));
    for (const std::string_view field :
         {std::string_view("m_aa"), std::string_view("m_bb"), std::string_view(last)}) {
      u32(b, static_cast<std::uint32_t>(field.size()));
      b.insert(b.end(), field.begin(), field.end());
      b.insert(b.end(), {14, 0, 0, 0, 20, 0, 0, 0});
    }
  }
  b.resize(b.size() + 16, 0);
  return b;
}

void record(Bytes& b, std::uint16_t tag,
            std::array<std::pair<std::uint32_t, std::uint32_t>, 3> ids) {
  u16(b, tag);
  for (const auto& [f, e] : ids) {
    u32(b, f);
    u32(b, e);
  }
}

RvtFile make_file(const std::map<std::string, Bytes>& streams) {
  cfb::CompoundFileWriter writer;
  for (const auto& [path, bytes] : streams) EXPECT_TRUE(writer.write_stream(path, bytes));
  auto bytes = writer.finish();
  auto file = RvtFile::open_bytes(std::move(*bytes));
  EXPECT_TRUE(file);
  return std::move(*file);
}

Bytes global_stream(const Bytes& records, bool with_prefix = true) {
  Bytes out = with_prefix ? Bytes(8, 0) : Bytes{};
  const Bytes member = gzip(records);
  out.insert(out.end(), member.begin(), member.end());
  return out;
}

TEST(GlobalRecords, MissingStreamsBecomeDiagnostics) {
  const RvtFile none = make_file({{"Other", Bytes(4, 1)}});
  const GlobalScan a = walk_global_objects(none, WalkerLimits{});
  EXPECT_TRUE(a.records.empty());
  EXPECT_THAT(a.diagnostics,
              ElementsAre("Unable to read Formats/Latest: Stream not found: Formats/Latest"));

  const RvtFile bad_formats = make_file({{"Formats/Latest", Bytes(40, 0x11)}});
  const GlobalScan inflating = walk_global_objects(bad_formats, WalkerLimits{});
  ASSERT_EQ(inflating.diagnostics.size(), 1u);
  EXPECT_THAT(inflating.diagnostics[0], HasSubstr("Unable to inflate Formats/Latest: "));

  const RvtFile no_global = make_file({{"Formats/Latest", gzip(formats())}});
  const GlobalScan b = walk_global_objects(no_global, WalkerLimits{});
  EXPECT_THAT(b.diagnostics,
              ElementsAre("Unable to read Global/Latest: Stream not found: Global/Latest"));

  const RvtFile bad_global =
      make_file({{"Formats/Latest", gzip(formats())}, {"Global/Latest", Bytes(30, 7)}});
  const GlobalScan c = walk_global_objects(bad_global, WalkerLimits{});
  ASSERT_EQ(c.diagnostics.size(), 1u);
  EXPECT_THAT(c.diagnostics[0], HasSubstr("Unable to inflate Global/Latest: "));
}

TEST(GlobalRecords, DecodesLowConfidenceCandidatesOncePerId) {
  Bytes data(2, 0);
  record(data, 300, {{{1, 9990}, {1, 9991}, {1, 10001}}});  // score 70, id word 10001
  record(data, 301, {{{1, 9990}, {1, 9991}, {1, 10001}}});  // no id field: first reference, 9990
  record(data, 300, {{{0, 9990}, {0, 9991}, {1, 10001}}});  // score 90: too confident, not decoded
  record(data, 300, {{{1, 5}, {1, 6}, {1, 10001}}});        // id 10001 again: dropped
  data.resize(data.size() + 8, 0);
  const RvtFile file =
      make_file({{"Formats/Latest", gzip(formats())}, {"Global/Latest", global_stream(data)}});
  const GlobalScan scan = walk_global_objects(file, WalkerLimits{});
  EXPECT_TRUE(scan.diagnostics.empty());
  std::vector<std::pair<std::string, std::uint32_t>> got;
  for (const auto& r : scan.records) {
    got.emplace_back(r.class_name, r.element_id.value_or(0));
    EXPECT_LE(r.score, 79);
    EXPECT_EQ(r.fields.size(), 3u);
    EXPECT_EQ(r.end_offset, r.offset + 24);
  }
  // "Keyed" takes its id from m_id; "Other" from its first element reference.
  EXPECT_THAT(got, ElementsAre(std::pair<std::string, std::uint32_t>{"Keyed", 10001},
                               std::pair<std::string, std::uint32_t>{"Other", 9990}));
}

// The building-model conversion asks for the confident candidates, which
// become its global-stream elements; the default scan never decodes them.
TEST(GlobalRecords, DecodesTheConfidentCandidatesWhenAskedForThem) {
  Bytes data(2, 0);
  record(data, 300, {{{1, 9990}, {1, 9991}, {1, 10001}}});  // score 70: not confident
  record(data, 300, {{{0, 9990}, {0, 9991}, {1, 10002}}});  // score 90, id 10002
  record(data, 300, {{{0, 5}, {0, 6}, {1, 10002}}});        // score 90, id 10002 again: dropped
  data.resize(data.size() + 8, 0);
  const RvtFile file =
      make_file({{"Formats/Latest", gzip(formats())}, {"Global/Latest", global_stream(data)}});
  const GlobalScan confident =
      walk_global_objects(file, WalkerLimits{}, {80, std::numeric_limits<std::int64_t>::max()});
  EXPECT_TRUE(confident.diagnostics.empty());
  ASSERT_EQ(confident.records.size(), 1u);
  EXPECT_EQ(confident.records[0].class_name, "Keyed");
  EXPECT_EQ(confident.records[0].element_id, 10002u);
  EXPECT_GE(confident.records[0].score, 80);
  EXPECT_EQ(confident.records[0].fields.size(), 3u);
  // The default scan decodes the low-confidence record, never the confident one.
  const GlobalScan low = walk_global_objects(file, WalkerLimits{});
  ASSERT_FALSE(low.records.empty());
  EXPECT_EQ(low.records[0].element_id, 10001u);
  for (const GlobalRecord& r : low.records) {
    EXPECT_LE(r.score, 79);
    EXPECT_NE(r.offset, confident.records[0].offset);
  }
}

// The scan walks the member as it inflates; a member that does not end
// cleanly is scanned as it was before, from what inflates of it: records
// before the cut are found, none after it, and no diagnostic is added.
// `count` low-confidence records with ids from 10001, one every 38 bytes.
Bytes records_with_noise(std::uint32_t count) {
  Bytes data(2, 0);
  std::uint32_t seed = 1;
  for (std::uint32_t id = 1; id <= count; ++id) {
    record(data, 300, {{{1, 9990}, {1, 9991}, {1, 10000 + id}}});  // score 70
    // Noise between them, so that deflate cannot shrink them to nothing.
    for (int k = 0; k < 6; ++k) {
      seed = seed * 1103515245u + 12345u;
      data.push_back(static_cast<std::uint8_t>(seed >> 24) | 0x80);
      data.push_back(0xFF);
    }
  }
  data.resize(data.size() + 8, 0);
  return data;
}

TEST(GlobalRecords, AStreamCutInsideItsMemberGivesTheRecordsBeforeTheCut) {
  const Bytes stream = global_stream(records_with_noise(4000));
  const RvtFile whole = make_file({{"Formats/Latest", gzip(formats())}, {"Global/Latest", stream}});
  const GlobalScan all = walk_global_objects(whole, WalkerLimits{});
  EXPECT_TRUE(all.diagnostics.empty());
  ASSERT_EQ(all.records.size(), 4000u);

  Bytes cut = stream;
  cut.resize(cut.size() / 2);
  const RvtFile shortened =
      make_file({{"Formats/Latest", gzip(formats())}, {"Global/Latest", cut}});
  const GlobalScan part = walk_global_objects(shortened, WalkerLimits{});
  EXPECT_TRUE(part.diagnostics.empty());
  ASSERT_GT(part.records.size(), 1000u);
  ASSERT_LT(part.records.size(), 3000u);
  for (std::size_t k = 0; k < part.records.size(); ++k) {
    EXPECT_EQ(part.records[k].element_id, all.records[k].element_id) << k;
    EXPECT_EQ(part.records[k].offset, all.records[k].offset) << k;
    EXPECT_TRUE(part.records[k].fields == all.records[k].fields) << k;
  }
}

// A member inflates whole where its room is small beside the file, and is
// walked as it inflates otherwise: the same member in a file grown by a
// stream no scan reads is scanned the same, intact or cut.
TEST(GlobalRecords, AMemberInflatedWholeIsScannedAsOneWalkedAsItInflates) {
  const Bytes intact = global_stream(records_with_noise(4000));
  const Bytes cut(intact.begin(), intact.begin() + static_cast<std::ptrdiff_t>(intact.size() / 2));
  Bytes padding(4u << 20);
  std::uint32_t seed = 7;
  for (std::uint8_t& b : padding)
    b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
  const auto same = [](const GlobalScan& a, const GlobalScan& b) {
    if (a.diagnostics != b.diagnostics || a.records.size() != b.records.size()) return false;
    for (std::size_t k = 0; k < a.records.size(); ++k) {
      const GlobalRecord& x = a.records[k];
      const GlobalRecord& y = b.records[k];
      if (x.class_name != y.class_name || x.offset != y.offset || x.end_offset != y.end_offset ||
          x.score != y.score || x.element_id != y.element_id || !(x.fields == y.fields))
        return false;
    }
    return true;
  };
  // Whether the file's member is inflated whole: the call and the budget
  // the scan decides by, so that a budget moved past either file cannot
  // leave both scans on one path unseen.
  const auto inflated_whole = [](const RvtFile& file) {
    const auto stored = file.read_stream_payload("Global/Latest", file.limits().max_stream_bytes);
    return stored &&
           inflate_first_gzip_member_within(*stored, member_room_per_byte("Global/Latest"),
                                            whole_global_budget(file.bytes().size()));
  };
  struct Case {
    const char* name;
    const Bytes& stream;
    bool grown_inflated_whole;
    std::size_t least_records;
    std::size_t most_records;
  };
  // The member's room is over the budget of the file it nearly fills and
  // within that of the grown file; a cut member is never inflated whole,
  // its data running out.
  for (const Case& c :
       {Case{"intact", intact, true, 4000, 4000}, Case{"cut", cut, false, 1000, 3000}}) {
    const RvtFile small =
        make_file({{"Formats/Latest", gzip(formats())}, {"Global/Latest", c.stream}});
    const RvtFile grown = make_file(
        {{"Formats/Latest", gzip(formats())}, {"Global/Latest", c.stream}, {"Padding", padding}});
    EXPECT_FALSE(inflated_whole(small)) << c.name;
    EXPECT_EQ(inflated_whole(grown), c.grown_inflated_whole) << c.name;
    const GlobalScan small_scan = walk_global_objects(small, WalkerLimits{});
    EXPECT_GE(small_scan.records.size(), c.least_records) << c.name;
    EXPECT_LE(small_scan.records.size(), c.most_records) << c.name;
    EXPECT_TRUE(small_scan.diagnostics.empty()) << c.name;
    EXPECT_TRUE(same(small_scan, walk_global_objects(grown, WalkerLimits{}))) << c.name;
  }
}

TEST(GlobalRecords, StreamWithoutGzipSignatureIsADiagnostic) {
  Bytes data(2, 0);
  record(data, 300, {{{1, 9990}, {1, 9991}, {1, 10001}}});
  data.resize(data.size() + 8, 0);
  Bytes stream = global_stream(data);
  stream[8 + 2] = 0x09;  // not deflate: no 1F 8B 08 anywhere
  const RvtFile file = make_file({{"Formats/Latest", gzip(formats())}, {"Global/Latest", stream}});
  const GlobalScan scan = walk_global_objects(file, WalkerLimits{});
  // Offset 8 is tried, and there is no gzip header there.
  ASSERT_EQ(scan.diagnostics.size(), 1u);
  EXPECT_THAT(scan.diagnostics[0], HasSubstr("Unable to inflate Global/Latest: "));
}

}  // namespace
}  // namespace quelmar
