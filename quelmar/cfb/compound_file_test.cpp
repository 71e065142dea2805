// Reader behaviour over documents our writer builds: round trips in both
// versions, lookups, seeks, several readers at once.

#include "quelmar/cfb/compound_file.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/base/file_bytes.hpp"
#include "quelmar/cfb/compound_file_writer.hpp"
#include "quelmar/cfb/test_support.hpp"

namespace quelmar::cfb {
namespace {

using namespace testing_support;

// Builds compound documents in memory with CompoundFileWriter, opens the finished bytes with
// CompoundFile and checks that entries, metadata and stream contents come back as written. Tests
// on this fixture run once for each format version, while the plain CompoundFile tests use a
// version 3 sample or build their own bytes. Expected contents are not stored but made again by
// calling pattern with the same size and seed, so it must give the same bytes each time. Where the
// API can't show or produce something, a Layout over the finished bytes reads raw header and
// directory fields or rewrites FAT links before the file is opened.
class BothVersions : public testing::TestWithParam<std::uint16_t> {};

TEST_P(BothVersions, StreamsOfEverySizeAroundTheBoundariesRoundTrip) {
  const std::uint16_t version = GetParam();
  CompoundFileWriter writer(version);
  // Sizes sit one below, on and one above each boundary: 64 is a mini sector, 512 a version 3
  // sector, and 4096 both the mini stream cutoff and a version 4 sector. 8192 fills two version 4
  // sectors exactly, and 100000 needs a long chain in either version.
  const std::size_t sizes[] = {0, 1, 63, 64, 65, 511, 512, 513, 4095, 4096, 4097, 8192, 100000};
  std::map<std::string, std::vector<std::uint8_t>> expected;
  std::uint32_t seed = 1;
  for (std::size_t size : sizes) {
    const std::string path = "/Data/Size" + std::to_string(size);
    expected[path] = pattern(size, seed++);
    ASSERT_TRUE(writer.write_stream(path, expected[path]).has_value());
  }
  // Written without a leading slash but looked up as "/Top", so both spellings must name the same
  // entry.
  ASSERT_TRUE(writer.write_stream("Top", pattern(10, 99)).has_value());
  expected["/Top"] = pattern(10, 99);

  // The same writer is finished once per mode, so finishing must leave its streams in place for
  // the second pass.
  for (Validation validation : {Validation::Tolerant, Validation::Strict}) {
    auto file = CompoundFile::open(SharedBytes(finish(writer)), validation);
    ASSERT_TRUE(file.has_value()) << file.error().message;
    EXPECT_EQ(file->major_version(), version);
    EXPECT_EQ(file->sector_size(), version == 3 ? 512u : 4096u);
    for (const auto& [path, bytes] : expected) {
      auto info = file->entry(path);
      ASSERT_TRUE(info.has_value()) << path;
      EXPECT_EQ(info->kind, EntryKind::Stream);
      EXPECT_EQ(info->length, bytes.size());
      auto read = read_all(*file, path);
      ASSERT_TRUE(read.has_value()) << path << ": " << read.error();
      EXPECT_EQ(*read, bytes) << path;
    }
  }
}

TEST_P(BothVersions, TheMiniStreamHoldsStreamsBelowTheCutoffOnly) {
  // The root entry records the mini stream's size: 64 mini sectors for one
  // 4,095-byte stream, nothing for one of 4,096 bytes.
  for (const auto& [size, mini_bytes] : std::vector<std::pair<std::size_t, std::uint64_t>>{
           {4095, 4096}, {4096, 0}, {1, 64}, {0, 0}}) {
    CompoundFileWriter writer(GetParam());
    ASSERT_TRUE(writer.write_stream("S", pattern(size, 3)).has_value());
    auto bytes = finish(writer);
    Layout layout{bytes};
    // Offset 120 of a directory entry is its 64-bit size field, and entry 0 is the root. One byte
    // still takes a whole 64-byte mini sector, while an empty stream takes none and leaves the
    // size at 0.
    EXPECT_EQ(load_u64le(layout.entry(0) + 120), mini_bytes) << size;
    auto file = CompoundFile::open(SharedBytes(bytes), Validation::Strict);
    ASSERT_TRUE(file.has_value()) << file.error().message;
    EXPECT_EQ(read_all(*file, "S").value(), pattern(size, 3));
  }
}

TEST_P(BothVersions, DeepNestingNeedsNoRecursion) {
  CompoundFileWriter writer(GetParam());
  std::string path;
  // Gives "/L0/L1/.../L999", each storage holding just the next one, so a walk that called itself
  // per level would go 1000 calls deep.
  for (int depth = 0; depth < 1000; ++depth) path += "/L" + std::to_string(depth);
  ASSERT_TRUE(writer.create_storages(path).has_value());
  ASSERT_TRUE(writer.write_stream(path + "/leaf", pattern(5000, 7)).has_value());
  auto file = CompoundFile::open(SharedBytes(finish(writer)), Validation::Strict);
  ASSERT_TRUE(file.has_value()) << file.error().message;
  const auto entries = file->walk();
  // The root, 1000 storages and the leaf make 1002 entries. The leaf has to come last, and its
  // path has 1001 parts because the root adds none.
  ASSERT_EQ(entries.size(), 1002u);
  EXPECT_EQ(entries.back().path.size(), 1001u);
  EXPECT_EQ(read_all(*file, path + "/leaf").value(), pattern(5000, 7));
}

TEST_P(BothVersions, ManyStreamsAreListedAndFoundInAnyCase) {
  CompoundFileWriter writer(GetParam());
  constexpr int kCount = 3000;
  // Lengths repeat every 300 streams, so 5 and 305 both hold 5 bytes; the seed i is what tells
  // their contents apart. All are below the cutoff and so share the mini stream.
  for (int i = 0; i < kCount; ++i)
    ASSERT_TRUE(
        writer.write_stream("Partitions/" + std::to_string(i), pattern(i % 300, i)).has_value());
  auto file = CompoundFile::open(SharedBytes(finish(writer)), Validation::Strict);
  ASSERT_TRUE(file.has_value()) << file.error().message;
  const auto entries = file->walk();
  // The two extra entries are the root and the "Partitions" storage, which come first, so stream
  // names start at index 2.
  ASSERT_EQ(entries.size(), kCount + 2u);
  EXPECT_EQ(entries[0].kind, EntryKind::Root);
  EXPECT_EQ(entries[1].path, std::vector<std::string>{"Partitions"});
  for (int i = 0; i < kCount; i += 97) {
    EXPECT_EQ(read_all(*file, "/pARTITIONS/" + std::to_string(i)).value(), pattern(i % 300, i));
  }
  // Siblings come in MS-CFB order: shorter names first.
  EXPECT_EQ(entries[2].path.back(), "0");
  // Indexes 2 to 11 hold the ten one-digit names, so "10" follows at 12. Plain alphabetical order
  // would put "10" right after "1".
  EXPECT_EQ(entries[11].path.back(), "9");
  EXPECT_EQ(entries[12].path.back(), "10");
}

TEST_P(BothVersions, ExtraDifatSectorsForALargeFile) {
  // Version 3 with 512-byte sectors: 109 FAT sectors in the header cover
  // about 7 MB; 16 MB needs two DIFAT sectors. Version 4 needs none.
  CompoundFileWriter writer(GetParam());
  // 16 MB is 32768 sectors of 512 bytes. At 128 links per FAT sector that takes a little over 256
  // FAT sectors, about 150 more than the header's 109 slots; a DIFAT sector lists 127, hence two.
  // With 4096-byte sectors a handful of FAT sectors is enough.
  const auto big = pattern(16 << 20, 11);
  ASSERT_TRUE(writer.write_stream("Big", big).has_value());
  ASSERT_TRUE(writer.write_stream("Small", pattern(100, 12)).has_value());
  auto bytes = finish(writer);
  Layout layout{bytes};
  // Offset 72 of the header is the count of DIFAT sectors.
  EXPECT_EQ(layout.header_u32(72), GetParam() == 3 ? 2u : 0u);
  auto file = CompoundFile::open(SharedBytes(bytes), Validation::Strict);
  ASSERT_TRUE(file.has_value()) << file.error().message;
  EXPECT_EQ(read_all(*file, "Big").value(), big);
  EXPECT_EQ(read_all(*file, "Small").value(), pattern(100, 12));
}

TEST_P(BothVersions, EntryMetadataRoundTrips) {
  CompoundFileWriter writer(GetParam());
  ASSERT_TRUE(writer.create_storage("Store").has_value());
  ASSERT_TRUE(writer.create_stream("Store/S").has_value());
  EntryMetadata meta;
  // Sixteen different byte values, so swapped or reordered CLSID bytes would not compare equal.
  for (int i = 0; i < 16; ++i) meta.clsid[i] = static_cast<std::uint8_t>(i + 1);
  meta.state_bits = 0xABCD;
  meta.creation_time = 0x01D0000000000001;
  meta.modified_time = 0x01D0000000000002;
  ASSERT_TRUE(writer.set_metadata("/Store", meta).has_value());
  EntryMetadata root_meta;
  root_meta.clsid[0] = 0x42;
  root_meta.modified_time = 77;
  ASSERT_TRUE(writer.set_metadata("/", root_meta).has_value());
  auto file = CompoundFile::open(SharedBytes(finish(writer)), Validation::Strict);
  ASSERT_TRUE(file.has_value()) << file.error().message;
  // Metadata lookups ignore case as entry lookups do, and the empty path names the root just as
  // "/" did when writing.
  EXPECT_EQ(file->metadata("store"), meta);
  EXPECT_EQ(file->metadata(""), root_meta);
  // An entry whose metadata was never set gives default values, while a missing entry gives
  // nullopt, so callers can tell the two apart.
  EXPECT_EQ(file->metadata("Store/S"), EntryMetadata{});
  EXPECT_EQ(file->metadata("Nope"), std::nullopt);
}

// The generator names the instances "v3" and "v4" in test output instead of by index.
INSTANTIATE_TEST_SUITE_P(Cfb, BothVersions, testing::Values(3, 4),
                         [](const auto& info) { return "v" + std::to_string(info.param); });

// Holds nine entries counting the root; tests below rely on that count and on the seeds and sizes
// used here. "Latest" is above the cutoff and lies in ordinary sectors, while the 300-byte and
// 10-byte streams go to the mini stream. The checks are EXPECT because ASSERT returns without a
// value and can't be used in a function that returns one.
CompoundFile sample_file() {
  CompoundFileWriter writer(3);
  EXPECT_TRUE(writer.write_stream("Formats/Latest", pattern(5000, 1)).has_value());
  EXPECT_TRUE(writer.write_stream("BasicFileInfo", pattern(300, 2)).has_value());
  EXPECT_TRUE(writer.write_stream("Empty", {}).has_value());
  EXPECT_TRUE(writer.write_stream("Größe/Ärger", pattern(10, 3)).has_value());
  EXPECT_TRUE(writer.create_storages("Global/Inner").has_value());
  auto file = CompoundFile::open(SharedBytes(finish(writer)));
  EXPECT_TRUE(file.has_value());
  return std::move(*file);
}

TEST(CompoundFile, PathsFindEntriesAsMsCfbMatchesNames) {
  const CompoundFile file = sample_file();
  struct Case {
    const char* path;
    std::optional<EntryKind> kind;
    std::uint64_t length = 0;
  };
  // One leading slash is optional, but an empty part anywhere else matches nothing, so a doubled
  // or trailing slash finds no entry. A stream has no children, so going below one finds nothing
  // either.
  const Case cases[] = {
      {"", EntryKind::Root},
      {"/", EntryKind::Root},
      {"/Formats/Latest", EntryKind::Stream, 5000},
      {"Formats/Latest", EntryKind::Stream, 5000},
      {"FORMATS/latest", EntryKind::Stream, 5000},
      {"/Formats", EntryKind::Storage},
      {"Global/Inner", EntryKind::Storage},
      {"Empty", EntryKind::Stream, 0},
      {"grÖße/äRGER", EntryKind::Stream, 10},  // upper case beyond ASCII
      {"Formats//Latest", std::nullopt},
      {"Formats/", std::nullopt},
      {"//", std::nullopt},
      {"Formats/Latest/Deeper", std::nullopt},
      {"Missing", std::nullopt},
      {"\xff", std::nullopt},  // not UTF-8
  };
  for (const Case& c : cases) {
    const auto info = file.entry(c.path);
    // An ASSERT, since the lines below read through both optionals and need them to agree.
    ASSERT_EQ(info.has_value(), c.kind.has_value()) << c.path;
    if (!info) continue;
    EXPECT_EQ(info->kind, *c.kind) << c.path;
    // Storages and the root must report length 0. For the root this differs from its directory
    // record, whose size field holds the mini stream's size, not zero in this sample.
    EXPECT_EQ(info->length, c.length) << c.path;
  }
  // The path comes back in the spelling stored in the file, not the one asked for.
  EXPECT_EQ(file.entry("formats/LATEST")->path, (std::vector<std::string>{"Formats", "Latest"}));
}

TEST(CompoundFile, WalkListsTheRootFirstAndParentsBeforeChildren) {
  // The file is a temporary that is gone after this statement, so the entries must hold their own
  // strings.
  const auto entries = sample_file().walk();
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries[0].kind, EntryKind::Root);
  EXPECT_TRUE(entries[0].path.empty());
  std::vector<std::vector<std::string>> seen;
  for (const auto& e : entries) {
    if (!e.path.empty()) {
      // Dropping the last part gives the parent's path, which must already have been listed. For a
      // top-level entry it is empty and stands for the root.
      auto parent = e.path;
      parent.pop_back();
      EXPECT_TRUE(parent.empty() || std::find(seen.begin(), seen.end(), parent) != seen.end());
    }
    seen.push_back(e.path);
  }
  EXPECT_EQ(entries.size(), 9u);
}

TEST(CompoundFile, OpenStreamRefusesStoragesAndMissingEntries) {
  const CompoundFile file = sample_file();
  // Messages quote the path exactly as the caller wrote it, and a wrong kind of entry is reported
  // differently from a missing one.
  EXPECT_EQ(file.open_stream("/").error().message, "Entry at path '/' is not a stream");
  EXPECT_EQ(file.open_stream("Formats").error().message, "Entry at path 'Formats' is not a stream");
  EXPECT_EQ(file.open_stream("Nope").error().message, "No entry at path 'Nope'");
}

TEST(CompoundFile, ReadersSeekAndReadTheEnd) {
  const CompoundFile file = sample_file();
  const auto expected = pattern(5000, 1);
  auto reader = file.open_stream("Formats/Latest").value();
  EXPECT_EQ(reader.length(), 5000u);
  std::vector<std::uint8_t> buf(100);
  ASSERT_TRUE(reader.seek_to(4950).has_value());
  // Only 50 bytes remain from 4950, so a 100-byte buffer gets a short read. The next read returns
  // 0 as a value, not an error.
  EXPECT_EQ(reader.read(buf).value(), 50u);
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 50, expected.begin() + 4950));
  EXPECT_EQ(reader.read(buf).value(), 0u);
  ASSERT_TRUE(reader.seek_relative(-1000).has_value());
  EXPECT_EQ(reader.position(), 4000u);
  EXPECT_EQ(reader.read(buf).value(), 100u);
  EXPECT_TRUE(std::equal(buf.begin(), buf.end(), expected.begin() + 4000));
  // From 4100 this would land at -900, before the start, and is refused.
  EXPECT_FALSE(reader.seek_relative(-5000).has_value());
  EXPECT_EQ(reader.position(), 4100u);  // a refused seek moves nothing
  // Seeking past the end is allowed; reads from there give 0 bytes.
  ASSERT_TRUE(reader.seek_relative(1 << 30).has_value());
  EXPECT_EQ(reader.read(buf).value(), 0u);
  ASSERT_TRUE(reader.seek_relative(INT64_MAX).has_value());
  // Starting from 4100 + 2^30, adding INT64_MAX twice passes even the unsigned 64-bit range.
  ASSERT_TRUE(reader.seek_relative(INT64_MAX).has_value());  // clamps, no overflow
  EXPECT_EQ(reader.read(buf).value(), 0u);
  ASSERT_TRUE(reader.seek_to(0).has_value());
  // INT64_MIN has no positive counterpart in 64 bits, so a seek that negates its offset to compare
  // it would overflow here.
  EXPECT_FALSE(reader.seek_relative(INT64_MIN).has_value());
  std::vector<std::uint8_t> none;
  // The position is 0 with data still ahead, so a result of 0 means the end only when the buffer
  // is not empty.
  EXPECT_EQ(reader.read(none).value(), 0u);
  auto empty = file.open_stream("Empty").value();
  EXPECT_EQ(empty.length(), 0u);
  EXPECT_EQ(empty.read(buf).value(), 0u);
}

TEST(CompoundFile, SeveralReadersAtOnceKeepTheDocumentAlive) {
  // Declared outside the block so that the readers outlive the CompoundFile they were opened from.
  std::optional<StreamReader> a, b;
  {
    const CompoundFile file = sample_file();
    a = file.open_stream("Formats/Latest").value();
    b = file.open_stream("Formats/Latest").value();
  }
  std::vector<std::uint8_t> one(3000), two(1000);
  // Different amounts are read from the same stream, so a shared position would show up in the
  // second reader's bytes and in the final positions.
  EXPECT_EQ(a->read(one).value(), 3000u);
  EXPECT_EQ(b->read(two).value(), 1000u);
  const auto expected = pattern(5000, 1);
  EXPECT_TRUE(std::equal(one.begin(), one.end(), expected.begin()));
  EXPECT_TRUE(std::equal(two.begin(), two.end(), expected.begin()));
  EXPECT_EQ(a->position(), 3000u);
  EXPECT_EQ(b->position(), 1000u);
}

TEST(CompoundFile, KeepsTheBytesWithoutCopying) {
  SharedBytes bytes(finish(CompoundFileWriter(4)));
  auto file = CompoundFile::open(bytes);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->bytes().data(), bytes.data());
  // One reference is held here and one by the file; a higher count would mean that open left
  // another holder behind.
  EXPECT_EQ(bytes.use_count(), 2);
}

// A stream whose chain steps back and forth over the file: its sectors in
// place are handed over only where they lie together, and then are the
// bytes a read gives; a range across two sectors that do not follow each
// other in the file, past the stream's end, or in a file read on demand, is
// left to `read`.
TEST(CompoundFile, StreamBytesInPlaceAreTheReadBytesWhereTheyLieTogether) {
  CompoundFileWriter writer(3);
  ASSERT_TRUE(writer.write_stream("B", pattern(5000, 1)).has_value());
  ASSERT_TRUE(writer.write_stream("S/a", pattern(100, 2)).has_value());
  auto bytes = finish(writer);
  Layout layout{bytes};
  // Stream "B" holds sectors 4 to 13, in order; its fifth and sixth stream
  // sectors are made to lie in file sectors 9 and 8: the runs are sectors
  // 4-7, 9, 8 and 10-13.
  const std::uint32_t first = layout.entry_start(1);
  ASSERT_EQ(first, 4u);
  // The chain 7, 8, 9, 10 becomes 7, 9, 8, 10. Only the links change, not the sector data, and
  // this has to happen before the bytes are wrapped and opened.
  store_u32le(layout.fat_entry(7), 9);
  store_u32le(layout.fat_entry(9), 8);
  store_u32le(layout.fat_entry(8), 10);
  const SharedBytes held(bytes);
  auto file = CompoundFile::open(held);
  ASSERT_TRUE(file.has_value()) << file.error().message;
  // With two sectors trading places the stream no longer equals pattern(5000, 1), so the result of
  // an ordinary read serves as the reference.
  const auto all = read_all(*file, "B");
  ASSERT_TRUE(all.has_value());
  ASSERT_EQ(all->size(), 5000u);
  struct Case {
    std::uint64_t position, length;
    bool in_place;
  };
  const Case cases[] = {
      {0, 2048, true},     // sectors 4-7
      {100, 1900, true},   // within them
      {2000, 100, false},  // from sector 7 on to 9
      {2048, 512, true},   // sector 9 alone
      {2500, 100, false},  // from 9 back to 8
      {2560, 512, true},   // sector 8
      {3000, 200, false},  // from 8 on to 10
      {3072, 1928, true},  // sectors 10-13, to the stream's end
      {4990, 20, false},   // past the end
      {5001, 0, false},    // starts past the end
      {5000, 0, true},     // nothing, at the end
  };
  auto reader = file->open_stream("B").value();
  // An arbitrary position away from 0, so that any movement caused by the in_place calls is seen
  // at the end.
  ASSERT_TRUE(reader.seek_to(123).has_value());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position << " + " << c.length);
    const auto got = reader.in_place(c.position, c.length);
    ASSERT_EQ(got.has_value(), c.in_place);
    if (!got) continue;
    ASSERT_EQ(got->size(), c.length);
    EXPECT_TRUE(std::equal(got->begin(), got->end(),
                           all->begin() + static_cast<std::ptrdiff_t>(c.position)));
    // An empty range has no bytes to point at, so its pointer is not checked.
    if (c.length != 0) {
      // The file's own bytes, not a copy.
      EXPECT_GE(got->data(), held.data());
      EXPECT_LE(got->data() + got->size(), held.data() + held.size());
    }
  }
  EXPECT_EQ(reader.position(), 123u) << "looking in place does not move the reader";

  // A stream below the cutoff lies in the mini stream, its file offsets
  // found another way: its two mini sectors, together in one sector of the
  // mini stream, are the bytes a read gives; past its end, nothing.
  const auto small = read_all(*file, "S/a");
  ASSERT_TRUE(small.has_value());
  ASSERT_EQ(small->size(), 100u);
  auto small_reader = file->open_stream("S/a").value();
  // The 100 bytes fill one mini sector and 36 bytes of the next. The ranges cover the whole
  // stream, a stretch across the boundary at 64, and the second mini sector alone.
  for (const auto& [position, length] :
       {std::pair<std::uint64_t, std::uint64_t>{0, 100}, {10, 80}, {64, 36}}) {
    SCOPED_TRACE(testing::Message() << "mini " << position << " + " << length);
    const auto got = small_reader.in_place(position, length);
    ASSERT_TRUE(got.has_value());
    ASSERT_EQ(got->size(), length);
    EXPECT_TRUE(std::equal(got->begin(), got->end(),
                           small->begin() + static_cast<std::ptrdiff_t>(position)));
    EXPECT_GE(got->data(), held.data());
    EXPECT_LE(got->data() + got->size(), held.data() + held.size());
  }
  // 90 + 20 is 110, past the stream's 100 bytes though still inside its second mini sector, which
  // runs to 128. The stream's length sets the limit, not the space it occupies.
  EXPECT_FALSE(small_reader.in_place(90, 20).has_value());

  // The same file read on demand holds no bytes to hand over in place.
  namespace fs = std::filesystem;
  // The process id keeps test processes running at the same time from sharing a file.
  const fs::path path =
      fs::temp_directory_path() / ("quelmar_cfb_in_place_" + std::to_string(::getpid()) + ".cfb");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the file is opened for reading.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  {
    auto on_demand = read_file_on_demand(path.string(), std::uint64_t{1} << 30);
    ASSERT_TRUE(on_demand.has_value());
    auto from_path = CompoundFile::open(*on_demand);
    ASSERT_TRUE(from_path.has_value());
    auto far_reader = from_path->open_stream("B").value();
    // The same range was handed over from memory above, so the refusal comes from how the file is
    // held and not from its layout.
    EXPECT_FALSE(far_reader.in_place(0, 2048).has_value());
    // Ordinary reads still follow the altered chain and give the same bytes as the in-memory file.
    EXPECT_EQ(read_all(*from_path, "B"), all);
  }
  // The block above has ended, so the reader and the file opened on demand are destroyed before
  // the path is removed.
  fs::remove(path);
}

}  // namespace
}  // namespace quelmar::cfb
