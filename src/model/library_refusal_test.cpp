/*
 * Runs a table of errors through library_refusal_text, each under its own interface language, and
 * compares the whole resulting string. The cases cover translated refusals and those that must
 * fall back to the library's display: the English interface, an empty variable part, a different
 * kind, a longer text and an unknown text.
 */
#include "src/model/library_refusal.hpp"

#include <string>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

using quelmar::RvtError;
using quelmar::RvtErrorKind;

TEST(LibraryRefusal, KnownRefusalsReadInTheUsersLanguageWithTheLibrarysTextKept) {
  struct Case {
    const char* name;
    Language language;
    RvtError error;
    std::string shown;
  };
  // One error serves the Russian, German and English cases, so their results differ by the
  // language alone.
  const RvtError floor{RvtErrorKind::MalformedData,
                       "native rectangular floors require a compatible Revit 2023 level and "
                       "floor type"};
  // In the case of the empty variable part the text has two spaces after "native". The run would
  // have to take the second one, and then the space before "roof" is missing, so the pattern does
  // not match.
  const Case cases[] = {
      {"a floor", Language::Russian, floor,
       "Для нативного прямоугольного перекрытия нужны совместимые уровень и тип перекрытия Revit "
       "2023. (Malformed data: native rectangular floors require a compatible Revit 2023 level "
       "and floor type)"},
      {"another language's row", Language::German, floor,
       "Eine native rechteckige Geschossdecke braucht eine passende Ebene und einen passenden "
       "Deckentyp aus Revit 2023. (Malformed data: native rectangular floors require a "
       "compatible Revit 2023 level and floor type)"},
      {"the English interface shows the library's own", Language::English, floor,
       "Malformed data: native rectangular floors require a compatible Revit 2023 level and "
       "floor type"},
      {"a roof's kind matched as a part of its own", Language::Russian,
       RvtError{RvtErrorKind::MalformedData,
                "native gable roof pitch must be between 15 and 55 degrees"},
       "Уклон нативной крыши должен быть от 15 до 55°. (Malformed data: native gable roof pitch "
       "must be between 15 and 55 degrees)"},
      {"the variable part is never empty", Language::Russian,
       RvtError{RvtErrorKind::MalformedData,
                "native  roof pitch must be between 15 and 55 degrees"},
       "Malformed data: native  roof pitch must be between 15 and 55 degrees"},
      {"the same text of another kind", Language::Russian,
       RvtError{RvtErrorKind::Cfb, "invalid native floor rectangle"},
       "CFB: invalid native floor rectangle"},
      {"a longer text", Language::Russian,
       RvtError{RvtErrorKind::MalformedData, "invalid native floor rectangle: corner 3"},
       "Malformed data: invalid native floor rectangle: corner 3"},
      {"an unknown refusal as it is", Language::Russian,
       RvtError{RvtErrorKind::MalformedData, "native floor prototype class table differs"},
       "Malformed data: native floor prototype class table differs"},
      {"a group", Language::Russian,
       RvtError{RvtErrorKind::MalformedData, "only a same-height group placement is supported"},
       "Группу можно разместить только на той же высоте. (Malformed data: only a same-height "
       "group placement is supported)"},
  };
  // The language is state shared with other tests, so it is saved here and put back after the
  // loop.
  const Language was = current_language();
  for (const Case& c : cases) {
    set_current_language(c.language);
    // EXPECT rather than ASSERT: a failed case must not leave the function before the language is
    // restored.
    EXPECT_EQ(library_refusal_text(c.error), c.shown) << c.name;
  }
  set_current_language(was);
}

}  // namespace
}  // namespace dorvek
