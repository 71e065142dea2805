// Detail lines written into the first floor plan of a level of the corpus
// projects the writer takes (Revit 2023 and 2026): they read back within
// 1e-6 ft, olefile finds only the record streams changed, and requests the
// writer cannot serve are refused with their text.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/direct_shape/written_file_checks.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/native_detail_lines/detail_line_writer.hpp"

namespace quelmar {
namespace {

class DetailLineWriterCorpus : public ::testing::TestWithParam<const char*> {};

// Writes two lines and judges the result by reopening the bytes here, apart from the writer's own
// check. The same project then serves for the refusals, each starting from the unchanged bytes.
TEST_P(DetailLineWriterCorpus, NewLinesReadBackInTheirPlan) {
  const auto bytes = corpus::read_file_bytes(corpus::corpus_file(GetParam()));
  auto file = RvtFile::open_bytes(bytes);
  ASSERT_TRUE(file);
  auto before = read_native_detail_lines(*file);
  ASSERT_TRUE(before) << before.error().display();
  auto scan = scan_native_detail_lines(*file, true);
  ASSERT_TRUE(scan);
  ASSERT_FALSE(scan->first_plans.empty());
  const std::int64_t level = scan->first_plans.begin()->first;
  // The second line runs towards smaller x and y, so its start is the maximum corner of its box
  // and its direction is negative on both axes.
  const std::vector<NewDetailLine> lines{{{1.5, 2.25}, {11.5, 2.25}, level},
                                         {{3, 4}, {1, 2}, level}};
  auto written = create_native_detail_lines(bytes, lines);
  ASSERT_TRUE(written) << written.error().display();
  // A commit can succeed and still carry rejected edits, so success alone does not show that the
  // lines were written.
  ASSERT_TRUE(written->rejected.empty())
      << written->rejected.front().first << ": " << written->rejected.front().second;
  // Asked of the original file, this gives the id the writer started from, so line k must have
  // this id plus k.
  auto first_id = next_free_element_id(*file);
  ASSERT_TRUE(first_id);

  auto reopened = RvtFile::open_bytes(written->bytes);
  ASSERT_TRUE(reopened);
  auto after = read_native_detail_lines(*reopened);
  ASSERT_TRUE(after);
  // Both lines go into the first plan of their level, the only plan per level this reader reports,
  // so the list grows by two.
  EXPECT_EQ(after->size(), before->size() + 2);
  // The census: exactly the two new elements join the element table.
  auto ids_before = element_id_set(*file);
  auto ids_after = element_id_set(*reopened);
  ASSERT_TRUE(ids_before && ids_after);
  EXPECT_EQ((*ids_after)->size(), (*ids_before)->size() + 2);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const auto found = std::find_if(after->begin(), after->end(), [&](const auto& l) {
      return l.id == *first_id + static_cast<std::int64_t>(k);
    });
    ASSERT_NE(found, after->end()) << k;
    EXPECT_EQ(found->view, scan->first_plans.begin()->second);
    for (int i = 0; i < 2; ++i) {
      EXPECT_NEAR(found->start[i], lines[k].start[i], 1e-6);
      EXPECT_NEAR(found->end[i], lines[k].end[i], 1e-6);
    }
  }

  std::string failure;
  const auto changed = testing::changed_streams(bytes, written->bytes,
                                                std::string("detail-lines-") + GetParam(), failure);
  // Checked before the list of streams, so a comparison that failed is not taken for a result. The
  // next check keeps the loop from passing on an empty list.
  ASSERT_TRUE(failure.empty()) << failure;
  EXPECT_FALSE(changed.empty());
  for (const std::string& stream : changed)
    EXPECT_TRUE(stream.starts_with("Partitions/") || stream.starts_with("Global/")) << stream;

  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The first three cases use a valid level, so their geometry alone causes the refusal. The 1e-7
  // case is a tenth of the shortest accepted length. The last has good geometry and so reaches the
  // level lookup, which relies on these projects having no floor plan on level 7.
  const struct {
    const char* what;
    NewDetailLine line;
    std::string reason;
  } refused[] = {
      {"zero length",
       {{1, 1}, {1, 1}, level},
       "expected finite endpoints of a nonzero detail line"},
      {"NaN", {{nan, 1}, {2, 1}, level}, "expected finite endpoints of a nonzero detail line"},
      {"1e-7 ft long",
       {{1, 1}, {1 + 1e-7, 1}, level},
       "expected finite endpoints of a nonzero detail line"},
      {"no such level", {{0, 0}, {1, 0}, 7}, "no floor plan on level 7"},
  };
  for (const auto& c : refused) {
    auto out = create_native_detail_lines(bytes, std::vector<NewDetailLine>{c.line});
    ASSERT_FALSE(out) << c.what;
    EXPECT_EQ(out.error().text(), c.reason) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, DetailLineWriterCorpus,
                         ::testing::Values("2023_02-03_OfficeLayout.rvt",
                                           "2026_02-03_OfficeLayout.rvt"),
                         [](const auto& info) {
                           // GoogleTest needs unique names without dots or dashes, so the file
                           // name cannot be used as it stands.
                           return corpus::test_name(info.index, info.param);
                         });

// The release is checked before the scan, so level 1 is not looked up and need not exist in the
// project.
TEST(DetailLineWriterRelease, OtherReleasesAreRefusedBeforeTheirLinesAreRead) {
  const auto bytes = corpus::read_file_bytes(corpus::corpus_file("2024_02-03_OfficeLayout.rvt"));
  auto out = create_native_detail_lines(bytes, std::vector<NewDetailLine>{{{0, 0}, {1, 0}, 1}});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().text(), "native detail line writing is unavailable for Revit 2024");
}

// Two bytes cannot be opened as a project, so success shows that an empty request returns before
// any reading.
TEST(DetailLineWriterRelease, NoLinesGiveTheBytesBackUnopened) {
  auto out = create_native_detail_lines({4, 5}, {});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->bytes, (std::vector<std::uint8_t>{4, 5}));
}

}  // namespace
}  // namespace quelmar
