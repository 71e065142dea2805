#include "quelmar/container/reader.hpp"

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>
#include <zlib.h>

#include "quelmar/cfb/compound_file_writer.hpp"
#include "quelmar/cfb/test_support.hpp"
#include "quelmar/container/bch.hpp"
#include "quelmar/container/bch_parity.hpp"
#include "quelmar/container/pooled_stream_read.hpp"
#include "quelmar/container/schema_stream_digest.hpp"
#include "quelmar/container/stream_with_room.hpp"

namespace quelmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes noise(std::size_t n, std::uint32_t seed) {
  Bytes out(n);
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& b : out) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    b = static_cast<std::uint8_t>(x);
  }
  return out;
}

struct Entry {
  std::string path;
  Bytes contents;  // a storage when `storage` is set
  bool storage = false;
};

// A small compound document made by our own writer.
Bytes document(const std::vector<Entry>& entries, std::uint16_t version = 3) {
  cfb::CompoundFileWriter writer(version);
  for (const auto& e : entries) {
    const auto done =
        e.storage ? writer.create_storages(e.path) : writer.write_stream(e.path, e.contents);
    EXPECT_TRUE(done) << e.path << ": " << done.error().message;
  }
  auto bytes = writer.finish();
  EXPECT_TRUE(bytes) << bytes.error().message;
  return bytes ? std::move(*bytes) : Bytes{};
}

RvtFile open_ok(Bytes bytes) {
  auto rvt = RvtFile::open_bytes(std::move(bytes));
  if (!rvt) ADD_FAILURE() << rvt.error().display();
  return std::move(*rvt);
}

// A gzip member as Revit stores "Formats/Latest": plain header, deflate data,
// CRC-32 and length.
Bytes gzip_member(const Bytes& payload) {
  Bytes out = {0x1f, 0x8b, 0x08, 0, 0, 0, 0, 0, 0, 0x03};
  uLongf len = compressBound(static_cast<uLong>(payload.size()));
  Bytes zlib(len);
  EXPECT_EQ(compress2(zlib.data(), &len, payload.data(), static_cast<uLong>(payload.size()), 6),
            Z_OK);
  // Strip the zlib wrapping (2-byte header, 4-byte Adler-32) down to raw deflate data.
  out.insert(out.end(), zlib.begin() + 2, zlib.begin() + static_cast<std::ptrdiff_t>(len) - 4);
  const auto crc =
      static_cast<std::uint32_t>(::crc32(0, payload.data(), static_cast<uInt>(payload.size())));
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(payload.size() >> (8 * i)));
  return out;
}

Bytes framed(const Bytes& payload) {
  auto blocks = encode_checksum_blocks(payload);
  EXPECT_TRUE(blocks) << blocks.error().display();
  return blocks ? std::move(*blocks) : Bytes{};
}

TEST(RvtFileOpen, ChecksTheBufferBeforeTheCompoundDocument) {
  struct Case {
    const char* what;
    Bytes bytes;
    RvtError error;
  };
  const Bytes signature = {0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1};
  const Case cases[] = {
      {"empty", {}, RvtError::not_revit_file()},
      {"7 bytes of the signature", Bytes(signature.begin(), signature.begin() + 7),
       RvtError::not_revit_file()},
      {"8 bytes with the signature", signature,
       RvtError::cfb("Invalid CFB file (8 bytes is too small)")},
      {"a zip archive", {'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0}, RvtError::not_revit_file()},
      {"signature with one byte wrong",
       {0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe0},
       RvtError::not_revit_file()},
  };
  for (const auto& c : cases) {
    const auto rvt = RvtFile::open_bytes(c.bytes);
    ASSERT_FALSE(rvt) << c.what;
    EXPECT_EQ(rvt.error(), c.error) << c.what;
  }
}

TEST(RvtFileOpen, ABufferOfExactlyTheLimitIsAcceptedOneByteMoreIsNot) {
  const Bytes doc = document({{"Contents", noise(100, 1)}});
  const SharedBytes shared(doc);
  EXPECT_TRUE(RvtFile::open_shared(shared, ReadLimits{.max_buffer_bytes = doc.size()}));
  const auto over = RvtFile::open_shared(shared, ReadLimits{.max_buffer_bytes = doc.size() - 1});
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), RvtError::cfb(fmt::format("in-memory buffer size {} exceeds limit {}",
                                                    doc.size(), doc.size() - 1)));
}

TEST(RvtFileOpen, KeepsTheBytesAliveAndReadsNoStream) {
  const Bytes contents = noise(5000, 2);
  SharedBytes shared(document({{"Contents", contents}}));
  auto rvt = RvtFile::open(shared);
  ASSERT_TRUE(rvt) << rvt.error().display();
  EXPECT_GT(shared.use_count(), 1);
  RvtFile moved = std::move(*rvt);
  EXPECT_EQ(moved.read_stream("Contents", 1 << 20).value_or(Bytes{}), contents);
  EXPECT_EQ(moved.limits().max_stream_bytes, 268435456u);
  EXPECT_EQ(moved.limits().max_buffer_bytes, 2147483648u);
  EXPECT_EQ(moved.limits().max_inflated_bytes, 268435456u);
  EXPECT_EQ(moved.compound().major_version(), 3);
}

TEST(RvtFileOpen, AFailedOpenLeavesNoReferenceBehind) {
  Bytes doc = document({{"Contents", noise(10, 3)}});
  doc[28] = 0;  // byte order mark
  SharedBytes shared(doc);
  EXPECT_FALSE(RvtFile::open(shared));
  EXPECT_TRUE(shared.is_unique());
}

TEST(RvtFileReadStream, ReadsUpToExactlyTheLimitAndRefusesOneByteMore) {
  for (const std::size_t size : {std::size_t{100}, std::size_t{4095}, std::size_t{4096},
                                 std::size_t{8192}, std::size_t{100000}}) {
    SCOPED_TRACE(size);
    const Bytes contents = noise(size, static_cast<std::uint32_t>(size));
    const RvtFile rvt = open_ok(document({{"Global/Latest", contents}}));
    EXPECT_EQ(rvt.read_stream("Global/Latest", size).value_or(Bytes{}), contents);
    const auto over = rvt.read_stream("Global/Latest", size - 1);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), RvtError::cfb(fmt::format("stream 'Global/Latest' size {} exceeds "
                                                      "limit {}",
                                                      size, size - 1)));
    // Read with room behind it: the same bytes and refusal, and a buffer
    // that grows by the room without moving.
    auto roomy = read_stream_with_room(rvt, "Global/Latest", size, 5000);
    ASSERT_TRUE(roomy);
    EXPECT_EQ(*roomy, contents);
    const std::uint8_t* at = roomy->data();
    roomy->resize(size + 5000);
    EXPECT_EQ(roomy->data(), at);
    EXPECT_EQ(read_stream_with_room(rvt, "Global/Latest", size - 1, 5000).error(), over.error());
  }
}

TEST(RvtFileReadStream, NamesWithAndWithoutTheLeadingSlashAreTheSameStream) {
  const Bytes contents = noise(700, 4);
  for (const std::uint16_t version : {std::uint16_t{3}, std::uint16_t{4}}) {
    const RvtFile rvt = open_ok(document({{"Formats/Latest", contents}}, version));
    EXPECT_EQ(rvt.read_stream("Formats/Latest", 1000).value_or(Bytes{}), contents);
    EXPECT_EQ(rvt.read_stream("/Formats/Latest", 1000).value_or(Bytes{}), contents);
    EXPECT_EQ(rvt.stream_size("Formats/Latest"), 700u);
    EXPECT_EQ(rvt.stream_size("/Formats/Latest"), 700u);
  }
}

TEST(RvtFileReadStream, AMissingStreamIsReportedAsTheCallerWroteIt) {
  const RvtFile rvt =
      open_ok(document({{"Formats/Latest", noise(10, 5)}, {"Partitions", {}, true}}));
  for (const std::string name :
       {"", "/", "Nope", "/Nope", "Formats", "Partitions", "Formats/Latest/x", "Formats//Latest"}) {
    const auto read = rvt.read_stream(name, 1000);
    ASSERT_FALSE(read) << name;
    EXPECT_EQ(read.error(), RvtError::stream_not_found(name));
  }
  EXPECT_EQ(rvt.read_stream("", 1).error().display(), "Stream not found: ");
}

TEST(RvtFileReadStream, AZeroLengthStreamReadsAsNothing) {
  const RvtFile rvt = open_ok(document({{"Empty", {}}, {"Store", {}, true}}));
  EXPECT_EQ(rvt.stream_size("Empty"), 0u);
  const auto read = rvt.read_stream("Empty", 0);
  ASSERT_TRUE(read) << read.error().display();
  EXPECT_TRUE(read->empty());
  EXPECT_EQ(rvt.stream_size("Store"), 0u) << "a storage's size is 0";
  EXPECT_EQ(rvt.stream_size("Missing"), std::nullopt);
  EXPECT_EQ(rvt.stream_size("Empty/below"), std::nullopt);
}

// The raw directory entry of the stream our writer stored under `name`.
std::uint8_t* entry_named(cfb::testing_support::Layout& layout, std::u16string_view name) {
  for (std::uint32_t id = 0; id < layout.sector_size() / 128; ++id) {
    std::uint8_t* entry = layout.entry(id);
    std::u16string held;
    for (std::size_t i = 0; i < name.size(); ++i)
      held.push_back(static_cast<char16_t>(load_u16le(entry + 2 * i)));
    if (held == name && load_u16le(entry + 2 * name.size()) == 0) return entry;
  }
  ADD_FAILURE() << "no entry of that name";
  return layout.entry(0);
}

// A stream whose chain is broken refuses the document at once, with the
// chain's fault: read later, it would fail (or fall short) only for the
// readers that ask for it, and those that go on without it would show a
// damaged file as a smaller whole one.
TEST(RvtFileOpen, AStreamWithABrokenChainRefusesTheDocument) {
  struct Case {
    const char* what;
    void (*damage)(Bytes&);
    const char* fault;
  };
  const Case cases[] = {
      {"a chain that loops",
       [](Bytes& doc) {
         cfb::testing_support::Layout layout{doc};
         const std::uint32_t start = load_u32le(entry_named(layout, u"Big") + 116);
         store_u32le(layout.fat_entry(start + 1), start);
       },
       "chain includes duplicate sector index"},
      {"a start sector past the end",
       [](Bytes& doc) {
         cfb::testing_support::Layout layout{doc};
         store_u32le(entry_named(layout, u"Big") + 116, 1000);
       },
       "chain includes sector index 1000, but sector count is only"},
      {"a length longer than the file",
       [](Bytes& doc) {
         cfb::testing_support::Layout layout{doc};
         store_u32le(entry_named(layout, u"Big") + 120, 0xFFFFFFFF);
       },
       "of 4294967295 bytes is longer than the file can hold"},
      // Our writer puts the stream's sectors last: cut the file short into them.
      {"a file cut short in the stream", [](Bytes& doc) { doc.erase(doc.end() - 4096, doc.end()); },
       "of 20000 bytes is longer than the file can hold"},
  };
  const Bytes whole = document({{"Small", noise(64, 6)}, {"Big", noise(20000, 7)}});
  ASSERT_TRUE(RvtFile::open_bytes(whole)) << "the whole document opens";
  for (const Case& c : cases) {
    Bytes doc = whole;
    c.damage(doc);
    const auto rvt = RvtFile::open_bytes(doc);
    ASSERT_FALSE(rvt) << c.what;
    EXPECT_EQ(rvt.error().kind(), RvtErrorKind::Cfb) << c.what;
    EXPECT_THAT(rvt.error().display(), ::testing::StartsWith("CFB: Stream 'Big' ")) << c.what;
    EXPECT_THAT(rvt.error().display(), ::testing::HasSubstr(c.fault)) << c.what;
  }
}

// Opened over a compound document as it is (the commit's own reopen), the
// broken stream is found out by its read.
TEST(RvtFileReadStream, ABrokenSectorChainIsAnIoError) {
  Bytes doc = document({{"Small", noise(64, 6)}, {"Big", noise(20000, 7)}});
  // Our writer puts the stream's sectors last: cut the file short into them.
  doc.resize(doc.size() - 4096);
  auto compound = cfb::CompoundFile::open(SharedBytes(doc));
  ASSERT_TRUE(compound) << compound.error().message;
  auto rvt = RvtFile::open_compound(std::move(*compound), ReadLimits{});
  ASSERT_TRUE(rvt) << rvt.error().display();
  const auto read = rvt->read_stream("Big", 1 << 20);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind(), RvtErrorKind::Io) << read.error().display();
  EXPECT_THAT(read.error().display(), ::testing::StartsWith("I/O error: "));
}

TEST(RvtFileListStreams, ListsStreamsOnlyJoinedBySlashesInByteOrder) {
  const RvtFile rvt = open_ok(document({
      {"Partitions/2", noise(30, 8)},
      {"Partitions/10", noise(30, 9)},
      {"A/B/c", noise(5, 10)},
      {"Empty/Storage", {}, true},
      {"BasicFileInfo", noise(5, 11)},
      {"Z", {}},
  }));
  EXPECT_THAT(rvt.list_streams(), ::testing::ElementsAre("A/B/c", "BasicFileInfo", "Partitions/10",
                                                         "Partitions/2", "Z"));
  EXPECT_EQ(rvt.first_partition_stream(), "Partitions/10") << "byte order, not partition number";
}

TEST(RvtFileListStreams, ADocumentOfStoragesOnlyListsNothing) {
  const RvtFile rvt = open_ok(document({{"A/B", {}, true}, {"C", {}, true}}));
  EXPECT_TRUE(rvt.list_streams().empty());
  EXPECT_EQ(rvt.first_partition_stream(), std::nullopt);
}

TEST(RvtFileListStreams, AStreamNamedPartitionsIsNoPartition) {
  EXPECT_EQ(open_ok(document({{"Partitions", noise(3, 12)}})).first_partition_stream(),
            std::nullopt);
  EXPECT_EQ(open_ok(document({{"Partitions", noise(3, 12)}, {"Partitions2/1", noise(3, 13)}}))
                .first_partition_stream(),
            std::nullopt);
  EXPECT_EQ(open_ok(document({{"Partitions/0", noise(3, 14)}})).first_partition_stream(),
            "Partitions/0");
}

// A document stored the way Revit stores its streams: "Formats/Latest" a
// gzip member in checksum blocks.
struct FramedDocument {
  Bytes formats_payload = gzip_member(noise(80000, 20));  // does not compress
  Bytes big_payload = noise(64896 * 2 + 1000, 21);
  Bytes doc = document({{"Formats/Latest", framed(formats_payload)},
                        {"Global/Big", framed(big_payload)},
                        {"Short", noise(65248, 22)},
                        {"Long", noise(65249, 23)}});
};

TEST(RvtFilePayload, AFramedFileHasItsBlocksRemovedFromLongStreamsOnly) {
  const FramedDocument f;
  const RvtFile rvt = open_ok(f.doc);
  EXPECT_TRUE(rvt.uses_crc_blocks());

  const auto raw_big = rvt.read_stream("Global/Big", 1 << 20);
  ASSERT_TRUE(raw_big);
  const auto big = rvt.read_stream_payload("Global/Big", 1 << 20);
  ASSERT_TRUE(big) << big.error().display();
  EXPECT_EQ(*big, strip_crc_blocks(*raw_big));
  EXPECT_TRUE(std::equal(f.big_payload.begin(), f.big_payload.end(), big->begin()));

  // Shorter than one block: returned as it is.
  EXPECT_EQ(rvt.read_stream_payload("Short", 1 << 20), rvt.read_stream("Short", 1 << 20));
  // One whole block: its first 64896 bytes.
  const auto long_raw = rvt.read_stream("Long", 1 << 20);
  const auto long_payload = rvt.read_stream_payload("Long", 1 << 20);
  ASSERT_TRUE(long_payload);
  EXPECT_EQ(*long_payload, Bytes(long_raw->begin(), long_raw->begin() + 64896));

  const auto limited = rvt.read_stream_payload("Long", 65248);
  ASSERT_FALSE(limited);
  EXPECT_EQ(limited.error().kind(), RvtErrorKind::Cfb);

  // The everyday form reads within the file's stream limit.
  EXPECT_EQ(rvt.read_payload("Global/Big").value_or(Bytes{}), *big);
  EXPECT_EQ(rvt.read_payload("Missing").error().kind(), RvtErrorKind::StreamNotFound);
}

TEST(RvtFilePayload, AFileWithoutFramingReadsRawAndSaysSoForGood) {
  const Bytes plain_formats = gzip_member(noise(80000, 24));
  const Bytes long_stream = noise(65249 * 2, 25);
  for (const auto& doc : {document({{"Formats/Latest", plain_formats}, {"Long", long_stream}}),
                          document({{"Long", long_stream}})}) {
    const RvtFile rvt = open_ok(doc);
    EXPECT_FALSE(rvt.uses_crc_blocks());
    EXPECT_FALSE(rvt.uses_crc_blocks());
    EXPECT_EQ(rvt.read_stream_payload("Long", 1 << 20).value_or(Bytes{}), long_stream);
  }
}

// The digest that keys what the process keeps from a schema stream is that
// of the stream as stored (framing and all, since the payload follows from
// it), the same whether asked before or after the framing is judged; a file
// without the stream gives the read's error.
TEST(RvtFilePayload, TheSchemaStreamDigestIsTheStoredStreamsOrTheReadsError) {
  const FramedDocument framed_file;
  const Bytes plain = document({{"Formats/Latest", gzip_member(noise(80000, 26))}});
  for (const Bytes* doc : {&framed_file.doc, &plain}) {
    for (const bool judged_first : {false, true}) {
      const RvtFile rvt = open_ok(*doc);
      if (judged_first) (void)rvt.uses_crc_blocks();
      const auto raw = rvt.read_stream("Formats/Latest", 1 << 20);
      ASSERT_TRUE(raw);
      const auto digest = schema_stream_digest(rvt);
      ASSERT_TRUE(digest) << digest.error().display();
      EXPECT_EQ(*digest, digest_of_bytes(*raw)) << judged_first;
      EXPECT_EQ(schema_stream_digest(rvt), digest) << "asked again";
      // Digested first or judged first, the judgement is the same.
      EXPECT_EQ(rvt.uses_crc_blocks(), doc == &framed_file.doc) << judged_first;
    }
  }
  const auto framed_digest = schema_stream_digest(open_ok(framed_file.doc));
  const auto plain_digest = schema_stream_digest(open_ok(plain));
  EXPECT_NE(framed_digest, plain_digest);
  const auto missing = schema_stream_digest(open_ok(document({{"Long", noise(100, 27)}})));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), RvtErrorKind::StreamNotFound);
}

// A second file over a schema stream the process has judged, digested
// before it is judged (as an open finds its schemas first), takes the
// process's decision by the digest and reads every payload as the first
// file did: framed and plain streams, each judged first or digested first
// in the file that made the decision.
TEST(RvtFilePayload, ASecondFileOverAJudgedSchemaStreamReadsAsTheFirst) {
  const FramedDocument framed_file;
  const Bytes plain_long = noise(65249 * 2, 40);
  const Bytes plain =
      document({{"Formats/Latest", gzip_member(noise(80000, 41))}, {"Global/Big", plain_long}});
  for (const Bytes* doc : {&framed_file.doc, &plain}) {
    for (const bool judged_first : {false, true}) {
      const RvtFile first = open_ok(*doc);
      if (judged_first) (void)first.uses_crc_blocks();
      const auto first_digest = schema_stream_digest(first);
      ASSERT_TRUE(first_digest) << first_digest.error().display();
      const auto first_big = first.read_payload("Global/Big");
      ASSERT_TRUE(first_big) << first_big.error().display();

      const RvtFile second = open_ok(*doc);
      EXPECT_EQ(schema_stream_digest(second), first_digest) << judged_first;
      EXPECT_EQ(second.checksum_blocks(), first.checksum_blocks()) << judged_first;
      EXPECT_EQ(second.uses_crc_blocks(), doc == &framed_file.doc) << judged_first;
      EXPECT_EQ(second.read_payload("Global/Big"), first_big) << judged_first;
    }
  }
}

// A file opened again through a reopener, taken before or after the
// framing was judged and used once the first file is gone, reads every
// payload as the first did: a judgment carried over wrongly (or one taken
// before it was made, as "not framed") would hand out framed streams with
// their blocks in.
TEST(RvtFileReopener, TheReopenedFileReadsAsTheFirstOneDid) {
  const FramedDocument framed_file;
  const Bytes plain_long = noise(65249 * 2, 28);
  const Bytes plain =
      document({{"Formats/Latest", gzip_member(noise(80000, 29))}, {"Global/Big", plain_long}});
  for (const Bytes* doc : {&framed_file.doc, &plain}) {
    for (const bool judged_first : {false, true}) {
      std::optional<RvtFile::Reopener> reopen;
      RvtResult<Bytes> first_big = Bytes{};
      RvtResult<BytesDigest> first_digest = BytesDigest{};
      {
        const RvtFile rvt = open_ok(*doc);
        if (judged_first) (void)rvt.uses_crc_blocks();
        reopen = rvt.reopener();
        first_big = rvt.read_payload("Global/Big");
        first_digest = schema_stream_digest(rvt);
      }
      auto again = (*reopen)();
      ASSERT_TRUE(again) << again.error().display();
      EXPECT_EQ(again->uses_crc_blocks(), doc == &framed_file.doc) << judged_first;
      EXPECT_EQ(again->read_payload("Global/Big"), first_big) << judged_first;
      EXPECT_EQ(schema_stream_digest(*again), first_digest) << judged_first;
      const auto big = again->read_payload("Global/Big");
      ASSERT_TRUE(big);
      EXPECT_TRUE(doc == &plain ? *big == plain_long
                                : std::equal(framed_file.big_payload.begin(),
                                             framed_file.big_payload.end(), big->begin()))
          << judged_first;
    }
  }
}

// The pooled read of a long stream gives the one read's bytes or its
// error: framed streams with and without a part block at the end, an
// unframed one, one past the limit, a missing one, and one whose sectors
// the file was cut short in.
TEST(RvtFilePayload, APooledReadGivesTheOneReadsBytesOrError) {
  const Bytes formats = framed(gzip_member(noise(80000, 30)));
  const Bytes with_tail = framed(noise(64896 * 20 + 777, 31));
  const Bytes whole_blocks = framed(noise(64896 * 24, 32));
  const Bytes unframed = noise((std::size_t{3} << 19) + 5, 33);
  Bytes cut = document({{"Formats/Latest", formats}, {"Big", with_tail}});
  cut.resize(cut.size() - 200'000);
  struct Case {
    const char* what;
    Bytes doc;
    std::string stream;
    std::uint64_t limit;
    bool reads = true;
  };
  const Case cases[] = {
      {"framed, part block last", document({{"Formats/Latest", formats}, {"Big", with_tail}}),
       "Big", 1 << 24},
      {"framed, whole blocks", document({{"Formats/Latest", formats}, {"Big", whole_blocks}}),
       "Big", 1 << 24},
      {"unframed", document({{"Big", unframed}}), "Big", 1 << 24},
      {"past the limit", document({{"Big", unframed}}), "Big", 1 << 20, false},
      {"missing", document({{"Big", unframed}}), "Other", 1 << 24, false},
      {"cut short", cut, "Big", 1 << 24, false},
  };
  for (const Case& c : cases) {
    // As the document is, the file cut short too (a whole open refuses that one).
    auto compound = cfb::CompoundFile::open(SharedBytes(c.doc));
    ASSERT_TRUE(compound) << c.what << ": " << compound.error().message;
    auto rvt = RvtFile::open_compound(std::move(*compound), ReadLimits{});
    ASSERT_TRUE(rvt) << c.what << ": " << rvt.error().display();
    const auto one = rvt->read_stream_payload(c.stream, c.limit);
    EXPECT_EQ(one.has_value(), c.reads) << c.what;
    RvtResult<Bytes> pooled = Bytes{};
    tbb::task_arena(8).execute(
        [&] { pooled = read_stream_payload_on_pool(*rvt, c.stream, c.limit); });
    ASSERT_EQ(pooled.has_value(), one.has_value()) << c.what;
    if (one) {
      EXPECT_EQ(*pooled, *one) << c.what;
    } else {
      EXPECT_EQ(pooled.error().display(), one.error().display()) << c.what;
    }
  }
}

TEST(RvtFilePayload, TheDecisionIsTakenOnceAcrossThreads) {
  const FramedDocument f;
  const RvtFile rvt = open_ok(f.doc);
  std::vector<std::thread> threads;
  std::vector<int> answers(8, -1);
  for (std::size_t i = 0; i < answers.size(); ++i)
    threads.emplace_back([&, i] { answers[i] = rvt.uses_crc_blocks() ? 1 : 0; });
  for (auto& t : threads) t.join();
  EXPECT_THAT(answers, ::testing::Each(1));
}

// Two value types a layer above might cache; the caches are keyed by type.
struct CachedCount {
  int value = 0;
};
struct CachedName {
  std::string value;
};

TEST(RvtFileCache, FillsOncePerTypeAndSharesTheValue) {
  const RvtFile rvt = open_ok(document({{"A", Bytes(8, 1)}}));
  int fills = 0;
  const auto make = [&]() -> RvtResult<CachedCount> { return CachedCount{++fills}; };
  auto first = rvt.cached<CachedCount>(make);
  auto second = rvt.cached<CachedCount>(make);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->get(), second->get());
  EXPECT_EQ((*second)->value, 1);
  EXPECT_EQ(fills, 1);
  // Another type has a slot of its own.
  auto name = rvt.cached<CachedName>([]() -> RvtResult<CachedName> { return CachedName{"n"}; });
  ASSERT_TRUE(name);
  EXPECT_EQ((*name)->value, "n");
  EXPECT_EQ(fills, 1);
}

TEST(RvtFileCache, AFailureCachesNothingSoTheNextCallTriesAgain) {
  const RvtFile rvt = open_ok(document({{"A", Bytes(8, 1)}}));
  int calls = 0;
  const auto flaky = [&]() -> RvtResult<CachedCount> {
    if (++calls == 1) return fail(RvtError::malformed("not yet"));
    return CachedCount{calls};
  };
  auto failed = rvt.cached<CachedCount>(flaky);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), RvtError::malformed("not yet"));
  auto again = rvt.cached<CachedCount>(flaky);
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)->value, 2);
}

TEST(RvtFileCache, AFillMayAskForAnotherTypeAndThreadsGetOneValue) {
  const RvtFile rvt = open_ok(document({{"A", Bytes(8, 1)}}));
  std::atomic<int> fills{0};
  const auto name_of = [&]() {
    return rvt.cached<CachedName>([&]() -> RvtResult<CachedName> {
      // Filling one type while asking for another must not wait on itself.
      auto count = rvt.cached<CachedCount>([&]() -> RvtResult<CachedCount> {
        ++fills;
        return CachedCount{7};
      });
      if (!count) return fail(count.error());
      return CachedName{std::to_string((*count)->value)};
    });
  };
  std::vector<std::thread> threads;
  std::vector<const CachedName*> seen(8, nullptr);
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] {
      if (auto got = name_of()) seen[i] = got->get();
    });
  for (auto& t : threads) t.join();
  ASSERT_NE(seen[0], nullptr);
  EXPECT_THAT(seen, ::testing::Each(seen[0]));
  EXPECT_EQ(seen[0]->value, "7");
  EXPECT_EQ(fills.load(), 1);
}

}  // namespace
}  // namespace quelmar
