// Damaged and hostile documents, made by corrupting our writer's output: each
// class of fault gets its message, never a crash or an out-of-bounds read.

#include <functional>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/cfb/compound_file.hpp"
#include "quelmar/cfb/compound_file_writer.hpp"
#include "quelmar/cfb/test_support.hpp"

namespace quelmar::cfb {
namespace {

using namespace testing_support;

// Version 3: root 0, "B" 1 (5,000 bytes in sectors 4..13), storage "S" 2
// with "S/a" 3 (100 bytes in the mini stream). Sectors: FAT 0, mini FAT 1,
// directory 2, mini stream 3. Root's tree: S with B as its left child.
std::vector<std::uint8_t> base_document() {
  // Entry ids follow the order of creation: "B" is 1, then "S" is made on the way to "S/a" and
  // gets 2, and "a" gets 3. The cases below patch entries by these ids, so the order of the two
  // writes matters.
  CompoundFileWriter writer(3);
  // 5,000 bytes is above the 4,096-byte cutoff and takes ten sectors of 512, the last one holding
  // 392 bytes.
  EXPECT_TRUE(writer.write_stream("B", pattern(5000, 1)).has_value());
  // 100 bytes is below the cutoff and takes two mini sectors of 64 bytes, so this stream depends
  // on the mini FAT and the mini stream.
  EXPECT_TRUE(writer.write_stream("S/a", pattern(100, 2)).has_value());
  auto bytes = finish(writer);
  Layout layout{bytes};
  // A 512-byte header and fourteen sectors, numbered 0 to 13. This is the sector count of 14 that
  // the expected messages quote. The checks here pin the layout, so that a change in the writer's
  // placement fails here and not as a puzzling message in some case.
  EXPECT_EQ(bytes.size(), 15u * 512);
  EXPECT_EQ(layout.first_dir_sector(), 2u);
  EXPECT_EQ(layout.entry_start(1), 4u);
  // Offset 76 of an entry is its child link, and offset 68, used next, is its left sibling.
  EXPECT_EQ(load_u32le(layout.entry(0) + 76), 2u);
  EXPECT_EQ(load_u32le(layout.entry(2) + 68), 1u);
  return bytes;
}

using Mutation = std::function<void(std::vector<std::uint8_t>&, Layout&)>;

void set_u32(std::uint8_t* p, std::uint32_t v) { store_u32le(p, v); }

// The behaviour string also becomes the GoogleTest name of the case, so it must be unique in its
// table and hold only letters, digits and underscores.
struct OpenCase {
  const char* behaviour;
  Mutation mutate;
  std::string message;  // empty: opens
  Validation validation = Validation::Tolerant;
};

class MalformedOpen : public testing::TestWithParam<OpenCase> {};

TEST_P(MalformedOpen, FailsWithItsMessage) {
  const OpenCase& c = GetParam();
  // Each case gets a fresh document, because the mutation changes the bytes in place.
  auto bytes = base_document();
  Layout layout{bytes};
  c.mutate(bytes, layout);
  auto file = CompoundFile::open(SharedBytes(bytes), c.validation);
  // An empty message marks damage that the chosen validation puts up with, so the case passes once
  // the file opens.
  if (c.message.empty()) {
    EXPECT_TRUE(file.has_value()) << file.error().message;
    return;
  }
  ASSERT_FALSE(file.has_value());
  EXPECT_EQ(file.error().message, c.message);
}

// Sector n starts at byte (n + 1) * 512. Two kinds of bad sector number are told apart: 1000 is an
// ordinary number beyond the fourteen sectors, while 0xFFFFFFFB (4294967291) lies just above the
// largest regular one, 0xFFFFFFFA, and is invalid in a file of any size. Where one mutation
// appears twice, the pair shows damage that tolerant validation accepts and strict refuses. The
// size 4294972296 is 2^32 + 5000, from setting the lowest bit of the upper half of B's length.
const OpenCase kOpenCases[] = {
    {"header_8_bytes", [](auto& b, auto&) { b.resize(8); },
     "Invalid CFB file (8 bytes is too small)"},
    {"header_511_bytes", [](auto& b, auto&) { b.resize(511); },
     "Invalid CFB file (511 bytes is too small)"},
    {"wrong_magic", [](auto& b, auto&) { b[0] = 0; }, "Invalid CFB file (wrong magic number)"},
    {"byte_order", [](auto& b, auto&) { store_u16le(b.data() + 28, 0xFEFF); },
     "Invalid CFB byte order mark 0xfeff"},
    {"major_version", [](auto& b, auto&) { store_u16le(b.data() + 26, 2); },
     "Unsupported CFB major version 2"},
    {"sector_shift", [](auto& b, auto&) { store_u16le(b.data() + 30, 12); },
     "Invalid CFB sector shift 12 for major version 3"},
    {"mini_sector_shift", [](auto& b, auto&) { store_u16le(b.data() + 32, 7); },
     "Invalid CFB mini sector shift 7"},
    {"mini_stream_cutoff", [](auto& b, auto&) { store_u32le(b.data() + 56, 8192); },
     "Invalid CFB mini stream cutoff 8192"},
    {"shorter_than_a_v4_sector",
     [](auto& b, auto&) {
       // The sector shift is changed with the version, so the header is consistent and the check
       // of the shift passes. Only the length of 2,048 bytes, less than one 4,096-byte sector, is
       // left to refuse.
       store_u16le(b.data() + 26, 4);
       store_u16le(b.data() + 30, 12);
       b.resize(2048);
     },
     "Invalid CFB file (length of 2048 < sector length of 4096)"},
    {"difat_entry_invalid", [](auto& b, auto&) { store_u32le(b.data() + 80, 0xFFFFFFFB); },
     "DIFAT refers to invalid sector index 4294967291"},
    {"difat_entry_out_of_range", [](auto& b, auto&) { store_u32le(b.data() + 80, 1000); },
     "DIFAT refers to sector 1000, but sector count is only 14"},
    {"difat_chain_invalid", [](auto&, auto& l) { l.set_header_u32(68, 0xFFFFFFFB); },
     "DIFAT chain includes invalid sector index 4294967291"},
    {"difat_chain_out_of_range", [](auto&, auto& l) { l.set_header_u32(68, 1000); },
     "DIFAT chain includes sector index 1000, but sector count is only 14"},
    {"difat_chain_loop",
     [](auto& b, auto& l) {
       // Makes sector 3 the first DIFAT sector. It is filled with 0xFF so that its slots read as
       // empty and name no bad FAT sector first. Its last four bytes, at 5 * 512 - 4, are the link
       // to the next DIFAT sector and point back to 3.
       l.set_header_u32(68, 3);
       std::fill(b.begin() + 4 * 512, b.begin() + 5 * 512, 0xFF);
       store_u32le(b.data() + 5 * 512 - 4, 3);
     },
     "DIFAT chain includes duplicate sector index 3"},
    {"directory_chain_invalid", [](auto&, auto& l) { l.set_header_u32(48, 0xFFFFFFFB); },
     "Directory chain includes invalid sector index 4294967291"},
    {"directory_chain_out_of_range", [](auto&, auto& l) { l.set_header_u32(48, 1000); },
     "Directory chain includes sector index 1000, but sector count is only 14"},
    {"directory_chain_loop", [](auto&, auto& l) { set_u32(l.fat_entry(2), 2); },
     "Directory chain includes duplicate sector index 2"},
    {"directory_chain_invalid_next", [](auto&, auto& l) { set_u32(l.fat_entry(2), 0xFFFFFFFB); },
     "Directory chain includes invalid sector index 4294967291"},
    {"truncated_before_directory", [](auto& b, auto&) { b.resize(3 * 512); },
     "Directory chain includes sector index 2, but sector count is only 2"},
    {"mini_fat_chain_out_of_range", [](auto&, auto& l) { l.set_header_u32(60, 1000); },
     "Mini FAT chain includes sector index 1000, but sector count is only 14"},
    {"mini_stream_chain_loop",
     [](auto&, auto& l) {
       // A mini stream of 1,024 bytes needs two sectors, so the walk has to follow the link of
       // sector 3, which leads back to itself.
       store_u64le(l.entry(0) + 120, 1024);
       set_u32(l.fat_entry(3), 3);
     },
     "Mini stream chain includes duplicate sector index 3"},
    {"no_root_entry", [](auto&, auto& l) { l.entry(0)[66] = 1; },
     "CFB directory has no root entry (entry 0 has object type 1)"},
    {"sibling_loop", [](auto&, auto& l) { set_u32(l.entry(2) + 68, 2); },
     "Directory tree has a loop (entry 2 is reached twice)"},
    {"child_is_the_root", [](auto&, auto& l) { set_u32(l.entry(2) + 76, 0); },
     "Directory tree has a loop (entry 0 is reached twice)"},
    {"entry_in_two_storages", [](auto&, auto& l) { set_u32(l.entry(1) + 68, 3); },
     "Directory tree has a loop (entry 3 is reached twice)"},
    {"sibling_out_of_range", [](auto&, auto& l) { set_u32(l.entry(2) + 68, 500); },
     "Directory tree refers to entry 500, but entry count is only 4"},
    {"sibling_invalid", [](auto&, auto& l) { set_u32(l.entry(2) + 68, 0xFFFFFFFB); },
     "Directory tree refers to invalid entry id 4294967291"},
    {"object_type_3", [](auto&, auto& l) { l.entry(1)[66] = 3; },
     "Directory entry 1 has invalid object type 3"},
    {"second_root", [](auto&, auto& l) { l.entry(1)[66] = 5; },
     "Directory entry 1 is a second root entry"},
    {"unused_entry_linked", [](auto&, auto& l) { l.entry(1)[66] = 0; },
     "Directory entry 1 is unused but linked into the tree"},
    {"name_too_long", [](auto&, auto& l) { store_u16le(l.entry(1) + 64, 66); },
     "Directory entry 1 has a malformed name (length field 66)"},
    {"name_length_odd", [](auto&, auto& l) { store_u16le(l.entry(1) + 64, 3); },
     "Directory entry 1 has a malformed name (length field 3)"},
    {"name_empty", [](auto&, auto& l) { store_u16le(l.entry(1) + 64, 0); },
     "Directory entry 1 has an empty name"},
    {"name_unterminated_strict", [](auto&, auto& l) { store_u16le(l.entry(1) + 64, 2); },
     "Directory entry 1 has a malformed name (length field 2)", Validation::Strict},
    {"name_reserved_character_strict", [](auto&, auto& l) { store_u16le(l.entry(1), u'!'); },
     "Directory entry 1 has a name with a reserved character", Validation::Strict},
    {"name_with_slash", [](auto&, auto& l) { store_u16le(l.entry(1), u'/'); },
     "Directory entry 1 has a name with a reserved character"},
    {"duplicate_names_tolerant", [](auto&, auto& l) { store_u16le(l.entry(1), u'S'); }, ""},
    {"color", [](auto&, auto& l) { l.entry(1)[67] = 2; }, "Directory entry 1 has invalid color 2"},
    {"storage_with_length_tolerant", [](auto&, auto& l) { store_u64le(l.entry(2) + 120, 100); },
     ""},
    {"storage_with_length_strict", [](auto&, auto& l) { store_u64le(l.entry(2) + 120, 100); },
     "Storage entry 2 records a start sector (0) or a length (100)", Validation::Strict},
    {"storage_with_start_strict", [](auto&, auto& l) { set_u32(l.entry(2) + 116, 7); },
     "Storage entry 2 records a start sector (7) or a length (0)", Validation::Strict},
    {"siblings_out_of_order_tolerant",
     [](auto&, auto& l) {
       // Makes "B" the top of the tree with "S" as its left child, although a left child must sort
       // before its parent. The old left link from "S" to "B" has to be cleared as well, or the
       // tree would have a loop and fail with that message instead.
       set_u32(l.entry(0) + 76, 1);
       set_u32(l.entry(1) + 68, 2);
       set_u32(l.entry(2) + 68, 0xFFFFFFFF);
     },
     ""},
    {"siblings_out_of_order_strict",
     [](auto&, auto& l) {
       // The same tree as in the tolerant case above. Read left to right it gives entry 2 and then
       // entry 1, which is the order the message names them in.
       set_u32(l.entry(0) + 76, 1);
       set_u32(l.entry(1) + 68, 2);
       set_u32(l.entry(2) + 68, 0xFFFFFFFF);
     },
     "Directory entries 2 and 1 are out of order in their red-black tree", Validation::Strict},
    {"duplicate_names_strict", [](auto&, auto& l) { store_u16le(l.entry(1), u'S'); },
     "Directory entries 1 and 2 have the same name 'S'", Validation::Strict},
    {"v3_size_high_bits_tolerant", [](auto&, auto& l) { store_u32le(l.entry(1) + 124, 1); }, ""},
    {"v3_size_high_bits_strict", [](auto&, auto& l) { store_u32le(l.entry(1) + 124, 1); },
     "Directory entry 1 has a size of 4294972296 in a version 3 file", Validation::Strict},
    {"stream_loop_strict", [](auto&, auto& l) { set_u32(l.fat_entry(5), 4); },
     "Stream 'B' chain includes duplicate sector index 4", Validation::Strict},
    {"chain_longer_than_stream_strict", [](auto&, auto& l) { set_u32(l.fat_entry(13), 3); },
     "Stream 'B' chain is longer than its length of 5000", Validation::Strict},
};

INSTANTIATE_TEST_SUITE_P(Cfb, MalformedOpen, testing::ValuesIn(kOpenCases),
                         [](const auto& info) { return std::string(info.param.behaviour); });

// The damage in these cases lies in one stream's own chain or length, or in the mini stream it
// depends on, and the document must still open. The path names the stream that breaks.
struct ReadCase {
  const char* behaviour;
  Mutation mutate;
  const char* path;
  std::size_t readable;  // bytes delivered before the error
  std::string message;
};

class MalformedRead : public testing::TestWithParam<ReadCase> {};

TEST_P(MalformedRead, OpensButTheBrokenStreamFailsOnRead) {
  const ReadCase& c = GetParam();
  auto bytes = base_document();
  Layout layout{bytes};
  c.mutate(bytes, layout);
  auto file = CompoundFile::open(SharedBytes(bytes));
  ASSERT_TRUE(file.has_value()) << file.error().message;
  // Asked before any read, the document names the same fault.
  const auto broken = file->first_broken_stream();
  ASSERT_TRUE(broken.has_value());
  EXPECT_EQ(broken->message, c.message);
  // Opening the broken stream succeeds as well; its fault is reported by the reads.
  auto reader = file->open_stream(c.path);
  ASSERT_TRUE(reader.has_value()) << reader.error().message;
  // 700 is a multiple of neither 512 nor 64, so reads end inside sectors and cross their edges.
  // The 1,024 good bytes of some cases take at least two reads before the error.
  std::vector<std::uint8_t> buf(700);
  std::size_t total = 0;
  while (true) {
    auto n = reader->read(buf);
    if (!n) {
      EXPECT_EQ(n.error().message, c.message);
      break;
    }
    // Zero means the end of the stream, so here a damaged stream would have passed as a complete
    // one.
    ASSERT_NE(*n, 0u) << "the stream read to its end";
    total += *n;
  }
  EXPECT_EQ(total, c.readable);
  // Bytes in place are those read before the fault, never any past it.
  if (c.readable != 0) {
    EXPECT_TRUE(reader->in_place(c.readable - 1, 1).has_value());
  }
  // The first request starts at the first byte that cannot be read. The second starts at 0 and
  // reaches one byte past the good part, so it must fail as a whole and not come back shorter.
  EXPECT_FALSE(reader->in_place(c.readable, 1).has_value());
  EXPECT_FALSE(reader->in_place(0, c.readable + 1).has_value());
  // The fault stays: reading again fails again.
  EXPECT_FALSE(reader->read(buf).has_value());
  // Other streams still read.
  const char* other = std::string_view(c.path) == "B" ? "S/a" : "B";
  EXPECT_TRUE(read_all(*file, other).has_value());
}

// A chain that breaks off after sector 5 still yields sectors 4 and 5, or 1,024 bytes, while a
// loop or an impossible length yields nothing. The truncated file keeps sectors 0 to 8 and 100
// bytes of sector 9, so "B" gives 5 * 512 + 100 = 2,660 bytes. The length of 4,000 stays below the
// 4,096-byte cutoff, so that stream is still looked up in the mini stream. Messages carry the
// entry's own name, 'a', and not its path.
const ReadCase kReadCases[] = {
    {"fat_loop", [](auto&, auto& l) { set_u32(l.fat_entry(5), 4); }, "B", 0,
     "Stream 'B' chain includes duplicate sector index 4"},
    {"chain_shorter_than_length", [](auto&, auto& l) { set_u32(l.fat_entry(5), 0xFFFFFFFE); }, "B",
     1024, "Stream 'B' chain ends after 2 of its 10 sectors"},
    {"chain_out_of_range", [](auto&, auto& l) { set_u32(l.fat_entry(5), 1000); }, "B", 1024,
     "Stream 'B' chain includes sector index 1000, but sector count is only 14"},
    {"chain_invalid_sector", [](auto&, auto& l) { set_u32(l.fat_entry(5), 0xFFFFFFFD); }, "B", 1024,
     "Stream 'B' chain includes invalid sector index 4294967293"},
    {"truncated_mid_stream", [](auto& b, auto&) { b.resize(10 * 512 + 100); }, "B", 5 * 512 + 100,
     "Stream 'B' runs past the end of the file (sector 9)"},
    {"length_beyond_the_file", [](auto&, auto& l) { store_u32le(l.entry(1) + 120, 0xFFFFFFFF); },
     "B", 0, "Stream 'B' of 4294967295 bytes is longer than the file can hold"},
    {"mini_fat_loop", [](auto& b, auto&) { store_u32le(b.data() + 2 * 512, 0); }, "S/a", 0,
     "Stream 'a' chain includes duplicate sector index 0"},
    {"mini_stream_recorded_short", [](auto&, auto& l) { store_u64le(l.entry(0) + 120, 64); }, "S/a",
     0, "Stream 'a' of 100 bytes is longer than the mini stream can hold"},
    {"mini_stream_chain_short",
     [](auto&, auto& l) {
       // The recorded size must grow too, or the length check would refuse the stream first. Mini
       // sector 8 begins at byte 8 * 64 = 512, exactly where the one sector in the chain ends.
       store_u64le(l.entry(0) + 120, 1024);  // two sectors recorded, one in the chain
       set_u32(l.entry(3) + 116, 8);         // mini sector 8 is in the missing one
     },
     "S/a", 0, "Stream 'a' lies past the end of the mini stream (mini sector 8)"},
    {"mini_length_beyond_mini_fat", [](auto&, auto& l) { store_u32le(l.entry(3) + 120, 4000); },
     "S/a", 0, "Stream 'a' of 4000 bytes is longer than the mini stream can hold"},
};

INSTANTIATE_TEST_SUITE_P(Cfb, MalformedRead, testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.behaviour); });

TEST(Malformed, StorageWithARecordedLengthReadsAsLengthZeroInTolerantMode) {
  auto bytes = base_document();
  Layout layout{bytes};
  // Entry 2 is the storage "S". Strict validation refuses a storage with a length or a start
  // sector, as the open cases show.
  store_u64le(layout.entry(2) + 120, 100);
  set_u32(layout.entry(2) + 116, 5);
  auto file = CompoundFile::open(SharedBytes(bytes));
  ASSERT_TRUE(file.has_value()) << file.error().message;
  // The recorded 100 is not passed on, and the stream inside the storage must still be found and
  // read.
  EXPECT_EQ(file->entry("S")->length, 0u);
  EXPECT_EQ(file->entry("S")->kind, EntryKind::Storage);
  EXPECT_EQ(read_all(*file, "S/a").value(), pattern(100, 2));
  // And a rebuilt copy is strictly valid.
  auto rebuilt = CompoundFileWriter::from_existing(*file).finish();
  ASSERT_TRUE(rebuilt.has_value());
  // The rebuilt copy passes the strict check on storages, so the stray length and start sector
  // were not carried over into it.
  EXPECT_TRUE(CompoundFile::open(SharedBytes(std::move(*rebuilt)), Validation::Strict).has_value());
}

TEST(Malformed, OfTwoSiblingsWithOneNameTheWalkListsTheOneAPathReaches) {
  auto bytes = base_document();
  Layout layout{bytes};
  // Names are compared upper-cased, so "s" and "S" are the same name to a lookup. Entry 1 is the
  // left child of entry 2, which puts the stream first in tree order.
  store_u16le(layout.entry(1), u's');  // stream "B" becomes "s", beside storage "S"
  auto file = CompoundFile::open(SharedBytes(bytes));
  ASSERT_TRUE(file.has_value()) << file.error().message;
  const auto entries = file->walk();
  // The undamaged document lists four entries. The storage "S" is left out here and its stream "a"
  // goes with it, since no path could reach either of them.
  ASSERT_EQ(entries.size(), 2u);  // the root and the stream "s", first in tree order
  EXPECT_EQ(entries[1].path, std::vector<std::string>{"s"});
  // Asking for "S" gives the stream, so the lookup and the walk agree on which of the two counts.
  EXPECT_EQ(file->entry("S")->kind, EntryKind::Stream);
}

// A truncated copy either fails to open with a message, or opens and gives
// each stream whole or an error: never bytes that were not written.
TEST(Malformed, EveryTruncationOpensOrFailsCleanly) {
  const auto whole = base_document();
  // The keys have a leading slash to match the paths built from the walk below.
  const std::map<std::string, std::vector<std::uint8_t>> written = {{"/B", pattern(5000, 1)},
                                                                    {"/S/a", pattern(100, 2)}};
  std::size_t opened = 0;
  // 37 shares no factor with 512, so the cuts fall at many different places within a sector. The
  // last length tried is 207 * 37 = 7,659 of 7,680 bytes. That one only cuts padding, because the
  // data of "B" ends at 7,168 + 392 = 7,560.
  for (std::size_t len = 0; len <= whole.size(); len += 37) {
    std::vector<std::uint8_t> bytes(whole.begin(), whole.begin() + len);
    auto file = CompoundFile::open(SharedBytes(bytes));
    if (!file) {
      EXPECT_FALSE(file.error().message.empty()) << len;
      continue;
    }
    ++opened;
    // Without the full 512-byte header there is nothing to check the tables against, so a shorter
    // file must be refused.
    EXPECT_GE(len, 512u) << "opened without a whole header";
    bool every_stream_reads = true;
    for (const auto& e : file->walk())
      if (e.kind == EntryKind::Stream) {
        std::string path;
        for (const auto& n : e.path) path += "/" + n;
        // A truncated directory must not yield a name that was never written. This also has to
        // hold before written.at(path) is used.
        ASSERT_TRUE(written.contains(path)) << path << " at " << len;
        const auto read = read_all(*file, path);
        if (read)
          EXPECT_EQ(*read, written.at(path)) << path << " at " << len;
        else
          EXPECT_FALSE(read.error().empty()) << path << " at " << len;
        // One failed read is enough to make this false, which is when first_broken_stream must
        // report a fault.
        every_stream_reads = every_stream_reads && read.has_value();
      }
    // The question asked before reading agrees with the reads.
    EXPECT_EQ(file->first_broken_stream().has_value(), !every_stream_reads) << len;
  }
  // Shows that the checks inside the loop ran at all; if each length were refused they would be
  // skipped.
  EXPECT_GE(opened, 1u);
  // The step of 37 does not land on the full length, so the undamaged document is checked
  // separately.
  auto file = CompoundFile::open(SharedBytes(whole));
  ASSERT_TRUE(file.has_value()) << file.error().message;
  EXPECT_FALSE(file->first_broken_stream().has_value());
  for (const auto& [path, bytes] : written) EXPECT_EQ(read_all(*file, path), bytes) << path;
}

// A version 4 entry keeps all 64 bits of its length; rounding one near 2^64
// up to whole sectors once wrapped to a stream of no sectors at all.
TEST(Malformed, ALengthNearTwoToTheSixtyFourIsRefusedOnRead) {
  CompoundFileWriter writer(4);
  ASSERT_TRUE(writer.write_stream("B", pattern(5000, 1)).has_value());
  auto bytes = finish(writer);
  Layout layout{bytes};
  // Confirms that the layout helper took the version 4 sector size, which finding the entry
  // patched next depends on.
  ASSERT_EQ(layout.sector_size(), 4096u);
  // The value is 2^64 - 128. Rounding up by adding 4,095 would wrap to 3,967, and dividing that by
  // 4,096 gives 0 sectors.
  store_u64le(layout.entry(1) + 120, 0xFFFFFFFFFFFFFF80);
  auto file = CompoundFile::open(SharedBytes(bytes));
  ASSERT_TRUE(file.has_value()) << file.error().message;
  // The length stops neither the tolerant open nor open_stream; the read has to refuse it.
  auto reader = file->open_stream("B");
  ASSERT_TRUE(reader.has_value()) << reader.error().message;
  std::vector<std::uint8_t> buf(700);
  const auto n = reader->read(buf);
  ASSERT_FALSE(n.has_value());
  EXPECT_EQ(n.error().message,
            "Stream 'B' of 18446744073709551488 bytes is longer than the file can hold");
}

TEST(Malformed, AHugeClaimedDifatCountAllocatesNothing) {
  // Header counts are not trusted: the chain and the buffer bound the tables.
  auto bytes = base_document();
  Layout layout{bytes};
  // Tables sized from such a count would be enormous: 0xFFFFFFF0 sectors of 512 bytes come to
  // about 2 TiB.
  layout.set_header_u32(44, 0xFFFFFFF0);  // FAT sectors
  layout.set_header_u32(72, 0xFFFFFFF0);  // DIFAT sectors
  layout.set_header_u32(64, 0xFFFFFFF0);  // mini FAT sectors
  // The false counts do not even stop a tolerant open, since the real chains are intact.
  EXPECT_TRUE(CompoundFile::open(SharedBytes(bytes)).has_value());
}

}  // namespace
}  // namespace quelmar::cfb
