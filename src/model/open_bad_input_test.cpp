// A real project damaged where the open trusts a stated size (a partition's
// directory entry, a frame header's size hint, a gzip member's trailer), a
// record changed inside a frame that still inflates, or the file changed
// under the open, through both ways the editor opens a model: over bytes
// held in memory and from its path, read on demand while frames are
// inflated ahead on the pool (and, for the stated sizes, on a pool of one
// thread, where nothing is inflated ahead). Each damage gives the same
// outcome every way: the open refused with a clear text, the model with the
// damaged frame left out and counted, or the one record passed over; never
// a crash, and never an allocation that the stated size asked for instead
// of the bytes that are there.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>
#include <unistd.h>

#include "quelmar/base/endian.hpp"
#include "quelmar/base/file_bytes.hpp"
#include "quelmar/cfb/compound_file_patcher.hpp"
#include "quelmar/container/bch.hpp"
#include "quelmar/container/bch_parity.hpp"
#include "quelmar/container/bch_test_support.hpp"
#include "quelmar/container/compression.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "src/model/damaged_copy_test_support.hpp"
#include "src/model/load_job.hpp"
#include "src/model/model_build.hpp"
#include "src/model/model_test_support.hpp"

// The sanitizers' allocator calls these on every allocation, operator new's
// too; without a sanitizer the symbol is absent and the largest allocation
// is not watched.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             std::size_t),
                                                         void (*free_hook)(const volatile void*))
    __attribute__((weak));

namespace dorvek {
namespace {

namespace fs = std::filesystem;
using damage_testing::Bytes;
using damage_testing::PartitionPlace;

std::atomic<std::size_t> g_largest_allocation{0};
std::atomic<bool> g_watching{false};
// Where the watch's own check keeps its allocation, so that it is made.
std::unique_ptr<std::uint8_t[]> g_kept;

void note_allocation(const volatile void*, std::size_t size) {
  if (!g_watching.load(std::memory_order_relaxed)) return;
  std::size_t seen = g_largest_allocation.load(std::memory_order_relaxed);
  while (size > seen && !g_largest_allocation.compare_exchange_weak(seen, size)) {
  }
}
void note_free(const volatile void*) {}

bool allocations_watched() {
  static const bool installed =
      __sanitizer_install_malloc_and_free_hooks != nullptr &&
      __sanitizer_install_malloc_and_free_hooks(note_allocation, note_free) != 0;
  return installed;
}

// The largest single allocation `work` made.
template <class Work>
std::size_t largest_allocation_of(Work&& work) {
  g_largest_allocation = 0;
  g_watching = true;
  work();
  g_watching = false;
  return g_largest_allocation;
}

// Far above what a project of 1 MB needs at once, far below the 2 GiB the
// damage states.
constexpr std::size_t kBoundedAllocation = std::size_t{96} << 20;
constexpr std::uint32_t k2GiB = std::uint32_t{1} << 31;

// What an open gave, in the terms both opens share.
struct Outcome {
  std::optional<std::string> refusal;
  std::vector<quelmar::StreamDamage> damaged_frames;
  std::string digest;
  std::set<ElementId> elements;
  std::vector<std::string> read_problems;
};

std::set<ElementId> element_ids_of(const Model& model) {
  std::set<ElementId> ids;
  for (const auto& [id, element] : model.elements) ids.insert(id);
  return ids;
}

Outcome outcome_of(const std::expected<std::pair<Model, ReadStats>, std::string>& built) {
  if (!built) return {built.error(), {}, {}, {}, {}};
  return {std::nullopt, built->first.damaged_frames, test::model_digest(built->first),
          element_ids_of(built->first), built->first.read_problems};
}
Outcome outcome_of(const LoadResult& loaded) {
  if (!loaded) return {loaded.error(), {}, {}, {}, {}};
  return {std::nullopt, loaded->model.damaged_frames, test::model_digest(loaded->model),
          element_ids_of(loaded->model), loaded->model.read_problems};
}

// Writes `value` at payload byte `at` of `place`, byte by byte: the payload
// may cross a checksum block and a sector between any two of them.
bool store_in_payload(Bytes& file, const PartitionPlace& place, std::uint64_t at,
                      std::uint32_t value) {
  for (std::uint64_t k = 0; k < 4; ++k) {
    const auto in_stream = damage_testing::stream_offset_of_payload(place.framed, at + k);
    const auto in_file = damage_testing::file_offset_in(place.extents, in_stream);
    if (!in_file) return false;
    file[*in_file] = static_cast<std::uint8_t>(value >> (8 * k));
  }
  return true;
}

// The whole tagged records of one frame's inflated bytes, at the id width
// that finds more of them.
struct FrameRecords {
  unsigned id_width = 8;
  std::vector<quelmar::RecordSpan> records;
};
FrameRecords whole_records_of(std::span<const std::uint8_t> inflated) {
  FrameRecords best;
  for (const unsigned width : {8u, 4u}) {
    auto found = quelmar::scan_tagged_records(inflated, width);
    std::erase_if(found, [&](const quelmar::RecordSpan& r) {
      return r.id == 0 || r.offset + r.len + 4 > inflated.size() || r.len < 16;
    });
    if (found.size() > best.records.size()) best = {width, std::move(found)};
  }
  return best;
}

// The partition's payload exactly: the quick removal of the checksum blocks
// the damaged copies are found in keeps the last block's parity.
std::optional<Bytes> exact_payload(const Bytes& file, const PartitionPlace& place) {
  if (!place.framed) return place.payload;
  const auto rvt = quelmar::RvtFile::open_bytes(file);
  if (!rvt) return std::nullopt;
  auto raw = rvt->read_stream(place.stream, rvt->limits().max_stream_bytes);
  if (!raw) return std::nullopt;
  return quelmar::split_checksum_blocks(*raw).payload;
}

// The file with `frame` of `place` holding `inflated` instead: deflated
// again, the frame's stored length (and its trailer's) set to the new
// member's, the stream framed again as it was and written at its new length.
std::optional<Bytes> with_frame_holding(const Bytes& file, const PartitionPlace& place,
                                        const quelmar::PartitionFrame& frame,
                                        std::span<const std::uint8_t> inflated) {
  const auto old = exact_payload(file, place);
  if (!old || frame.member_offset + frame.stored_len > old->size()) return std::nullopt;
  const std::span<const std::uint8_t> old_stored(old->data() + frame.member_offset,
                                                 frame.stored_len);
  const bool trailer =
      frame.stored_len >= quelmar::kFrameTrailerBytes &&
      quelmar::is_frame_trailer(old_stored.last<quelmar::kFrameTrailerBytes>(), frame.stored_len);
  Bytes stored = quelmar::testing::gzip_member(inflated);
  if (trailer) {
    const std::uint64_t len = stored.size() + quelmar::kFrameTrailerBytes;
    stored.resize(len);
    std::uint8_t* words = stored.data() + len - quelmar::kFrameTrailerBytes;
    quelmar::store_u16le(words, frame.tag_a);
    quelmar::store_u32le(words + 2, static_cast<std::uint32_t>(len));
    quelmar::store_u16le(words + 6, frame.tag_b);
  }
  Bytes payload(old->begin(), old->begin() + static_cast<std::ptrdiff_t>(frame.member_offset));
  quelmar::store_u32le(payload.data() + frame.header_offset,
                       static_cast<std::uint32_t>(stored.size()));
  payload.insert(payload.end(), stored.begin(), stored.end());
  payload.insert(payload.end(),
                 old->begin() + static_cast<std::ptrdiff_t>(frame.member_offset + frame.stored_len),
                 old->end());
  if (place.framed) {
    auto blocks = quelmar::encode_checksum_blocks(payload);
    if (!blocks) return std::nullopt;
    payload = std::move(*blocks);
  }
  auto patcher = quelmar::cfb::CompoundFilePatcher::open(Bytes(file));
  if (!patcher) return std::nullopt;
  const std::string path = "/" + place.stream;
  if (!patcher->set_length(path, payload.size()) || !patcher->write(path, 0, payload))
    return std::nullopt;
  auto patched = std::move(*patcher).finish();
  if (!patched) return std::nullopt;
  return std::move(*patched);
}

class OpenBadInput : public ::testing::Test {
 protected:
  void SetUp() override {
    if (quelmar::corpus::corpus_files().empty()) GTEST_SKIP() << "no corpus";
    whole_ = quelmar::corpus::read_file_bytes(
        quelmar::corpus::corpus_file("2020_revit-curtainwalls_v20.rvt"));
    ASSERT_FALSE(whole_.empty());
    places_ = damage_testing::partition_places(whole_);
    ASSERT_FALSE(places_.empty());
    folder_ = fs::temp_directory_path() /
              ("dorvek_open_bad_input_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  fs::path written(const Bytes& bytes, const std::string& name = "copy.rvt") const {
    const fs::path path = folder_ / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  Outcome open_from_bytes(const Bytes& bytes) const {
    return outcome_of(
        build_model_from_rvt(quelmar::SharedBytes(Bytes(bytes)), "copy.rvt", true, BuildControl{}));
  }
  Outcome open_from_path(const Bytes& bytes) const {
    const fs::path path = written(bytes);
    LoadProgress progress;
    return outcome_of(load_model_file(progress, path, load_display_name(path)));
  }

  // The partition with the most frames, and its first frame of some size.
  const PartitionPlace& richest() const {
    const PartitionPlace* best = &places_.front();
    for (const PartitionPlace& place : places_)
      if (place.index.frames.size() > best->index.frames.size()) best = &place;
    return *best;
  }
  const quelmar::PartitionFrame& first_member(const PartitionPlace& place) const {
    for (const quelmar::PartitionFrame& frame : place.index.frames)
      if (frame.stored_len > 64) return frame;
    ADD_FAILURE() << "no member in " << place.stream;
    return place.index.frames.front();
  }

  Bytes whole_;
  std::vector<PartitionPlace> places_;
  fs::path folder_;
};

TEST_F(OpenBadInput, AStatedSizeThatLiesGivesTheSameOutcomeFromBytesAndFromThePath) {
  const Outcome clean = open_from_bytes(whole_);
  ASSERT_FALSE(clean.refusal) << *clean.refusal;
  ASSERT_TRUE(clean.damaged_frames.empty());
  {
    const Outcome from_path = open_from_path(whole_);
    ASSERT_FALSE(from_path.refusal) << *from_path.refusal;
    ASSERT_EQ(from_path.digest, clean.digest);
  }

  const PartitionPlace& place = richest();
  const quelmar::PartitionFrame& frame = first_member(place);
  const std::span<const std::uint8_t> stored(place.payload.data() + frame.member_offset,
                                             frame.stored_len);
  const std::uint64_t size_word = frame.member_offset + quelmar::stored_member_len(stored) - 4;
  const std::uint32_t inflated = quelmar::load_u32le(place.payload.data() + size_word);

  enum class Want : std::uint8_t { SameModel, FrameCounted, Refused };
  struct Case {
    const char* what;
    // Where the word goes: a payload offset of `place`, or none for the
    // directory entry's length.
    std::optional<std::uint64_t> at;
    std::uint32_t value;
    Want want;
    std::string refusal = {};  // the start of the refusal's text
  };
  const Case cases[] = {
      {"the directory entry declares 2 GiB", std::nullopt, k2GiB, Want::Refused,
       "CFB: Stream '" + place.stream.substr(place.stream.rfind('/') + 1) +
           "' of 2147483648 bytes is longer than the file can hold"},
      // The header's inflated size is a hint for the room reserved, no more.
      {"the frame header states 2 GiB inflated", frame.header_offset + 4, k2GiB, Want::SameModel},
      {"the frame header states one byte inflated", frame.header_offset + 4, 1, Want::SameModel},
      // A stored length past the payload: the header does not read, the
      // indexes find the next frame by its member and the frame is lost.
      {"the frame header states 2 GiB stored", frame.header_offset, k2GiB, Want::FrameCounted},
      // The member's own trailer is checked against what it inflates to.
      {"the member's trailer states 2 GiB", size_word, k2GiB, Want::FrameCounted},
      {"the member's trailer states one byte more", size_word, inflated + 1, Want::FrameCounted},
      {"the member's trailer states one byte less", size_word, inflated - 1, Want::FrameCounted},
  };
  const bool watched = allocations_watched();
  if (!watched) GTEST_LOG_(INFO) << "no sanitizer: the largest allocation is not watched";
  if (watched) {
    // The watch sees what it is to bound.
    const std::size_t seen = largest_allocation_of(
        [] { g_kept = std::make_unique<std::uint8_t[]>(kBoundedAllocation); });
    g_kept.reset();
    ASSERT_GE(seen, kBoundedAllocation);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes damaged = whole_;
    if (c.at) {
      ASSERT_TRUE(store_in_payload(damaged, place, *c.at, c.value));
    } else {
      const auto start = static_cast<std::uint32_t>(
          place.extents.front().offset / damage_testing::sector_size_of(whole_) - 1);
      const auto entry = damage_testing::directory_entry_of(whole_, start, place.length);
      ASSERT_TRUE(entry);
      quelmar::store_u32le(damaged.data() + *entry + 120, c.value);
    }
    Outcome from_bytes;
    Outcome from_path;
    Outcome on_one_thread;
    const std::size_t largest = largest_allocation_of([&] {
      from_bytes = open_from_bytes(damaged);
      from_path = open_from_path(damaged);
      // A pool of one thread inflates every frame where it is taken, none ahead.
      const tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
      on_one_thread = open_from_path(damaged);
    });
    if (watched) {
      EXPECT_LT(largest, kBoundedAllocation);
    }
    for (const Outcome* got : {&from_bytes, &from_path, &on_one_thread}) {
      const char* way = got == &from_bytes  ? "from bytes"
                        : got == &from_path ? "from the path"
                                            : "from the path on one thread";
      switch (c.want) {
        case Want::Refused:
          ASSERT_TRUE(got->refusal) << way << " opened";
          EXPECT_TRUE(got->refusal->starts_with(c.refusal)) << way << ": " << *got->refusal;
          break;
        case Want::SameModel:
          ASSERT_FALSE(got->refusal) << way << ": " << *got->refusal;
          EXPECT_TRUE(got->damaged_frames.empty()) << way;
          EXPECT_EQ(got->digest, clean.digest) << way;
          break;
        case Want::FrameCounted: {
          ASSERT_FALSE(got->refusal) << way << ": " << *got->refusal;
          const std::vector<quelmar::StreamDamage> want = {{place.stream, 1}};
          EXPECT_EQ(got->damaged_frames, want) << way;
          break;
        }
      }
    }
  }
}

// The file shortened, or rewritten in place, by another program while the
// open reads it on demand: at once after it is opened (nothing of the
// partitions read yet) the open is refused with the change named; later,
// the bytes still needed are refused the same way and those read before
// stay as read, so the open is refused or gives the model of the file as
// it was opened, never a model of what was left.
TEST_F(OpenBadInput, AFileChangedWhileItIsOpenedIsRefusedOrReadAsItWas) {
  const Outcome clean = open_from_bytes(whole_);
  ASSERT_FALSE(clean.refusal) << *clean.refusal;
  const std::uint64_t size = whole_.size();
  struct Case {
    const char* what;
    std::uint8_t at_percent;  // the change is made once the open has shown this
    void (*change)(const fs::path&, std::uint64_t size);
    const char* named;  // how the refusal names the change
    bool always_refused;
  };
  const auto cut_to_half = [](const fs::path& p, std::uint64_t n) { fs::resize_file(p, n / 2); };
  const auto cut_to_last_sector = [](const fs::path& p, std::uint64_t n) {
    fs::resize_file(p, n - 4096);
  };
  const auto rewritten = [](const fs::path& p, std::uint64_t n) {
    std::fstream file(p, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(n / 2));
    file.put('\x5a');
  };
  const Case cases[] = {
      {"cut to half once opened", 10, cut_to_half, "shortened since it was opened", true},
      {"its last sector cut once opened", 10, cut_to_last_sector, "changed since it was opened",
       true},
      {"a byte rewritten once opened", 10, rewritten, "changed since it was opened", true},
      // Whichever read comes first finds it: one past the new end, or one
      // before it that sees the file's length changed.
      {"cut to half while the partitions are read", 11, cut_to_half, "since it was opened", false},
      {"cut to half later in the build", 60, cut_to_half, "since it was opened", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = written(whole_);
    LoadProgress progress;
    bool changed = false;
    const LoadResult loaded = load_model_file(progress, path, load_display_name(path), {}, [&] {
      if (changed || progress.get() < c.at_percent) return;
      c.change(path, size);
      changed = true;
    });
    ASSERT_TRUE(changed) << "the open ended before " << int{c.at_percent} << "%";
    const Outcome got = outcome_of(loaded);
    if (got.refusal) {
      EXPECT_NE(got.refusal->find(c.named), std::string::npos) << *got.refusal;
      continue;
    }
    EXPECT_FALSE(c.always_refused) << "a model of the changed file";
    EXPECT_EQ(got.digest, clean.digest);
    EXPECT_TRUE(got.damaged_frames.empty());
  }
}

// A record changed inside a frame that still inflates whole (deflated
// again, as a writer with a fault of its own would leave it): a class tag
// that no class of the file's table has, with the check word made to match,
// and a record length that reaches past its frame. The record is passed
// over, not decoded from the bytes around it; the open goes on, from bytes
// and from the path alike.
TEST_F(OpenBadInput, ARecordTheFrameCannotHoldOrNoClassNamesIsPassedOverBothWays) {
  const PartitionPlace* place = nullptr;
  for (const PartitionPlace& p : places_)
    if (!place || p.index.frames.size() > place->index.frames.size()) place = &p;
  ASSERT_TRUE(place);
  const Outcome as_written = open_from_bytes(whole_);
  ASSERT_FALSE(as_written.refusal) << *as_written.refusal;
  // The frame with the most whole records of the model's elements.
  const auto elements_among = [&](const FrameRecords& found) {
    std::vector<quelmar::RecordSpan> out;
    for (const quelmar::RecordSpan& r : found.records)
      if (as_written.elements.contains(static_cast<ElementId>(r.id))) out.push_back(r);
    return out;
  };
  const quelmar::PartitionFrame* frame = nullptr;
  Bytes inflated;
  std::vector<quelmar::RecordSpan> records;
  for (const quelmar::PartitionFrame& f : place->index.frames) {
    if (f.frame_kind == quelmar::kPlainFrameKind) continue;
    auto bytes = quelmar::inflate_partition_frame(place->payload, f, std::uint64_t{64} << 20);
    if (!bytes) continue;
    std::vector<quelmar::RecordSpan> found = elements_among(whole_records_of(*bytes));
    if (found.size() > records.size()) {
      frame = &f;
      inflated = std::move(*bytes);
      records = std::move(found);
    }
  }
  ASSERT_TRUE(frame) << "no frame holds an element's record whole in " << place->stream;

  // The frame deflated again as it is opens as the file does.
  const auto same = with_frame_holding(whole_, *place, *frame, inflated);
  ASSERT_TRUE(same);
  const Outcome clean = open_from_bytes(*same);
  ASSERT_FALSE(clean.refusal) << *clean.refusal;
  ASSERT_TRUE(clean.damaged_frames.empty());
  EXPECT_EQ(clean.digest, as_written.digest) << "the frame was not rewritten alike";

  const quelmar::RecordSpan& record = records[records.size() / 2];
  struct Case {
    const char* what;
    void (*damage)(Bytes& inflated, const quelmar::RecordSpan& record);
  };
  const Case cases[] = {
      {"a class tag no class has",
       [](Bytes& in, const quelmar::RecordSpan& r) {
         quelmar::store_u16le(in.data() + r.offset, 0xFFF0);
         const std::span<const std::uint8_t> body(in.data() + r.offset, r.len);
         quelmar::store_u32le(in.data() + r.offset - 8, quelmar::record_adler32(body));
       }},
      {"a length past the frame's end",
       [](Bytes& in, const quelmar::RecordSpan& r) {
         quelmar::store_u32le(in.data() + r.offset - 4,
                              static_cast<std::uint32_t>(in.size() - r.offset + 4096));
       }},
      {"a length of 2 GiB",
       [](Bytes& in, const quelmar::RecordSpan& r) {
         quelmar::store_u32le(in.data() + r.offset - 4, k2GiB);
       }},
  };
  const bool watched = allocations_watched();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes changed = inflated;
    c.damage(changed, record);
    const auto damaged = with_frame_holding(whole_, *place, *frame, changed);
    ASSERT_TRUE(damaged);
    Outcome from_bytes;
    Outcome from_path;
    const std::size_t largest = largest_allocation_of([&] {
      from_bytes = open_from_bytes(*damaged);
      from_path = open_from_path(*damaged);
    });
    if (watched) {
      EXPECT_LT(largest, kBoundedAllocation);
    }
    ASSERT_FALSE(from_bytes.refusal) << *from_bytes.refusal;
    ASSERT_FALSE(from_path.refusal) << *from_path.refusal;
    EXPECT_TRUE(from_bytes.damaged_frames.empty());
    EXPECT_EQ(from_path.damaged_frames, from_bytes.damaged_frames);
    EXPECT_EQ(from_path.digest, from_bytes.digest);
    // That element alone is left out; every other one is read as written.
    std::set<ElementId> others = clean.elements;
    others.erase(static_cast<ElementId>(record.id));
    EXPECT_EQ(from_bytes.elements, others);
    EXPECT_EQ(from_path.elements, others);
  }
}

// The members outside the partitions, read whole where their trailer states
// the size: "Formats/Latest" (the class table) and the "Global/" streams,
// each with a trailer that states 2 GiB or one byte more than the member
// holds. The trailer is checked, never trusted for the room: the outcome
// is the same from bytes and from the path, and nothing of the stated
// size is allocated.
TEST_F(OpenBadInput, AMemberOutsideThePartitionsWhoseTrailerLiesIsNeverTrustedForItsRoom) {
  const Outcome clean = open_from_bytes(whole_);
  ASSERT_FALSE(clean.refusal) << *clean.refusal;
  const auto rvt = quelmar::RvtFile::open_bytes(whole_);
  ASSERT_TRUE(rvt);
  const bool framed = rvt->uses_crc_blocks();
  struct Member {
    std::string stream;
    Bytes payload;  // exact
    std::uint32_t inflated = 0;
  };
  std::vector<Member> members;
  for (const std::string& name : rvt->list_streams()) {
    if (name != "Formats/Latest" && !name.starts_with("Global/")) continue;
    auto raw = rvt->read_stream(name, rvt->limits().max_stream_bytes);
    ASSERT_TRUE(raw) << name;
    Bytes payload = framed ? quelmar::split_checksum_blocks(*raw).payload : std::move(*raw);
    auto member = quelmar::inflate_first_gzip_member(payload);
    // Only a stream that is one member to its end has its trailer last.
    if (!member || payload.size() < 8 ||
        quelmar::load_u32le(payload.data() + payload.size() - 4) !=
            static_cast<std::uint32_t>(member->bytes.size()))
      continue;
    members.push_back({name, std::move(payload), static_cast<std::uint32_t>(member->bytes.size())});
  }
  ASSERT_FALSE(members.empty());
  ASSERT_EQ(members.front().stream, "Formats/Latest");
  const bool watched = allocations_watched();
  for (const Member& m : members) {
    for (const std::uint32_t stated : {k2GiB, m.inflated + 1}) {
      SCOPED_TRACE(m.stream + " stating " + std::to_string(stated));
      Bytes payload = m.payload;
      quelmar::store_u32le(payload.data() + payload.size() - 4, stated);
      if (framed) {
        auto blocks = quelmar::encode_checksum_blocks(payload);
        ASSERT_TRUE(blocks);
        payload = std::move(*blocks);
      }
      // The same length as stored: written over the stream where it lies
      // (a small one in the mini stream's sectors too).
      const auto extents = rvt->compound().stream_extents("/" + m.stream);
      ASSERT_TRUE(extents);
      ASSERT_EQ(payload.size(), rvt->stream_size(m.stream));
      Bytes damaged = whole_;
      for (std::uint64_t k = 0; k < payload.size(); ++k) {
        const auto at = damage_testing::file_offset_in(*extents, k);
        ASSERT_TRUE(at);
        damaged[*at] = payload[k];
      }
      Outcome from_bytes;
      Outcome from_path;
      const std::size_t largest = largest_allocation_of([&] {
        from_bytes = open_from_bytes(damaged);
        from_path = open_from_path(damaged);
      });
      if (watched) {
        EXPECT_LT(largest, kBoundedAllocation);
      }
      EXPECT_EQ(from_path.refusal, from_bytes.refusal);
      EXPECT_EQ(from_path.digest, from_bytes.digest);
      EXPECT_EQ(from_path.read_problems, from_bytes.read_problems);
      if (m.stream == "Formats/Latest") {
        // Without the stated size the member reads only as far as its room
        // goes: the table is refused as damaged, not taken for no geometry.
        ASSERT_TRUE(from_bytes.refusal) << "opened";
        EXPECT_TRUE(from_bytes.refusal->starts_with("Malformed data: class table: "))
            << *from_bytes.refusal;
      } else if (m.stream == "Global/ElemTable") {
        // Without the element table the groups are left out, and the user
        // is told why.
        ASSERT_FALSE(from_bytes.refusal) << *from_bytes.refusal;
        EXPECT_EQ(from_bytes.read_problems,
                  std::vector<std::string>{"Malformed data: unexpected Global/ElemTable layout"});
      } else {
        ASSERT_FALSE(from_bytes.refusal) << *from_bytes.refusal;
        EXPECT_EQ(from_bytes.digest, clean.digest);
        EXPECT_EQ(from_bytes.read_problems, clean.read_problems);
      }
    }
  }
}

}  // namespace
}  // namespace dorvek
