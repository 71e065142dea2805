// Commits on every real file: a commit whose labels are all refused returns
// the input bytes; a pin/unpin edit of a real element commits, reads back
// with the new value and leaves every other stream byte-identical, while a
// refused label beside it changes nothing of its record.

#include <chrono>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/base/refusable.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/writeback/commit.hpp"
#include "quelmar/writeback/commit_state.hpp"
#include "quelmar/writeback/container_write.hpp"
#include "quelmar/writeback/pin_edit.hpp"
#include "quelmar/writeback/record_patch.hpp"
#include "quelmar/writeback/writeback_test_support.hpp"

namespace quelmar {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

RecordEdit edit(std::string label, std::uint64_t id, std::uint8_t kind, RecordEditFn fn) {
  RecordEdit e;
  e.label = std::move(label);
  e.element_id = id;
  e.record_kind = kind;
  e.edit_fn = std::move(fn);
  return e;
}

NumbersOrRefusal toggle_locked(const ClassTable&, DecodedRecord& r) {
  auto* v = r.objects.at(0).object.field("m_locked");
  auto* b = v ? std::get_if<av::Bool>(v) : nullptr;
  if (!b) return std::unexpected(std::string("no m_locked"));
  b->value = !b->value;
  return std::vector<std::uint64_t>{0};
}

struct Pinnable {
  std::uint64_t id = 0;
  bool locked = false;
  std::uint64_t other_id = 0;  // another element record, for a refused label
};

// Elements stored in one partition only, so that the sample's record of each
// is the one edits write.
std::optional<Pinnable> find_pinnable(const RvtFile& file,
                                      const writeback_testing::SampleRecords& sample) {
  std::shared_ptr<const LiveCopies> copies;
  if (auto found = live_copies(file)) copies = *found;
  const auto stored_once = [&](std::uint64_t id) {
    return !copies || !copies->find(id, kElementFrameKind);
  };
  for (const auto& run : sample.runs) {
    for (const RecordSpan& span : run.records) {
      if (span.id == 0 || !record_checksum_matches(run.payload, span) || !stored_once(span.id))
        continue;
      const auto body = std::span<const std::uint8_t>(run.payload).subspan(span.offset, span.len);
      DecodedRecord d =
          decode_record(*sample.table, {}, body, 2, load_u16le(body.data()), kElementRootIndex);
      if (d.error || d.objects.empty() || !d.objects[0].object.locked_flag()) continue;
      const bool locked = *d.objects[0].object.locked_flag();
      // Only the live project element qualifies for a pin edit.
      if (!element_lock_edit(static_cast<std::int64_t>(span.id), locked, d)) continue;
      for (const RecordSpan& other : run.records)
        if (other.id != span.id && other.id != 0 && record_checksum_matches(run.payload, other) &&
            stored_once(other.id))
          return Pinnable{span.id, locked, other.id};
    }
  }
  return std::nullopt;
}

std::optional<bool> locked_of(const writeback_testing::SampleRecords& sample,
                              const ClassTable& table, std::uint64_t id) {
  for (const auto& run : sample.runs) {
    for (const RecordSpan& span : run.records) {
      if (span.id != id) continue;
      const auto body = std::span<const std::uint8_t>(run.payload).subspan(span.offset, span.len);
      const DecodedRecord d =
          decode_record(table, {}, body, 2, load_u16le(body.data()), kElementRootIndex);
      if (!d.error && !d.objects.empty()) return d.objects[0].object.locked_flag();
    }
  }
  return std::nullopt;
}

namespace patching {
RecordEdit edit_of(std::uint8_t kind, RecordEditFn fn) {
  RecordEdit e;
  e.label = "test";
  e.record_kind = kind;
  e.edit_fn = std::move(fn);
  return e;
}

// Flips the root's m_locked and reports the root as changed.
RecordEdit toggle_locked_edit() {
  return edit_of(1, [](const ClassTable&, DecodedRecord& r) -> NumbersOrRefusal {
    auto* v = r.objects.at(0).object.field("m_locked");
    auto* b = v ? std::get_if<av::Bool>(v) : nullptr;
    if (!b) return std::unexpected(std::string("no m_locked"));
    b->value = !b->value;
    return std::vector<std::uint64_t>{0};
  });
}

// Probes that report a change and positions without a stored object are
// refused, on the first element record that decodes.
void expect_refusals(const writeback_testing::SampleRecords* records) {
  for (const auto& run : records->runs) {
    if (run.records.empty()) continue;
    const RecordSpan& span = run.records.front();
    const auto body = std::span<const std::uint8_t>(run.payload).subspan(span.offset, span.len);
    const DecodedRecord d =
        decode_record(*records->table, {}, body, 2, load_u16le(body.data()), kElementRootIndex);
    if (d.error) continue;
    const RecordEdit probe = edit_of(3, [](const ClassTable&, DecodedRecord&) {
      return NumbersOrRefusal(std::vector<std::uint64_t>{0});
    });
    auto p = apply_object_edits_to_record(*records->table, run.payload, span, {&probe});
    ASSERT_FALSE(p.has_value());
    EXPECT_EQ(p.error(), "a probe changed its record");
    const std::uint64_t beyond = d.spans.size();
    const RecordEdit far = edit_of(1, [beyond](const ClassTable&, DecodedRecord&) {
      return NumbersOrRefusal(std::vector<std::uint64_t>{beyond});
    });
    auto f = apply_object_edits_to_record(*records->table, run.payload, span, {&far});
    ASSERT_FALSE(f.has_value());
    EXPECT_EQ(f.error(), "changed object out of range");
    // An edit that says it touches the root only gets no other object's
    // values, so a change it reports elsewhere is never written.
    if (d.objects.size() > 1) {
      RecordEdit beyond_root = edit_of(1, [](const ClassTable&, DecodedRecord&) {
        return NumbersOrRefusal(std::vector<std::uint64_t>{0, 1});
      });
      beyond_root.root_only = true;
      auto r = apply_object_edits_to_record(*records->table, run.payload, span, {&beyond_root});
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), "a root-only edit changed more than the root object");
    }
    return;
  }
}

// A body the read-back walk does not take the way the edit meant is never
// handed out: an edit that points the root's first owning pointer at an
// index out of sequence encodes fine, and the walk over the new body refuses
// it (root-only or not).
void expect_broken_body_refused(const writeback_testing::SampleRecords* records) {
  for (const auto& run : records->runs) {
    for (const RecordSpan& span : run.records) {
      const auto body = std::span<const std::uint8_t>(run.payload).subspan(span.offset, span.len);
      const DecodedRecord d =
          decode_record(*records->table, {}, body, 2, load_u16le(body.data()), kElementRootIndex);
      if (!d.complete() || d.objects.size() < 2) continue;
      bool has_owner = false;
      for (const ObjectField& f : d.objects[0].object.fields)
        if (const auto* p = f.value.get_if<av::Ptr>();
            p && p->index != 0 && p->tag != kBlobPointerTag)
          has_owner = true;
      if (!has_owner) continue;
      for (const bool root_only : {false, true}) {
        RecordEdit broken = edit_of(1, [](const ClassTable&, DecodedRecord& r) {
          for (ObjectField& f : r.objects[0].object.fields)
            if (auto* p = f.value.get_if<av::Ptr>();
                p && p->index != 0 && p->tag != kBlobPointerTag) {
              p->index = 0x7FFF'FFF0;
              break;
            }
          return NumbersOrRefusal(std::vector<std::uint64_t>{0});
        });
        broken.root_only = root_only;
        auto out = apply_object_edits_to_record(*records->table, run.payload, span, {&broken});
        if (!out && out.error().find("re-encode") != std::string::npos) break;  // not patchable
        ASSERT_FALSE(out.has_value()) << span.id;
        EXPECT_EQ(out.error(), "patched record does not decode back");
      }
      return;
    }
  }
}

// Record-level patching on the sampled records: a pin/unpin edit changes
// exactly the flag's byte and toggling twice restores the stored body; an
// edit that changes nothing gives the stored body; probes cannot change.
void expect_record_patches(const writeback_testing::SampleRecords* records) {
  expect_refusals(records);
  expect_broken_body_refused(records);
  const ClassTable& table = *records->table;
  const RecordEdit toggle = toggle_locked_edit();
  const RecordEdit nothing = edit_of(1, [](const ClassTable&, DecodedRecord&) {
    return NumbersOrRefusal(std::vector<std::uint64_t>{});
  });
  int patched = 0;
  for (const auto& run : records->runs) {
    for (const RecordSpan& span : run.records) {
      if (patched == 8) break;
      if (span.len < 2 || span.offset + span.len > run.payload.size()) continue;
      const auto body = std::span<const std::uint8_t>(run.payload).subspan(span.offset, span.len);
      const DecodedRecord before =
          decode_record(table, {}, body, 2, load_u16le(body.data()), kElementRootIndex);
      if (before.error || before.objects.empty() || !before.objects[0].object.locked_flag())
        continue;
      // Changing nothing gives the stored body.
      auto same = apply_object_edits_to_record(table, run.payload, span, {&nothing});
      ASSERT_TRUE(same.has_value()) << same.error();
      ASSERT_TRUE(std::equal(same->begin(), same->end(), body.begin(), body.end()));

      auto out = apply_object_edits_to_record(table, run.payload, span, {&toggle});
      // The same edit on the root alone writes the same body, or is refused alike.
      RecordEdit root_toggle = toggle;
      root_toggle.root_only = true;
      auto root_out = apply_object_edits_to_record(table, run.payload, span, {&root_toggle});
      ASSERT_EQ(root_out.has_value(), out.has_value());
      if (out) {
        EXPECT_EQ(*root_out, *out);
      }
      if (!out) {
        // A record whose stored encoding we cannot reproduce is refused.
        EXPECT_NE(out.error().find("re-encode"), std::string::npos) << out.error();
        continue;
      }
      ++patched;
      ASSERT_EQ(out->size(), body.size());
      const DecodedRecord after =
          decode_record(table, {}, *out, 2, load_u16le(out->data()), kElementRootIndex);
      ASSERT_FALSE(after.error);
      EXPECT_EQ(*after.objects[0].object.locked_flag(), !*before.objects[0].object.locked_flag());
      // Exactly one byte differs: the flag.
      std::size_t differing = 0;
      for (std::size_t i = 0; i < body.size(); ++i) differing += (*out)[i] != body[i];
      EXPECT_EQ(differing, 1u);
      // Toggling twice restores the stored body.
      RecordSpan again = span;
      again.offset = 0;
      auto back = apply_object_edits_to_record(table, *out, again, {&toggle});
      ASSERT_TRUE(back.has_value());
      EXPECT_TRUE(std::equal(back->begin(), back->end(), body.begin(), body.end()));
    }
  }
  ::testing::Test::RecordProperty("patched", patched);
}

}  // namespace patching

class CommitCorpus : public ::testing::TestWithParam<fs::path> {};

TEST_P(CommitCorpus, RefusedLabelsReturnTheInputAndAPinEditCommits) {
  const Bytes input = writeback_testing::read_file(GetParam());
  // Every label refused: the input bytes come back, and nothing is searched.
  std::vector<RecordEdit> none;
  none.push_back(edit("b deletion", 99999990, 1, toggle_locked));
  none.back().deletes_record = true;
  none.push_back(edit("a deletion", 99999991, 0, toggle_locked));
  none.back().deletes_record = true;
  auto noop = commit_record_edits(input, {.edits = std::move(none)});
  if (!noop) {
    // Files before 2015 are refused as a whole, before anything runs.
    EXPECT_NE(noop.error().text().find("is not supported yet"), std::string::npos)
        << noop.error().display();
    return;
  }
  EXPECT_TRUE(noop->bytes == input);
  EXPECT_TRUE(noop->applied.empty());
  ASSERT_EQ(noop->rejected.size(), 2u);
  EXPECT_EQ(noop->rejected[0].first, "a deletion");  // sorted by label
  EXPECT_TRUE(noop->streams.empty());

  // One open file for the rest: its class table is parsed once and shared
  // by the sampling and every commit below.
  auto file = RvtFile::open_bytes(Bytes(input));
  ASSERT_TRUE(file.has_value());
  auto sample = writeback_testing::sample_element_records(*file, std::uint64_t{1} << 18);
  ASSERT_TRUE(sample.has_value()) << sample.error().display();
  patching::expect_record_patches(&*sample);
  const auto pin = find_pinnable(*file, *sample);
  if (!pin) GTEST_SKIP() << "no pinnable element record in the sampled frames";

  const auto pin_id = static_cast<std::int64_t>(pin->id);
  std::vector<RecordEdit> edits;
  edits.push_back(set_pinned_record_edit(pin_id, !pin->locked));
  const std::string label = edits.back().label;
  edits.push_back(edit("refused", pin->other_id, 1, [](const ClassTable&, DecodedRecord&) {
    return NumbersOrRefusal(std::unexpected(std::string("refused by the test")));
  }));
  auto report = commit_record_edits(*file, {.edits = std::move(edits)});
  ASSERT_TRUE(report.has_value()) << report.error().display();
  const auto refused = std::find_if(report->rejected.begin(), report->rejected.end(),
                                    [](const auto& r) { return r.first == "refused"; });
  ASSERT_NE(refused, report->rejected.end());
  EXPECT_EQ(refused->second, "refused by the test");
  if (report->applied.empty()) {
    ASSERT_EQ(report->rejected.size(), 2u);
    EXPECT_TRUE(report->bytes == input);
    GTEST_SKIP() << "pin refused: " << report->rejected[0].second;
  }
  ASSERT_EQ(report->applied, std::vector<std::string>{label});
  ASSERT_EQ(report->rejected.size(), 1u);
  ASSERT_EQ(report->streams.size(), 1u);
  EXPECT_GE(report->frames_rewritten, 1u);

  auto out = RvtFile::open_bytes(Bytes(report->bytes));
  ASSERT_TRUE(out.has_value()) << out.error().display();

  // The commit on the open file found the record through the file's record
  // locations and wrote the streams into a copy of the bytes. A commit over
  // the bytes scans the partitions instead, and one on a file handed over
  // uses its locations; both write into the bytes themselves. Every stream
  // comes out the same.
  for (const bool handed_over : {false, true}) {
    SCOPED_TRACE(handed_over ? "file handed over" : "bytes handed over");
    std::vector<RecordEdit> again_edits;
    again_edits.push_back(set_pinned_record_edit(pin_id, !pin->locked));
    auto own = RvtFile::open_bytes(Bytes(input));
    ASSERT_TRUE(own.has_value());
    auto in_place_report =
        handed_over ? commit_record_edits(std::move(*own), {.edits = std::move(again_edits)})
                    : commit_record_edits(Bytes(input), {.edits = std::move(again_edits)});
    ASSERT_TRUE(in_place_report.has_value()) << in_place_report.error().display();
    EXPECT_EQ(in_place_report->applied, std::vector<std::string>{label});
    auto in_place = RvtFile::open_bytes(Bytes(in_place_report->bytes));
    ASSERT_TRUE(in_place.has_value()) << in_place.error().display();
    EXPECT_FALSE(first_unexpected_stream(out->compound(), in_place->compound(), {}));
  }

  // The same edit with every partition taken as a large stream (unframed in
  // place, written from its first changed block on), read whole into a
  // document laid out afresh or, through the record locations, only from the
  // block before the record's segment and written in place, carries the same
  // payloads; every other stream is as in the first output.
  for (const bool located : {false, true}) {
    SCOPED_TRACE(located ? "large stream read from its record's block, written in place"
                         : "large stream read whole, document laid out afresh");
    std::vector<RecordEdit> large_edits;
    large_edits.push_back(set_pinned_record_edit(pin_id, !pin->locked));
    auto large = commit_detail::commit_record_edits_with(
        *file, {.edits = std::move(large_edits)},
        commit_detail::CommitOptions{
            .large_stream_bytes = 0, .use_record_locations = located, .write_in_place = located});
    ASSERT_TRUE(large.has_value()) << large.error().display();
    EXPECT_EQ(large->applied, std::vector<std::string>{label});
    ASSERT_EQ(large->streams, report->streams);
    auto reopened = RvtFile::open_bytes(Bytes(large->bytes));
    ASSERT_TRUE(reopened.has_value()) << reopened.error().display();
    auto large_stream = reopened->read_stream(large->streams[0], 1u << 30);
    auto ordinary_stream = out->read_stream(report->streams[0], 1u << 30);
    ASSERT_TRUE(large_stream.has_value() && ordinary_stream.has_value());
    EXPECT_TRUE(split_checksum_blocks(*large_stream).payload ==
                split_checksum_blocks(*ordinary_stream).payload);
    const std::vector<ContainerEntry> same{{large->streams[0], *large_stream, {}, false, {}}};
    EXPECT_FALSE(first_unexpected_stream(out->compound(), reopened->compound(), same));
  }
  auto after =
      writeback_testing::sample_element_records(*out, std::uint64_t{1} << 18, sample->table);
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(locked_of(*after, *sample->table, pin->id), std::optional<bool>(!pin->locked));
  EXPECT_EQ(locked_of(*after, *sample->table, pin->other_id),
            locked_of(*sample, *sample->table, pin->other_id));
  // Every stream but the rewritten partition is byte-identical.
  auto rewritten = out->read_stream(report->streams[0], 1u << 30);
  ASSERT_TRUE(rewritten.has_value());
  const std::vector<ContainerEntry> entries{{report->streams[0], *rewritten, {}, false, {}}};
  EXPECT_FALSE(first_unexpected_stream(file->compound(), out->compound(), entries));

  // The same pin again changes no object: applied, and the bytes come back.
  std::vector<RecordEdit> again;
  again.push_back(set_pinned_record_edit(pin_id, !pin->locked));
  auto second = commit_record_edits(*out, {.edits = std::move(again)});
  ASSERT_TRUE(second.has_value()) << second.error().display();
  EXPECT_EQ(second->applied, std::vector<std::string>{label});
  EXPECT_TRUE(second->rejected.empty());
  EXPECT_TRUE(second->streams.empty());
  EXPECT_TRUE(second->bytes == report->bytes);
}

// The first project from 2019 on with a pinnable element in its sample.
struct PinnableProject {
  fs::path path;
  Bytes input;
  writeback_testing::SampleRecords sample;
  Pinnable pin;
};

std::optional<PinnableProject> first_pinnable_project() {
  for (const fs::path& path : corpus::corpus_paths()) {
    if (path.filename().string() < "2019" || path.extension() != ".rvt") continue;
    Bytes input = writeback_testing::read_file(path);
    auto file = RvtFile::open_bytes(Bytes(input));
    if (!file) continue;
    auto found = writeback_testing::sample_element_records(*file, std::uint64_t{1} << 18);
    if (!found) continue;
    if (auto pin = find_pinnable(*file, *found))
      return PinnableProject{path, std::move(input), std::move(*found), *pin};
  }
  return std::nullopt;
}

// The edit every test on the project makes: turn its element's pin over.
std::vector<RecordEdit> flip_pin(const Pinnable& pin) {
  std::vector<RecordEdit> edits;
  edits.push_back(set_pinned_record_edit(static_cast<std::int64_t>(pin.id), !pin.locked));
  return edits;
}

// A file handed over whose bytes another reader still holds: the commit
// must not write into bytes somebody else is looking at, so it lays the
// document out afresh, and the other reader's bytes stay as they were.
TEST(CommitHandedOver, BytesStillSharedAreNeverWrittenInPlace) {
  auto project = first_pinnable_project();
  if (!project) GTEST_SKIP() << "no pinnable element in the corpus";
  const Bytes& input = project->input;
  const auto* sample = &project->sample;
  const auto* pin = &project->pin;
  SharedBytes shared{Bytes(input)};
  auto handed = RvtFile::open_shared(shared, ReadLimits{});
  auto other = RvtFile::open_shared(shared, ReadLimits{});
  ASSERT_TRUE(handed.has_value() && other.has_value());
  auto report = commit_record_edits(std::move(*handed), {.edits = flip_pin(*pin)});
  ASSERT_TRUE(report.has_value()) << report.error().display();
  ASSERT_EQ(report->applied.size(), 1u);
  EXPECT_TRUE(std::equal(input.begin(), input.end(), other->bytes().span().begin(),
                         other->bytes().span().end()));
  auto out = RvtFile::open_bytes(Bytes(report->bytes));
  ASSERT_TRUE(out.has_value());
  auto after =
      writeback_testing::sample_element_records(*out, std::uint64_t{1} << 18, sample->table);
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(locked_of(*after, *sample->table, pin->id), std::optional<bool>(!pin->locked));
}

// A file opened from its path commits as a file opened over its bytes: the
// commit on the open file copies it, and the file handed over is read whole
// when the commit starts and then written in place, to the same bytes. A
// file changed on disk after opening fails the commit with an I/O error.
TEST(CommitOpenPath, WritesWhatTheSameCommitOnTheBytesWrites) {
  auto project = first_pinnable_project();
  if (!project) GTEST_SKIP() << "no pinnable element in the corpus";
  for (const bool handed_over : {false, true}) {
    SCOPED_TRACE(handed_over ? "file handed over" : "commit on the open file");
    auto by_bytes = RvtFile::open_bytes(Bytes(project->input));
    auto by_path = RvtFile::open_path(project->path.string());
    ASSERT_TRUE(by_bytes.has_value() && by_path.has_value());
    ASSERT_TRUE(by_path->bytes().reads_on_demand());
    auto expected =
        handed_over ? commit_record_edits(std::move(*by_bytes), {.edits = flip_pin(project->pin)})
                    : commit_record_edits(*by_bytes, {.edits = flip_pin(project->pin)});
    auto got = handed_over
                   ? commit_record_edits(std::move(*by_path), {.edits = flip_pin(project->pin)})
                   : commit_record_edits(*by_path, {.edits = flip_pin(project->pin)});
    ASSERT_TRUE(expected.has_value()) << expected.error().display();
    ASSERT_TRUE(got.has_value()) << got.error().display();
    EXPECT_EQ(got->applied, expected->applied);
    ASSERT_EQ(got->applied.size(), 1u);
    EXPECT_TRUE(got->bytes == expected->bytes);
  }

  // A copy of the project, changed on disk (same length, later time) after
  // opening and before the commit.
  const fs::path copy = fs::temp_directory_path() /
                        ("dorvek-commit-open-path-" + std::to_string(::getpid()) + ".rvt");
  fs::copy_file(project->path, copy, fs::copy_options::overwrite_existing);
  auto opened = RvtFile::open_path(copy.string());
  ASSERT_TRUE(opened.has_value());
  {
    std::fstream out(copy, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(project->input.size() / 2));
    out.put('\x5a');
  }
  fs::last_write_time(copy, fs::last_write_time(copy) + std::chrono::seconds(5));
  auto refused = commit_record_edits(std::move(*opened), {.edits = flip_pin(project->pin)});
  fs::remove(copy);
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().text().find("the file changed since it was opened"), std::string::npos)
      << refused.error().display();
  // An I/O error (read the file again), not a fault of the document.
  EXPECT_EQ(refused.error().kind(), RvtErrorKind::Io) << refused.error().display();
}

// Record locations a caller hands over: where they list the edited record
// as the file holds it, the commit writes what it writes without them; where
// a stream's frames are not the ones listed, it scans that stream as without
// them; a record they do not list is not found, and nothing is written.
TEST(CommitGivenLocations, WritesWhatTheScanFindsOrRefusesWhatTheyDoNotList) {
  auto project = first_pinnable_project();
  if (!project) GTEST_SKIP() << "no pinnable element in the corpus";
  auto file = RvtFile::open_bytes(Bytes(project->input));
  ASSERT_TRUE(file.has_value());
  auto expected = commit_record_edits(*file, {.edits = flip_pin(project->pin)});
  ASSERT_TRUE(expected.has_value()) << expected.error().display();
  ASSERT_EQ(expected->applied.size(), 1u);
  auto all = find_record_locations(*file, commit_id_width(*file));
  ASSERT_TRUE(all.has_value()) << all.error().display();
  // Only the pinned element's own records.
  RecordLocations own = *all;
  std::erase_if(own.records, [&](const RecordLocation& l) { return l.id != project->pin.id; });
  ASSERT_FALSE(own.records.empty());
  own.mentions.clear();
  own.mentions_indexed = false;
  RecordLocations stale = own;
  for (LocatedStream& stream : stale.streams) stream.frames.pop_back();
  RecordLocations none = own;
  none.records.clear();
  struct Case {
    const char* what;
    RecordLocations locations;
    bool applied;
  };
  const Case cases[] = {{"the record's own", own, true},
                        {"frames not the stream's", stale, true},
                        {"the record not listed", none, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto got = commit_record_edits(
        *file, {.edits = flip_pin(project->pin),
                .record_locations = std::make_shared<const RecordLocations>(c.locations)});
    ASSERT_TRUE(got.has_value()) << got.error().display();
    if (c.applied) {
      EXPECT_EQ(got->applied, expected->applied);
      EXPECT_TRUE(got->bytes == expected->bytes);
    } else {
      EXPECT_TRUE(got->applied.empty());
      ASSERT_EQ(got->rejected.size(), 1u);
      EXPECT_EQ(got->rejected[0].second, "record not found");
      EXPECT_TRUE(got->bytes == project->input);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, CommitCorpus, ::testing::ValuesIn(corpus::corpus_paths()),
                         [](const auto& info) {
                           std::string name =
                               std::to_string(info.index) + "_" + info.param.filename().string();
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace quelmar
