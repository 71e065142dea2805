// In-place patching over documents our writer builds (both versions) and a
// few real files. After every patch the document reopens strictly, the
// patched streams read back as a plain byte model of the same calls says,
// every other stream is unchanged, bytes outside `written()` are the input's,
// and everything written lies in the sectors the patch may touch.

#include "quelmar/cfb/compound_file_patcher.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/cfb/compound_file_writer.hpp"
#include "quelmar/cfb/test_support.hpp"
#include "quelmar/corpus/corpus.hpp"

namespace quelmar::cfb {
namespace {

using namespace testing_support;

using Bytes = std::vector<std::uint8_t>;
using Model = std::map<std::string, Bytes>;  // stream path (no leading "/") -> contents

constexpr std::uint32_t kFree = 0xFFFFFFFF;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;

std::uint32_t sector_size(std::uint16_t version) { return version == 3 ? 512 : 4096; }
std::uint32_t u32_at(const Bytes& bytes, std::uint64_t at) { return load_u32le(bytes.data() + at); }

std::string joined(const std::vector<std::string>& path) {
  std::string out;
  for (const auto& name : path) out += (out.empty() ? "" : "/") + name;
  return out;
}

// One call on the patcher, mirrored on the model.
struct Op {
  std::string path;
  std::uint64_t at = 0;   // the new length, or where the bytes go
  std::size_t bytes = 0;  // 0: set the length to `at`; else write this many bytes at `at`
  std::uint32_t seed = 7;
};
Op resize(std::string path, std::uint64_t length) { return {std::move(path), length}; }
Op write_at(std::string path, std::uint64_t offset, std::size_t n, std::uint32_t seed = 7) {
  return {std::move(path), offset, n, seed};
}

std::expected<void, CfbError> apply(CompoundFilePatcher& patcher, const Op& op) {
  if (op.bytes == 0) return patcher.set_length(op.path, op.at);
  return patcher.write(op.path, op.at, pattern(op.bytes, op.seed));
}

void apply(Model& model, const Op& op) {
  Bytes& s = model[op.path];
  if (op.bytes == 0) {
    s.resize(op.at);
    return;
  }
  const Bytes data = pattern(op.bytes, op.seed);
  std::copy(data.begin(), data.end(), s.begin() + static_cast<std::ptrdiff_t>(op.at));
}

Model read_streams(const CompoundFile& file) {
  Model out;
  for (const EntryInfo& e : file.walk()) {
    if (e.kind != EntryKind::Stream) continue;
    auto bytes = read_all(file, joined(e.path));
    EXPECT_TRUE(bytes.has_value()) << joined(e.path);
    out[joined(e.path)] = bytes.value_or(Bytes{});
  }
  return out;
}

// Documents ------------------------------------------------------------------

// Root: "Small" (100 bytes, mini stream), "Empty" (0), "Big" (5,000),
// "Other" (20,000), storage "Store" with "Inner" (6,000).
// Entry ids as our writer numbers them: the root, then each storage's
// children in MS-CFB order (shorter names first).
constexpr std::uint32_t kBigId = 1, kOtherId = 3, kInnerId = 6;

Bytes basic_document(std::uint16_t version) {
  CompoundFileWriter writer(version);
  EXPECT_TRUE(writer.write_stream("Small", pattern(100, 1)).has_value());
  EXPECT_TRUE(writer.write_stream("Empty", {}).has_value());
  EXPECT_TRUE(writer.write_stream("Big", pattern(5000, 2)).has_value());
  EXPECT_TRUE(writer.write_stream("Other", pattern(20000, 3)).has_value());
  EXPECT_TRUE(writer.write_stream("Store/Inner", pattern(6000, 4)).has_value());
  return finish(writer);
}

// The length of "Big" that fills a document with `fat_sectors` FAT sectors
// to 9 sectors short of what they cover (our writer adds a mini FAT, a
// directory and a mini stream sector).
std::uint64_t nearly_full_big(std::uint16_t version, std::uint64_t fat_sectors) {
  const std::uint64_t ss = sector_size(version);
  return (fat_sectors * (ss / 4) - fat_sectors - 3 - 9) * ss;
}

Bytes nearly_full_fat(std::uint16_t version, std::uint64_t fat_sectors) {
  CompoundFileWriter writer(version);
  EXPECT_TRUE(writer.write_stream("Small", pattern(100, 1)).has_value());
  EXPECT_TRUE(
      writer.write_stream("Big", pattern(nearly_full_big(version, fat_sectors), 2)).has_value());
  auto bytes = finish(writer);
  EXPECT_EQ(u32_at(bytes, 44), fat_sectors);
  EXPECT_EQ(u32_at(bytes, 72), 0u);
  return bytes;
}

enum class Fixture { Basic, FatNearlyFull, HeaderDifatNearlyFull };

Bytes make(Fixture fixture, std::uint16_t version) {
  switch (fixture) {
    case Fixture::Basic: return basic_document(version);
    case Fixture::FatNearlyFull: return nearly_full_fat(version, 1);
    // The header lists 109 FAT sectors: over 7 MB at 512-byte sectors.
    case Fixture::HeaderDifatNearlyFull: return nearly_full_fat(version, 109);
  }
  return {};
}

Bytes patched(Bytes input, const std::vector<Op>& ops) {
  auto patcher = CompoundFilePatcher::open(std::move(input));
  EXPECT_TRUE(patcher.has_value()) << patcher.error().message;
  if (!patcher) return {};
  for (const Op& op : ops) {
    auto r = apply(*patcher, op);
    EXPECT_TRUE(r.has_value()) << op.path << ": " << r.error().message;
  }
  return std::move(*patcher).finish().value();
}

// Checks ---------------------------------------------------------------------

// The FAT, DIFAT and directory sectors a document lists, read straight from
// its header and chains (not through the reader).
struct RawTables {
  std::vector<std::uint32_t> fat_sectors;
  std::set<std::uint32_t> difat_sectors;
  std::set<std::uint32_t> directory_sectors;

  explicit RawTables(const Bytes& bytes) {
    const std::uint32_t ss = 1u << load_u16le(bytes.data() + 30);
    const std::uint32_t per = ss / 4;
    auto at = [&](std::uint32_t s) { return (std::uint64_t{s} + 1) * ss; };
    for (int i = 0; i < 109; ++i)
      if (u32_at(bytes, 76 + 4 * i) != kFree) fat_sectors.push_back(u32_at(bytes, 76 + 4 * i));
    std::uint32_t d = u32_at(bytes, 68);
    for (std::uint32_t k = 0; k < u32_at(bytes, 72); ++k) {
      difat_sectors.insert(d);
      for (std::uint32_t i = 0; i + 1 < per; ++i)
        if (u32_at(bytes, at(d) + 4 * i) != kFree)
          fat_sectors.push_back(u32_at(bytes, at(d) + 4 * i));
      d = u32_at(bytes, at(d) + 4 * (per - 1));
    }
    for (std::uint32_t s = u32_at(bytes, 48); s != kEndOfChain && directory_sectors.size() < 1000;
         s = u32_at(bytes, at(fat_sectors.at(s / per)) + 4 * (s % per)))
      directory_sectors.insert(s);
  }
};

// The sectors that hold a stream's bytes.
std::set<std::uint32_t> sectors_of(const CompoundFile& file, const std::string& path) {
  std::set<std::uint32_t> out;
  auto extents = file.stream_extents(path);
  EXPECT_TRUE(extents.has_value()) << path;
  const std::uint32_t ss = file.sector_size();
  for (const ByteExtent& e : extents.value_or(std::vector<ByteExtent>{}))
    for (std::uint64_t at = e.offset; at < e.offset + e.length; at = (at / ss + 1) * ss)
      out.insert(static_cast<std::uint32_t>(at / ss - 1));
  return out;
}

// A stream's extents, or none when its chain is broken.
std::vector<ByteExtent> extents_of(const CompoundFile& file, const std::string& path) {
  return file.stream_extents(path).value_or(std::vector<ByteExtent>{});
}

// `written` is sorted and merged, covers the appended tail, and outside it
// the output holds the input's bytes.
void expect_only_written_differ(const Bytes& input, const Bytes& output,
                                const std::vector<ByteExtent>& written) {
  ASSERT_GE(output.size(), input.size());
  for (std::size_t i = 0; i < written.size(); ++i) {
    EXPECT_GT(written[i].length, 0u);
    EXPECT_LE(written[i].offset + written[i].length, output.size());
    if (i > 0) {
      EXPECT_LT(written[i - 1].offset + written[i - 1].length, written[i].offset);
    }
  }
  std::uint64_t from = 0;
  auto same_until = [&](std::uint64_t to) {
    EXPECT_LE(to, std::max<std::uint64_t>(from, input.size())) << "appended bytes not reported";
    const std::uint64_t end = std::min<std::uint64_t>(to, input.size());
    if (from < end) {
      EXPECT_TRUE(std::equal(input.begin() + from, input.begin() + end, output.begin() + from))
          << "bytes in [" << from << ", " << end << ") changed but are not reported";
    }
  };
  for (const ByteExtent& w : written) {
    same_until(w.offset);
    from = w.offset + w.length;
  }
  same_until(output.size());
}

// Everything written lies in the header's first 512 bytes, a FAT or DIFAT
// sector, the start and size fields of a rewritten stream's directory entry,
// a sector a rewritten stream had or has, or the appended tail.
void expect_writes_confined(const Bytes& input, const Bytes& output,
                            const std::vector<ByteExtent>& written, const CompoundFile& before,
                            const CompoundFile& after, const std::set<std::string>& rewritten) {
  const RawTables tables(output);
  const std::uint32_t ss = before.sector_size();
  std::set<std::uint32_t> stream_sectors;
  std::set<std::string> names;
  for (const std::string& path : rewritten) {
    stream_sectors.merge(sectors_of(before, path));
    stream_sectors.merge(sectors_of(after, path));
    names.insert(path.substr(path.rfind('/') + 1));
  }
  auto entry_name = [&](std::uint64_t entry_at) {
    std::string name;
    for (std::uint64_t i = 0; i + 2 < load_u16le(output.data() + entry_at + 64); i += 2)
      name += static_cast<char>(output[entry_at + i]);
    return name;
  };
  for (const ByteExtent& w : written) {
    for (std::uint64_t at = w.offset;
         at < std::min<std::uint64_t>(w.offset + w.length, input.size());) {
      const std::uint64_t end = std::min(
          {w.offset + w.length, (at / ss + 1) * ss, static_cast<std::uint64_t>(input.size())});
      if (at < ss) {
        EXPECT_LE(end, 512u) << "write past the header at " << at;
      } else {
        const auto s = static_cast<std::uint32_t>(at / ss - 1);
        const std::uint64_t in_sector = at % ss;
        const bool table =
            std::count(tables.fat_sectors.begin(), tables.fat_sectors.end(), s) > 0 ||
            tables.difat_sectors.contains(s);
        const bool entry_fields = tables.directory_sectors.contains(s) && in_sector % 128 >= 116 &&
                                  (end - 1) / 128 == at / 128 &&
                                  names.contains(entry_name(at - in_sector % 128));
        EXPECT_TRUE(table || entry_fields || stream_sectors.contains(s))
            << "write at " << at << " in sector " << s << " belongs to nothing patched";
      }
      at = end;
    }
  }
}

// Patches `input` with `ops` and checks everything the patcher promises.
// Gives the output and what it reported written.
void check_patch(const Bytes& input, const std::vector<Op>& ops, Bytes* output = nullptr,
                 std::vector<ByteExtent>* written_out = nullptr) {
  const bool strict = CompoundFile::open(SharedBytes(input), Validation::Strict).has_value();
  auto before = CompoundFile::open(SharedBytes(input));
  ASSERT_TRUE(before.has_value()) << before.error().message;
  Model model = read_streams(*before);
  std::set<std::string> rewritten;

  auto patcher = CompoundFilePatcher::open(Bytes(input));
  ASSERT_TRUE(patcher.has_value()) << patcher.error().message;
  for (const Op& op : ops) {
    auto r = apply(*patcher, op);
    ASSERT_TRUE(r.has_value()) << op.path << ": " << r.error().message;
    apply(model, op);
    rewritten.insert(op.path);
  }
  const std::vector<ByteExtent> written = patcher->written();
  const CompoundFilePatcher::Baseline baseline = patcher->baseline();
  auto result = std::move(*patcher).finish();
  ASSERT_TRUE(result.has_value()) << result.error().message;
  const Bytes bytes = std::move(*result);

  ASSERT_NO_FATAL_FAILURE(expect_only_written_differ(input, bytes, written));
  auto after =
      CompoundFile::open(SharedBytes(bytes), strict ? Validation::Strict : Validation::Tolerant);
  ASSERT_TRUE(after.has_value()) << after.error().message;
  EXPECT_EQ(read_streams(*after), model);
  // The patcher's own check passes, and the layouts it took over from the
  // input are the ones a fresh walk of the output makes.
  auto checked = CompoundFilePatcher::open_patched(SharedBytes(bytes), baseline);
  ASSERT_TRUE(checked.has_value()) << checked.error().message;
  for (const EntryInfo& e : after->walk()) {
    if (e.kind != EntryKind::Stream) continue;
    EXPECT_EQ(extents_of(*checked, joined(e.path)), extents_of(*after, joined(e.path)))
        << joined(e.path);
  }
  EXPECT_EQ(read_streams(*checked), model);
  const std::vector<std::string> names(rewritten.begin(), rewritten.end());
  EXPECT_EQ(first_stream_touched(*before, *after, written, names), std::nullopt);
  expect_writes_confined(input, bytes, written, *before, *after, rewritten);
  if (output) *output = bytes;
  if (written_out) *written_out = written;
}

// Grow, shrink and write -------------------------------------------------------

// What a case expects of the header, where the versions differ.
struct PerVersion {
  std::uint32_t v3 = 0, v4 = 0;
  std::uint32_t operator()(std::uint16_t version) const { return version == 3 ? v3 : v4; }
};

struct PatchCase {
  const char* behaviour;
  std::vector<std::uint16_t> versions = {3, 4};
  Fixture fixture = Fixture::Basic;
  std::vector<Op> setup = {};  // patched and finished first: the input the case starts from
  std::vector<Op> ops = {};
  // For the nearly full fixtures: "Big" grows this many sectors past the
  // length that fills the fixture, and bytes are written across its old end.
  std::uint32_t sectors_past_fill = 0;
  bool file_grows = false;
  PerVersion fat_sectors_added = {};
  std::uint32_t difat_sectors_after = 0;
};

// One case on one compound-file version.
struct VersionedCase {
  PatchCase c;
  std::uint16_t version;
};

std::vector<VersionedCase> on_their_versions(std::initializer_list<PatchCase> cases) {
  std::vector<VersionedCase> out;
  for (const PatchCase& c : cases)
    for (std::uint16_t version : c.versions) out.push_back({c, version});
  return out;
}

std::vector<Op> ops_for(const PatchCase& c, std::uint16_t version) {
  std::vector<Op> ops = c.ops;
  if (c.sectors_past_fill) {
    const std::uint64_t fill =
        nearly_full_big(version, c.fixture == Fixture::HeaderDifatNearlyFull ? 109 : 1);
    ops.push_back(resize("Big", fill + std::uint64_t{c.sectors_past_fill} * sector_size(version)));
    ops.push_back(write_at("Big", fill - 10, 5000));
  }
  return ops;
}

class Patching : public testing::TestWithParam<VersionedCase> {};

TEST_P(Patching, ReopensStrictlyWithOnlyThePatchedStreamsChanged) {
  const auto& [c, version] = GetParam();
  const Bytes input = patched(make(c.fixture, version), c.setup);
  Bytes output;
  ASSERT_NO_FATAL_FAILURE(check_patch(input, ops_for(c, version), &output));
  EXPECT_EQ(output.size() > input.size(), c.file_grows);
  EXPECT_EQ(u32_at(output, 44), u32_at(input, 44) + c.fat_sectors_added(version));
  EXPECT_EQ(u32_at(output, 72), c.difat_sectors_after);
}

// Sectors: 512 bytes in version 3, 4,096 in version 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, Patching,
    testing::ValuesIn(on_their_versions({
        // "Big" first leaves its own bytes past 5,000 in its last sector,
        // which growing again must clear.
        PatchCase{.behaviour = "GrowWithinTheLastSector",
                  .setup = {resize("Big", 5100), write_at("Big", 5000, 100), resize("Big", 5000)},
                  .ops = {resize("Big", 5100)}},
        PatchCase{.behaviour = "GrowByAppending",
                  .ops = {resize("Big", 30000), write_at("Big", 29000, 1000)},
                  .file_grows = true},
        PatchCase{.behaviour = "GrowIntoSectorsFreedByTheSamePatch",
                  .ops = {resize("Other", 4096), resize("Big", 12000)}},
        // The freed sectors still hold the old bytes of "Other".
        PatchCase{.behaviour = "GrowIntoSectorsTheInputMarksFree",
                  .setup = {resize("Other", 4096)},
                  .ops = {resize("Big", 12000)}},
        // 32 sectors free, 108 wanted: a version 3 file passes the 128
        // sectors one FAT sector covers.
        PatchCase{.behaviour = "GrowThroughFreeSectorsThenAppend",
                  .setup = {resize("Other", 4096)},
                  .ops = {resize("Big", 60000), write_at("Big", 100, 59000)},
                  .file_grows = true,
                  .fat_sectors_added = {.v3 = 1}},
        PatchCase{.behaviour = "GrowNeedingAFatSector",
                  .fixture = Fixture::FatNearlyFull,
                  .sectors_past_fill = 20,
                  .file_grows = true,
                  .fat_sectors_added = {.v3 = 1, .v4 = 1}},
        // 109 FAT sectors fill the header's slots: 112 need a DIFAT sector.
        // (At 4,096-byte sectors that fixture would be 457 MB.)
        PatchCase{.behaviour = "GrowNeedingADifatSector",
                  .versions = {3},
                  .fixture = Fixture::HeaderDifatNearlyFull,
                  .sectors_past_fill = 300,
                  .file_grows = true,
                  .fat_sectors_added = {.v3 = 3},
                  .difat_sectors_after = 1},
        PatchCase{.behaviour = "Shrink", .ops = {resize("Other", 9000)}},
        PatchCase{.behaviour = "CutToJustAboveTheCutoff", .ops = {resize("Other", 4097)}},
        PatchCase{.behaviour = "CutToTheCutoff", .ops = {resize("Other", 4096)}},
        PatchCase{.behaviour = "CutToNothing", .ops = {resize("Other", 0)}},
        PatchCase{.behaviour = "GrowFromNothing",
                  .ops = {resize("Empty", 5000), write_at("Empty", 0, 5000)},
                  .file_grows = true},
        PatchCase{.behaviour = "ShrinkThenGrowBackTheSameStream",
                  .ops = {resize("Other", 5000), resize("Other", 20000)}},
        PatchCase{.behaviour = "WriteAcrossSectorsWithoutResizing",
                  .ops = {write_at("Other", 500, 1100), write_at("Other", 4000, 5000),
                          write_at("Other", 19999, 1)}},
        PatchCase{.behaviour = "GrowAStreamInAStorage",
                  .ops = {resize("Store/Inner", 9000), write_at("Store/Inner", 8000, 1000)},
                  .file_grows = true},
        PatchCase{.behaviour = "SeveralStreamsAtOnce",
                  .ops = {resize("Other", 4500), resize("Big", 14000), resize("Store/Inner", 30000),
                          write_at("Big", 13000, 1000, 8), write_at("Store/Inner", 0, 30000, 9),
                          write_at("Other", 4000, 500, 10)},
                  .file_grows = true},
    })),
    [](const testing::TestParamInfo<VersionedCase>& info) {
      return std::string(info.param.c.behaviour) + "V" + std::to_string(info.param.version);
    });

TEST(Patching, FreedSectorsAreReusedBeforeTheFileGrows) {
  const Bytes input = patched(basic_document(3), {resize("Other", 4096)});
  auto before = CompoundFile::open(SharedBytes(input)).value();
  const auto freed = sectors_of(*CompoundFile::open(SharedBytes(basic_document(3))), "Other");
  Bytes output;
  ASSERT_NO_FATAL_FAILURE(check_patch(input, {resize("Big", 12000)}, &output));
  auto after = CompoundFile::open(SharedBytes(output)).value();
  const auto was = sectors_of(before, "Big");
  for (std::uint32_t s : sectors_of(after, "Big"))
    EXPECT_TRUE(was.contains(s) || freed.contains(s)) << "sector " << s;
  EXPECT_GT(after.stream_extents("Big")->size(), 1u);  // no longer one run
}

TEST(Patching, WritableExtentsAreTheSectorsAWriteFills) {
  // A stream grown into freed sectors lies in several runs: the extents
  // given out for a range across them, filled by the caller, make the
  // document a write of the same bytes makes, and count as written just the
  // same.
  const Bytes input = patched(basic_document(3), {resize("Other", 4096)});
  const auto patch = [&](bool by_spans) {
    auto patcher = CompoundFilePatcher::open(Bytes(input)).value();
    EXPECT_TRUE(patcher.set_length("Big", 12000).has_value());
    const Bytes data = pattern(9000, 3);
    if (by_spans) {
      auto extents = patcher.writable_extents("Big", 1500, data.size());
      EXPECT_TRUE(extents.has_value());
      EXPECT_GT(extents->size(), 1u);
      std::size_t done = 0;
      for (const ByteExtent& e : *extents) {
        const std::span<std::uint8_t> span = patcher.bytes_at(e);
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(done), span.size(), span.begin());
        done += span.size();
      }
      EXPECT_EQ(done, data.size());
    } else {
      EXPECT_TRUE(patcher.write("Big", 1500, data).has_value());
    }
    const auto written = patcher.written();
    return std::pair(std::move(patcher).finish().value(), written);
  };
  const auto [by_spans, spans_written] = patch(true);
  const auto [by_write, write_written] = patch(false);
  EXPECT_TRUE(by_spans == by_write);
  EXPECT_EQ(spans_written, write_written);
  // Past the stream's end nothing is given out.
  auto patcher = CompoundFilePatcher::open(Bytes(input)).value();
  EXPECT_FALSE(patcher.writable_extents("Big", 11000, 5000).has_value());
  EXPECT_FALSE(patcher.writable_extents("Missing", 0, 10).has_value());
}

TEST(Patching, AVersion3SizeHighWordLeftByAnOldWriterIsCleared) {
  Bytes input = basic_document(3);
  Layout layout{input};
  store_u32le(layout.entry(kBigId) + 124, 0xDEAD);
  ASSERT_EQ(load_u16le(layout.entry(kBigId)), u'B');
  ASSERT_FALSE(CompoundFile::open(SharedBytes(input), Validation::Strict).has_value());
  Bytes output;
  ASSERT_NO_FATAL_FAILURE(check_patch(input, {resize("Big", 6000)}, &output));
  EXPECT_TRUE(CompoundFile::open(SharedBytes(output), Validation::Strict).has_value());
}

// Refusals ---------------------------------------------------------------------

struct ErrorCase {
  const char* behaviour;
  std::uint16_t version;
  Op op;
  std::string message;
};

class PatchRefusal : public testing::TestWithParam<ErrorCase> {};

// A refused call after a good one leaves the patcher as the good one left it.
TEST_P(PatchRefusal, FailsWithItsMessageAndChangesNothing) {
  const ErrorCase& c = GetParam();
  const Bytes input = basic_document(c.version);
  const Op good = write_at("Other", 10, 10);
  auto patcher = CompoundFilePatcher::open(Bytes(input)).value();
  ASSERT_TRUE(apply(patcher, good).has_value());
  const std::vector<ByteExtent> written = patcher.written();
  auto r = apply(patcher, c.op);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, c.message);
  EXPECT_EQ(patcher.written(), written);
  EXPECT_EQ(std::move(patcher).finish().value(), patched(input, {good}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PatchRefusal,
    testing::Values(
        ErrorCase{"GrowAMiniStream", 3, resize("Small", 5000), "Small: stored in the mini stream"},
        ErrorCase{"WriteAMiniStream", 4, write_at("Small", 0, 1),
                  "Small: stored in the mini stream"},
        ErrorCase{"ShrinkBelowTheCutoff", 3, resize("Big", 4095),
                  "Big: stored in the mini stream at a length of 4095"},
        ErrorCase{"GrowAnEmptyStreamBelowTheCutoff", 4, resize("Empty", 10),
                  "Empty: stored in the mini stream at a length of 10"},
        ErrorCase{"MissingPath", 3, resize("Nope", 5000), "Nope: no such entry"},
        ErrorCase{"PathThroughAStream", 3, resize("Big/x", 5000), "Big/x: no such entry"},
        ErrorCase{"Storage", 4, resize("Store", 5000), "Store: not a stream"},
        ErrorCase{"Root", 3, write_at("/", 0, 1), "/: not a stream"},
        ErrorCase{"WritePastTheLength", 3, write_at("Big", 4995, 10),
                  "Big: writing 10 bytes at 4995 goes past its length of 5000"},
        ErrorCase{"WriteFarPastTheLength", 4, write_at("Big", 1ULL << 40, 1),
                  "Big: writing 1 bytes at 1099511627776 goes past its length of 5000"},
        ErrorCase{"Version3StreamOver2GiB", 3, resize("Big", 0x80000001ULL),
                  "Big: a length of 2147483649 is more than version 3 allows"},
        ErrorCase{"Version4StreamOver1TiB", 4, resize("Big", (1ULL << 40) + 1),
                  "Big: a length of 1099511627777 is more than version 4 allows"}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return info.param.behaviour; });

// Documents the tolerant reader opens but the patcher cannot patch safely;
// the caller falls back to the full writer, with its bytes handed back.
struct OpenRefusal {
  const char* behaviour;
  std::function<void(Bytes&)> damage;
  std::string message;
};

class PatcherOpenRefusal : public testing::TestWithParam<OpenRefusal> {};

TEST_P(PatcherOpenRefusal, GivesTheBytesBack) {
  const OpenRefusal& c = GetParam();
  Bytes input = basic_document(3);
  c.damage(input);
  ASSERT_TRUE(CompoundFile::open(SharedBytes(input)).has_value());
  Bytes bytes = input;
  auto patcher = CompoundFilePatcher::open(std::move(bytes));
  ASSERT_FALSE(patcher.has_value());
  EXPECT_EQ(patcher.error().message, c.message);
  EXPECT_EQ(bytes, input);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PatcherOpenRefusal,
    testing::Values(
        // "Inner" starts where "Other" does: a tolerant reader only sees a
        // chain longer than Inner's length.
        OpenRefusal{"TwoStreamsShareSectors",
                    [](Bytes& b) {
                      Layout l{b};
                      store_u32le(l.entry(kInnerId) + 116, l.entry_start(kOtherId));
                    },
                    "Sector 15 is used twice (the second time by stream 'Store/Inner')"},
        OpenRefusal{"FileEndsInsideASector", [](Bytes& b) { b.resize(b.size() + 100); },
                    "The file of 34916 bytes ends inside a sector; it cannot be patched in place"},
        OpenRefusal{"BrokenChain",
                    [](Bytes& b) {
                      Layout l{b};
                      store_u64le(l.entry(kOtherId) + 120, 30000);
                    },
                    "Other: Stream 'Other' chain ends after 40 of its 59 sectors"},
        // Slot 2 lists a FAT sector the file does not need, past an empty slot 1.
        OpenRefusal{"EmptyDifatSlotBeforeAListedOne",
                    [](Bytes& b) {
                      Layout l{b};
                      l.set_header_u32(76 + 8, l.entry_start(kBigId));
                    },
                    "DIFAT slot 1 is empty but a later one lists a FAT sector"},
        OpenRefusal{"FileLongerThanItsFat", [](Bytes& b) { b.resize(b.size() + 100 * 512); },
                    "The FAT covers 128 of the file's 167 sectors"}),
    [](const testing::TestParamInfo<OpenRefusal>& info) { return info.param.behaviour; });

// Extents and the untouched-stream proof ------------------------------------------

// The patcher's check of what it wrote ------------------------------------------

// The FAT entry of sector `s` in a document whose FAT sectors need not be
// consecutive (a patch appends them).
std::uint8_t* fat_entry(Bytes& bytes, std::uint32_t s) {
  const RawTables tables(bytes);
  const std::uint32_t ss = 1u << load_u16le(bytes.data() + 30);
  return bytes.data() + (std::uint64_t{tables.fat_sectors.at(s / (ss / 4))} + 1) * ss +
         4ULL * (s % (ss / 4));
}

// Sectors of a stream in chain order.
std::vector<std::uint32_t> chain_of(const CompoundFile& file, const std::string& path) {
  std::vector<std::uint32_t> out;
  const std::uint32_t ss = file.sector_size();
  for (const ByteExtent& e : extents_of(file, path))
    for (std::uint64_t at = e.offset; at < e.offset + e.length; at += ss)
      out.push_back(static_cast<std::uint32_t>(at / ss - 1));
  return out;
}

// A good patch ("Other" cut short, "Big" grown into the freed sectors and
// past the end of the file), its output then damaged as a faulty patcher
// could leave it: the check of the output must refuse every one.
struct Damage {
  const char* behaviour;
  // Given the output and its honest reading.
  std::function<void(Bytes&, const CompoundFile&)> damage;
  std::string message;
};

class PatchCheck : public testing::TestWithParam<Damage> {};

TEST_P(PatchCheck, RefusesADamagedPatch) {
  const Damage& c = GetParam();
  auto patcher = CompoundFilePatcher::open(basic_document(3)).value();
  ASSERT_TRUE(patcher.set_length("Other", 4096).has_value());
  ASSERT_TRUE(patcher.set_length("Big", 40000).has_value());
  ASSERT_TRUE(patcher.write("Big", 30000, pattern(10000, 5)).has_value());
  const CompoundFilePatcher::Baseline baseline = patcher.baseline();
  Bytes bytes = std::move(patcher).finish().value();
  ASSERT_TRUE(CompoundFilePatcher::open_patched(SharedBytes(bytes), baseline).has_value());
  const auto honest = CompoundFile::open(SharedBytes(bytes)).value();
  c.damage(bytes, honest);
  auto checked = CompoundFilePatcher::open_patched(SharedBytes(bytes), baseline);
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error().message, c.message);
}

// Sectors after the patch: 0 the FAT, 5..14, 23..54 and 67..103 "Big"
// (the middle part freed from "Other", the last appended), 15..22 "Other",
// 55..66 "Store/Inner"; none is free. A damage that needs a free sector
// adds sector 104 at the end.
void add_sectors(Bytes& b, std::size_t n) { b.resize(b.size() + n * 512); }
void add_sector(Bytes& b) { add_sectors(b, 1); }

INSTANTIATE_TEST_SUITE_P(
    Cases, PatchCheck,
    testing::Values(
        Damage{"ChainLoopsBack",
               [](Bytes& b, const CompoundFile& f) {
                 const auto big = chain_of(f, "Big");
                 store_u32le(fat_entry(b, big[60]), big[3]);
               },
               "Big: Stream 'Big' chain includes duplicate sector index 8"},
        // Its last sector is the last of "Store/Inner" instead of 103.
        Damage{"ChainRunsIntoAnotherStream",
               [](Bytes& b, const CompoundFile& f) {
                 const auto big = chain_of(f, "Big");
                 store_u32le(fat_entry(b, big[big.size() - 2]), chain_of(f, "Store/Inner").back());
               },
               "Sector 66 is used twice (the second time by stream 'Store/Inner')"},
        Damage{"ChainEndsEarly",
               [](Bytes& b, const CompoundFile& f) {
                 store_u32le(fat_entry(b, chain_of(f, "Big")[60]), kEndOfChain);
               },
               "Big: Stream 'Big' chain ends after 61 of its 79 sectors"},
        Damage{"FreeSectorInTheChain",
               [](Bytes& b, const CompoundFile& f) {
                 store_u32le(fat_entry(b, chain_of(f, "Big")[60]), kFree);
               },
               "Big: Stream 'Big' chain includes invalid sector index 4294967295"},
        Damage{"LastSectorNotEnded",
               [](Bytes& b, const CompoundFile& f) {
                 add_sector(b);
                 store_u32le(fat_entry(b, chain_of(f, "Big").back()), 104);
               },
               "FAT entry 0x68 of sector 103 is wrong: the last sector of a stream needs "
               "ENDOFCHAIN"},
        Damage{"SectorInUseByNothing",
               [](Bytes& b, const CompoundFile&) {
                 add_sector(b);
                 store_u32le(fat_entry(b, 104), kEndOfChain);
               },
               "FAT entry 0xfffffffe of sector 104 is wrong: no structure uses the sector"},
        Damage{"UsedSectorMarkedFree",
               [](Bytes& b, const CompoundFile&) {
                 Layout l{b};
                 store_u32le(fat_entry(b, l.entry_start(0)), kFree);  // the mini stream's
               },
               "FAT entry 0xffffffff of sector 4 is wrong: the sector is in use"},
        Damage{"FileLongerThanItsFat", [](Bytes& b, const CompoundFile&) { add_sectors(b, 30); },
               "The FAT covers 128 of the file's 134 sectors"},
        Damage{"FatSectorUnmarked",
               [](Bytes& b, const CompoundFile&) {
                 store_u32le(fat_entry(b, RawTables(b).fat_sectors.back()), kEndOfChain);
               },
               "FAT sector 0 is not marked as a FAT sector"},
        Damage{"SectorMarkedAsAnUnlistedFatSector",
               [](Bytes& b, const CompoundFile&) {
                 add_sector(b);
                 store_u32le(fat_entry(b, 104), 0xFFFFFFFD);
               },
               "FAT entry 0xfffffffd of sector 104 is wrong: the DIFAT lists no such FAT "
               "sector"}),
    [](const testing::TestParamInfo<Damage>& info) { return info.param.behaviour; });

// A change the patcher did not report is not hidden from its check: a stream
// the patch left alone, moved to another sector, reads from there.
TEST(PatchCheck, SeesAnUntouchedStreamMoved) {
  auto patcher = CompoundFilePatcher::open(basic_document(4)).value();
  ASSERT_TRUE(patcher.set_length("Big", 40000).has_value());
  const CompoundFilePatcher::Baseline baseline = patcher.baseline();
  Bytes bytes = std::move(patcher).finish().value();
  const auto honest = CompoundFile::open(SharedBytes(bytes)).value();
  const auto other = chain_of(honest, "Other");
  // Its last sector moved past the end of the file, where a new one is added.
  const auto moved = static_cast<std::uint32_t>(bytes.size() / 4096 - 1);
  bytes.resize(bytes.size() + 4096);
  store_u32le(fat_entry(bytes, other[other.size() - 2]), moved);
  store_u32le(fat_entry(bytes, moved), kEndOfChain);
  store_u32le(fat_entry(bytes, other.back()), kFree);
  const auto fresh = CompoundFile::open(SharedBytes(bytes)).value();
  auto checked = CompoundFilePatcher::open_patched(SharedBytes(bytes), baseline);
  ASSERT_TRUE(checked.has_value()) << checked.error().message;
  EXPECT_NE(extents_of(*checked, "Other"), extents_of(honest, "Other"));
  EXPECT_EQ(extents_of(*checked, "Other"), extents_of(fresh, "Other"));
}

class PatcherBothVersions : public testing::TestWithParam<std::uint16_t> {};

TEST_P(PatcherBothVersions, StreamExtentsHoldExactlyTheStreamsBytes) {
  // After the patch "Big" lies in sectors freed from "Other" and in its own.
  const Bytes bytes =
      patched(basic_document(GetParam()), {resize("Other", 4096), resize("Big", 12000)});
  auto file = CompoundFile::open(SharedBytes(bytes), Validation::Strict);
  ASSERT_TRUE(file.has_value()) << file.error().message;
  for (const std::string path : {"Small", "Empty", "Big", "Other", "Store/Inner"}) {
    auto extents = file->stream_extents(path);
    ASSERT_TRUE(extents.has_value()) << extents.error().message;
    Bytes gathered;
    for (const ByteExtent& e : *extents)
      gathered.insert(gathered.end(), bytes.begin() + e.offset,
                      bytes.begin() + e.offset + e.length);
    EXPECT_EQ(gathered, read_all(*file, path).value()) << path;
  }
  EXPECT_FALSE(file->stream_extents("Store").has_value());
  EXPECT_FALSE(file->stream_extents("Nope").has_value());
}

TEST_P(PatcherBothVersions, StreamExtentsOfABrokenChainAreAnError) {
  Bytes bytes = basic_document(GetParam());
  Layout l{bytes};
  store_u64le(l.entry(kOtherId) + 120, 1'000'000);
  auto file = CompoundFile::open(SharedBytes(bytes));
  ASSERT_TRUE(file.has_value());
  EXPECT_FALSE(file->stream_extents("Other").has_value());
}

TEST_P(PatcherBothVersions, TouchedStreamsAreFound) {
  const Bytes input = basic_document(GetParam());
  auto patcher = CompoundFilePatcher::open(Bytes(input)).value();
  ASSERT_TRUE(patcher.set_length("Big", 30000).has_value());
  std::vector<ByteExtent> written = patcher.written();
  const Bytes output = std::move(patcher).finish().value();
  auto before = CompoundFile::open(SharedBytes(input)).value();
  auto after = CompoundFile::open(SharedBytes(output)).value();
  const std::vector<std::string> big = {"/BIG"};  // names match as lookups do
  EXPECT_EQ(first_stream_touched(before, after, written, big), std::nullopt);
  EXPECT_EQ(first_stream_touched(before, after, written, {}), "Big");

  // A write reported over one byte of "Store/Inner" is caught.
  const ByteExtent inner = before.stream_extents("Store/Inner")->back();
  written.push_back({inner.offset + inner.length - 1, 1});
  EXPECT_EQ(first_stream_touched(before, after, written, big), "Store/Inner");

  // So is one over a stream in the mini stream.
  written.pop_back();
  written.push_back({before.stream_extents("Small")->front().offset + 50, 1});
  EXPECT_EQ(first_stream_touched(before, after, written, big), "Small");

  // And a document that lists other entries.
  CompoundFileWriter writer = CompoundFileWriter::from_existing(before);
  ASSERT_TRUE(writer.write_stream("Extra", pattern(10, 5)).has_value());
  auto extended = CompoundFile::open(SharedBytes(finish(writer))).value();
  EXPECT_EQ(first_stream_touched(before, extended, {}, {}), "Extra");
}

INSTANTIATE_TEST_SUITE_P(Versions, PatcherBothVersions, testing::Values(3, 4));

// Real files ----------------------------------------------------------------------

// The three smallest corpus files of each CFB version there is.
std::vector<std::string> small_files_by_version() {
  std::map<std::uint16_t, std::vector<std::pair<std::uintmax_t, std::string>>> by_version;
  for (const std::string& name : corpus::corpus_files()) {
    std::ifstream in(corpus::corpus_file(name), std::ios::binary);
    char header[28] = {};
    if (!in.read(header, sizeof header)) continue;
    const std::uint16_t version = load_u16le(reinterpret_cast<std::uint8_t*>(header) + 26);
    by_version[version].emplace_back(std::filesystem::file_size(corpus::corpus_file(name)), name);
  }
  std::vector<std::string> out;
  for (auto& [version, files] : by_version) {
    std::sort(files.begin(), files.end());
    for (std::size_t i = 0; i < std::min<std::size_t>(3, files.size()); ++i)
      out.push_back(files[i].second);
  }
  return out;
}

std::string largest_partition(const CompoundFile& file) {
  std::string best;
  std::uint64_t best_length = 0;
  for (const EntryInfo& e : file.walk())
    if (e.kind == EntryKind::Stream && e.path.size() == 2 && e.path[0] == "Partitions" &&
        e.length > best_length) {
      best = joined(e.path);
      best_length = e.length;
    }
  return best;
}

class RealFile : public testing::TestWithParam<std::string> {};

TEST_P(RealFile, LargestPartitionGrowsAndShrinksInPlace) {
  const Bytes original = corpus::read_file_bytes(corpus::corpus_file(GetParam()));
  auto source = CompoundFile::open(SharedBytes(original));
  ASSERT_TRUE(source.has_value()) << source.error().message;
  // The file as it is, and laid out again in version 3 by our writer.
  auto v3 = CompoundFileWriter::from_existing(*source, 3).finish();
  ASSERT_TRUE(v3.has_value()) << v3.error().message;
  for (const Bytes* input : std::vector<const Bytes*>{&original, &*v3}) {
    auto file = CompoundFile::open(SharedBytes(*input)).value();
    const std::string path = largest_partition(file);
    ASSERT_FALSE(path.empty());
    const std::uint64_t length = file.entry(path)->length;
    SCOPED_TRACE(path + " in version " + std::to_string(file.major_version()));
    ASSERT_NO_FATAL_FAILURE(
        check_patch(*input, {resize(path, length + 10000), write_at(path, length - 100, 10100),
                             write_at(path, 0, 64, 11)}));
    ASSERT_NO_FATAL_FAILURE(check_patch(
        *input,
        {resize(path, std::max<std::uint64_t>(4096, length / 2)), write_at(path, 1000, 2000)}));
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, RealFile, testing::ValuesIn(small_files_by_version()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return corpus::test_name(info.index, info.param);
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RealFile);

}  // namespace
}  // namespace quelmar::cfb
