// The read-back on real projects of several releases (the smallest of each
// that saves): a session (a wall's
// height, an element's comments, a level's name, one deletion) is saved,
// its bytes pass, and a sample of bytes of every frame the save rebuilt,
// each changed behind valid checksum blocks, is refused wherever zlib says
// the change alters what that frame inflates to. A second sweep changes
// bytes anywhere in the rewritten partitions, headers, gaps and trailers
// included, and requires every one of them refused, whatever it changes.

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "src/i18n/language.hpp"
#include "src/model/save/payload_flip_test_support.hpp"
#include "src/model/save/rewritten_partitions.hpp"
#include "src/model/save/save_native.hpp"
#include "src/model/save/save_session_test_support.hpp"
#include "src/model/save/saved_file_read_back.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPositionsPerFrame = 12;
constexpr std::size_t kFramesPerStream = 4;

constexpr std::size_t kTriesPerRelease = 3;

// The projects of each release year (by the name's year), smallest first.
std::map<std::string, std::vector<fs::path>> projects_by_release() {
  std::map<std::string, std::vector<std::pair<std::uintmax_t, fs::path>>> sized;
  for (const auto& path : quelmar::corpus::corpus_paths())
    if (path.extension() == ".rvt")
      sized[path.filename().string().substr(0, 4)].emplace_back(fs::file_size(path), path);
  std::map<std::string, std::vector<fs::path>> out;
  for (auto& [year, list] : sized) {
    std::sort(list.begin(), list.end());
    for (auto& [size, path] : list) out[year].push_back(path);
  }
  return out;
}

// Positions spread over the frame, its header included.
std::vector<std::uint64_t> sample_positions(const quelmar::PartitionFrame& f) {
  std::vector<std::uint64_t> out;
  const std::uint64_t begin = f.header_offset, end = f.member_offset + f.stored_len;
  for (std::size_t k = 0; k < kPositionsPerFrame; ++k)
    out.push_back(begin + (end - begin) * k / kPositionsPerFrame + k % 7);
  out.push_back(end - 9);  // inside the last deflate bytes
  std::erase_if(out, [&](std::uint64_t at) { return at >= end; });
  return out;
}

TEST(RewrittenRecordsFlipCorpus, ChangedBytesOfRebuiltFramesAreRefused) {
  set_current_language(Language::Russian);
  const auto releases = projects_by_release();
  if (releases.empty()) GTEST_SKIP() << "no corpus";
  int saved_projects = 0, changing = 0, refused = 0;
  std::vector<fs::path> projects;
  for (const auto& [year, paths] : releases)
    for (std::size_t k = 0; k < paths.size() && k < kTriesPerRelease; ++k)
      projects.push_back(paths[k]);
  std::set<std::string> saved_releases;
  for (const fs::path& path : projects) {
    SCOPED_TRACE(path.filename().string());
    const std::string year = path.filename().string().substr(0, 4);
    if (saved_releases.contains(year)) continue;
    auto opened = Model::from_rvt_bytes(quelmar::corpus::read_file_bytes(path), path.string());
    if (!opened) continue;
    Model m = std::move(opened->first);
    const test::SaveSession session = test::make_save_session(m);
    if (!session.wall && !session.commented && !session.deleted) continue;
    // Releases the writer does not edit refuse the save: nothing to flip.
    auto saved = save_native(m);
    if (!saved || !saved->unwritable.empty()) continue;
    ++saved_projects;
    saved_releases.insert(year);
    std::map<ElementId, ElementId> copy_ids;
    quelmar::EditJournal written = snapshot_pending_edits(m, &copy_ids);
    for (ElementId id : removed_document_elements(m))
      quelmar::push_edit_command(written, quelmar::EditCommand{quelmar::edit_op::Delete{id}});
    const quelmar::SharedBytes& baseline = m.baseline_bytes();
    // The flips are read back as the save reads its own output: over the
    // baseline it holds open, whose records are found once, not once a flip.
    auto read_back = [&](const quelmar::SharedBytes& bytes,
                         const quelmar::RvtFile* opened_baseline = nullptr) {
      return read_back_saved_file(m, written, copy_ids, {}, bytes, baseline, false,
                                  opened_baseline);
    };
    const auto own = read_back(saved->bytes);
    ASSERT_TRUE(own) << own.error();

    auto after = quelmar::RvtFile::open(saved->bytes);
    auto before = quelmar::RvtFile::open(baseline);
    ASSERT_TRUE(after && before);
    const auto rewritten = rewritten_partition_streams(*after, *before);
    ASSERT_TRUE(rewritten);
    for (const std::string& name : *rewritten) {
      const auto stream = test::flip_stream(*after, name);
      const auto old = test::flip_stream(*before, name);
      if (!stream || !old) continue;
      auto frames = test::rebuilt_frames(*stream, *old);
      if (frames.size() > kFramesPerStream) frames.resize(kFramesPerStream);
      for (const quelmar::PartitionFrame& frame : frames)
        for (const std::uint64_t at : sample_positions(frame)) {
          if (test::flip_effect(*stream, at) != test::FlipEffect::ChangesRecords) continue;
          ++changing;
          auto bytes = test::with_payload_byte_flipped(*after, *stream, at);
          ASSERT_TRUE(bytes) << name << " byte " << at;
          if (!read_back(quelmar::SharedBytes(std::move(*bytes)), &*before))
            ++refused;
          else
            ADD_FAILURE() << name << " byte " << at << " passed";
        }
    }
  }
  ::testing::Test::RecordProperty("projects", saved_projects);
  ::testing::Test::RecordProperty("changing_flips", changing);
  ::testing::Test::RecordProperty("refused", refused);
  if (saved_projects == 0) GTEST_SKIP() << "no project saved its session";
  EXPECT_GT(changing, 0);
  EXPECT_EQ(refused, changing);
}

// Where a payload byte lies, to name a flip that passed.
std::string region_of(const test::FlipStream& s, std::uint64_t at) {
  if (at < 28) return "stream header";
  for (const quelmar::PartitionFrame& f : s.index.frames) {
    const std::uint64_t end = f.member_offset + f.stored_len;
    if (at >= end || at + 8 < f.header_offset) continue;
    if (at < f.header_offset) return "words before a frame";
    if (at < f.member_offset)
      return "frame header word " + std::to_string((at - f.header_offset) / 4);
    const std::uint64_t in = at - f.member_offset;
    if (in < 10) return "gzip header byte " + std::to_string(in);
    const bool trailer = f.tag_a != 0 || f.tag_b != 0;
    const std::uint64_t member_end = end - (trailer ? 8 : 0);
    if (at >= member_end) return "frame trailer";
    if (at + 4 >= member_end) return "gzip ISIZE";
    if (at + 8 >= member_end) return "gzip CRC";
    return "deflate data";
  }
  return "bytes between runs";
}

constexpr std::size_t kStrictFlips = 196;

// `kStrictFlips` payload positions of the rewritten streams, half spread
// over their whole payloads and half over the frames the save rebuilt (with
// the words before each): (stream, position).
std::vector<std::pair<std::size_t, std::uint64_t>> strict_positions(
    const std::vector<test::FlipStream>& streams, const std::vector<test::FlipStream>& olds) {
  std::vector<std::pair<std::size_t, std::uint64_t>> spans;  // stream, begin; end in `ends`
  std::vector<std::uint64_t> ends;
  std::vector<std::pair<std::size_t, std::uint64_t>> whole;
  std::uint64_t total = 0, rebuilt_total = 0;
  for (std::size_t k = 0; k < streams.size(); ++k) {
    total += streams[k].split.payload.size();
    for (const quelmar::PartitionFrame& f : test::rebuilt_frames(streams[k], olds[k])) {
      const std::uint64_t begin = f.header_offset >= 8 ? f.header_offset - 8 : 0;
      spans.emplace_back(k, begin);
      ends.push_back(f.member_offset + f.stored_len);
      rebuilt_total += ends.back() - begin;
    }
  }
  std::vector<std::pair<std::size_t, std::uint64_t>> out;
  const std::size_t half = kStrictFlips / 2;
  // Spread with a stride that is not a multiple of small words, so that
  // every field of a frame is hit somewhere.
  for (std::size_t i = 0; i < half && total > 0; ++i) {
    std::uint64_t at = (total * i) / half + (i * 13) % 29;
    for (std::size_t k = 0; k < streams.size(); ++k) {
      const std::uint64_t n = streams[k].split.payload.size();
      if (at < n) {
        out.emplace_back(k, at);
        break;
      }
      at -= n;
    }
  }
  for (std::size_t i = 0; out.size() < kStrictFlips && rebuilt_total > 0; ++i) {
    std::uint64_t at = (rebuilt_total * (i % half)) / half + (i * 7) % 23 + i / half;
    for (std::size_t k = 0; k < spans.size(); ++k) {
      const std::uint64_t n = ends[k] - spans[k].second;
      if (at < n) {
        out.emplace_back(spans[k].first, spans[k].second + at);
        break;
      }
      at -= n;
    }
  }
  return out;
}

TEST(RewrittenRecordsFlipCorpus, EveryChangedByteOfARewrittenPartitionIsRefused) {
  set_current_language(Language::Russian);
  const auto releases = projects_by_release();
  if (releases.empty()) GTEST_SKIP() << "no corpus";
  int saved_projects = 0;
  for (const auto& [year, paths] : releases) {
    for (std::size_t k = 0; k < paths.size() && k < kTriesPerRelease; ++k) {
      const fs::path& path = paths[k];
      SCOPED_TRACE(path.filename().string());
      auto opened = Model::from_rvt_bytes(quelmar::corpus::read_file_bytes(path), path.string());
      if (!opened) continue;
      Model m = std::move(opened->first);
      const test::SaveSession session = test::make_save_session(m);
      if (!session.wall && !session.commented && !session.deleted) continue;
      auto saved = save_native(m);
      if (!saved || !saved->unwritable.empty()) continue;
      ++saved_projects;
      std::map<ElementId, ElementId> copy_ids;
      quelmar::EditJournal written = snapshot_pending_edits(m, &copy_ids);
      for (ElementId id : removed_document_elements(m))
        quelmar::push_edit_command(written, quelmar::EditCommand{quelmar::edit_op::Delete{id}});
      const quelmar::SharedBytes& baseline = m.baseline_bytes();
      // The flips are read back as the save reads its own output: over the
      // baseline it holds open, whose records are found once, not once a flip.
      auto read_back = [&](const quelmar::SharedBytes& bytes,
                           const quelmar::RvtFile* opened_baseline = nullptr) {
        return read_back_saved_file(m, written, copy_ids, {}, bytes, baseline, false,
                                    opened_baseline);
      };
      const auto own = read_back(saved->bytes);
      ASSERT_TRUE(own) << own.error();

      auto after = quelmar::RvtFile::open(saved->bytes);
      auto before = quelmar::RvtFile::open(baseline);
      ASSERT_TRUE(after && before);
      const auto rewritten = rewritten_partition_streams(*after, *before);
      ASSERT_TRUE(rewritten);
      std::vector<test::FlipStream> streams, olds;
      for (const std::string& name : *rewritten) {
        auto stream = test::flip_stream(*after, name);
        auto old = test::flip_stream(*before, name);
        ASSERT_TRUE(stream) << name;
        if (!old) continue;  // a stream the save added: its records are checked whole
        streams.push_back(std::move(*stream));
        olds.push_back(std::move(*old));
      }
      auto positions = strict_positions(streams, olds);
      EXPECT_EQ(positions.size(), kStrictFlips);
      // Deflate data can hold bits that decoding never uses (the code length
      // of a symbol no block uses): a change there leaves the frame's bytes,
      // CRC and all, as the writer meant them, and is no damage. zlib says
      // where; such a byte is replaced by the next one.
      int unused_bits = 0;
      for (auto& [s, at] : positions)
        while (at + 1 < streams[s].split.payload.size() &&
               test::flip_effect(streams[s], at) == test::FlipEffect::Unchanged &&
               region_of(streams[s], at) == "deflate data") {
          ++at;
          ++unused_bits;
        }
      ::testing::Test::RecordProperty(year + "_unused_deflate_bits", unused_bits);
      int passed = 0;
      for (const auto& [s, at] : positions) {
        auto bytes = test::with_payload_byte_flipped(*after, streams[s], at);
        ASSERT_TRUE(bytes) << streams[s].name << " byte " << at;
        if (read_back(quelmar::SharedBytes(std::move(*bytes)), &*before)) {
          ++passed;
          ADD_FAILURE() << streams[s].name << " byte " << at << " (" << region_of(streams[s], at)
                        << ") passed";
        }
      }
      ::testing::Test::RecordProperty(year + "_passed", passed);
      break;  // one saved project per release
    }
  }
  if (saved_projects == 0) GTEST_SKIP() << "no project saved its session";
}

}  // namespace
}  // namespace dorvek
