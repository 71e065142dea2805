// The writer's operations, its red-black trees, and rebuilding an opened
// document with changes.

#include "quelmar/cfb/compound_file_writer.hpp"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/cfb/compound_file.hpp"
#include "quelmar/cfb/test_support.hpp"

namespace quelmar::cfb {
namespace {

using namespace testing_support;

// Serialises the writer and parses the result under strict validation, so each test that goes
// through here also checks that the output passes the strict rules, not only that its streams read
// back.
CompoundFile reopen(const CompoundFileWriter& writer) {
  auto file = CompoundFile::open(SharedBytes(finish(writer)), Validation::Strict);
  EXPECT_TRUE(file.has_value()) << file.error().message;
  return std::move(*file);
}

// Black height of the subtree at `id`, or -1 when a red-black rule breaks.
int black_height(Layout& layout, std::uint32_t id, bool parent_red, int guard = 0) {
  // An absent child counts as one black level, so both sides of a leaf return 1 and a lone black
  // node has height 2.
  if (id == 0xFFFFFFFF) return 1;
  // Bounds the depth, so a link back to an ancestor ends as a broken tree. A valid tree of 1,024
  // nodes is at most about 20 levels deep, far below 64.
  if (guard > 64) return -1;
  const std::uint8_t* e = layout.entry(id);
  // Byte 67 of a directory entry is its colour, 0 for red and 1 for black.
  const bool red = e[67] == 0;
  if (red && parent_red) return -1;
  const int left = black_height(layout, load_u32le(e + 68), red, guard + 1);
  const int right = black_height(layout, load_u32le(e + 72), red, guard + 1);
  // A failure in either subtree spreads upwards: if just the right side is -1 the heights differ,
  // and if both are -1 the first test catches it.
  if (left < 0 || left != right) return -1;
  // Red nodes add nothing. A black root with two red leaves gets 1 from each leaf and returns 2.
  return left + (red ? 0 : 1);
}

TEST(CompoundFileWriter, SiblingTreesAreValidRedBlackTrees) {
  // The counts sit around full trees: 3, 7 and 1023 nodes fill 2, 3 and 10 levels exactly, and 4,
  // 8 and 1024 each need one level more.
  for (int count : {1, 2, 3, 4, 7, 8, 100, 1000, 1023, 1024}) {
    CompoundFileWriter writer(3);
    // 10007 is prime and larger than any count here, so the products modulo it are distinct and no
    // name repeats. They also arrive unsorted: N0, N7919, N5831 and so on.
    for (int i = 0; i < count; ++i)
      ASSERT_TRUE(writer.create_stream("N" + std::to_string(i * 7919 % 10007)).has_value());
    auto bytes = finish(writer);
    Layout layout{bytes};
    // Offset 76 of an entry is its child link. In the root entry it leads to the top node of the
    // tree that holds the siblings.
    const std::uint32_t top = load_u32le(layout.entry(0) + 76);
    EXPECT_EQ(layout.entry(top)[67], 1) << "the tree's root is black";
    EXPECT_GT(black_height(layout, top, false), 0) << count << " siblings";
    EXPECT_TRUE(CompoundFile::open(SharedBytes(bytes), Validation::Strict).has_value()) << count;
  }
}

TEST(CompoundFileWriter, RefusesBadPathsAndNamesAndChangesNothing) {
  CompoundFileWriter writer(4);
  ASSERT_TRUE(writer.create_storage("A").has_value());
  ASSERT_TRUE(writer.create_stream("A/s").has_value());
  // The operation returns whether it succeeded, so a true result is the failure for every case in
  // the table.
  struct Case {
    const char* behaviour;
    std::function<bool(CompoundFileWriter&)> op;
  };
  // A directory entry has 64 bytes for its name including the terminating null, which leaves 31
  // UTF-16 units. This name is one unit too long.
  const std::string long_name(32, 'x');
  // The cases rely on storage "A" and stream "A/s" made above. Names match without regard to case,
  // so "a" and "A/S" collide with them. "New/a:b" is refused for its last part although its parent
  // does not exist yet, which tests that a refusal leaves no half-made path.
  const Case cases[] = {
      {"storage exists", [](auto& w) { return w.create_storage("a").has_value(); }},
      {"stream exists (any case)", [](auto& w) { return w.create_stream("A/S").has_value(); }},
      {"parent missing", [](auto& w) { return w.create_stream("B/s").has_value(); }},
      {"parent is a stream", [](auto& w) { return w.create_stream("A/s/t").has_value(); }},
      {"storages through a stream", [](auto& w) { return w.create_storages("A/s/t").has_value(); }},
      {"name of 32 units", [&](auto& w) { return w.create_stream(long_name).has_value(); }},
      {"reserved !", [](auto& w) { return w.create_stream("a!b").has_value(); }},
      {"reserved :", [](auto& w) { return w.write_stream("New/a:b", {}).has_value(); }},
      {"reserved backslash", [](auto& w) { return w.create_storage("a\\b").has_value(); }},
      {"empty path", [](auto& w) { return w.create_stream("").has_value(); }},
      {"double slash", [](auto& w) { return w.create_stream("A//x").has_value(); }},
      {"write to a storage", [](auto& w) { return w.write("A", 0, {}).has_value(); }},
      {"length of a missing stream", [](auto& w) { return w.set_length("A/t", 1).has_value(); }},
      {"remove the root", [](auto& w) { return w.remove("/").has_value(); }},
      {"remove a missing entry", [](auto& w) { return w.remove("A/t").has_value(); }},
      {"too long for version 4",
       [](auto& w) {
         return w.set_length("A/s", CompoundFileWriter::max_stream_bytes(4) + 1).has_value();
       }},
      {"write past the limit",
       [](auto& w) {
         // The offset itself is still within the limit; the one byte written there would end one
         // past it.
         const std::uint8_t one = 1;
         return w.write("A/s", CompoundFileWriter::max_stream_bytes(4), std::span(&one, 1))
             .has_value();
       }},
  };
  // The finished bytes are the reference for the whole table. The same writer runs through the
  // cases, so a change left by one shows up at once in the comparison after it.
  const auto before = finish(writer);
  for (const Case& c : cases) {
    EXPECT_FALSE(c.op(writer)) << c.behaviour;
    EXPECT_EQ(finish(writer), before) << c.behaviour;
  }
  // Creating "New" would have been the first step of the refused write to "New/a:b", so the
  // storage must not be left behind.
  EXPECT_FALSE(writer.entry("New").has_value());
}

TEST(CompoundFileWriter, LengthsAndWritesAtOffsets) {
  CompoundFileWriter writer(3);
  ASSERT_TRUE(writer.create_stream("s").has_value());
  const std::vector<std::uint8_t> abc = {'a', 'b', 'c'};
  // Writing three bytes at offset 5 of an empty stream fills bytes 0 to 4 with zeros and puts the
  // data in 5 to 7, which gives a length of 8.
  ASSERT_TRUE(writer.write("s", 5, abc).has_value());  // zero-filled before
  EXPECT_EQ(writer.entry("s")->length, 8u);
  // "S" finds the stream "s". Overwriting bytes 0 to 2 leaves the length at 8.
  ASSERT_TRUE(writer.write("S", 0, abc).has_value());
  // Streams shorter than 4,096 bytes live in the mini stream in 64-byte sectors. At 6,000 bytes
  // this one needs twelve regular sectors of 512 bytes, and its first eight bytes must survive the
  // move.
  ASSERT_TRUE(writer.set_length("s", 6000).has_value());  // moves out of the mini stream
  auto file = reopen(writer);
  auto bytes = read_all(file, "s").value();
  ASSERT_EQ(bytes.size(), 6000u);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 8),
            (std::vector<std::uint8_t>{'a', 'b', 'c', 0, 0, 'a', 'b', 'c'}));
  // Shrinking goes back below the 4,096-byte cutoff. The four bytes kept are "abc" and the first
  // byte of the old zero-filled gap.
  ASSERT_TRUE(writer.set_length("s", 4).has_value());
  EXPECT_EQ(read_all(reopen(writer), "s").value(), (std::vector<std::uint8_t>{'a', 'b', 'c', 0}));
  // A stream of length zero keeps its directory entry, so it still opens and reads as empty
  // instead of being reported missing.
  ASSERT_TRUE(writer.set_length("s", 0).has_value());
  EXPECT_TRUE(read_all(reopen(writer), "s").value().empty());
}

TEST(CompoundFileWriter, RemovingAStorageRemovesEverythingInIt) {
  CompoundFileWriter writer(4);
  ASSERT_TRUE(writer.write_stream("A/B/c", pattern(10, 1)).has_value());
  ASSERT_TRUE(writer.write_stream("A/d", pattern(5000, 2)).has_value());
  ASSERT_TRUE(writer.write_stream("e", pattern(20, 3)).has_value());
  // The lower-case path matches "A". Below it lie a nested storage, a 10-byte stream for the mini
  // stream and a 5,000-byte one for regular sectors, so the removal has to cover both kinds.
  ASSERT_TRUE(writer.remove("a").has_value());
  const auto entries = reopen(writer).walk();
  // The walk lists the root first, so two entries mean that only "e" is left beside it.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].path, std::vector<std::string>{"e"});
}

TEST(CompoundFileWriter, EntryReportsStoredNamesAndLengths) {
  CompoundFileWriter writer(3);
  ASSERT_TRUE(writer.write_stream("Global/Latest", pattern(77, 1)).has_value());
  // The lookup ignores case but the answer carries the names as they were stored, not as they were
  // asked for.
  EXPECT_EQ(writer.entry("GLOBAL/latest")->path, (std::vector<std::string>{"Global", "Latest"}));
  EXPECT_EQ(writer.entry("Global")->kind, EntryKind::Storage);
  EXPECT_EQ(writer.entry("Global/Latest")->length, 77u);
  EXPECT_EQ(writer.entry("/")->kind, EntryKind::Root);
  // "Latest" is a stream, so a path that goes on below it finds nothing.
  EXPECT_FALSE(writer.entry("Global/Latest/x").has_value());
}

TEST(CompoundFileWriter, FromExistingReplacesRemovesAndAddsWhileTheRestStaysIdentical) {
  CompoundFileWriter original(4);
  ASSERT_TRUE(original.write_stream("Keep/Big", pattern(300000, 1)).has_value());
  ASSERT_TRUE(original.write_stream("Keep/Small", pattern(300, 2)).has_value());
  ASSERT_TRUE(original.write_stream("Change", pattern(10000, 3)).has_value());
  ASSERT_TRUE(original.write_stream("Patch", pattern(9000, 6)).has_value());
  ASSERT_TRUE(original.write_stream("Drop/x", pattern(10, 4)).has_value());
  EntryMetadata meta;
  meta.clsid[3] = 9;
  meta.state_bits = 5;
  meta.modified_time = 123456789;
  ASSERT_TRUE(original.set_metadata("Keep", meta).has_value());
  const CompoundFile source = reopen(original);

  auto writer = CompoundFileWriter::from_existing(source);
  EXPECT_EQ(writer.major_version(), 4);
  EXPECT_EQ(writer.entry("Keep/Big")->length, 300000u);
  // The replacement drops from 10,000 bytes to 50, so the stream also changes from regular sectors
  // to the mini stream.
  ASSERT_TRUE(writer.write_stream("Change", pattern(50, 5)).has_value());
  const std::vector<std::uint8_t> patch = {1, 2, 3};
  // Offset 8999 is the last byte of the 9,000. The patch overwrites it with 1 and appends 2 and 3,
  // for a length of 9,002.
  ASSERT_TRUE(writer.write("Patch", 8999, patch).has_value());
  ASSERT_TRUE(writer.remove("Drop").has_value());
  ASSERT_TRUE(writer.write_stream("New/y", pattern(5000, 7)).has_value());
  const CompoundFile rebuilt = reopen(writer);

  EXPECT_EQ(read_all(rebuilt, "Keep/Big").value(), pattern(300000, 1));
  EXPECT_EQ(read_all(rebuilt, "Keep/Small").value(), pattern(300, 2));
  EXPECT_EQ(read_all(rebuilt, "Change").value(), pattern(50, 5));
  auto patched = pattern(9000, 6);
  patched.back() = 1;
  patched.push_back(2);
  patched.push_back(3);
  EXPECT_EQ(read_all(rebuilt, "Patch").value(), patched);
  EXPECT_EQ(read_all(rebuilt, "New/y").value(), pattern(5000, 7));
  EXPECT_FALSE(rebuilt.entry("Drop").has_value());
  EXPECT_EQ(rebuilt.metadata("Keep"), meta);
  // The source is untouched by the rebuild.
  EXPECT_EQ(read_all(source, "Change").value(), pattern(10000, 3));

  // Into the other version, too.
  const auto as_v3 = CompoundFileWriter::from_existing(source, 3);
  // The sector size falls from 4,096 to 512 bytes, so "Keep/Big" goes from 74 sectors to 586 and
  // its chain has to be laid out anew.
  const CompoundFile v3 = reopen(as_v3);
  EXPECT_EQ(v3.major_version(), 3);
  EXPECT_EQ(read_all(v3, "Keep/Big").value(), pattern(300000, 1));
}

TEST(CompoundFileWriter, FromExistingReportsABrokenSourceStreamAtFinish) {
  CompoundFileWriter original(3);
  ASSERT_TRUE(original.write_stream("B", pattern(5000, 1)).has_value());
  auto bytes = finish(original);
  // The file is 6,656 bytes, a header and twelve sectors, so 5,656 remain. Sector 10 starts at
  // 5,632 and keeps 24 bytes, and sector 11 is gone.
  bytes.resize(bytes.size() - 1000);  // cuts the stream's last sectors
  // Default validation lets the truncated file open. Since from_existing returns a writer and not
  // an error, the fault can first appear when finish copies the stream.
  auto source = CompoundFile::open(SharedBytes(bytes));
  ASSERT_TRUE(source.has_value());
  const auto writer = CompoundFileWriter::from_existing(*source);
  auto out = writer.finish();
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().message, "Stream 'B' runs past the end of the file (sector 10)");
}

// A stream whose directory entry records a length far past the file is
// refused before the rebuilt document is allocated for it.
TEST(CompoundFileWriter, FromExistingRefusesASourceStreamLongerThanItsFile) {
  CompoundFileWriter original(4);
  ASSERT_TRUE(original.write_stream("B", pattern(5000, 1)).has_value());
  auto bytes = finish(original);
  // The entry named "B": its name, then its size at entry offset 120.
  std::size_t entry = 0;
  // Entries are 128 bytes long and lie on 128-byte steps of the file. The length field at offset
  // 64 counts bytes with the terminator, so "B" has 4. The scan starts past offset 0, which lets 0
  // stand for not found.
  for (std::size_t at = 512; at + 128 <= bytes.size(); at += 128)
    if (bytes[at] == 'B' && bytes[at + 1] == 0 && bytes[at + 64] == 4) entry = at;
  ASSERT_NE(entry, 0u);
  // 40 GiB is 0xA00000000, which needs more than 32 bits. In the little-endian field only byte 4
  // is non-zero, with the value 0x0A.
  const std::uint64_t claimed = std::uint64_t{40} << 30;
  for (int k = 0; k < 8; ++k)
    bytes[entry + 120 + k] = static_cast<std::uint8_t>(claimed >> (8 * k));
  auto source = CompoundFile::open(SharedBytes(bytes));
  // The check is about the writer's refusal, which can only be reached if the reader accepts the
  // recorded length.
  if (!source) GTEST_SKIP() << "the reader refuses the length itself: " << source.error().message;
  auto out = CompoundFileWriter::from_existing(*source).finish();
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().message, "Stream '/B' ended early in the source document");
}

}  // namespace
}  // namespace quelmar::cfb
