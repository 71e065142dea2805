// Find and replace in the texts of the text notes: what is replaced, what
// is refused with the model untouched, and the one undo step.

#include "src/model/edits/note_texts.hpp"

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"
#include "src/model/edits/model_history.hpp"

namespace dorvek {
namespace {

// The first `from_document` notes stand for notes read from the project and the rest for notes of
// the session; it is this count, not a mark on the note, that `retyped_document_notes` has to go
// by. The language is set here because the refusals below are compared as Russian text.
Model model_with_notes(std::vector<std::string> texts, std::uint64_t from_document) {
  set_current_language(Language::Russian);
  Model m;
  m.source = quelmar::SharedBytes(std::vector<std::uint8_t>{1, 2, 3, 4});
  for (std::string& text : texts) m.text_notes.push_back({0, {}, std::move(text)});
  m.native_note_count = from_document;
  return m;
}

// The texts in the order of the notes, so a comparison also catches a replace that reorders or
// drops a note.
std::vector<std::string> texts_of(const Model& m) {
  std::vector<std::string> out;
  for (const TextNote& note : m.text_notes) out.push_back(note.text);
  return out;
}

// The result counts changed notes, not occurrences: "x" to "zz" over {"x", "xx", "y"} replaces
// three places and returns 2. Matches do not overlap and are taken from the left, so "aaa" with
// "aa" to "b" gives "ba", not "ab".
TEST(NoteTexts, ReplacesEveryOccurrenceFromTheLeftCountingNotesOnce) {
  const struct {
    std::vector<std::string> notes;
    std::string needle, replacement;
    std::vector<std::string> after;
    std::size_t changed;
  } cases[] = {
      {{"ABA"}, "A", "", {"B"}, 1},
      {{"aaa"}, "aa", "b", {"ba"}, 1},
      {{"Дверь", "дверь Д-1"}, "дверь", "окно", {"Дверь", "окно Д-1"}, 1},  // exact bytes
      {{"Дверь"}, "дверь", "окно", {"Дверь"}, 0},
      {{"x", "xx", "y"}, "x", "zz", {"zz", "zzzz", "y"}, 2},
      {{"abc"}, "", "z", {"abc"}, 0},  // an empty needle is no search
      {{"a b"}, " ", "_", {"a_b"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.needle + " -> " + c.replacement);
    Model m = model_with_notes(c.notes, c.notes.size());
    const std::size_t steps = m.history->undo.size();
    const auto done = replace_in_note_texts(m, c.needle, c.replacement);
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_EQ(*done, c.changed);
    EXPECT_EQ(texts_of(m), c.after);
    // A replace that finds nothing succeeds with 0 and must add no undo step, or the next undo
    // would appear to do nothing.
    EXPECT_EQ(m.history->undo.size(), steps + (c.changed > 0 ? 1 : 0));
  }
}

TEST(NoteTexts, RefusalsChangeNothing) {
  // 16000 bytes fit the limit of 16384; doubling each "a" would give 32000, so it is the result
  // that is refused, not the note as it stood.
  const std::string long_note(16000, 'a');
  const struct {
    std::vector<std::string> notes;
    std::string needle, replacement, reason;
  } cases[] = {
      {{"AB", "A"}, "A", "", "Замена не выполнена: заметка «A» осталась бы пустой."},
      {{"AB"}, "A", "x\ny", "Замена не выполнена: в тексте замены есть управляющие символы."},
      {{"AB"},
       "A",
       std::string("x\x7f"),
       "Замена не выполнена: в тексте замены есть управляющие символы."},
      {{long_note}, "a", "bb", "Замена не выполнена: текст заметки стал бы длиннее 16384 байт."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    Model m = model_with_notes(c.notes, 1);
    const auto done = replace_in_note_texts(m, c.needle, c.replacement);
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error(), c.reason);
    // In the first case "AB" could become "B" and only the second note would end up empty. Both
    // must keep their text, so one bad note refuses the whole replace.
    EXPECT_EQ(texts_of(m), c.notes);
    EXPECT_TRUE(m.history->undo.empty());
    EXPECT_TRUE(m.note_texts_as_read.empty());
  }
}

// One replace over several notes is one Ctrl+Z; undone, no document note
// counts as retyped.
TEST(NoteTexts, OneReplaceIsOneUndoStep) {
  // Two of the three notes count as the document's; "О-1" is the session's.
  Model m = model_with_notes({"Д-1", "Д-2", "О-1"}, 2);
  const std::vector<std::string> before = texts_of(m);
  ASSERT_EQ(replace_in_note_texts(m, "-", "."), 3u);
  // The replacement contains the needle, and each "Д" still becomes one "ДВ": inserted text is not
  // searched again.
  ASSERT_EQ(replace_in_note_texts(m, "Д", "ДВ"), 2u);
  EXPECT_EQ(texts_of(m), (std::vector<std::string>{"ДВ.1", "ДВ.2", "О.1"}));
  m.undo();
  EXPECT_EQ(texts_of(m), (std::vector<std::string>{"Д.1", "Д.2", "О.1"}));
  m.undo();
  EXPECT_EQ(texts_of(m), before);
  EXPECT_TRUE(retyped_document_notes(m).empty());
  m.redo();
  // The redo brings back the first replace, which changed three notes, yet only indices 0 and 1
  // are reported, because the third lies past `native_note_count`.
  EXPECT_EQ(retyped_document_notes(m), (std::vector<std::uint64_t>{0, 1}));
}

}  // namespace
}  // namespace dorvek
