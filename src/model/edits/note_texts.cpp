/*
 * Finds and replaces text across the notes in two passes. The first collects every change with its
 * text before and after, leaving the model alone, so a refusal at a late note needs no rollback.
 * The second applies the collected step through `replay_note_texts`, the function that also serves
 * undo and redo. Changes name notes by position, so a step fits only while the notes keep their
 * places in the list.
 */
#include "src/model/edits/note_texts.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "quelmar/native_notes/text_note_writer.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/edits/document_whole.hpp"
#include "src/model/edits/model_history.hpp"

namespace dorvek {
namespace {

// The cast is needed where `char` is signed: the bytes of Cyrillic letters in UTF-8 would be
// negative there and count as below 0x20. Tabs and line breaks are control characters too, so a
// replacement holding one is refused.
bool has_control_characters(std::string_view text) {
  return std::ranges::any_of(
      text, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// The text with every occurrence replaced, or none when it holds none. The
// size is known before anything is built: a short needle replaced by a long
// text in a long note must not build a huge text only to refuse it.
std::optional<std::string> replaced(std::string_view text, std::string_view needle,
                                    std::string_view replacement, std::size_t& size) {
  // The needle must not be empty, or the search would find the same place forever. Each search
  // resumes behind the last match, so "aa" occurs once in "aaa".
  std::size_t count = 0;
  for (std::size_t at = text.find(needle); at != std::string_view::npos;
       at = text.find(needle, at + needle.size()))
    ++count;
  if (count == 0) return std::nullopt;
  // Replacing "bc" by "x" in "abcabc" gives 6 - 4 + 2 = 4. Subtracting first cannot go below zero,
  // because the matches do not overlap and lie within the text.
  size = text.size() - count * needle.size() + count * replacement.size();
  // The empty string is only a placeholder here; the caller recognises this case by `size`.
  if (size > quelmar::kMostTextNoteBytes) return std::string();
  std::string out;
  out.reserve(size);
  std::size_t from = 0;
  for (std::size_t at = text.find(needle); at != std::string_view::npos;
       at = text.find(needle, from)) {
    out.append(text.substr(from, at - from));
    out.append(replacement);
    from = at + needle.size();
  }
  out.append(text.substr(from));
  return out;
}

void set_text(Model& model, std::uint64_t position, const std::string& text) {
  if (position >= model.text_notes.size()) return;
  model.text_notes[position].text = text;
}

}  // namespace

std::expected<std::size_t, std::string> replace_in_note_texts(Model& model, std::string_view needle,
                                                              std::string_view replacement) {
  if (needle.empty()) return 0;
  if (has_control_characters(replacement))
    return std::unexpected(
        std::string(tr("Замена не выполнена: в тексте замены есть управляющие символы.")));
  history::NoteTextsChanged step;
  for (std::uint64_t i = 0; i < model.text_notes.size(); ++i) {
    const std::string& text = model.text_notes[i].text;
    std::size_t size = 0;
    std::optional<std::string> after = replaced(text, needle, replacement, size);
    if (!after) continue;
    // Has to come before the blank test, which would otherwise take the placeholder for a note
    // left empty.
    if (size > quelmar::kMostTextNoteBytes)
      return std::unexpected(
          tr_format("Замена не выполнена: текст заметки стал бы длиннее {0} байт.",
                    quelmar::kMostTextNoteBytes));
    if (trim_unicode_whitespace(*after).empty())
      return std::unexpected(
          tr_format("Замена не выполнена: заметка «{0}» осталась бы пустой.", text));
    step.changes.push_back({i, text, std::move(*after)});
  }
  if (step.changes.empty()) return 0;
  if (auto whole = hold_document_whole(model); !whole)
    return std::unexpected(std::move(whole.error()));
  // Read before the step is moved into the history.
  const std::size_t changed = step.changes.size();
  replay_note_texts(model, step, true);
  model.push_undo_step(UndoStep{std::move(step)});
  return changed;
}

std::vector<std::uint64_t> retyped_document_notes(const Model& model) {
  std::vector<std::uint64_t> out;
  // An entry stays after an undo, so its presence proves nothing and the texts are compared. A
  // note retyped from "A" to "B" and then undone still has its entry "A", but is not listed.
  for (const auto& [position, text] : model.note_texts_as_read)
    if (position < model.native_note_count && position < model.text_notes.size() &&
        model.text_notes[position].text != text)
      out.push_back(position);
  return out;
}

void replay_note_texts(Model& model, const history::NoteTextsChanged& step, bool redo) {
  // The first application runs as a redo, so it records the text as well. `try_emplace` keeps an
  // existing entry: after "A" to "B" and "B" to "C" the kept text is still "A".
  for (const history::NoteTextChange& change : step.changes) {
    // The document's text is kept from the first time a note is retyped,
    // before any text of this session replaces it.
    if (redo && change.position < model.native_note_count)
      model.note_texts_as_read.try_emplace(change.position, change.before);
    set_text(model, change.position, redo ? change.after : change.before);
  }
  // Undo raises the revision as well; it never returns to an earlier number.
  ++model.revision;
}

}  // namespace dorvek
