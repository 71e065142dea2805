// Every real file of the corpus: the stream listing, sizes and bytes agree
// with an independent reader's, the checksum-block framing is recognised and
// removed, and every gzip member inflates. Damaged copies of a real file give
// errors, never a crash.

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "quelmar/container/bch.hpp"
#include "quelmar/container/bch_parity.hpp"
#include "quelmar/container/compression.hpp"
#include "quelmar/container/pooled_stream_read.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"

namespace quelmar {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Taken from a default-constructed `ReadLimits`, so the cap follows the library's own default
// instead of repeating a number here.
constexpr std::uint64_t stream_limit = ReadLimits{}.max_stream_bytes;
// Partition streams begin with a fixed header before their first frame's member.
constexpr std::size_t partition_member_offset = 44;

using corpus::corpus_file;
using corpus::corpus_files;
using corpus::listed_streams;
using corpus::sha256_hex;

Bytes read_file(const fs::path& path) { return corpus::read_file_bytes(path); }

// Whether every checksum block of a raw stream holds the parity of its own payload.
bool every_block_verifies(std::span<const std::uint8_t> raw) {
  // Without this an empty stream would pass the loop without one check and be counted as framed.
  if (raw.empty()) return false;
  for (std::size_t at = 0; at < raw.size(); at += checksum_block_bytes) {
    // The last block may be shorter than the rest: a stream of two full blocks and 10 more bytes
    // is checked as full, full, 10.
    const std::size_t len = std::min<std::size_t>(checksum_block_bytes, raw.size() - at);
    if (!verify_checksum_block(raw.subspan(at, len))) return false;
  }
  return true;
}

bool is_partition(const std::string& name) {
  // "Partitions/" is 11 characters long, so the bare prefix is refused and "Partitions/0", with
  // 12, is accepted.
  return name.size() > 11 && name.starts_with("Partitions/");
}
// The streams Revit stores in checksum blocks in every release.
bool framed_in_every_release(const std::string& name) {
  // Works one way only: a stream outside this set may turn out framed too, and the test accepts
  // that.
  return name == "Formats/Latest" || name == "Contents" || name.starts_with("Global/") ||
         is_partition(name);
}

// The parameter is a corpus file's name, which `corpus_file` turns into a path.
class ReaderCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(ReaderCorpus, StreamsAgreeWithTheIndependentListingAndTheirPayloadsInflate) {
  const std::string file = GetParam();
  auto opened = RvtFile::open_bytes(read_file(corpus_file(file)));
  ASSERT_TRUE(opened) << opened.error().display();
  const RvtFile& rvt = *opened;

  const auto listed = listed_streams(file);
  ASSERT_FALSE(listed.empty()) << "no listing for " << file;
  std::vector<std::string> listed_names;
  for (const auto& s : listed) listed_names.push_back(s.path);
  // Compares order as well as content, so the listing must give its names sorted and without a
  // leading "/". Stopping here on a mismatch lets the rest of the test treat both lists as one.
  ASSERT_EQ(rvt.list_streams(), listed_names);

  EXPECT_TRUE(rvt.uses_crc_blocks()) << "every real file is framed";
  const auto first_partition = rvt.first_partition_stream();
  ASSERT_TRUE(first_partition);
  // `find_if` is dereferenced without a check against the end. That relies on the asserts above:
  // the lists are equal and a partition stream was found, so the search has something to hit.
  EXPECT_EQ(*first_partition,
            *std::find_if(listed_names.begin(), listed_names.end(), is_partition));

  std::set<std::string> framed, gzip;
  for (const auto& s : listed) {
    SCOPED_TRACE(s.path);
    EXPECT_EQ(rvt.stream_size(s.path), s.size);
    // A leading "/" must lead to the same entry.
    EXPECT_EQ(rvt.stream_size("/" + s.path), s.size);
    const auto raw = rvt.read_stream(s.path, stream_limit);
    ASSERT_TRUE(raw) << raw.error().display();
    ASSERT_EQ(raw->size(), s.size);
    EXPECT_EQ(sha256_hex(*raw), s.sha256);

    const auto payload = rvt.read_stream_payload(s.path, stream_limit);
    ASSERT_TRUE(payload) << payload.error().display();
    const auto pooled = read_stream_payload_on_pool(rvt, s.path, stream_limit);
    ASSERT_TRUE(pooled) << pooled.error().display();
    EXPECT_TRUE(*pooled == *payload) << "pooled read";
    // Framing is judged here for each stream from its raw bytes, not taken from `uses_crc_blocks`.
    // The file-wide answer is thereby tested against single streams: one whose blocks do not
    // verify must come back from `read_stream_payload` unchanged, even though the file as a whole
    // counts as framed.
    const bool blocks = every_block_verifies(*raw);
    if (blocks) {
      framed.insert(s.path);
      // The quick strip keeps every full block's payload and the last block whole.
      EXPECT_EQ(*payload, strip_crc_blocks(*raw));
      const auto exact = split_checksum_blocks(*raw);
      // The division rounds up, so a partial last block counts as one: three full blocks and a
      // single byte make 4.
      EXPECT_EQ(exact.blocks.size(),
                (raw->size() + checksum_block_bytes - 1) / checksum_block_bytes);
      // The exact payload can be shorter than the quick one, which keeps the last block whole. It
      // must not be longer, because the three-iterator `std::equal` below reads as many bytes from
      // `payload` as `exact.payload` has.
      ASSERT_LE(exact.payload.size(), payload->size());
      EXPECT_TRUE(std::equal(exact.payload.begin(), exact.payload.end(), payload->begin()));
    } else {
      EXPECT_EQ(*payload, *raw);
    }
    if (framed_in_every_release(s.path)) {
      EXPECT_TRUE(blocks) << "not framed";
    }

    if (s.path == "Formats/Latest") {
      const auto inflated = inflate_after_gzip_header(*payload, 0, default_member_cap_bytes);
      ASSERT_TRUE(inflated) << inflated.error().display();
      EXPECT_FALSE(inflated->empty());
      gzip.insert(s.path);
    } else if (s.path.starts_with("Global/")) {
      const auto inflated = inflate_first_gzip_member(*payload);
      ASSERT_TRUE(inflated) << inflated.error().display();
      // The member is searched for, not assumed to be at the start; finding it at 8 shows that
      // eight bytes precede it in the payload.
      EXPECT_EQ(inflated->offset, 8u);
      gzip.insert(s.path);
    } else if (is_partition(s.path)) {
      // `subspan` needs an offset within the payload, and a payload of exactly this length would
      // leave nothing to inflate.
      ASSERT_GT(payload->size(), partition_member_offset);
      const auto inflated = inflate_gzip_frame(
          std::span<const std::uint8_t>(*payload).subspan(partition_member_offset), 0);
      ASSERT_TRUE(inflated) << inflated.error().display();
      gzip.insert(s.path);
    }
  }
  // One line a file for the per-release summary.
  const auto joined = [](const std::set<std::string>& names) {
    std::string out;
    for (const auto& n : names) {
      if (is_partition(n) && out.find("Partitions/*") != std::string::npos) continue;
      out += (out.empty() ? "" : ",") + (is_partition(n) ? std::string("Partitions/*") : n);
    }
    return out;
  };
  std::printf("[corpus] %s framed=%s gzip=%s\n", file.c_str(), joined(framed).c_str(),
              joined(gzip).c_str());
}

// GoogleTest takes only letters, digits and underscores in a parameter's name and needs each to be
// unique, so a file name with a dot cannot be used as it stands.
std::string param_name(const ::testing::TestParamInfo<std::string>& info) {
  return corpus::test_name(info.index, info.param);
}

INSTANTIATE_TEST_SUITE_P(AllFiles, ReaderCorpus, ::testing::ValuesIn(corpus_files()), param_name);
// With an empty corpus the suite has no instances, which GoogleTest would otherwise report as a
// failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ReaderCorpus);

// Reads every stream of a possibly damaged file; any outcome but a crash is
// acceptable, errors must be the reading layer's own.
void read_everything(const RvtFile& rvt) {
  for (const auto& name : rvt.list_streams()) {
    const auto payload = rvt.read_stream_payload(name, stream_limit);
    const auto pooled = read_stream_payload_on_pool(rvt, name, stream_limit);
    // Both ways of reading must agree on whether a damaged stream can be read, and on its bytes
    // when it can.
    EXPECT_EQ(pooled.has_value(), payload.has_value()) << name;
    if (pooled && payload) {
      EXPECT_TRUE(*pooled == *payload) << name;
    }
    if (!payload) {
      EXPECT_TRUE(payload.error().kind() == RvtErrorKind::Io ||
                  payload.error().kind() == RvtErrorKind::Cfb)
          << payload.error().display();
      continue;
    }
    (void)inflate_first_gzip_member(*payload);
    // Tried on each stream whatever its name, so the frame reader also meets data that was never a
    // partition.
    if (payload->size() > partition_member_offset)
      (void)inflate_gzip_frame(
          std::span<const std::uint8_t>(*payload).subspan(partition_member_offset), 0);
  }
  (void)rvt.uses_crc_blocks();
}

const Bytes& smallest_real_file() {
  // Filled on first use and then shared by the tests, which is why they truncate or damage copies.
  static const Bytes bytes = [] {
    fs::path best;
    std::uintmax_t best_size = UINTMAX_MAX;
    for (const auto& name : corpus_files()) {
      const auto size = fs::file_size(corpus_file(name));
      // The comma keeps both assignments under the `if`. The strict comparison keeps the first of
      // several files of equal size.
      if (size < best_size) best_size = size, best = corpus_file(name);
    }
    return read_file(best);
  }();
  return bytes;
}

TEST(ReaderDamagedFiles, ANonRevitBufferIsNotARevitFile) {
  // Shorter than a 512-byte header, yet the expected error is the one for a foreign file: the
  // signature is judged before the length.
  const std::string text = "PK\x03\x04 this is a zip archive, not a compound document";
  const auto opened = RvtFile::open_bytes(Bytes(text.begin(), text.end()));
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), RvtError::not_revit_file());
}

TEST(ReaderDamagedFiles, TruncatedCopiesGiveTheRightError) {
  const Bytes& real = smallest_real_file();
  ASSERT_FALSE(real.empty());
  struct Case {
    std::size_t length;
    std::optional<RvtError> error;  // nothing: any outcome but a crash
  };
  // The compound file signature takes 8 bytes. At 7 it cannot be recognised; from 8 to 511 it is,
  // but the 512-byte header is incomplete, so the error becomes a `Cfb` one. From 512 on the
  // header is whole, and the outcome depends on which sectors were cut off.
  const Case cases[] = {
      {0, RvtError::not_revit_file()},
      {7, RvtError::not_revit_file()},
      {8, RvtError::cfb("Invalid CFB file (8 bytes is too small)")},
      {511, RvtError::cfb("Invalid CFB file (511 bytes is too small)")},
      {512, std::nullopt},
      {4096, std::nullopt},
      {real.size() / 3, std::nullopt},
      {real.size() / 2, std::nullopt},
      {real.size() - 512, std::nullopt},
      {real.size() - 1, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const auto opened = RvtFile::open_bytes(Bytes(real.begin(), real.begin() + c.length));
    if (c.error) {
      ASSERT_FALSE(opened);
      EXPECT_EQ(opened.error(), *c.error);
    } else if (opened) {
      read_everything(*opened);
    } else {
      // The signature survived the cut, so a refusal must blame the compound document's structure,
      // not call the file foreign.
      EXPECT_EQ(opened.error().kind(), RvtErrorKind::Cfb) << opened.error().display();
    }
  }
}

TEST(ReaderDamagedFiles, DamagedCopiesGiveErrorsNeverACrash) {
  const Bytes& real = smallest_real_file();
  ASSERT_FALSE(real.empty());
  struct Case {
    const char* what;
    std::size_t offset;
    std::uint8_t value;
    std::optional<RvtErrorKind> kind;  // of the open; nothing: open may succeed
  };
  // Each value is written over four bytes, so a case can reach past the field it names: offset 28
  // covers the byte order mark and the sector shift at 30. At 76 the result is 0xffffffff, the
  // format's mark for a free sector. Counting four-byte entries from 512, offset 512 + 7 hits the
  // last byte of the second entry and the first three of the third.
  const Case cases[] = {
      {"signature", 0, 0x00, RvtErrorKind::NotRevitFile},
      {"byte order mark", 28, 0x00, RvtErrorKind::Cfb},
      {"sector shift", 30, 0x11, RvtErrorKind::Cfb},
      {"directory start sector", 48, 0xfe, std::nullopt},
      {"first DIFAT entry", 76, 0xff, std::nullopt},
      {"a FAT sector", 512 + 7, 0xff, std::nullopt},
      {"somewhere in the middle", real.size() / 2, 0x5a, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case, so damage does not add up.
    Bytes damaged = real;
    for (std::size_t i = 0; i < 4 && c.offset + i < damaged.size(); ++i)
      damaged[c.offset + i] = c.value;
    const auto opened = RvtFile::open_bytes(std::move(damaged));
    if (c.kind) {
      ASSERT_FALSE(opened);
      EXPECT_EQ(opened.error().kind(), *c.kind) << opened.error().display();
    } else if (opened) {
      read_everything(*opened);
    } else {
      // Only the first case touches the signature, and it expects its own kind above; a refusal
      // here must therefore be `Cfb`.
      EXPECT_EQ(opened.error().kind(), RvtErrorKind::Cfb) << opened.error().display();
    }
  }
}

}  // namespace
}  // namespace quelmar
