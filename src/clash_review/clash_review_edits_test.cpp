// The review key, the three edits and the small readers every clash screen
// shares. The author comes from the environment, so each test sets it.

#include "src/clash_review/clash_review_edits.hpp"

#include <cstdlib>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

// The texts these tests state are the Russian source texts: every test of
// this binary runs in Russian, whatever the machine's language.
class RussianTexts : public ::testing::Environment {
 public:
  // Runs once, before the first test.
  void SetUp() override { set_current_language(Language::Russian); }
};
// Registration happens while globals are initialised, before main runs the tests. GoogleTest takes
// ownership of the object, so nothing here deletes it; the pointer exists only to make the call.
[[maybe_unused]] const auto* const kRussianTexts =
    ::testing::AddGlobalTestEnvironment(new RussianTexts);

// Labels are looked up at each call, so a change of language takes effect at once. The test ends
// in Russian because the tests after it compare Russian texts.
TEST(ClashLabelsTest, TranslatedOnTheWayOut) {
  set_current_language(Language::English);
  EXPECT_EQ(clash_status_label(ClashStatus::Approved), "Approved");
  EXPECT_EQ(clash_kind_label(ClashKind::Hard), "Hard");
  set_current_language(Language::Russian);
  EXPECT_EQ(clash_status_label(ClashStatus::Approved), "Согласована");
  EXPECT_EQ(clash_kind_label(ClashKind::Clearance), "Зазор");
}

// Each test starts with an empty map and a known author. USER is unset so that nothing from the
// machine's own environment can reach a result.
class ClashReviewEditsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("USERNAME", "petrov", 1);
    ::unsetenv("USER");
  }
  ClashReviewMap reviews;
};

// The pair is sorted when the key is made, so both orders give one key, while each kind has a
// review of its own.
TEST(ClashKeyTest, PairOrderDoesNotMatterButKindDoes) {
  EXPECT_EQ(make_clash_key(7, 3, ClashKind::Hard), make_clash_key(3, 7, ClashKind::Hard));
  EXPECT_EQ(make_clash_key(7, 3, ClashKind::Hard).lo, 3);
  EXPECT_EQ(make_clash_key(-5, 2, ClashKind::Hard).lo, -5);  // signed comparison
  EXPECT_NE(make_clash_key(3, 7, ClashKind::Hard), make_clash_key(3, 7, ClashKind::Clearance));
  ClashReviewMap reviews;
  reviews[make_clash_key(7, 3, ClashKind::Hard)].status = ClashStatus::Active;
  // Stored under 7, 3 and found under 3, 7.
  EXPECT_EQ(clash_status_of(reviews, make_clash_key(3, 7, ClashKind::Hard)), ClashStatus::Active);
  // The same pair with another kind has no record and reads as New.
  EXPECT_EQ(clash_status_of(reviews, make_clash_key(3, 7, ClashKind::Inside)), ClashStatus::New);
  quelmar::ClashHit hit{9, 4, {}};
  hit.fields.kind = quelmar::ClashKind::Duplicate;
  // The key of a hit takes over the detector's kind as well as sorting 9, 4 into 4, 9.
  EXPECT_EQ(clash_key_of(hit), make_clash_key(4, 9, ClashKind::Duplicate));
}

// Each text goes through up to two readings: the strict one, then the one that keeps only digits
// and '-'. Cases that give nothing must fail both.
TEST(ClashElementIdTest, ReadsReportTexts) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> id;
  };
  // The greatest 64-bit value must still be read, while the twenty-digit number exceeds it and
  // stays too large in the second reading too. A lone "-" passes the filter but has no digit.
  const Case cases[] = {
      {"#123", 123},
      {"  -42  ", -42},
      {"ID: 1 234", 1234},  // second reading keeps only digits and '-'
      {"+7", 7},
      {"##9", 9},
      {"12-3", std::nullopt},  // '-' after the first position
      {"#", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+-5", -5},  // not a number as a whole; the second reading keeps "-5"
      {"12345678901234567890", std::nullopt},  // overflow
      {"9223372036854775807", 9223372036854775807},
      {"\u00A012\u3000", 12},  // Unicode white space trimmed
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_clash_element_id(c.text), c.id) << c.text;
  }
}

// Fixed seconds check the conversion exactly; the current time can only be checked for its shape.
TEST(ClashTimeTextTest, DayMonthHourMinuteInUtc) {
  EXPECT_EQ(utc_time_text(1772694599), "05.03 07:09");  // 2026-03-05 07:09:59
  EXPECT_EQ(utc_time_text(0), "01.01 00:00");
  EXPECT_EQ(utc_time_text(-5000), "01.01 00:00");      // before 1970
  EXPECT_EQ(utc_time_text(951782400), "29.02 00:00");  // leap day 2000
  const std::string now = now_utc_text();
  constexpr std::string_view shape = "dd.dd dd:dd";
  // Asserted, because the loop indexes the shape by the position in the text.
  ASSERT_EQ(now.size(), shape.size()) << now;
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (shape[i] == 'd')
      EXPECT_TRUE(now[i] >= '0' && now[i] <= '9') << now;
    else
      EXPECT_EQ(now[i], shape[i]) << now;
  }
}

// The cases change the environment of the whole process and leave the last one in place; the
// fixture of the edit tests sets both variables again before each of its tests.
TEST(ClashAuthorTest, UsernameThenUserThenEngineer) {
  struct Case {
    const char* username;  // null: unset
    const char* user;
    const char* author;
  };
  const Case cases[] = {
      {"ivanov", "root", "ivanov"},       {nullptr, "sidorov", "sidorov"},
      {"   ", "sidorov", "Инженер"},  // a blank USERNAME does not fall to USER
      {nullptr, " ", "Инженер"},          {nullptr, nullptr, "Инженер"},
      {"\xff\xfe", "sidorov", "sidorov"},  // USERNAME that is not UTF-8 counts as unset
  };
  for (const Case& c : cases) {
    // A null pointer means the variable is removed, which is different from setting it to an empty
    // or blank text.
    c.username ? ::setenv("USERNAME", c.username, 1) : ::unsetenv("USERNAME");
    c.user ? ::setenv("USER", c.user, 1) : ::unsetenv("USER");
    EXPECT_EQ(default_clash_author(), c.author) << (c.username ? c.username : "(unset)");
  }
}

TEST_F(ClashReviewEditsTest, StatusEdits) {
  const ClashKey key = make_clash_key(1, 2, ClashKind::Hard);
  // New is what a missing record already reads as, so nothing changes.
  EXPECT_FALSE(set_clash_status(reviews, key, ClashStatus::New));
  EXPECT_TRUE(reviews.empty()) << "choosing New on a clash without a record creates none";
  EXPECT_TRUE(set_clash_status(reviews, key, ClashStatus::Active));
  // Indexing the map would insert a missing record, so it is used only once the edit above has
  // created one.
  EXPECT_FALSE(reviews[key].done);
  // The jump to Resolved must also set the done mark, its author and its time, all in one edit.
  EXPECT_TRUE(set_clash_status(reviews, key, ClashStatus::Resolved));
  EXPECT_TRUE(reviews[key].done);
  EXPECT_EQ(reviews[key].done_by, "petrov");
  EXPECT_FALSE(reviews[key].done_at.empty());

  // Resolved on a clash already done keeps who marked it and when.
  const ClashKey other = make_clash_key(3, 4, ClashKind::Hard);
  // Done with a status other than Resolved, so the status really changes while the done mark is
  // already there.
  reviews[other] = {ClashStatus::Reviewed, true, "ivanov", "01.02 03:04", {}};
  EXPECT_TRUE(set_clash_status(reviews, other, ClashStatus::Resolved));
  EXPECT_EQ(reviews[other].done_by, "ivanov");
  EXPECT_EQ(reviews[other].done_at, "01.02 03:04");
}

// Marking done raises only the two open statuses. Each case uses a map of its own, so that no
// record carries over.
TEST_F(ClashReviewEditsTest, DoneMarks) {
  struct Case {
    const char* behaviour;
    std::optional<ClashStatus> before;  // none: no record
    ClashStatus after;
  };
  const Case cases[] = {
      {"no record becomes a Resolved done record", std::nullopt, ClashStatus::Resolved},
      {"New is raised", ClashStatus::New, ClashStatus::Resolved},
      {"Active is raised", ClashStatus::Active, ClashStatus::Resolved},
      {"Reviewed stays", ClashStatus::Reviewed, ClashStatus::Reviewed},
      {"Approved stays", ClashStatus::Approved, ClashStatus::Approved},
  };
  for (const Case& c : cases) {
    ClashReviewMap map;
    const ClashKey key = make_clash_key(5, 6, ClashKind::Clearance);
    // Without a status to start from the map stays empty, and the edit itself must create the
    // record.
    if (c.before) map[key].status = *c.before;
    EXPECT_TRUE(set_clash_done(map, key, true)) << c.behaviour;
    EXPECT_EQ(map[key].status, c.after) << c.behaviour;
    EXPECT_TRUE(map[key].done) << c.behaviour;
    EXPECT_EQ(map[key].done_by, "petrov") << c.behaviour;
  }
  // Unmarking keeps the last marker and time, and the status.
  const ClashKey key = make_clash_key(5, 6, ClashKind::Clearance);
  ASSERT_TRUE(set_clash_done(reviews, key, true));
  // A copy of the time, taken before the next edit, so that the check below compares with the
  // earlier value.
  const std::string at = reviews[key].done_at;
  EXPECT_TRUE(set_clash_done(reviews, key, false));
  EXPECT_FALSE(reviews[key].done);
  EXPECT_EQ(reviews[key].done_by, "petrov");
  EXPECT_EQ(reviews[key].done_at, at);
  // Unmarking does not restore the status from before the mark: the clash started as New and stays
  // Resolved.
  EXPECT_EQ(reviews[key].status, ClashStatus::Resolved);
  // The record exists and is already unmarked, so old and new compare equal.
  EXPECT_FALSE(set_clash_done(reviews, key, false)) << "nothing left to change";
}

// The done mark is set between two comments to show that each keeps the state it was written
// under.
TEST_F(ClashReviewEditsTest, Comments) {
  const ClashKey key = make_clash_key(8, 2, ClashKind::Hard);
  // The ideographic space counts as white space here, so the text is blank after trimming.
  EXPECT_FALSE(add_clash_comment(reviews, key, "Office", " \n\u3000 "));
  EXPECT_TRUE(reviews.empty()) << "a blank comment creates no record";
  ASSERT_TRUE(add_clash_comment(reviews, key, "Office", "  Сдвинуть трубу \n"));
  ASSERT_TRUE(set_clash_done(reviews, key, true));
  ASSERT_TRUE(add_clash_comment(reviews, key, "Office", "ok"));
  const auto& comments = reviews[key].comments;
  // Asserted, since the lines below index both comments.
  ASSERT_EQ(comments.size(), 2u);
  // Spaces and the line break at the ends are trimmed; the space between the words stays.
  EXPECT_EQ(comments[0].text, "Сдвинуть трубу");
  EXPECT_EQ(comments[0].source_file, "Office");
  EXPECT_EQ(comments[0].author, "petrov");
  EXPECT_FALSE(comments[0].done);
  EXPECT_TRUE(comments[1].done) << "a comment keeps the done mark it was written under";
  EXPECT_FALSE(comments[1].at.empty());
}

}  // namespace
}  // namespace dorvek
