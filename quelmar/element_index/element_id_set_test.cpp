// The element-id set cached in an RvtFile: built once however many threads
// ask first, shared by every caller, equal to the table's listing; a file
// without a table gives an error every time (nothing cached).

#include "quelmar/element_index/element_id_set.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "quelmar/cfb/compound_file_writer.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/answers_without_table.hpp"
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

}  // namespace
}  // namespace quelmar
