// Writing a commit's streams into the document in place: the rewritten
// stream holds its new bytes (whole, or from a tail offset on), every other
// stream is where it was and proven so by its extents, and a placement that
// does not match the document, or an entry the patcher cannot take, is
// caught before anything is handed back.

#include "quelmar/writeback/container_patch.hpp"

#include <gtest/gtest.h>

#include "quelmar/cfb/compound_file_writer.hpp"

namespace quelmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes pattern(std::size_t n, std::uint8_t seed) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i * 31 + seed);
  return out;
}

// Two regular streams and one in the mini stream.
Bytes document(std::uint16_t version) {
  cfb::CompoundFileWriter writer(version);
  EXPECT_TRUE(writer.write_stream("Partitions/1", pattern(20'000, 1)));
  EXPECT_TRUE(writer.write_stream("Global/ElemTable", pattern(9'000, 2)));
  EXPECT_TRUE(writer.write_stream("BasicFileInfo", pattern(300, 3)));
  auto bytes = writer.finish();
  EXPECT_TRUE(bytes);
  return std::move(*bytes);
}

Bytes stream_of(const cfb::CompoundFile& doc, const std::string& path) {
  auto reader = doc.open_stream(path);
  EXPECT_TRUE(reader);
  Bytes out(reader->length());
  for (std::size_t got = 0; got < out.size();) {
    auto n = reader->read(std::span<std::uint8_t>(out).subspan(got));
    EXPECT_TRUE(n && *n > 0);
    if (!n || *n == 0) break;
    got += *n;
  }
  return out;
}

TEST(ContainerPatch, RewrittenStreamsGoInPlaceAndTheRestIsProvenUntouched) {
  for (const std::uint16_t version : {3, 4}) {
    SCOPED_TRACE(version);
    const Bytes input = document(version);
    auto before = cfb::CompoundFile::open(SharedBytes(input));
    ASSERT_TRUE(before);
    auto patch = prepare_in_place_patch(*before);
    ASSERT_TRUE(patch);

    // A whole stream that grows, and a tail written from an offset on.
    Bytes grown = pattern(33'000, 9);
    StreamTail tail;
    tail.offset = 4'096;
    const auto blocks = pattern(7'000, 7);
    tail.blocks.assign(blocks.begin(), blocks.end());
    tail.length = tail.offset + tail.blocks.size();
    std::vector<ContainerEntry> entries{{"Global/ElemTable", grown, {}, false, {}},
                                        {"Partitions/1", {}, {}, false, tail}};
    ASSERT_TRUE(patchable_in_place(*before, entries));

    auto written = patch_checked_compound_file(std::move(*patch), input, entries);
    ASSERT_TRUE(written.has_value()) << written.error().display();
    auto after = cfb::CompoundFile::open(written->bytes(), cfb::Validation::Strict);
    ASSERT_TRUE(after);
    EXPECT_EQ(stream_of(*after, "Global/ElemTable"), grown);
    Bytes expected = pattern(20'000, 1);
    expected.resize(tail.offset);
    expected.insert(expected.end(), tail.blocks.begin(), tail.blocks.end());
    EXPECT_EQ(stream_of(*after, "Partitions/1"), expected);
    EXPECT_EQ(stream_of(*after, "BasicFileInfo"), pattern(300, 3));
  }
}

TEST(ContainerPatch, APlacementThatDoesNotMatchTheDocumentIsCaught) {
  const Bytes input = document(4);
  auto before = cfb::CompoundFile::open(SharedBytes(input));
  ASSERT_TRUE(before);
  auto patch = prepare_in_place_patch(*before);
  ASSERT_TRUE(patch);
  // Noted as if an untouched stream lay elsewhere: the proof must not pass.
  for (StreamPlacement& p : patch->before)
    if (p.path == "BasicFileInfo") p.extents.front().offset += 64;
  const std::vector<ContainerEntry> entries{{"Global/ElemTable", pattern(9'000, 5), {}, false, {}}};
  auto written = patch_checked_compound_file(std::move(*patch), input, entries);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().text(), "rewritten file does not read back: BasicFileInfo");
}

TEST(ContainerPatch, EntriesThePatcherCannotTakeAreToldBeforeAnythingChanges) {
  const Bytes input = document(3);
  auto before = cfb::CompoundFile::open(SharedBytes(input));
  ASSERT_TRUE(before);
  struct Case {
    const char* behaviour;
    ContainerEntry entry;
  };
  const std::vector<Case> cases{
      {"a stream in the mini stream", {"BasicFileInfo", pattern(300, 4), {}, false, {}}},
      {"a stream that would move into the mini stream",
       {"Global/ElemTable", pattern(1'000, 4), {}, false, {}}},
      {"a stream that does not exist", {"Partitions/9", pattern(9'000, 4), {}, false, {}}},
      {"a storage", {"Global", pattern(9'000, 4), {}, false, {}}},
  };
  for (const Case& c : cases) EXPECT_FALSE(patchable_in_place(*before, {c.entry})) << c.behaviour;
  // A document the patcher will not take is told while it is still open,
  // before its bytes are handed over.
  Bytes cut = input;
  cut.resize(cut.size() - 100);  // ends inside a sector
  auto cut_doc = cfb::CompoundFile::open(SharedBytes(cut));
  ASSERT_TRUE(cut_doc) << "the reader takes a document that ends inside a sector";
  EXPECT_TRUE(note_placement(*cut_doc));
  EXPECT_FALSE(prepare_in_place_patch(*cut_doc));
}

}  // namespace
}  // namespace quelmar
