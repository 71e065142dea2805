// The partition payload feed: frames of one kind that follow each other are
// joined (records cross frame borders), each kind goes to its pass, and a
// record filter drops its ids from every stream but its own. Scan set-up
// refuses a class table without graphics classes.

#include "quelmar/grep_mesh/partition_feed.hpp"

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/archive/object_encoder.hpp"
#include "quelmar/grep_mesh/grep_mesh_test_support.hpp"
#include "quelmar/grep_mesh/record_pass_batches.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/partitions/test_support.hpp"

namespace quelmar {
namespace {

// The class tags the scan found: made of the batches' lists as when the
// scan finishes.
const std::map<std::int64_t, std::uint16_t>& tags_found(GeometryScan& scan) {
  settle_class_tags(scan);
  return scan.class_tags;
}

using testing::TableBuilder;

struct Schema {
  std::uint16_t element, grep, wall;
  std::shared_ptr<const ClassTable> table;
};

Schema schema() {
  TableBuilder b;
  Schema s{};
  s.element = b.add("Element", {});
  s.grep = b.add("GRep", {});
  s.wall = b.add("Wall", {}, s.element);
  s.table = std::make_shared<const ClassTable>(b.build());
  return s;
}

// A record whose body is only its class tag: a root object of a class
// without fields.
void add_record(std::vector<std::uint8_t>& out, const Schema& s, std::uint64_t id,
                std::uint16_t tag) {
  const std::uint8_t body[2] = {static_cast<std::uint8_t>(tag),
                                static_cast<std::uint8_t>(tag >> 8)};
  append_record(out, id, body, element_id_width(*s.table), false);
}

struct Payload {
  std::vector<std::uint8_t> bytes;
  std::vector<FrameSpan> frames;

  // Appends `frame` as one frame of `kind`; `after_gap` as the inflater
  // marks a frame that follows one that did not inflate.
  void frame(std::uint32_t kind, const std::vector<std::uint8_t>& frame, bool after_gap = false) {
    frames.push_back({bytes.size(), frame.size(), kind, after_gap});
    bytes.insert(bytes.end(), frame.begin(), frame.end());
  }
};

TEST(GeometryScanSetUp, NeedsTheGraphicsClass) {
  TableBuilder b;
  b.add("Element", {});
  EXPECT_FALSE(GeometryScan::create(std::make_shared<const ClassTable>(b.build())));
  TableBuilder only_graphics;
  only_graphics.add("GRep", {});
  auto scan = GeometryScan::create(std::make_shared<const ClassTable>(only_graphics.build()));
  ASSERT_TRUE(scan);
  EXPECT_TRUE(scan->element_classes.empty());  // no class counts as an element
}

TEST(PartitionFeed, JoinsAdjacentElementFramesAndRoutesGraphics) {
  const Schema s = schema();
  auto scan = GeometryScan::create(s.table);
  ASSERT_TRUE(scan);
  std::vector<std::uint8_t> elements;
  add_record(elements, s, 7, s.wall);
  append_end_record(elements, element_id_width(*s.table), false);
  std::vector<std::uint8_t> graphics;
  add_record(graphics, s, 9, s.grep);
  Payload p;
  // The wall record is split across two element frames.
  const std::size_t cut = 5;
  p.frame(kElementFrameKind, {elements.begin(), elements.begin() + cut});
  p.frame(kElementFrameKind, {elements.begin() + cut, elements.end()});
  p.frame(kGraphicsFrameKind, graphics);
  scan_partition_payload(*scan, p.bytes, p.frames);
  EXPECT_TRUE(tags_found(*scan).contains(7));
  EXPECT_EQ(tags_found(*scan).at(7), s.wall);
  EXPECT_EQ(scan->graphics_records, 1u);
  EXPECT_TRUE(scan->graphics.contains(9));
  EXPECT_FALSE(tags_found(*scan).contains(9));  // a graphics record is no element record
}

TEST(PartitionFeed, NeverJoinsFramesAcrossAFrameThatDidNotInflate) {
  const Schema s = schema();
  std::vector<std::uint8_t> elements;
  add_record(elements, s, 7, s.wall);
  append_end_record(elements, element_id_width(*s.table), false);
  const std::size_t cut = 5;
  for (const bool gap : {false, true}) {
    auto scan = GeometryScan::create(s.table);
    ASSERT_TRUE(scan);
    Payload p;
    p.frame(kElementFrameKind, {elements.begin(), elements.begin() + cut});
    p.frame(kElementFrameKind, {elements.begin() + cut, elements.end()}, gap);
    scan_partition_payload(*scan, p.bytes, p.frames);
    // Across a hole the halves belong to different records: nothing is found.
    EXPECT_EQ(tags_found(*scan).contains(7), !gap) << "gap " << gap;
  }
}

// The stored partition, fed run by run without inflating it whole: the
// same routing, a frame that does not inflate breaks its run, and the
// partition's inflated total stays within its limit.
TEST(StoredPartitionFeed, RunsKindsHolesAndTheLimit) {
  using partitions_testing::FrameSpec;
  const Schema s = schema();
  std::vector<std::uint8_t> elements;
  add_record(elements, s, 7, s.wall);
  append_end_record(elements, element_id_width(*s.table), false);
  std::vector<std::uint8_t> graphics;
  add_record(graphics, s, 9, s.grep);
  const std::size_t cuts[] = {5};
  const auto halves = partitions_testing::slice_run(elements, cuts, kElementFrameKind);
  FrameSpec graphics_frame;
  graphics_frame.kind = kGraphicsFrameKind;
  graphics_frame.inflated = graphics;
  FrameSpec broken = halves[1];
  broken.corrupt_member = true;
  struct Case {
    const char* what;
    std::vector<FrameSpec> frames;
    std::uint64_t limit;
    bool wall_found;
    std::uint64_t skipped;
    bool limit_reached;
  };
  const Case cases[] = {
      {"halves joined, graphics stored last",
       {halves[0], halves[1], graphics_frame},
       1 << 20,
       true,
       0,
       false},
      {"a hole between the halves",
       {halves[0], broken, halves[1], graphics_frame},
       1 << 20,
       false,
       1,
       false},
      {"limit passed", {graphics_frame, halves[0], halves[1]}, graphics.size() + 1, false, 0, true},
  };
  // Read once, or read again for the element and plain passes (which hold
  // each frame's bytes apart and let them go frame by frame): the same.
  for (const bool read_twice : {false, true}) {
    for (const Case& c : cases) {
      auto scan = GeometryScan::create(s.table);
      ASSERT_TRUE(scan);
      const auto built = partitions_testing::build_partition(c.frames);
      const StreamedFeed fed =
          read_twice ? feed_stored_partition_read_twice(
                           *scan, std::vector<std::uint8_t>(built.payload),
                           [&]() -> RvtResult<std::vector<std::uint8_t>> { return built.payload; },
                           c.limit)
                     : feed_stored_partition(*scan, built.payload, c.limit);
      EXPECT_EQ(tags_found(*scan).contains(7), c.wall_found) << c.what << read_twice;
      EXPECT_TRUE(scan->graphics.contains(9)) << c.what << read_twice;
      EXPECT_EQ(fed.skipped_frames, c.skipped) << c.what << read_twice;
      EXPECT_EQ(fed.total_limit_reached, c.limit_reached) << c.what << read_twice;
      EXPECT_FALSE(fed.read_again_error) << c.what << read_twice;
    }
  }
}

// Holding only the graphics frames for the graphics pass and reading the
// partition again for the rest gives the scan the one-read feed gives, with
// the runs of each kind cut where the stream puts a frame of another kind
// between them. A second read that fails, or that gives other frames (a
// file read on demand that changed), leaves the element and plain passes
// out with the reason, and keeps the graphics.
TEST(StoredPartitionFeed, ReadTwiceFeedsAsReadOnceOrSaysWhyNot) {
  using partitions_testing::FrameSpec;
  const Schema s = schema();
  std::vector<std::uint8_t> elements;
  add_record(elements, s, 7, s.wall);
  add_record(elements, s, 8, s.wall);
  append_end_record(elements, element_id_width(*s.table), false);
  const std::size_t cuts[] = {5};
  const auto halves = partitions_testing::slice_run(elements, cuts, kElementFrameKind);
  const auto graphics_of = [&](std::uint64_t id) {
    FrameSpec frame;
    frame.kind = kGraphicsFrameKind;
    add_record(frame.inflated, s, id, s.grep);
    return frame;
  };
  const std::vector<std::vector<FrameSpec>> layouts = {
      {graphics_of(9), halves[0], halves[1], graphics_of(11)},
      {halves[0], graphics_of(9), halves[1], graphics_of(11)},  // the graphics cut the run
  };
  const auto ids = [](const auto& map) {
    std::vector<std::int64_t> out;
    for (const auto& entry : map) out.push_back(entry.first);
    return out;
  };
  const std::vector<std::int64_t> walls_found[] = {{7, 8}, {8}};
  for (std::size_t l = 0; l < layouts.size(); ++l) {
    const auto built = partitions_testing::build_partition(layouts[l]);
    auto once = GeometryScan::create(s.table);
    auto twice = GeometryScan::create(s.table);
    ASSERT_TRUE(once && twice);
    const StreamedFeed fed_once = feed_stored_partition(*once, built.payload, 1 << 20);
    int reads = 0;
    const StreamedFeed fed_twice = feed_stored_partition_read_twice(
        *twice, std::vector<std::uint8_t>(built.payload),
        [&]() -> RvtResult<std::vector<std::uint8_t>> {
          ++reads;
          return built.payload;
        },
        1 << 20);
    EXPECT_EQ(reads, 1);
    EXPECT_FALSE(fed_twice.read_again_error);
    EXPECT_EQ(fed_twice.skipped_frames, fed_once.skipped_frames);
    EXPECT_EQ(ids(tags_found(*once)), walls_found[l]) << "layout " << l;
    EXPECT_EQ(ids(tags_found(*twice)), ids(tags_found(*once))) << "layout " << l;
    EXPECT_EQ(twice->graphics.in_id_order().ids, once->graphics.in_id_order().ids)
        << "layout " << l;
  }

  const auto built = partitions_testing::build_partition(layouts[0]);
  const auto changed = partitions_testing::build_partition(
      std::vector<FrameSpec>{graphics_of(9), halves[0], halves[1]});
  struct Case {
    const char* what;
    RvtResult<std::vector<std::uint8_t>> again;
  };
  const Case cases[] = {
      {"read fails", fail(RvtError::io("gone"))},
      {"other frames", changed.payload},
  };
  for (const Case& c : cases) {
    auto scan = GeometryScan::create(s.table);
    ASSERT_TRUE(scan);
    const StreamedFeed fed = feed_stored_partition_read_twice(
        *scan, std::vector<std::uint8_t>(built.payload), [&] { return c.again; }, 1 << 20);
    EXPECT_TRUE(fed.read_again_error) << c.what;
    EXPECT_EQ(scan->graphics.in_id_order().ids, (std::vector<std::int64_t>{9, 11})) << c.what;
    EXPECT_TRUE(tags_found(*scan).empty()) << c.what;
  }
}

// A long run sliced into many small frames, more than one inflate group,
// with records across every cut (one across several): the stored feed,
// which hands the run on group by group, sees exactly the records one scan
// of the whole run sees, and no other.
TEST(StoredPartitionFeed, ALongSlicedRunGivesEveryRecordOnce) {
  using partitions_testing::FrameSpec;
  const Schema s = schema();
  const unsigned width = element_id_width(*s.table);
  std::vector<std::uint8_t> run;
  std::vector<std::int64_t> ids;
  for (std::int64_t id = 100; id < 160; ++id) {
    if (id == 130) {
      // A body that holds what looks like a whole record of id 5.
      std::vector<std::uint8_t> body = {static_cast<std::uint8_t>(s.wall),
                                        static_cast<std::uint8_t>(s.wall >> 8)};
      append_record(body, 5, std::vector<std::uint8_t>(40, 0x22), width, false);
      append_record(run, static_cast<std::uint64_t>(id), body, width, false);
    } else {
      add_record(run, s, static_cast<std::uint64_t>(id), s.wall);
    }
    ids.push_back(id);
  }
  append_end_record(run, width, false);
  std::vector<std::size_t> cuts;
  for (std::size_t at = 7; at < run.size(); at += 9) cuts.push_back(at);
  const auto frames = partitions_testing::slice_run(run, cuts, kElementFrameKind);
  ASSERT_GT(frames.size(), 20u);
  auto scan = GeometryScan::create(s.table);
  ASSERT_TRUE(scan);
  const auto built = partitions_testing::build_partition(frames);
  const StreamedFeed fed = feed_stored_partition(*scan, built.payload, 1 << 20);
  EXPECT_EQ(fed.skipped_frames, 0u);
  std::vector<std::int64_t> seen;
  for (const auto& [id, tag] : tags_found(*scan)) seen.push_back(id);
  EXPECT_EQ(seen, ids);
}

// Frames too large to be inflated ahead side by side (two of them pass the
// bytes a pass may hold ahead of their turn) wait for room and are
// inflated on the pool as earlier turns give it back. On many threads the
// feed must see what one thread sees: every record of the run once, a
// frame that does not inflate breaking the run there, and the limit
// stopping the pass with frames still waiting or inflating.
TEST(StoredPartitionFeed, FramesWaitingForRoomFeedAsOnOneThread) {
  using partitions_testing::FrameSpec;
  const Schema s = schema();
  const unsigned width = element_id_width(*s.table);
  std::vector<std::uint8_t> run;
  std::vector<std::int64_t> ids;
  for (std::int64_t id = 1000; id < 1060; ++id) {
    std::vector<std::uint8_t> body = {static_cast<std::uint8_t>(s.wall),
                                      static_cast<std::uint8_t>(s.wall >> 8)};
    body.resize(70'000, static_cast<std::uint8_t>(id));
    append_record(run, static_cast<std::uint64_t>(id), body, width, false);
    ids.push_back(id);
  }
  append_end_record(run, width, false);
  std::vector<std::size_t> cuts;
  for (std::size_t at = 210'000; at < run.size(); at += 210'000) cuts.push_back(at);
  const auto frames = partitions_testing::slice_run(run, cuts, kElementFrameKind);
  ASSERT_GT(frames.size(), 16u);
  std::vector<FrameSpec> holed = frames;
  holed[9].corrupt_member = true;
  struct Case {
    const char* what;
    std::vector<FrameSpec> frames;
    std::uint64_t limit;
    bool every_record;
    std::uint64_t skipped;
    bool limit_reached;
  };
  const Case cases[] = {
      {"whole run", frames, 1 << 30, true, 0, false},
      {"a hole", holed, 1 << 30, false, 1, false},
      {"limit passed", frames, run.size() / 2, false, 0, true},
  };
  struct Seen {
    std::vector<std::int64_t> ids;
    std::uint64_t skipped = 0;
    bool limit_reached = false;
    bool operator==(const Seen&) const = default;
  };
  for (const Case& c : cases) {
    const auto built = partitions_testing::build_partition(c.frames);
    const auto feed_on = [&](int threads) {
      Seen seen;
      tbb::task_arena(threads).execute([&] {
        auto scan = GeometryScan::create(s.table);
        ASSERT_TRUE(scan);
        const StreamedFeed fed = feed_stored_partition(*scan, built.payload, c.limit);
        for (const auto& [id, tag] : tags_found(*scan)) seen.ids.push_back(id);
        seen.skipped = fed.skipped_frames;
        seen.limit_reached = fed.total_limit_reached;
      });
      return seen;
    };
    const Seen one = feed_on(1);
    EXPECT_EQ(one.ids == ids, c.every_record) << c.what;
    EXPECT_FALSE(one.ids.empty()) << c.what;
    EXPECT_EQ(one.skipped, c.skipped) << c.what;
    EXPECT_EQ(one.limit_reached, c.limit_reached) << c.what;
    for (const int threads : {2, 8}) EXPECT_EQ(feed_on(threads), one) << c.what << ", " << threads;
  }
}

// The plain records decide which instances may move and which elements
// are hidden. The stored feed selects them against the scan as the plain
// records of the partition found it and decodes them ahead of the merges;
// it must decide every record as the one-call pass fed frame by frame does:
// a later record of an instance already decided changes nothing, an element
// hidden by an earlier frame is not looked at again, and two records of one
// id in one frame both count, as that pass takes them.
TEST(StoredPartitionFeed, PlainRecordsDecideAsTheOneCallPass) {
  using partitions_testing::FrameSpec;
  const testing::HeaderRecords headers;
  const auto& table = headers.table;
  const unsigned width = element_id_width(*table);
  const auto body = [&](std::int64_t category, std::int64_t family = -1) {
    return headers.body(category, family);
  };
  constexpr std::int64_t kFurniture = -2000080, kWalls = -2000011, kAreas = -2003200,
                         kMass = -2003400;
  using partitions_testing::RecordSpec;
  const std::vector<std::vector<RecordSpec>> frames = {
      {{5, body(kFurniture)}, {6, body(kWalls)}, {7, body(kAreas)}, {10, body(kFurniture, 44)}},
      {{5, body(kWalls)}, {7, body(kMass)}, {9, body(kWalls)}, {9, body(kMass)}},
      {{8, body(kWalls)}, {11, body(kFurniture)}, {6, body(kFurniture)}},
  };
  const auto set_up = [&] {
    auto scan = GeometryScan::create(table);
    EXPECT_TRUE(scan);
    for (const std::int64_t id : {5, 6, 8, 10}) scan->movable[id] = {1, 2, 3, 0};
    scan->plain_seen.insert(8);  // decided in an earlier partition
    for (const std::int64_t id : {7, 9}) scan->graphics[id] = GrepBuild{};
    return std::move(*scan);
  };
  GeometryScan one_call = set_up();
  std::vector<FrameSpec> stored;
  for (const auto& records : frames) {
    const auto run = partitions_testing::record_run(records, width, true);
    plain_record_pass(one_call, run, scan_plain_records(run, width));
    FrameSpec frame;
    frame.kind = kPlainFrameKind;
    frame.inflated = run;
    stored.push_back(frame);
  }
  GeometryScan fed = set_up();
  const auto built = partitions_testing::build_partition(stored);
  EXPECT_EQ(feed_stored_partition(fed, built.payload, 1 << 20).skipped_frames, 0u);
  GeometryScan fed_twice = set_up();
  const StreamedFeed twice = feed_stored_partition_read_twice(
      fed_twice, std::vector<std::uint8_t>(built.payload),
      [&]() -> RvtResult<std::vector<std::uint8_t>> { return built.payload; }, 1 << 20);
  EXPECT_EQ(twice.skipped_frames, 0u);
  EXPECT_FALSE(twice.read_again_error);

  for (const GeometryScan* scan : {&one_call, &fed, &fed_twice}) {
    std::vector<std::int64_t> movable;
    for (const auto& [id, placement] : scan->movable) movable.push_back(id);
    EXPECT_EQ(movable, (std::vector<std::int64_t>{5, 8}));
    EXPECT_EQ(scan->hidden, (std::unordered_set<std::int64_t>{7, 9}));
    EXPECT_EQ(scan->hidden_masses, (std::map<std::int64_t, std::int64_t>{{9, kMass}}));
  }
  for (const GeometryScan* scan : {&fed, &fed_twice}) {
    EXPECT_EQ(scan->element_category, one_call.element_category);
    EXPECT_EQ(scan->plain_seen, one_call.plain_seen);
    EXPECT_EQ(scan->hidden_masses, one_call.hidden_masses);
  }
}

TEST(PartitionFeed, FilterDropsItsIdsFromEveryOtherStream) {
  const Schema s = schema();
  std::vector<std::uint8_t> elements;
  add_record(elements, s, 42, s.wall);
  add_record(elements, s, 43, s.wall);
  Payload p;
  p.frame(kElementFrameKind, elements);
  const RecordFilter filter{"Partitions/1", {42}};
  struct Case {
    const char* stream;
    bool keeps_42;
  };
  for (const Case c : {Case{"Partitions/2", false}, Case{"Partitions/1", true}}) {
    auto scan = GeometryScan::create(s.table);
    ASSERT_TRUE(scan);
    scan_partition_payload_filtered(*scan, p.bytes, p.frames, filter, c.stream);
    EXPECT_EQ(tags_found(*scan).contains(42), c.keeps_42) << c.stream;
    EXPECT_TRUE(tags_found(*scan).contains(43)) << c.stream;
  }
  auto scan = GeometryScan::create(s.table);
  const RecordFilter empty{"Partitions/1", {}};
  scan_partition_payload_filtered(*scan, p.bytes, p.frames, empty, "Partitions/2");
  EXPECT_TRUE(tags_found(*scan).contains(42));
}

TEST(PartitionFeed, OlderCopiesAreLeftOutSettledOrNot) {
  // Wall 42 is in Partitions/5 and its current copy in Partitions/7; wall
  // 43's copies are not settled, and its current copy is in /7 all the same.
  const Schema s = schema();
  std::vector<std::uint8_t> elements;
  add_record(elements, s, 42, s.wall);
  add_record(elements, s, 43, s.wall);
  Payload p;
  p.frame(kElementFrameKind, elements);
  LiveCopies copies;
  copies.streams = {"Partitions/5", "Partitions/7"};
  copies.records = {{42, kElementFrameKind, 1, true}, {43, kElementFrameKind, 1, false}};
  const RecordFilter filter{"", {}, &copies};
  for (const char* stream : {"Partitions/5", "Partitions/7"}) {
    auto scan = GeometryScan::create(s.table);
    ASSERT_TRUE(scan);
    scan_partition_payload_filtered(*scan, p.bytes, p.frames, filter, stream);
    EXPECT_EQ(tags_found(*scan).contains(42), std::string(stream) == "Partitions/7") << stream;
    EXPECT_EQ(tags_found(*scan).contains(43), std::string(stream) == "Partitions/7") << stream;
  }
}

// Takes the roots of one class, as the element pass hands them over.
class RootsOfOneClass final : public ElementRootReader {
 public:
  explicit RootsOfOneClass(std::uint16_t tag) : tag_(tag) {}
  bool wants_root(std::uint16_t tag) const override { return tag == tag_; }
  std::unique_ptr<RootFacts> take_root(std::int64_t, const Object& root) const override {
    EXPECT_EQ(root.tag, tag_);
    return std::make_unique<RootFacts>();
  }
  void read_root_facts(std::int64_t id, RootFacts&) override { ids.push_back(id); }
  std::vector<std::int64_t> ids;

 private:
  std::uint16_t tag_;
};

TEST(PartitionFeed, TheRootReaderGetsTheCurrentCopiesOfItsClassInRecordOrder) {
  // Walls 5 and 6 (5 stored twice) among records of another class, which the
  // element pass decodes for its own facts alone.
  TableBuilder b;
  const std::uint16_t element = b.add("Element", {});
  b.add("GRep", {});
  const std::uint16_t wall = b.add("Wall", {}, element);
  const std::uint16_t other = b.add("Other", {}, element);
  const Schema s{element, 0, wall, std::make_shared<const ClassTable>(b.build())};
  std::vector<std::uint8_t> elements;
  for (const auto& [id, tag] : {std::pair{5, wall}, std::pair{7, other}, std::pair{6, wall},
                                std::pair{5, wall}, std::pair{8, other}})
    add_record(elements, s, id, tag);
  Payload p;
  p.frame(kElementFrameKind, elements);
  struct Case {
    const char* what;
    std::optional<RecordFilter> filter;
    std::vector<std::int64_t> ids;
  };
  const Case cases[] = {
      {"every copy", std::nullopt, {5, 6, 5}},
      {"element 5 current elsewhere", RecordFilter{"Partitions/9", {5}}, {6}},
  };
  for (const Case& c : cases)
    for (const int threads : {1, 8}) {
      auto scan = GeometryScan::create(s.table);
      ASSERT_TRUE(scan);
      RootsOfOneClass reader(wall);
      scan->set_root_reader(&reader);
      tbb::task_arena arena(threads);
      arena.execute([&] {
        if (c.filter)
          scan_partition_payload_filtered(*scan, p.bytes, p.frames, *c.filter, "Partitions/1");
        else
          scan_partition_payload(*scan, p.bytes, p.frames);
      });
      EXPECT_EQ(reader.ids, c.ids) << c.what << ", " << threads << " threads";
      EXPECT_TRUE(tags_found(*scan).contains(7)) << "the other records are still the pass's";
    }
}

// Counts the items of the one list a root holds, as the root reader reads it.
class ImageItems final : public ElementRootReader {
 public:
  struct Count final : RootFacts {
    std::optional<std::size_t> items;
  };
  explicit ImageItems(std::uint16_t tag) : tag_(tag) {}
  bool wants_root(std::uint16_t tag) const override { return tag == tag_; }
  std::unique_ptr<RootFacts> take_root(std::int64_t, const Object& root) const override {
    auto count = std::make_unique<Count>();
    count->items = list_item_count(root.field("m_image"));
    return count;
  }
  void read_root_facts(std::int64_t, RootFacts& facts) override {
    items.push_back(static_cast<Count&>(facts).items);
  }
  std::vector<std::optional<std::size_t>> items;

 private:
  std::uint16_t tag_;
};

TEST(PartitionFeed, TheRootReaderGetsTheListsThePassLeavesOutForItsOwnFacts) {
  // A type with a stored thumbnail, which the element pass steps over.
  testing::TableBuilder b;
  const std::uint16_t element = b.add("Element", {});
  b.add("GRep", {});
  const std::uint16_t symbol = b.add("Symbol", {}, element);
  const std::uint16_t type =
      b.add("ImageType", {testing::field("m_image", testing::type_word(2, 0, 5))}, symbol);
  const Schema s{element, 0, type, std::make_shared<const ClassTable>(b.build())};
  testing::Bytes body;
  testing::put(body, type, 2);
  const std::uint32_t image_bytes = 3 * kLongByteListItems;
  testing::put(body, image_bytes, 4);
  body.resize(body.size() + image_bytes, 0x7F);
  std::vector<std::uint8_t> elements;
  append_record(elements, 9, body, element_id_width(*s.table), false);
  Payload p;
  p.frame(kElementFrameKind, elements);
  auto scan = GeometryScan::create(s.table);
  ASSERT_TRUE(scan);
  ImageItems reader(type);
  scan->set_root_reader(&reader);
  scan_partition_payload(*scan, p.bytes, p.frames);
  settle_class_tags(*scan);
  EXPECT_TRUE(scan->types.contains(9)) << "the pass decoded the type for its own facts";
  EXPECT_EQ(reader.items, (std::vector<std::optional<std::size_t>>{image_bytes}));
}

TEST(PartitionFeed, FinishedModelOfFeaturelessRecordsIsEmptyButCounted) {
  const Schema s = schema();
  auto scan = GeometryScan::create(s.table);
  ASSERT_TRUE(scan);
  std::vector<std::uint8_t> graphics;
  add_record(graphics, s, 9, s.grep);
  add_record(graphics, s, 9, s.grep);  // stored twice: meshed once
  Payload p;
  p.frame(kGraphicsFrameKind, graphics);
  scan_partition_payload(*scan, p.bytes, p.frames);
  EXPECT_EQ(scan->graphics_records, 1u);
  const ModelGeometry model = std::move(*scan).finish();
  EXPECT_TRUE(model.meshes.empty());
  EXPECT_TRUE(model.instances.empty());
  EXPECT_EQ(model.decode_errors, 0u);
}

}  // namespace
}  // namespace quelmar
