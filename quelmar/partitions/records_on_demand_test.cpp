/*
 * Checks that records noted during a walk over a partition can be read again later, byte for byte,
 * or fail each with an error of its own. Most tests build a small partition in memory, walk it
 * once to collect places and bodies, note the places in a `RecordsOnDemand`, and compare what it
 * hands back with what the walk saw. The order matters throughout: every note is made before the
 * first ask. The last test does the same with a real project on disk, then cuts the file short
 * under an open reader.
 */
#include "quelmar/partitions/records_on_demand.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/partitions/test_support.hpp"

namespace quelmar {
namespace {

using namespace partitions_testing;

// The runs are written and walked with this one width; a walk with another would misread the
// record headers.
constexpr unsigned kOnDemandIdWidth = 4;

// Ids count up from `first`, and each length argument is 37 more than the one before: 300 to 707
// for the twelve records of the first run, 900 to 1048 for the five of the second. As no two are
// alike, a body returned under the wrong number fails the comparison.
std::vector<RecordSpec> records_numbered_from(std::uint64_t first, std::size_t count,
                                              std::size_t len) {
  std::vector<RecordSpec> records;
  for (std::size_t i = 0; i < count; ++i)
    records.push_back({first + i, record_body(40, len + 37 * i, static_cast<std::uint32_t>(i))});
  return records;
}

// The first run's frames end at these offsets of the run (and at its end).
constexpr std::size_t kFirstRunCuts[] = {100, 1500, 2900};

// Two element runs split by a plain frame, the first cut into frames
// across its records; `damaged` breaks one frame of the first run.
Bytes two_element_runs(std::optional<std::size_t> damaged = std::nullopt) {
  // Three cuts make four frames for the first run, 0 to 3, so the plain frame is number 4 and the
  // second run's only frame number 5. That gap in the numbers is what keeps a read from going on
  // from the first run into the second.
  std::vector<FrameSpec> frames;
  const Bytes first = record_run(records_numbered_from(1, 12, 300), kOnDemandIdWidth, false);
  for (auto& f : slice_run(first, kFirstRunCuts, kElementFrameKind)) frames.push_back(std::move(f));
  // Only the first run's frames are in the list yet, so `damaged` has to be 0 to 3; it is not
  // checked.
  if (damaged) frames[*damaged].corrupt_member = true;
  FrameSpec plain;
  plain.kind = kPlainFrameKind;
  plain.inflated = record_run({}, kOnDemandIdWidth, true);
  frames.push_back(plain);
  FrameSpec second;
  second.inflated = record_run(records_numbered_from(50, 5, 900), kOnDemandIdWidth, false);
  frames.push_back(second);
  return build_partition(frames).payload;
}

RvtFile file_holding(const Bytes& partition) {
  const std::pair<std::string, Bytes> streams[] = {{"Partitions/2", partition}};
  return make_file(streams);
}

// On an object with no notes yet the numbers come out as 0, 1, 2 and so on, equal to the indexes
// into `walk.met`. The tests rely on this when they look up the expected body by number.
std::vector<std::size_t> note_all(RecordsOnDemand& records, const NotingWalk& walk) {
  std::vector<std::size_t> numbers;
  for (const MetRecord& m : walk.met) numbers.push_back(records.note({walk.stream, m.place}));
  return numbers;
}

TEST(RecordsOnDemand, ABodyReadAgainIsTheOneTheWalkWasHanded) {
  const RvtFile file = file_holding(two_element_runs());
  // Walks that cut the runs into pieces of different sizes name each record alike.
  for (const std::uint64_t piece : {std::uint64_t{256}, std::uint64_t{1} << 20}) {
    const NotingWalk walk = walk_noting_records(file, "Partitions/2", piece, kOnDemandIdWidth);
    ASSERT_EQ(walk.met.size(), 17u);
    RecordsOnDemand records(file);
    std::vector<std::size_t> numbers = note_all(records, walk);
    // Asked out of order: the later run's records first.
    std::ranges::reverse(numbers);
    const auto bodies = records.bodies(numbers);
    for (std::size_t k = 0; k < numbers.size(); ++k) {
      const MetRecord& expected = walk.met[numbers[k]];
      ASSERT_TRUE(bodies[k]->has_value()) << bodies[k]->error().display();
      EXPECT_EQ(**bodies[k], expected.body) << "record " << numbers[k] << " of piece " << piece;
    }
    // All 17 records lie in one stream, so a single ask opens it once, whatever the order of the
    // numbers.
    EXPECT_EQ(records.reads(), 1u);
    // Asked again, a body is the one kept, not read anew.
    EXPECT_EQ(&records.body(numbers[3]), bodies[3]);
    EXPECT_EQ(records.reads(), 1u);
  }
}

// `bodies` holds its lock for the whole read, so the thread that comes second finds every body
// kept and gets the same pointers. The inner scope joins both threads before `seen` is compared.
TEST(RecordsOnDemand, TwoThreadsAskingAtOnceShareOneRead) {
  const RvtFile file = file_holding(two_element_runs());
  const NotingWalk walk = walk_noting_records(file, "Partitions/2", 512, kOnDemandIdWidth);
  RecordsOnDemand records(file);
  const std::vector<std::size_t> numbers = note_all(records, walk);
  std::vector<const RvtResult<RecordBody>*> seen[2];
  {
    std::jthread a([&] { seen[0] = records.bodies(numbers); });
    std::jthread b([&] { seen[1] = records.bodies(numbers); });
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(records.reads(), 1u);
  for (std::size_t k = 0; k < walk.met.size(); ++k) {
    ASSERT_TRUE(seen[0][k]->has_value());
    EXPECT_EQ(**seen[0][k], walk.met[k].body);
  }
}

TEST(RecordsOnDemand, ARecordWhoseFramesNoLongerReadIsAnErrorOfItsOwn) {
  const RvtFile sound = file_holding(two_element_runs());
  const NotingWalk walk = walk_noting_records(sound, "Partitions/2", 1 << 20, kOnDemandIdWidth);
  ASSERT_EQ(walk.met.size(), 17u);
  // The file read again is another, one of whose first run's frames no
  // longer inflates: only the records that frame holds part of are lost.
  for (const std::size_t damaged : {std::size_t{0}, std::size_t{2}, std::size_t{3}}) {
    const RvtFile file = file_holding(two_element_runs(damaged));
    RecordsOnDemand records(file);
    const std::vector<std::size_t> numbers = note_all(records, walk);
    const auto bodies = records.bodies(numbers);
    // The damaged frame's half-open range in the run: frame 0 is [0, 100), frame 2 is [1500,
    // 2900), and frame 3 starts at 2900 with no upper bound, since it reaches the run's end.
    const std::uint64_t from = damaged == 0 ? 0 : kFirstRunCuts[damaged - 1];
    const std::uint64_t to = damaged < 3 ? kFirstRunCuts[damaged] : ~std::uint64_t{0};
    std::size_t lost = 0;
    for (std::size_t k = 0; k < walk.met.size(); ++k) {
      const RecordPlace& place = walk.met[k].place;
      // Offsets start again at 0 in the second run, so `k < 12` keeps its records from being
      // matched against the first run's range. A body that merely overlaps the damaged frame is
      // lost whole, as no partial body is returned.
      const bool touched = k < 12 && place.in_run < to && place.in_run + place.len > from;
      if (touched) {
        ASSERT_FALSE(bodies[k]->has_value()) << "record " << k << ", frame " << damaged;
        EXPECT_EQ(bodies[k]->error().kind(), RvtErrorKind::DecompressionFailed);
        ++lost;
        continue;
      }
      ASSERT_TRUE(bodies[k]->has_value()) << "record " << k << ", frame " << damaged;
      EXPECT_EQ(**bodies[k], walk.met[k].body);
    }
    // Guards against a pass in which no record met the damaged frame and the error branch never
    // ran.
    EXPECT_GT(lost, 0u) << "frame " << damaged;
  }
}

TEST(RecordsOnDemand, APlaceTheWalksFramesDoNotHoldIsRefused) {
  const RvtFile file = file_holding(two_element_runs());
  const NotingWalk walk = walk_noting_records(file, "Partitions/2", 1 << 20, kOnDemandIdWidth);
  ASSERT_EQ(walk.met.size(), 17u);
  // Record 11 is the last of the first run. A read past it must be refused even though the second
  // run's frames follow in the stream.
  const RecordPlace last = walk.met[11].place;
  const RecordPlace first = walk.met[0].place;
  // A frame whose size the walk noted otherwise than it inflates.
  auto resized = std::make_shared<WalkedStream>(*walk.stream);
  // The first frame holds 100 bytes and is now noted as 101, so the size check after inflating
  // refuses it.
  resized->inflated[0].bytes += 1;
  auto renamed = std::make_shared<WalkedStream>(*walk.stream);
  renamed->name = "Partitions/9";
  const struct {
    const char* what;
    std::shared_ptr<const WalkedStream> stream;
    RecordPlace place;
    RvtErrorKind kind;
  } cases[] = {
      {"past its run's end",
       walk.stream,
       {last.run_origin, last.in_run + 100000, 10},
       RvtErrorKind::MalformedData},
      {"running past its run's end",
       walk.stream,
       {last.run_origin, last.in_run, last.len + 5000},
       RvtErrorKind::MalformedData},
      {"in a run no frame begins",
       walk.stream,
       {first.run_origin + 1, 0, first.len},
       RvtErrorKind::MalformedData},
      {"in a run's second frame",
       walk.stream,
       {walk.stream->frames[walk.stream->inflated[1].index].member_offset, 0, 10},
       RvtErrorKind::MalformedData},
      {"in a frame that inflates otherwise", resized, first, RvtErrorKind::MalformedData},
      {"in a stream the file lacks", renamed, first, RvtErrorKind::StreamNotFound},
  };
  // A fresh object for each case, so that no body kept from an earlier one can answer.
  for (const auto& c : cases) {
    RecordsOnDemand records(file);
    const RvtResult<RecordBody>& body = records.body(records.note({c.stream, c.place}));
    ASSERT_FALSE(body.has_value()) << c.what;
    EXPECT_EQ(body.error().kind(), c.kind) << c.what << ": " << body.error().display();
  }
}

// A real project opened from its path, as the editor opens it: the records
// its walk noted read again from the file give the bodies the walk was
// handed; once the file is cut short before the stream, every one of them
// is the I/O error of the shortening, none a body of other bytes.
TEST(RecordsOnDemand, ARealProjectReadFromItsPathGivesItsBodiesOrTheShorteningsError) {
  if (corpus::corpus_files().empty()) GTEST_SKIP() << "no corpus";
  namespace fs = std::filesystem;
  // The process id keeps test processes running at the same time out of each other's folder; the
  // copy is there because the test later shortens the file.
  const fs::path folder =
      fs::temp_directory_path() / ("quelmar_records_on_demand_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path path = folder / "copy.rvt";
  fs::copy_file(corpus::corpus_file("2020_revit-curtainwalls_v20.rvt"), path,
                fs::copy_options::overwrite_existing);
  // The id width of the project is not known here, so each partition is walked with both and the
  // walk that met the most records wins. On a tie the earlier one stays, which within a stream is
  // width 8.
  const auto walked_richest = [&](const RvtFile& file) {
    NotingWalk best;
    for (const std::string& name : partition_stream_names(file))
      for (const unsigned width : {8u, 4u}) {
        NotingWalk walk = walk_noting_records(file, name, 1 << 16, width);
        if (walk.met.size() > best.met.size()) best = std::move(walk);
      }
    return best;
  };
  {
    auto file = RvtFile::open_path(path.string());
    ASSERT_TRUE(file) << file.error().display();
    const NotingWalk walk = walked_richest(*file);
    ASSERT_GT(walk.met.size(), 50u);
    RecordsOnDemand records(*file);
    const auto bodies = records.bodies(note_all(records, walk));
    for (std::size_t k = 0; k < walk.met.size(); ++k) {
      ASSERT_TRUE(bodies[k]->has_value()) << "record " << k << ": " << bodies[k]->error().display();
      EXPECT_EQ(**bodies[k], walk.met[k].body) << "record " << k;
    }
  }
  // Opened and walked again while the copy is still whole, since the places have to be noted from
  // a sound file before it is cut.
  auto file = RvtFile::open_path(path.string());
  ASSERT_TRUE(file) << file.error().display();
  const NotingWalk walk = walked_richest(*file);
  const auto extents = file->compound().stream_extents("/" + walk.stream->name);
  ASSERT_TRUE(extents && !extents->empty());
  // Cutting at the start of the stream's first extent leaves none of that extent in the file.
  fs::resize_file(path, extents->front().offset);
  // A new object holds no bodies from the first half, so each one has to be read from the
  // shortened file.
  RecordsOnDemand records(*file);
  const auto bodies = records.bodies(note_all(records, walk));
  for (std::size_t k = 0; k < walk.met.size(); ++k) {
    ASSERT_FALSE(bodies[k]->has_value()) << "record " << k << " read from a shortened file";
    EXPECT_EQ(bodies[k]->error().kind(), RvtErrorKind::Io) << bodies[k]->error().display();
    EXPECT_NE(bodies[k]->error().display().find("since it was opened"), std::string::npos)
        << bodies[k]->error().display();
  }
  // With an error code passed in, a failed clean-up does not throw and so cannot fail the test.
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace
}  // namespace quelmar
