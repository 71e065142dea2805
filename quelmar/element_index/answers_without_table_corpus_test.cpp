// Every real file: the current copies an open finds without keeping the
// element table (after its id set, whose read notes the table's listed ids
// for the copies' test, or alone) are those a file asked the usual way
// gives, and a file whose copies do not read fails alike either way. A
// wrong count there would tell a project stored in several partitions that
// none shares an element, and its open would read every older copy.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/answers_without_table.hpp"

namespace quelmar {
namespace {

class AnswersWithoutTableCorpus : public ::testing::TestWithParam<std::string> {};

// The copies as text to compare, or the error.
std::string copies_text(const RvtResult<std::shared_ptr<const LiveCopies>>& copies) {
  if (!copies) return "error " + copies.error().display();
  std::string out = (*copies)->settledness_judged ? "judged\n" : "not judged\n";
  for (const std::string& s : (*copies)->streams) out += "stream " + s + "\n";
  for (const StoredCopies& c : (*copies)->records)
    out += std::to_string(c.id) + " " + std::to_string(c.frame_kind) + " " +
           std::to_string(c.live_stream) + (c.settled ? " settled" : "") +
           (c.same_copies ? " same" : "") + "\n";
  return out;
}

TEST_P(AnswersWithoutTableCorpus, CopiesEqualThoseOfTheUsualRead) {
  const auto bytes = corpus::read_file_bytes(corpus::corpus_file(GetParam()));
  auto usual = RvtFile::open_bytes(bytes);
  if (!usual) GTEST_SKIP() << "does not open: " << usual.error().display();
  const std::string expected = copies_text(current_copies(*usual));

  struct Way {
    const char* name;
    bool id_set_first;
  };
  for (const Way way : {Way{"as the open asks, after the id set", true}, Way{"alone", false}}) {
    SCOPED_TRACE(way.name);
    auto opened = RvtFile::open_bytes(bytes);
    ASSERT_TRUE(opened.has_value());
    if (way.id_set_first) (void)element_id_set_leaving_table(*opened);
    EXPECT_EQ(copies_text(current_copies_leaving_table(*opened)), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, AnswersWithoutTableCorpus,
                         ::testing::ValuesIn(corpus::corpus_files()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return corpus::test_name(info.index, info.param);
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(AnswersWithoutTableCorpus);

}  // namespace
}  // namespace quelmar
