// The floor lookup that finds records through an index of where they lie,
// against the lookup that inflates every partition, on every floor of every
// real project: the same records, the same refusals (duplicates, copies in
// several partitions, split floors), the same dependants and shafts. In the
// Revit 2023 projects a floor is also written through the index and back:
// the same bytes or the same refusal as a write that scans, and the index
// handed on is the one a scan of the written bytes makes.

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quelmar/base/id_bytes_search.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/native_floors/floor_offset.hpp"
#include "quelmar/native_floors/floor_shafts.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

template <class T>
std::string refusal(const RvtResult<T>& r) {
  return r ? std::string("(found)") : r.error().display();
}

// A found record by where it is and what it decoded to; a refusal by its text.
std::string outcome(const RvtResult<ActiveRecord>& r) {
  if (!r) return r.error().display();
  std::string out =
      r->partition + fmt::format(" end {} objects {}:", r->record.end, r->record.objects.size());
  for (const ByteRange& span : r->record.spans) out += fmt::format(" {}-{}", span.start, span.end);
  return out;
}

std::string outcome(const RvtResult<NativeFloorProfile>& r) {
  if (!r) return r.error().display();
  const FloorProfile& p = r->profile;
  return fmt::format("{} {} {} {} {} loops {}", r->partition, p.height_offset, p.bottom, p.top,
                     p.sketch_id, p.loops.size());
}

std::string outcome(const RvtResult<SharedBytes>& r, const SharedBytes& as) {
  if (!r) return r.error().display();
  return r->size() == as.size() && std::ranges::equal(r->span(), as.span()) ? "(same bytes)"
                                                                            : "(other bytes)";
}

// The segments of `runs` whose bytes hold the form anywhere, by place.
std::vector<std::string> holding(const std::vector<const InflatedRun*>& runs, std::uint32_t form) {
  std::uint8_t needle[4];
  for (int i = 0; i < 4; ++i) needle[i] = static_cast<std::uint8_t>(form >> (8 * i));
  std::vector<std::string> out;
  for (const InflatedRun* run : runs)
    if (find_id_bytes(run->bytes, needle, 0) != kIdBytesNotFound)
      out.push_back(fmt::format("{} {:x} {}", run->partition, run->frame_kind, run->first_frame));
  return out;
}

std::shared_ptr<const SegmentIndex> scanned_index(const SharedBytes& bytes) {
  auto file = RvtFile::open_shared(bytes, kNativeFloorLimits);
  if (!file) return nullptr;
  auto classes = class_table(*file);
  if (!classes) return nullptr;
  const NativeRecordLookup lookup(*file, **classes);
  auto index = lookup.segment_index();
  return index ? *index : nullptr;
}

class FloorIndexCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(FloorIndexCorpus, IndexedLookupAgreesWithTheFullScan) {
  const SharedBytes bytes(corpus::read_file_bytes(corpus::corpus_file(GetParam())));
  auto file = RvtFile::open_shared(bytes, kNativeFloorLimits);
  if (!file) GTEST_SKIP() << file.error().display();
  auto classes = class_table(*file);
  if (!classes) GTEST_SKIP() << classes.error().display();
  const auto floor_tag = (*classes)->tag_of("Floor");
  if (!floor_tag) GTEST_SKIP() << "no floor class";
  const NativeRecordLookup full(*file, **classes);
  auto index = full.segment_index();
  ASSERT_TRUE(index.has_value()) << index.error().display();
  const NativeRecordLookup indexed(*file, **classes, *index);

  auto floors = full.elements_of_class(*floor_tag);
  ASSERT_TRUE(floors.has_value()) << floors.error().display();
  EXPECT_EQ(indexed.elements_of_class(*floor_tag).value(), *floors);
  if (const auto shaft = (*classes)->tag_of("ShaftOpening")) {
    EXPECT_EQ(indexed.elements_of_class(*shaft).value(), full.elements_of_class(*shaft).value());
  }
  if (floors->empty()) GTEST_SKIP() << "no floor";

  // The segments said to hold an id's bytes are exactly those that do,
  // header and element records alike, in the search's order: for each
  // floor, and for one in a hundred of the other indexed records.
  std::vector<std::int64_t> mentioned(floors->begin(), floors->end());
  for (std::size_t i = 0; i < (*index)->records.size(); i += 100)
    mentioned.push_back(static_cast<std::int64_t>((*index)->records[i].id));
  for (const std::int64_t id : mentioned) {
    const auto form = static_cast<std::uint32_t>(id);
    auto every = full.segments_mentioning(form);
    auto said = indexed.segments_mentioning(form);
    ASSERT_TRUE(every && said);
    EXPECT_EQ(holding(*said, form), holding(*every, form)) << id;
    if ((*index)->covers_form(form)) {
      EXPECT_EQ(holding(*said, form).size(), said->size()) << id;
    }
  }

  for (const std::int64_t id : *floors) {
    SCOPED_TRACE(id);
    auto profile = read_native_floor_profile(full, id);
    EXPECT_EQ(outcome(read_native_floor_profile(indexed, id)), outcome(profile));
    for (const std::uint32_t kind : {kPlainFrameKind, kElementFrameKind, kGraphicsFrameKind}) {
      EXPECT_EQ(outcome(indexed.find(id, kind)), outcome(full.find(id, kind))) << kind;
    }
    const std::vector<std::pair<std::int64_t, std::uint32_t>> records{
        {id, kPlainFrameKind}, {id, kElementFrameKind}, {id, kGraphicsFrameKind}};
    auto at = full.locations_of(records);
    ASSERT_TRUE(at.has_value()) << at.error().display();
    EXPECT_EQ(indexed.locations_of(records).value()->records, (*at)->records);
    if (!profile) continue;
    const FloorProfile& p = profile->profile;
    for (const std::int64_t part : {p.sketch_id, p.sketch_plane_id})
      EXPECT_EQ(outcome(indexed.element(part)), outcome(full.element(part))) << part;
    if (const auto sketch = collect_floor_sketch_dependencies(
            **classes, profile->sketch, profile->floor, p.sketch_id, p.sketch_plane_id)) {
      EXPECT_EQ(refusal(check_floor_dependents(indexed, id, *sketch)),
                refusal(check_floor_dependents(full, id, *sketch)));
      // Without the sketch's ids its own records count as dependants: the
      // search must find them through the index too.
      EXPECT_EQ(refusal(check_floor_dependents(indexed, id, {})),
                refusal(check_floor_dependents(full, id, {})));
    }
    auto shaft = first_shaft_through(full, floor_space(p, 1.0));
    ASSERT_TRUE(shaft.has_value());
    EXPECT_EQ(first_shaft_through(indexed, floor_space(p, 1.0)).value(), *shaft);
  }
}

TEST_P(FloorIndexCorpus, WritesThroughTheIndexAreTheWritesOfAScan) {
  const SharedBytes bytes(corpus::read_file_bytes(corpus::corpus_file(GetParam())));
  auto file = RvtFile::open_shared(bytes, kNativeFloorLimits);
  if (!file) GTEST_SKIP() << file.error().display();
  auto info = basic_file_info(*file);
  if (!info || info->version != 2023) GTEST_SKIP() << "not a Revit 2023 project";
  auto classes = class_table(*file);
  if (!classes) GTEST_SKIP() << classes.error().display();
  const auto floor_tag = (*classes)->tag_of("Floor");
  if (!floor_tag) GTEST_SKIP() << "no floor class";
  const NativeRecordLookup full(*file, **classes);
  auto floors = full.elements_of_class(*floor_tag);
  ASSERT_TRUE(floors.has_value());
  const auto index = scanned_index(bytes);
  ASSERT_NE(index, nullptr);
  std::size_t written = 0;
  for (const std::int64_t id : *floors) {
    SCOPED_TRACE(id);
    auto profile = read_native_floor_profile(full, id);
    if (!profile) continue;
    const double stored = profile->profile.height_offset;
    SharedBytes at = bytes;
    SegmentIndexCarry carry{bytes, index};
    // Raised, then back to where it was: the second write is made through
    // the index the first one handed on.
    for (const double offset : {stored + 0.75, stored}) {
      SCOPED_TRACE(offset);
      auto scanned = set_floor_offset(at, id, offset);
      SegmentIndexCarry fresh;
      auto carried = set_floor_offset(at, id, offset, carry);
      auto unindexed = set_floor_offset(at, id, offset, fresh);
      const SharedBytes& as = scanned ? *scanned : at;
      EXPECT_EQ(outcome(carried, as), outcome(scanned, as));
      EXPECT_EQ(outcome(unindexed, as), outcome(scanned, as));
      if (!scanned || !carried) break;
      ++written;
      // The index handed on is the written bytes' own.
      ASSERT_NE(carry.index, nullptr);
      ASSERT_NE(fresh.index, nullptr);
      const auto rescanned = scanned_index(*carried);
      ASSERT_NE(rescanned, nullptr);
      EXPECT_TRUE(*carry.index == *rescanned);
      EXPECT_TRUE(*fresh.index == *rescanned);
      at = *carried;
    }
  }
  if (GetParam().find("OfficeLayout") != std::string::npos) {
    EXPECT_GT(written, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, FloorIndexCorpus, ::testing::ValuesIn(corpus::project_files()),
                         [](const auto& info) {
                           return corpus::test_name(info.index, info.param);
                         });

}  // namespace
}  // namespace quelmar
