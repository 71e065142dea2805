/*
 * Tests the section writer and the bounded reader on small compound files built in memory. A toy
 * acceptor that takes a single text stands in for a real loader, so each case decides through the
 * stored bytes whether the old section counts as readable. Results are compared as full stream
 * maps, which also reveals streams that were lost, altered or added by mistake. Errors and notices
 * are checked by their text.
 */
#include "src/model/sections/section_stream.hpp"

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"
#include "src/model/sections/section_test_support.hpp"

namespace dorvek {
namespace {

using testing::bytes_of;
using testing::expect_streams;
using testing::fixture;

// A loader that takes only the text "good".
bool takes_good(std::span<const std::uint8_t> bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()) == "good";
}

// The bound of 16 bytes leaves room for the short texts used here, so they are judged by
// takes_good; 17 bytes are judged by size alone.
SectionChange change_to(std::optional<std::string> text) {
  return SectionChange{"DORVEK.Test", std::move(text), 16, &takes_good};
}

TEST(WriteSection, CreatesReplacesAndRemovesLeavingEveryOtherStreamAlone) {
  const auto plain = fixture();
  auto created = write_section(plain, change_to("good"));
  ASSERT_TRUE(created) << created.error();
  EXPECT_TRUE(created->changed);
  EXPECT_TRUE(created->notices.empty());
  expect_streams(plain, created->bytes, {{"DORVEK.Test", "good"}});

  // The stored text already equals the new one. write_section does not compare them, so it
  // rebuilds the document, and since the old text is accepted no copy is kept.
  auto replaced = write_section(created->bytes, change_to("good"));
  ASSERT_TRUE(replaced) << replaced.error();
  EXPECT_TRUE(replaced->notices.empty());
  expect_streams(plain, replaced->bytes, {{"DORVEK.Test", "good"}});

  // Starts from the created file and compares with the plain one: adding and then removing a
  // section must leave no trace among the streams.
  auto removed = write_section(created->bytes, change_to(std::nullopt));
  ASSERT_TRUE(removed) << removed.error();
  expect_streams(plain, removed->bytes, {});
  EXPECT_FALSE(quelmar::cfb::CompoundFile::open(removed->bytes)->entry("DORVEK.Test"));
}

TEST(WriteSection, RemovingAnAbsentSectionKeepsTheVeryBytes) {
  const auto plain = fixture();
  auto same = write_section(plain, change_to(std::nullopt));
  ASSERT_TRUE(same);
  EXPECT_FALSE(same->changed);
  // Equal pointers prove that the same buffer came back, not an equal copy.
  EXPECT_EQ(same->bytes.data(), plain.data());
}

TEST(WriteSection, KeepsAnUnreadableSectionAsideBeforeWriting) {
  const auto damaged = fixture({{"DORVEK.Test", bytes_of("{damaged")}});
  auto written = write_section(damaged, change_to("good"));
  ASSERT_TRUE(written) << written.error();
  expect_streams(damaged, written->bytes,
                 {{"DORVEK.Test", "good"}, {"DORVEK.Test.kept", "{damaged"}});
  // The status text, in the interface language.
  const Language was = current_language();
  for (auto [language, text] :
       {std::pair{Language::Russian,
                  "Раздел DORVEK.Test не удалось прочитать; его прежнее содержимое сохранено в "
                  "файле как DORVEK.Test.kept."},
        std::pair{Language::English,
                  "Section DORVEK.Test could not be read; its previous contents are kept in the "
                  "file as DORVEK.Test.kept."}}) {
    // The notice is formatted during the write, so the language has to be set before the call.
    set_current_language(language);
    auto again = write_section(damaged, change_to("good"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->notices, std::vector<std::string>{text});
  }
  // The current language outlives this test, so it is put back for the tests that run afterwards.
  set_current_language(was);

  // Damaged again (say, by another program): the first copy stays, the new
  // one takes the next name.
  quelmar::cfb::CompoundFileWriter w = quelmar::cfb::CompoundFileWriter::from_existing(
      *quelmar::cfb::CompoundFile::open(written->bytes));
  ASSERT_TRUE(w.write_stream("DORVEK.Test", bytes_of("{worse")));
  const quelmar::SharedBytes twice(w.finish().value());
  auto second = write_section(twice, change_to("good"));
  ASSERT_TRUE(second) << second.error();
  // The baseline already contains DORVEK.Test.kept with the first damaged text, so the comparison
  // also proves that copy was left alone.
  expect_streams(twice, second->bytes, {{"DORVEK.Test", "good"}, {"DORVEK.Test.kept2", "{worse"}});
}

// A removal takes the same path as a replacement: the old bytes are judged first, and unaccepted
// ones are copied before the stream goes.
TEST(WriteSection, KeepsAnUnreadableSectionAsideBeforeRemovingIt) {
  const auto damaged = fixture({{"DORVEK.Test", bytes_of("bad")}});
  auto removed = write_section(damaged, change_to(std::nullopt));
  ASSERT_TRUE(removed) << removed.error();
  expect_streams(damaged, removed->bytes,
                 {{"DORVEK.Test", std::nullopt}, {"DORVEK.Test.kept", "bad"}});
}

TEST(WriteSection, ASectionOverItsBoundIsKeptAsideEvenIfItWouldParse) {
  // One byte over the bound of 16, so the size decides and the acceptor is not called.
  const auto big = fixture({{"DORVEK.Test", std::vector<std::uint8_t>(17, 'x')}});
  auto written = write_section(big, change_to("good"));
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(written->notices.size(), 1u);
  EXPECT_EQ(testing::all_streams(written->bytes).at("DORVEK.Test.kept").size(), 17u);
}

TEST(WriteSection, RefusesWhatItCannotWriteSafely) {
  quelmar::cfb::CompoundFileWriter w(3);
  // A storage under the section's name cannot be replaced by a stream without losing its children,
  // so the write stops while planning.
  ASSERT_TRUE(w.create_storage("DORVEK.Test"));
  const quelmar::SharedBytes storage(w.finish().value());
  auto refused = write_section(storage, change_to("good"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "CFB: 'DORVEK.Test' is a storage, not a section stream");

  auto not_cfb = write_section(quelmar::SharedBytes(bytes_of("not a compound file at all")),
                               change_to("good"));
  ASSERT_FALSE(not_cfb);
  EXPECT_TRUE(not_cfb.error().starts_with("CFB: ")) << not_cfb.error();
}

TEST(ReadSectionStream, AbsentPresentAndOverTheBound) {
  auto file = quelmar::RvtFile::open(fixture({{"DORVEK.Test", bytes_of("0123456789")}})).value();
  EXPECT_EQ(read_section_stream(file, "DORVEK.Other", 100).value(), std::nullopt);
  // The bound is inclusive: 10 bytes pass with a limit of 10 and fail with 9, where an error comes
  // back and not a shortened text.
  EXPECT_EQ(read_section_stream(file, "DORVEK.Test", 10).value(), bytes_of("0123456789"));
  EXPECT_EQ(read_section_stream(file, "DORVEK.Test", 9).error(),
            "CFB: stream 'DORVEK.Test' size 10 exceeds limit 9");
}

}  // namespace
}  // namespace dorvek

namespace dorvek {
namespace {

TEST(WriteSections, SeveralChangesInOneRebuild) {
  const auto before = testing::fixture(
      {{"DORVEK.A", testing::bytes_of("bad")}, {"DORVEK.B", testing::bytes_of("good")}});
  // One case of each kind: A is replaced after its bad text is kept, B is removed, C is created,
  // and D is absent and so drops out of the plan.
  const SectionChange changes[] = {
      {"DORVEK.A", "good", 16, &takes_good},
      {"DORVEK.B", std::nullopt, 16, &takes_good},
      {"DORVEK.C", "good", 16, &takes_good},
      {"DORVEK.D", std::nullopt, 16, &takes_good},  // absent: nothing to do
  };
  auto written = write_sections(before, changes);
  ASSERT_TRUE(written) << written.error();
  // Only A held text the acceptor refuses. B was readable, so its removal needs neither a copy nor
  // a notice.
  EXPECT_EQ(written->notices.size(), 1u);
  testing::expect_streams(before, written->bytes,
                          {{"DORVEK.A", "good"},
                           {"DORVEK.A.kept", "bad"},
                           {"DORVEK.B", std::nullopt},
                           {"DORVEK.C", "good"}});
  // Leaves only the removal of D, so the plan is empty and the document is not rebuilt.
  auto nothing = write_sections(before, std::span(changes).subspan(3));
  ASSERT_TRUE(nothing);
  EXPECT_FALSE(nothing->changed);
}

}  // namespace
}  // namespace dorvek
