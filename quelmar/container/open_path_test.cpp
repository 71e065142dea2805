// Opening a file from its path: the same file as opening its bytes, limits
// checked before anything is reserved, clear errors for paths that are not
// files, and a file changed or shortened by someone else after opening gives
// an I/O error from the read that finds out, never a crash.

#include <algorithm>
#include <atomic>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "quelmar/base/file_bytes.hpp"
#include "quelmar/base/file_change_test_support.hpp"
#include "quelmar/cfb/compound_file_writer.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"

namespace quelmar {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using quelmar::testing::overwrite_in_place;

constexpr std::uint64_t stream_limit = ReadLimits{}.max_stream_bytes;

Bytes pattern(std::size_t n, std::uint8_t seed) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
  return out;
}

// A small document: one stream in the mini stream, one in regular sectors,
// and one far into the file, so that reading it needs pages opening did not.
Bytes fixture_document() {
  cfb::CompoundFileWriter writer(3);
  EXPECT_TRUE(writer.write_stream("Small", pattern(100, 1)));
  EXPECT_TRUE(writer.write_stream("Folder/Large", pattern(20000, 2)));
  EXPECT_TRUE(writer.write_stream("Far", pattern(300000, 3)));
  auto bytes = writer.finish();
  EXPECT_TRUE(bytes);
  return bytes ? std::move(*bytes) : Bytes{};
}

// A folder of its own per test, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    std::string name = (fs::temp_directory_path() / "dorvek-open-path-XXXXXX").string();
    const char* made = ::mkdtemp(name.data());
    EXPECT_NE(made, nullptr);
    path_ = name;
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  fs::path write(const std::string& name, const Bytes& bytes) const {
    const fs::path file = path_ / name;
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return file;
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(OpenPath, ReadsTheSameStreamsAsOpeningTheBytes) {
  const TempFolder folder;
  const Bytes document = fixture_document();
  const fs::path file = folder.write("doc.rvt", document);
  auto by_path = RvtFile::open_path(file.string());
  ASSERT_TRUE(by_path) << by_path.error().display();
  EXPECT_TRUE(by_path->bytes().reads_on_demand());
  auto by_bytes = RvtFile::open_bytes(document);
  ASSERT_TRUE(by_bytes);
  EXPECT_EQ(by_path->list_streams(), by_bytes->list_streams());
  for (const std::string& name : by_bytes->list_streams()) {
    SCOPED_TRACE(name);
    auto a = by_path->read_stream(name, stream_limit);
    auto b = by_bytes->read_stream(name, stream_limit);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
  }
  auto whole = by_path->bytes().copy();
  ASSERT_TRUE(whole);
  EXPECT_EQ(*whole, document);
}

TEST(OpenPath, ThreadsReadingOneFileSeeTheSameBytes) {
  const TempFolder folder;
  const Bytes document = fixture_document();
  auto by_bytes = RvtFile::open_bytes(document);
  ASSERT_TRUE(by_bytes);
  auto by_path = RvtFile::open_path(folder.write("doc.rvt", document).string());
  ASSERT_TRUE(by_path);
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      auto names = by_bytes->list_streams();
      std::rotate(names.begin(), names.begin() + t % names.size(), names.end());
      for (const std::string& name : names) {
        auto got = by_path->read_stream(name, stream_limit);
        if (!got || *got != *by_bytes->read_stream(name, stream_limit)) ++mismatches;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

TEST(OpenPath, ShortenedAfterOpeningIsAnIoErrorFromTheReadThatNeedsTheLostBytes) {
  const TempFolder folder;
  const Bytes document = fixture_document();
  const fs::path file = folder.write("doc.rvt", document);
  auto opened = RvtFile::open_path(file.string());
  ASSERT_TRUE(opened) << opened.error().display();
  // Read through pages, which are kept: a stream of the mini stream.
  auto small = opened->read_stream("Small", stream_limit);
  ASSERT_TRUE(small);

  fs::resize_file(file, 8192);
  auto far = opened->read_stream("Far", stream_limit);
  ASSERT_FALSE(far);
  EXPECT_EQ(far.error().kind(), RvtErrorKind::Io);
  EXPECT_NE(far.error().text().find("shortened since it was opened"), std::string::npos)
      << far.error().display();
  // What was read before stays readable, unchanged.
  auto again = opened->read_stream("Small", stream_limit);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *small);
  // A commit's whole read fails the same way instead of copying a torn file.
  auto whole = opened->bytes().copy();
  ASSERT_FALSE(whole);
  EXPECT_EQ(whole.error(), far.error());
}

// Bytes read on demand held whole: the file as it was opened, in one
// buffer, while it is unchanged; a change or a shortening since the open
// gives its error and no bytes, and the pages read before stay as read.
TEST(OpenPath, HeldWholeIsTheOpenedFileOrTheErrorOfItsChange) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&, std::uint64_t size)> change;
    std::string error;  // empty: held
  };
  const Case cases[] = {
      {"unchanged", [](const fs::path&, std::uint64_t) {}, ""},
      {"changed in place",
       [](const fs::path& p, std::uint64_t size) {
         overwrite_in_place(p, size - 4096, Bytes(4096, 0xAB));
       },
       "I/O error: the file changed since it was opened"},
      {"shortened", [](const fs::path& p, std::uint64_t) { fs::resize_file(p, 8192); },
       "I/O error: the file was shortened since it was opened (it ends before byte 8192)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TempFolder folder;
    const Bytes document = fixture_document();
    const fs::path file = folder.write("doc.rvt", document);
    auto opened = RvtFile::open_path(file.string());
    ASSERT_TRUE(opened) << opened.error().display();
    auto small = opened->read_stream("Small", stream_limit);
    ASSERT_TRUE(small);
    c.change(file, document.size());
    auto held = held_whole(opened->bytes());
    if (c.error.empty()) {
      ASSERT_TRUE(held) << held.error().display();
      EXPECT_FALSE(held->reads_on_demand());
      EXPECT_TRUE(std::ranges::equal(held->span(), document));
      continue;
    }
    ASSERT_FALSE(held);
    EXPECT_EQ(held.error().display(), c.error);
    auto again = opened->read_stream("Small", stream_limit);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *small);
  }
}

// The same holding is one buffer or one file read on demand, never equal
// bytes held apart: a save reuses what a file found only for its own bytes.
TEST(OpenPath, TheSameHoldingIsOneBufferOrOneOpeningOfTheFile) {
  const TempFolder folder;
  const Bytes document = fixture_document();
  const fs::path file = folder.write("doc.rvt", document);
  auto first = read_file_on_demand(file.string(), document.size());
  auto second = read_file_on_demand(file.string(), document.size());
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(first->load(0, 16) && second->load(0, 16));
  const SharedBytes held(document);
  const SharedBytes held_apart(document);
  const SharedBytes first_again = *first;
  const SharedBytes held_again = held;
  EXPECT_TRUE(same_holding(*first, first_again));
  EXPECT_TRUE(same_holding(held, held_again));
  EXPECT_FALSE(same_holding(*first, *second));
  EXPECT_FALSE(same_holding(held, held_apart));
  EXPECT_FALSE(same_holding(*first, held));
}

// Taken whole, bytes read on demand are the file as opened and leave the
// other holders of the file as they were; held bytes are moved out of their
// last holder without a copy, and copied while another holds them.
TEST(OpenPath, TakenWholeIsTheFileAsOpenedOrTheHeldBytesThemselves) {
  const TempFolder folder;
  const Bytes document = fixture_document();
  const fs::path file = folder.write("doc.rvt", document);
  auto opened = RvtFile::open_path(file.string());
  ASSERT_TRUE(opened) << opened.error().display();
  auto taken = take_whole(opened->bytes());
  ASSERT_TRUE(taken) << taken.error().display();
  EXPECT_EQ(*taken, document);
  EXPECT_TRUE(opened->bytes().reads_on_demand());
  auto small = opened->read_stream("Small", stream_limit);
  ASSERT_TRUE(small);
  EXPECT_EQ(*small, pattern(100, 1));

  SharedBytes held(document);
  const std::uint8_t* buffer = held.data();
  SharedBytes other = held;
  auto copied = take_whole(held);
  ASSERT_TRUE(copied);
  EXPECT_NE(copied->data(), buffer) << "another holder keeps the buffer";
  other = SharedBytes();
  auto moved = take_whole(std::move(held));
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->data(), buffer) << "the last holder's bytes move out";
  EXPECT_EQ(*moved, document);

  overwrite_in_place(file, document.size() - 4096, Bytes(4096, 0xAB));
  auto changed = take_whole(opened->bytes());
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error(), RvtError::io("the file changed since it was opened"));
}

// Where a large read's buffer lies against its bytes' place in a page
// changes how the read is made (straight in, or through a buffer of the
// read's own, no larger than its bytes); every placement gives the file's
// bytes, in reads of several pieces and a short last one and in reads of
// less than a piece, and a file shortened under such a read is the same
// I/O error as under any other.
TEST(OpenPath, LargeReadsGiveTheFileBytesWhereverTheirBufferLies) {
  const TempFolder folder;
  const Bytes content = pattern(900000, 5);
  const fs::path file = folder.write("plain.bin", content);
  auto bytes = read_file_on_demand(file.string(), content.size());
  ASSERT_TRUE(bytes) << bytes.error().display();
  constexpr std::uint64_t page = 4096;
  for (const std::uint64_t offset : {0ULL, 4096ULL, 12800ULL, 100ULL}) {
    for (const std::uint64_t lead : {0ULL, 1ULL, 16ULL, 31ULL, 63ULL, 64ULL, 2048ULL, 4095ULL}) {
      for (const std::uint64_t length : {700000 - offset, std::uint64_t{70000}}) {
        SCOPED_TRACE(fmt::format("offset {} lead {} length {}", offset, lead, length));
        Bytes buffer(length + 2 * page);
        const auto at = reinterpret_cast<std::uintptr_t>(buffer.data());
        const std::uint64_t shift = (offset + lead - at % page + page) % page;
        std::uint8_t* out = buffer.data() + shift;
        const ByteExtent extent{offset, length};
        ASSERT_TRUE(bytes->read_into(std::span(&extent, 1), out));
        EXPECT_TRUE(std::equal(out, out + length, content.begin() + static_cast<long>(offset)));
      }
    }
  }
  fs::resize_file(file, 500000);
  Bytes buffer(800000 + 2 * page);
  const auto at = reinterpret_cast<std::uintptr_t>(buffer.data());
  std::uint8_t* out = buffer.data() + (16 + page - at % page) % page;
  const ByteExtent extent{4096, 600000};
  auto cut = bytes->read_into(std::span(&extent, 1), out);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().kind(), RvtErrorKind::Io);
  EXPECT_NE(cut.error().text().find("shortened since it was opened"), std::string::npos)
      << cut.error().display();
}

// A stream of many megabytes gets a buffer of its own that is asked to be
// backed by large pages before it is filled: read from the path or from the
// bytes, in a document of either sector size, it is the stream written.
TEST(OpenPath, AStreamOfManyMegabytesReadsAsWritten) {
  const TempFolder folder;
  const Bytes stream = pattern((std::size_t{33} << 20) + 777, 9);
  for (const std::uint16_t version : {3, 4}) {
    SCOPED_TRACE(version);
    cfb::CompoundFileWriter writer(version);
    ASSERT_TRUE(writer.write_stream("Big", stream));
    auto document = writer.finish();
    ASSERT_TRUE(document);
    auto by_path =
        RvtFile::open_path(folder.write(fmt::format("big{}.rvt", version), *document).string());
    ASSERT_TRUE(by_path) << by_path.error().display();
    auto from_path = by_path->read_stream("Big", stream_limit);
    ASSERT_TRUE(from_path) << from_path.error().display();
    EXPECT_TRUE(*from_path == stream);
    auto by_bytes = RvtFile::open_bytes(std::move(*document));
    ASSERT_TRUE(by_bytes);
    auto from_bytes = by_bytes->read_stream("Big", stream_limit);
    ASSERT_TRUE(from_bytes);
    EXPECT_TRUE(*from_bytes == stream);
  }
}

// A stream in regular sectors read whole goes straight from the file into
// its buffer and is not kept, a large one and one of a few sectors alike
// (kept in pages, the streams under 32 KB a project reads were a twentieth
// of its open's peak heap): read again once the file has changed, it fails
// as any read of bytes not held does, and never gives the changed bytes.
TEST(OpenPath, AStreamReadWholeAgainAfterAChangeIsTheChangesIoError) {
  struct Case {
    const char* stream;
    Bytes written;
  };
  const Case cases[] = {{"Far", pattern(300000, 3)}, {"Folder/Large", pattern(20000, 2)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stream);
    const TempFolder folder;
    const Bytes document = fixture_document();
    const fs::path file = folder.write("doc.rvt", document);
    auto opened = RvtFile::open_path(file.string());
    ASSERT_TRUE(opened);
    auto read = opened->read_stream(c.stream, stream_limit);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, c.written);
    overwrite_in_place(file, document.size() - 4096, Bytes(4096, 0xAB));
    auto again = opened->read_stream(c.stream, stream_limit);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), RvtError::io("the file changed since it was opened"));
  }
}

// The last bytes of a stream in regular sectors, read under a page, are not
// kept either: read into pages, they brought the pages after them (another
// stream's) and stayed beside the rest of the open, each partition stream's
// tail. Read again once the file has changed, they fail as the stream read
// whole does; the same few bytes from the stream's middle come from pages.
TEST(OpenPath, AStreamsShortTailReadAgainAfterAChangeIsTheChangesIoError) {
  const TempFolder folder;
  const Bytes document = fixture_document();
  const fs::path file = folder.write("doc.rvt", document);
  auto opened = RvtFile::open_path(file.string());
  ASSERT_TRUE(opened);
  const Bytes written = pattern(20000, 2);
  struct Case {
    const char* behaviour;
    std::uint64_t at;
    bool kept;
  };
  const Case cases[] = {{"the tail", 20000 - 1000, false}, {"the middle", 10000, true}};
  const auto read_at = [&](std::uint64_t at) -> std::expected<Bytes, cfb::CfbError> {
    auto stream = opened->compound().open_stream("Folder/Large");
    if (!stream) return std::unexpected(stream.error());
    if (auto moved = stream->seek_to(at); !moved) return std::unexpected(moved.error());
    Bytes out(1000);
    auto got = stream->read(out);
    if (!got) return std::unexpected(got.error());
    out.resize(*got);
    return out;
  };
  for (const Case& c : cases) {
    auto read = read_at(c.at);
    ASSERT_TRUE(read) << c.behaviour;
    EXPECT_EQ(*read, Bytes(written.begin() + c.at, written.begin() + c.at + 1000)) << c.behaviour;
  }
  overwrite_in_place(file, document.size() - 4096, Bytes(4096, 0xAB));
  for (const Case& c : cases) {
    auto again = read_at(c.at);
    EXPECT_EQ(again.has_value(), c.kept) << c.behaviour;
    if (again) {
      EXPECT_EQ(*again, Bytes(written.begin() + c.at, written.begin() + c.at + 1000));
    }
  }
}

TEST(OpenPath, ChangedAfterOpeningIsAnIoErrorAndEveryLaterReadOfNewBytesFails) {
  const TempFolder folder;
  const Bytes document = fixture_document();
  const fs::path file = folder.write("doc.rvt", document);
  auto opened = RvtFile::open_path(file.string());
  ASSERT_TRUE(opened);
  auto small = opened->read_stream("Small", stream_limit);
  ASSERT_TRUE(small);

  overwrite_in_place(file, document.size() - 4096, Bytes(4096, 0xAB));
  auto far = opened->read_stream("Far", stream_limit);
  ASSERT_FALSE(far);
  EXPECT_EQ(far.error().kind(), RvtErrorKind::Io);
  EXPECT_EQ(far.error(), RvtError::io("the file changed since it was opened"));
  auto whole = opened->bytes().copy();
  ASSERT_FALSE(whole) << "a commit's whole read must fail too";
  EXPECT_EQ(whole.error(), far.error());
  auto again = opened->read_stream("Small", stream_limit);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *small);
}

TEST(OpenPath, PathsThatAreNotRevitFilesGiveTheirErrorBeforeAnythingIsReserved) {
  const TempFolder folder;
  const fs::path document = folder.write("doc.rvt", fixture_document());
  const fs::path text = folder.write("notes.txt", Bytes{'h', 'e', 'l', 'l', 'o', '\n', 0, 0, 0});
  const fs::path empty = folder.write("empty.rvt", {});
  const fs::path missing = folder.path() / "missing.rvt";
  const fs::path pipe = folder.path() / "pipe.rvt";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Sparse: 4 GiB long without using the disk, so only the limit stops it.
  const fs::path huge = folder.write("huge.rvt", {});
  fs::resize_file(huge, std::uint64_t{4} << 30);
  const auto document_size = fs::file_size(document);

  struct Case {
    const char* what;
    fs::path path;
    ReadLimits limits;
    RvtError error;
  };
  const ReadLimits tight{.max_buffer_bytes = document_size - 1};
  const Case cases[] = {
      {"a directory", folder.path(), {}, RvtError::io("Is a directory")},
      {"a missing file", missing, {}, RvtError::io("No such file or directory")},
      {"a named pipe, which must not wait for a writer",
       pipe,
       {},
       RvtError::io("not a regular file")},
      {"a device", "/dev/null", {}, RvtError::io("not a regular file")},
      {"a file past the default limit",
       huge,
       {},
       RvtError::cfb("file size 4294967296 exceeds limit 2147483648")},
      {"a file past the caller's limit", document, tight,
       RvtError::cfb(
           fmt::format("file size {} exceeds limit {}", document_size, document_size - 1))},
      {"a text file", text, {}, RvtError::not_revit_file()},
      {"an empty file", empty, {}, RvtError::not_revit_file()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto opened = RvtFile::open_path(c.path.string(), c.limits);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), c.error) << opened.error().display();
  }
}

TEST(OpenPath, AFileNobodyMayReadIsAnIoError) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const TempFolder folder;
  const fs::path file = folder.write("doc.rvt", fixture_document());
  fs::permissions(file, fs::perms::none);
  auto opened = RvtFile::open_path(file.string());
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), RvtError::io("Permission denied"));
}

// Every real file reads the same from its path as from its bytes: the same
// listing, the same raw bytes of every stream, the same errors.
class OpenPathCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(OpenPathCorpus, EveryStreamReadsAsFromTheBytes) {
  const fs::path path = corpus::corpus_file(GetParam());
  auto by_path = RvtFile::open_path(path.string());
  auto by_bytes = RvtFile::open_bytes(corpus::read_file_bytes(path));
  ASSERT_EQ(by_path.has_value(), by_bytes.has_value());
  if (!by_bytes) {
    EXPECT_EQ(by_path.error(), by_bytes.error());
    return;
  }
  ASSERT_EQ(by_path->list_streams(), by_bytes->list_streams());
  for (const std::string& name : by_bytes->list_streams()) {
    SCOPED_TRACE(name);
    auto a = by_path->read_stream(name, stream_limit);
    auto b = by_bytes->read_stream(name, stream_limit);
    ASSERT_EQ(a.has_value(), b.has_value());
    if (b)
      EXPECT_TRUE(*a == *b);
    else
      EXPECT_EQ(a.error(), b.error());
  }
  EXPECT_EQ(by_path->uses_crc_blocks(), by_bytes->uses_crc_blocks());
}

std::string param_name(const ::testing::TestParamInfo<std::string>& info) {
  return corpus::test_name(info.index, info.param);
}

INSTANTIATE_TEST_SUITE_P(AllFiles, OpenPathCorpus, ::testing::ValuesIn(corpus::corpus_files()),
                         param_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(OpenPathCorpus);

}  // namespace
}  // namespace quelmar
