/*
 * Checks how partition names, global stream bodies and partition payloads are read, and how these
 * pieces combine into the answer about the partition the last save appended. The byte-level tests
 * build small class tables and archive bodies in memory, while the history tests pass decoded
 * objects to appended_partition_delta_of through callbacks. History is a baseline that yields an
 * answer, and the refusal cases change it, or the names, count or elements that go with it.
 */
#include "quelmar/project_info/document_globals.hpp"

#include <gtest/gtest.h>

#include "quelmar/base/endian.hpp"
#include "quelmar/partitions/partition_number.hpp"
#include "quelmar/project_info/project_info_test_support.hpp"

namespace quelmar {
namespace {

using namespace quelmar::project_info_testing;

TEST(PartitionNumberOf, AcceptsSignedDecimalNumbersOnly) {
  struct Case {
    const char* name;
    std::optional<std::int64_t> number;
  };
  // One sign is allowed and the digits must run to the end of the name. 9223372036854775807 is the
  // largest 64-bit signed value, so the number one above it gives no result instead of wrapping to
  // a negative one.
  const std::vector<Case> cases{
      {"Partitions/0", 0},
      {"Partitions/17", 17},
      {"Partitions/-3", -3},
      {"Partitions/+4", 4},
      {"Partitions/9223372036854775807", 9223372036854775807},
      {"Partitions/9223372036854775808", std::nullopt},
      {"Partitions/", std::nullopt},
      {"Partitions/-", std::nullopt},
      {"Partitions/+", std::nullopt},
      {"Partitions/+-1", std::nullopt},
      {"Partitions/1a", std::nullopt},
      {"Partitions/ 1", std::nullopt},
      {"partitions/1", std::nullopt},
      {"Global/1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(partition_number_of(c.name), c.number) << c.name;
}

// The two classes both have "m_count", so their bodies differ chiefly by class tag. The tags are
// kept beside the table because the builder hands them out as classes are added.
struct GlobalSchema {
  ClassTable table;
  std::uint16_t record = 0;
  std::uint16_t other = 0;
};

GlobalSchema global_schema() {
  quelmar::testing::TableBuilder b;
  GlobalSchema s;
  s.record = b.add("DocumentIncrementTable", {field("m_count", kI32), field("m_label", kText)});
  s.other = b.add("ElemTable", {field("m_count", kI32)});
  s.table = b.build();
  return s;
}

// Takes the body by value, so the caller's bytes stay unchanged for the next case.
Bytes with_tail(Bytes body, std::initializer_list<std::uint8_t> tail) {
  body.insert(body.end(), tail);
  return body;
}

TEST(DecodeGlobalObject, AcceptsTheRecordAloneOrFollowedByFourZeroBytes) {
  const GlobalSchema s = global_schema();
  const Bytes body = body_of(
      s.table, {Object{s.record, {named("m_count", eid(3)), named("m_label", text("history"))}}});
  struct Case {
    const char* what;
    Bytes inflated;
    bool accepted;
  };
  // The tail is all or nothing: no bytes, or exactly four that are all zero. Three or five zero
  // bytes are refused just like {0, 0, 1, 0}, and so is a body that ends before its last field is
  // complete.
  const std::vector<Case> cases{
      {"record alone", body, true},
      {"four zero bytes after", with_tail(body, {0, 0, 0, 0}), true},
      {"a non-zero byte among four", with_tail(body, {0, 0, 1, 0}), false},
      {"three zero bytes", with_tail(body, {0, 0, 0}), false},
      {"five zero bytes", with_tail(body, {0, 0, 0, 0, 0}), false},
      {"record cut short", Bytes(body.begin(), body.end() - 3), false},
      {"tag only", Bytes(body.begin(), body.begin() + 2), false},
      {"nothing", Bytes{}, false},
  };
  for (const Case& c : cases) {
    const auto record = decode_global_object(s.table, c.inflated, "DocumentIncrementTable");
    EXPECT_EQ(record.has_value(), c.accepted) << c.what;
    if (record) {
      // Acceptance alone would not show that the fields were read, so the value is compared too,
      // with and without the tail.
      EXPECT_EQ(*record->root()->field("m_count"), eid(3)) << c.what;
    }
  }
}

TEST(DecodeGlobalObject, RefusesAnotherClassTagOrAnUnknownClass) {
  const GlobalSchema s = global_schema();
  // The body of an "ElemTable" decodes as a valid archive, but not as the named class.
  const Bytes other = body_of(s.table, {Object{s.other, {named("m_count", eid(3))}}});
  EXPECT_FALSE(decode_global_object(s.table, other, "DocumentIncrementTable").has_value());
  EXPECT_TRUE(decode_global_object(s.table, other, "ElemTable").has_value());
  // A class name that the table lacks gives no record, although the same bytes decode under
  // "ElemTable".
  EXPECT_FALSE(decode_global_object(s.table, other, "NoSuchClass").has_value());
}

// Increment table and element table records built as decoded objects.
Object obj(FieldList fields) { return Object{100, std::move(fields)}; }

// Passing a total adds both "m_totalElements" and one increment version that repeats it. Leaving
// it out omits both fields, which is how the case without element totals is made.
Object increment(std::int64_t major, bool overwrite, std::int64_t greatest,
                 std::optional<std::int64_t> total = std::nullopt) {
  FieldList fields{named("m_majorVersion", eid(major)), named("m_overwrite", flag(overwrite)),
                   named("m_greatest", eid(greatest))};
  if (total) {
    fields.push_back(named("m_totalElements", eid(*total)));
    fields.push_back(
        named("m_incrementVersions", list({obj({named("m_causedByIncrementNumber", eid(-1)),
                                                named("m_totalElements", eid(*total))})})));
  }
  return obj(std::move(fields));
}

// Makes the object the sole entry of a decoded record, so the history tests need no bytes. The
// nested objects all share one tag and appended_partition_delta_of gets no class table, so fields
// can be told apart only by name.
DecodedRecord record_with(Object root) {
  DecodedRecord record;
  record.objects.push_back({2, std::move(root)});
  return record;
}

// The baseline that has an answer: the last two major versions are consecutive (6, then 7),
// version 6 overwrote and version 7 did not, the greatest id grows from 400 to 450, and the last
// total of 12 equals the default count in delta().
struct History {
  std::vector<ArchiveValue> increments{increment(1, true, 10), increment(6, true, 400),
                                       increment(7, false, 450, 12)};
  std::vector<ArchiveValue> permutation;
  std::optional<std::vector<ArchiveValue>> local;  // defaults to a copy of the increments

  // The local list is filled in here and not at construction, so a case that edits the increments
  // changes both lists alike. Only a case that sets `local` itself can make them disagree.
  DecodedRecord record() const {
    return record_with(
        obj({named("m_increments", list(increments)), named("m_permutation", list(permutation)),
             named("m_localIncrements", list(local.value_or(increments)))}));
  }
};

// Each pair is an id and its modification date, the date lying one object deeper in "m_history". A
// vector keeps repeated ids, which a map would merge.
DecodedRecord element_table(const std::vector<std::pair<std::int64_t, std::int64_t>>& elements) {
  std::vector<ArchiveValue> items;
  for (const auto& [id, modified] : elements)
    items.push_back(
        obj({named("m_id", eid(id)),
             named("m_history", obj({named("m_lastModificationDate", eid(modified))}))}));
  return record_with(obj({named("m_elemArr", list(std::move(items)))}));
}

std::optional<AppendedPartitionDelta> delta(
    const std::vector<std::string>& names, const History& history,
    std::optional<std::int64_t> count = 12,
    const DecodedRecord& elements = element_table({{5, 40}, {6, 41}})) {
  return appended_partition_delta_of(
      names, history.record(),
      [&](std::string_view name) {
        // Checked inside the callback, so asking for the count of any other partition fails the
        // test even when the final answer is right.
        EXPECT_EQ(name, "Partitions/6");
        return count;
      },
      [&] { return std::optional<DecodedRecord>(elements); });
}

TEST(AppendedPartitionDelta, AnswersForTheOnePartitionTheLastSaveAppended) {
  const History history;
  // Both orders must give the same answer, so the appended partition cannot be picked by its place
  // in the list.
  const std::vector<std::vector<std::string>> orders{{"Partitions/5", "Partitions/6"},
                                                     {"Partitions/6", "Partitions/5"}};
  for (const auto& names : orders) {
    const auto answer = delta(names, history);
    ASSERT_TRUE(answer.has_value()) << names[0];
    EXPECT_EQ(answer->partition, "Partitions/6");
    // 400 comes from the second increment and 450 from the third; the first one's 10 plays no
    // part.
    EXPECT_EQ(answer->greatest_before, 400);
    EXPECT_EQ(answer->greatest_after, 450);
    EXPECT_EQ(answer->last_modified,
              (std::unordered_map<std::int64_t, std::int64_t>{{5, 40}, {6, 41}}));
  }
}

TEST(AppendedPartitionDelta, AnyOtherHistoryHasNoAnswer) {
  const std::vector<std::string> names{"Partitions/5", "Partitions/6"};
  struct Case {
    const char* what;
    std::function<std::optional<AppendedPartitionDelta>()> run;
  };
  // Applies one change to a fresh History and stores the result in the returned closure by value,
  // so cases cannot affect each other. The names are held by reference and must outlive the cases.
  auto changed = [&](auto change) {
    History h;
    change(h);
    return [&names, h] { return delta(names, h); };
  };
  const std::vector<Case> cases{
      {"partitions 5 and 7",
       [&] {
         return delta({"Partitions/5", "Partitions/7"}, History{});
       }},
      {"three names",
       [&] {
         return delta({"Partitions/4", "Partitions/5", "Partitions/6"}, History{});
       }},
      {"one name", [&] { return delta({"Partitions/6"}, History{}); }},
      {"not a partition",
       [&] {
         // The number matches the baseline, but the prefix does not name a partition.
         return delta({"Partitions/5", "Global/6"}, History{});
       }},
      {"reordered history", changed([](History& h) { h.permutation.push_back(eid(1)); })},
      {"local history differs", changed([](History& h) {
         // `local` is empty by default, so it must be filled before its first entry can be
         // replaced. That entry then has 11 where the increments keep 10.
         h.local = h.increments;
         (*h.local)[0] = increment(1, true, 11);
       })},
      {"a single increment", changed([](History& h) {
         h.increments.erase(h.increments.begin(), h.increments.begin() + 2);
       })},
      {"last save overwrote",
       changed([](History& h) { h.increments[2] = increment(7, true, 450, 12); })},
      {"previous save did not overwrite",
       changed([](History& h) { h.increments[1] = increment(6, false, 400); })},
      {"major version off by one",
       changed([](History& h) { h.increments[2] = increment(8, false, 450, 12); })},
      {"greatest id did not grow",
       changed([](History& h) { h.increments[2] = increment(7, false, 400, 12); })},
      {"last save without element totals",
       changed([](History& h) { h.increments[2] = increment(7, false, 450); })},
      {"partition count differs", [&] { return delta(names, History{}, 11); }},
      {"partition count unreadable", [&] { return delta(names, History{}, std::nullopt); }},
      {"element listed twice",
       [&] {
         // Id 5 appears with dates 40 and 41, so there is no single date to report and the whole
         // answer is withheld.
         return delta(names, History{}, 12, element_table({{5, 40}, {5, 41}}));
       }},
  };
  for (const Case& c : cases) EXPECT_FALSE(c.run().has_value()) << c.what;
}

// A partition stream whose first 18 payload bytes are given.
std::optional<std::int64_t> count_of(const ClassTable& table, std::uint16_t tag, std::int32_t count,
                                     std::size_t length = 28) {
  // The tag occupies bytes 8 and 9 and the count bytes 14 to 17, both little-endian. Each is
  // written only if it fits completely, so a length of 17 leaves the count out and keeps the
  // writes inside the buffer.
  Bytes payload(length, 0);
  if (length >= 10) store_u16le(payload.data() + 8, tag);
  if (length >= 18) store_u32le(payload.data() + 14, static_cast<std::uint32_t>(count));
  const std::vector<std::pair<std::string, Bytes>> streams{{"Partitions/3", payload}};
  const RvtFile file = quelmar::partitions_testing::make_file(streams);
  return partition_element_count(file, table, "Partitions/3");
}

TEST(PartitionElementCount, ReadsAPositiveCountBehindTheContentMarker) {
  quelmar::testing::TableBuilder b;
  const std::uint16_t marker = b.add("ContentMarker", {});
  const std::uint16_t other = b.add("Other", {});
  const ClassTable table = b.build();
  EXPECT_EQ(count_of(table, marker, 1234), 1234);
  // 18 bytes is the shortest payload that holds the whole count, as 14 + 4 = 18; the 17-byte case
  // below is one short.
  EXPECT_EQ(count_of(table, marker, 1234, 18), 1234);
  EXPECT_EQ(count_of(table, marker, 0), std::nullopt);
  // The helper stores -5 as its unsigned bit pattern. A reader that took the field as unsigned
  // would see 4294967291 and accept it.
  EXPECT_EQ(count_of(table, marker, -5), std::nullopt);
  EXPECT_EQ(count_of(table, other, 1234), std::nullopt);
  EXPECT_EQ(count_of(table, marker, 1234, 17), std::nullopt);
  // The tag value is unchanged, but an empty table cannot tie it to "ContentMarker", so the count
  // is not believed.
  EXPECT_EQ(count_of(quelmar::testing::TableBuilder().build(), marker, 1234), std::nullopt);
}

TEST(AppendedPartitionDelta, NeedsABasicFileInfoOf2023) {
  // The fixture file has no "BasicFileInfo" stream at all.
  const std::vector<std::pair<std::string, Bytes>> streams{{"Partitions/5", Bytes(28, 0)},
                                                           {"Partitions/6", Bytes(28, 0)}};
  const RvtFile file = quelmar::partitions_testing::make_file(streams);
  const std::vector<std::string> names{"Partitions/5", "Partitions/6"};
  // The history tests accept this same pair of names, so the refusal has to come from what the
  // file and table lack.
  EXPECT_FALSE(appended_partition_delta(file, global_schema().table, names).has_value());
}

}  // namespace
}  // namespace quelmar
