// The element-id set cached in an RvtFile: built once however many threads
// ask first, shared by every caller, equal to the table's listing; a file
// without a table gives an error every time (nothing cached).

#include "quelmar/element_index/element_id_set.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "quelmar/base/endian.hpp"
#include "quelmar/base/limits.hpp"
#include "quelmar/cfb/compound_file_writer.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/answers_without_table.hpp"
#include "quelmar/element_index/element_table_test_support.hpp"
#include "quelmar/writeback/writeback_test_support.hpp"

namespace quelmar {
namespace {

TEST(ElementIdSet, ConcurrentFirstCallsShareOneSet) {
  auto file = RvtFile::open_bytes(
      writeback_testing::read_file(corpus::corpus_file("2024_Block---Metric.rft")));
  ASSERT_TRUE(file.has_value()) << file.error().display();
  constexpr int kThreads = 8;
  std::vector<std::shared_ptr<const ElementIdSet>> got(kThreads);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        auto set = quelmar::element_id_set(*file);
        if (set) got[t] = *set;
      });
  }
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_TRUE(got[t]) << t;
    EXPECT_EQ(got[t].get(), got[0].get()) << "one set, built once";
  }
  auto table = read_element_table(*file);
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(got[0]->ordered, table->ids);
  EXPECT_EQ(got[0]->members.size(), got[0]->ordered.size());
  for (std::int64_t id : table->ids) EXPECT_TRUE(got[0]->contains(id));
  EXPECT_FALSE(got[0]->contains(0));

  auto copy = quelmar::element_ids(*file);
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(copy->ordered, got[0]->ordered);
  EXPECT_NE(&copy->ordered, &got[0]->ordered);
}

TEST(ElementIdSet, AFileWithoutATableCachesNothing) {
  cfb::CompoundFileWriter writer(4);
  ASSERT_TRUE(writer.write_stream("Formats/Latest", std::vector<std::uint8_t>(64, 0)).has_value());
  auto bytes = writer.finish();
  ASSERT_TRUE(bytes.has_value());
  auto file = RvtFile::open_bytes(std::move(*bytes));
  ASSERT_TRUE(file.has_value());
  EXPECT_FALSE(quelmar::element_id_set_leaving_table(*file).has_value());
  EXPECT_FALSE(quelmar::element_id_set(*file).has_value());
  EXPECT_FALSE(quelmar::element_id_set(*file).has_value());
  EXPECT_FALSE(quelmar::element_ids(*file).has_value());
}

// An open asks for the set and the current copies without keeping the
// table; a reader or an edit asking the same file afterwards is handed the
// very answers the open's reads cached, equal to those a file asked only
// the usual way gives (a project stored in several partitions, whose
// copies are searched, and a family document).
TEST(ElementIdSet, AnswersMadeWithoutKeepingTheTableAreTheFilesOwn) {
  for (const char* name : {"2019_LittleHouse.rvt", "2021_Floor.rvt", "2024_Block---Metric.rft"}) {
    SCOPED_TRACE(name);
    const auto bytes = writeback_testing::read_file(corpus::corpus_file(name));
    auto opened = RvtFile::open_bytes(bytes);
    auto usual = RvtFile::open_bytes(bytes);
    ASSERT_TRUE(opened && usual);

    auto set = element_id_set_leaving_table(*opened);
    ASSERT_TRUE(set.has_value()) << set.error().display();
    auto asked_again = element_id_set(*opened);
    ASSERT_TRUE(asked_again.has_value());
    EXPECT_EQ(asked_again->get(), set->get()) << "one set in the file";
    auto expected_set = element_id_set(*usual);
    ASSERT_TRUE(expected_set.has_value());
    EXPECT_EQ((*set)->ordered, (*expected_set)->ordered);

    auto copies = current_copies_leaving_table(*opened);
    ASSERT_TRUE(copies.has_value()) << copies.error().display();
    auto copies_again = current_copies(*opened);
    ASSERT_TRUE(copies_again.has_value());
    EXPECT_EQ(copies_again->get(), copies->get()) << "one answer in the file";
    auto expected_copies = current_copies(*usual);
    ASSERT_TRUE(expected_copies.has_value());
    EXPECT_EQ((*copies)->records, (*expected_copies)->records);
    EXPECT_EQ((*copies)->streams, (*expected_copies)->streams);

    // The edit's own reading takes the table then, whole.
    auto table = shared_element_table(*opened);
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ((*table)->ids, (*set)->ordered);
  }
}

// A file of one stream, the element table stored as `data`.
RvtFile file_of_table(const element_table_testing::Bytes& data) {
  cfb::CompoundFileWriter writer(4);
  EXPECT_TRUE(writer.write_stream(kElementTableStream, element_table_testing::table_stream(data))
                  .has_value());
  auto bytes = writer.finish();
  EXPECT_TRUE(bytes.has_value());
  auto file = RvtFile::open_bytes(std::move(*bytes));
  EXPECT_TRUE(file.has_value());
  return std::move(*file);
}

// The set read straight from the table's bytes: each entry's repeated id
// (the one a 64-bit entry holds last, even where its first id differs),
// the first of each kept in table order, ids of 0 and below left out, wide
// ids whole, and no id of a table without entries. An open's read, which
// takes a 32-bit table's listed ids for the set, gives the same set: a
// 64-bit table lists only the entries whose ids agree, which is not it.
TEST(ElementIdSet, HoldsEachPositiveRepeatedIdOnceInTableOrder) {
  using namespace element_table_testing;
  const auto wide = std::int64_t{1} << 40;
  // The 64-bit table's first entry with another repeated id than its first.
  const auto repeated_apart = [] {
    Bytes d = table64({10, 11}, 12);
    store_u64le(d.data() + kTable64FirstEntry + 32, 12);
    return d;
  };
  // A 32-bit entry whose repeated id is not its first: the table's listed
  // ids, which an open takes for the set, hold the repeated one there too.
  const auto repeated_apart_32 = [] {
    Bytes d = table32({10, 11}, 12);
    store_u32le(d.data() + kTable32FirstEntry + 8, 12);
    return d;
  };
  struct Case {
    const char* what;
    Bytes data;
    std::vector<std::int64_t> ordered;
  };
  const Case cases[] = {
      {"ascending", table32({3, 5, 9}, 9), {3, 5, 9}},
      {"repeated out of order", table32({9, 3, 9, 5, 3}, 9), {9, 3, 5}},
      {"zero and negative", table32({4, 0, -7, 2}, 4), {4, 2}},
      {"wide, 64-bit", table64({wide + 1, 3, wide}, wide + 1), {wide + 1, 3, wide}},
      {"repeated and negative, 64-bit", table64({7, -1, 7, 2, 0}, 7), {7, 2}},
      {"the repeated id, 64-bit", repeated_apart(), {12, 11}},
      {"the repeated id", repeated_apart_32(), {12, 11}},
      {"no entries", table32({}, 1), {}},
  };
  for (const Case& c : cases) {
    auto table = parse_element_table(table_stream(c.data), quelmar::max_inflated_bytes);
    ASSERT_TRUE(table.has_value()) << c.what;
    const ElementIdSet set = element_id_set_of(*table);
    EXPECT_EQ(set.ordered, c.ordered) << c.what;
    EXPECT_EQ(set.members.size(), c.ordered.size()) << c.what;
    for (const std::int64_t id : c.ordered) EXPECT_TRUE(set.contains(id)) << c.what << " " << id;
    for (const std::int64_t id : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{-7}})
      EXPECT_FALSE(set.contains(id)) << c.what << " " << id;

    const RvtFile file = file_of_table(c.data);
    auto read = element_id_set_leaving_table(file);
    ASSERT_TRUE(read.has_value()) << c.what << ": " << read.error().display();
    EXPECT_EQ((*read)->ordered, c.ordered) << c.what << ", read by an open";
    EXPECT_EQ((*read)->members, set.members) << c.what << ", read by an open";
    auto listed = listed_id_count_leaving_table(file);
    ASSERT_TRUE(listed.has_value()) << c.what;
    EXPECT_EQ(*listed, table->ids.size()) << c.what << ": the count noted before the ids went";
  }
}

}  // namespace
}  // namespace quelmar
