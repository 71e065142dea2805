/*
 * Checks the exact error texts, the translated one in two languages.
 */
#include "src/app/lookups/error_texts.hpp"

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

TEST(ErrorTexts, RevitServerReadErrorIsTranslated) {
  // The language outlives the test, so it is saved here and put back at the end.
  const Language before = current_language();
  set_current_language(Language::Russian);
  EXPECT_EQ(revit_server_read_error("unexpected end of JSON"),
            "Ошибка чтения ответа Revit Server: unexpected end of JSON");
  set_current_language(Language::English);
  // The detail itself looks like a placeholder and has to come out untouched: inserted text is not
  // formatted again.
  EXPECT_EQ(revit_server_read_error("{1} stays"),
            "Error reading the Revit Server response: {1} stays");
  set_current_language(before);
}

TEST(ErrorTexts, SnapshotBudgetError) {
  const IoError error = snapshot_budget_error();
  EXPECT_EQ(error.kind, IoErrorKind::Other);
  EXPECT_EQ(error.message, "face edges exceed the snapshot budget");
}

}  // namespace
}  // namespace dorvek
