// Every real file of the corpus opens, and its streams are exactly those an
// independent reader listed (streams/<file>.tsv: path, size, SHA-256).

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "quelmar/cfb/compound_file.hpp"
#include "quelmar/cfb/compound_file_writer.hpp"
#include "quelmar/corpus/corpus.hpp"

namespace quelmar::cfb {
namespace {

namespace fs = std::filesystem;

using corpus::corpus_file;
using corpus::corpus_files;

SharedBytes read_file(const fs::path& path) { return SharedBytes(corpus::read_file_bytes(path)); }

struct Listed {
  std::uint64_t size = 0;
  std::string sha256;
};

// Keyed by path, so that the listing can be compared with a walk whatever order either of them
// comes in.
std::map<std::string, Listed> read_listing(const std::string& file) {
  std::map<std::string, Listed> out;
  for (auto& s : corpus::listed_streams(file)) out[s.path] = Listed{s.size, s.sha256};
  return out;
}

std::string join(const std::vector<std::string>& path) {
  std::string out;
  // The separator depends on what has been joined so far, so there is none in front: {"A", "s"}
  // gives "A/s" and an empty path gives an empty string.
  for (const auto& name : path) out += (out.empty() ? "" : "/") + name;
  return out;
}

// SHA-256 of a whole stream read through a StreamReader in 8 KiB chunks.
std::string stream_sha256(const CompoundFile& file, const std::string& path) {
  auto reader = file.open_stream(path);
  // Errors come back as text in place of the digest. Such text cannot equal 64 hex digits, so the
  // caller's comparison fails and prints the reason.
  if (!reader) return "open failed: " + reader.error().message;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  std::vector<std::uint8_t> buf(8192);
  std::uint64_t total = 0;
  while (true) {
    auto n = reader->read(buf);
    if (!n) {
      EVP_MD_CTX_free(ctx);
      return "read failed: " + n.error().message;
    }
    // A read of zero bytes marks the end of the stream; a fault arrives as an error above.
    if (*n == 0) break;
    total += *n;
    EVP_DigestUpdate(ctx, buf.data(), *n);
  }
  unsigned char md[32];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx, md, &len);
  EVP_MD_CTX_free(ctx);
  // Catches a reader that ends early without an error, which would otherwise show only as a digest
  // that differs.
  if (total != reader->length()) return "short read";
  static const char* hex = "0123456789abcdef";
  std::string out;
  // Each byte gives two digits, high half first, so 0x3f becomes "3f".
  for (unsigned i = 0; i < len; ++i) out += {hex[md[i] >> 4], hex[md[i] & 15]};
  return out;
}

class CorpusFile : public testing::TestWithParam<std::string> {};

TEST_P(CorpusFile, WalkAndStreamBytesMatchTheIndependentListing) {
  const std::string name = GetParam();
  auto file = CompoundFile::open(read_file(corpus_file(name)));
  ASSERT_TRUE(file.has_value()) << file.error().message;
  const auto listing = read_listing(name);
  // With an empty listing the loop below would check nothing.
  ASSERT_FALSE(listing.empty());

  std::map<std::string, std::uint64_t> streams;
  for (const auto& entry : file->walk())
    if (entry.kind == EntryKind::Stream) streams[join(entry.path)] = entry.length;
  // Equal counts, together with each listed path being found below, mean that the two sets of
  // paths are the same.
  ASSERT_EQ(streams.size(), listing.size());
  for (const auto& [path, listed] : listing) {
    // Has to stop the test here, because streams[path] would insert a missing path with length 0.
    ASSERT_TRUE(streams.contains(path)) << path;
    EXPECT_EQ(streams[path], listed.size) << path;
    EXPECT_EQ(stream_sha256(*file, path), listed.sha256) << path;
  }
}

TEST_P(CorpusFile, RebuiltWithoutChangesHasTheSameStreams) {
  const std::string name = GetParam();
  auto file = CompoundFile::open(read_file(corpus_file(name)));
  ASSERT_TRUE(file.has_value()) << file.error().message;
  const auto writer = CompoundFileWriter::from_existing(*file);
  auto bytes = writer.finish();
  ASSERT_TRUE(bytes.has_value()) << bytes.error().message;
  // The corpus file was opened with default validation, but its rebuilt copy must pass the strict
  // rules.
  auto rebuilt = CompoundFile::open(SharedBytes(std::move(*bytes)), Validation::Strict);
  ASSERT_TRUE(rebuilt.has_value()) << rebuilt.error().message;
  EXPECT_EQ(rebuilt->major_version(), file->major_version());

  const auto before = file->walk();
  const auto after = rebuilt->walk();
  // The loop indexes both walks by the same position, so the lengths must agree first. Comparing
  // by position also requires the same order of entries.
  ASSERT_EQ(before.size(), after.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(before[i].path, after[i].path);
    EXPECT_EQ(before[i].kind, after[i].kind);
    EXPECT_EQ(before[i].length, after[i].length);
    // The leading slash turns an empty joined path into "/", which names the root.
    const std::string path = "/" + join(before[i].path);
    EXPECT_EQ(file->metadata(path), rebuilt->metadata(path)) << path;
  }
  for (const auto& [path, listed] : read_listing(name))
    EXPECT_EQ(stream_sha256(*rebuilt, path), listed.sha256) << path;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusFile, testing::ValuesIn(corpus_files()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return corpus::test_name(info.index, info.param);
                         });
// When corpus_files() lists nothing no test is generated, and GoogleTest would otherwise report
// the suite as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusFile);

}  // namespace
}  // namespace quelmar::cfb
