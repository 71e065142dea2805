/*
 * Turns each requested text into a record edit that rebuilds the note's RTF stream, and passes all
 * edits to the write-back engine together. Repeated notes and unfit texts are found before the
 * engine is called; what depends on the stored note is checked in the edit's callback, on the
 * decoded record. A repeated note fails the whole call, while other refusals are reasons given by
 * that note's own edit.
 */
#include "quelmar/native_notes/text_note_retype.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "quelmar/native_notes/saved_rtf.hpp"
#include "quelmar/native_notes/simple_rtf.hpp"
#include "quelmar/native_notes/text_note_writer.hpp"
#include "quelmar/visitors/visit_steps.hpp"
#include "quelmar/writeback/commit_wrappers.hpp"

namespace quelmar {
namespace {

NumbersOrRefusal retype_note(const ClassTable& classes, DecodedRecord& rec,
                             const NoteTextEdit& edit) {
  const Object* root = rec.root();
  if (root == nullptr || !object_class_is(classes, *root, "TextNote"))
    return std::unexpected(std::string("not a text note"));
  const auto saved = read_saved_rtf(rec);
  if (!saved) return std::unexpected(std::string("TextNote without native RTF"));
  // The prefix and body are views into `saved->bytes`, so `saved` has to stay alive and unchanged
  // until the new stream is built.
  const auto simple = split_simple_rtf(saved->bytes);
  if (!simple) return std::unexpected(std::string("unsupported native text formatting"));
  const auto old_text = decode_simple_rtf_body(simple->prefix, simple->body);
  if (!old_text) return std::unexpected(std::string("unsupported native text formatting"));
  if (*old_text != edit.text_as_read)
    return std::unexpected(std::string("the note's text in the file is not the one read"));
  const auto stream = build_simple_rtf(simple->prefix, edit.text);
  if (!stream || stream->size() > kMaxSavedRtfBytes)
    return std::unexpected(std::string("the note cannot hold this text"));
  ArchiveValue* slot = rec.objects[saved->object].object.field("m_arrRtfStream");
  if (slot == nullptr) return std::unexpected(std::string("TextNote without native RTF"));
  // One list item per byte, as the stream is read back (saved_rtf.hpp).
  av::List items;
  items.items.reserve(stream->size());
  for (std::uint8_t b : *stream) items.items.emplace_back(av::Int{b});
  *slot = std::move(items);
  // The index in `rec.objects` of the one object changed.
  return std::vector<std::uint64_t>{saved->object};
}

}  // namespace

std::string note_text_edit_label(std::int64_t note) { return fmt::format("TextNote {}", note); }

bool note_text_fits(std::string_view text) {
  // A line feed is the one control character a stream holds, as its line
  // break; otherwise the text is held to what a one-line note holds.
  std::string lines(text);
  // One byte replaces one byte, so the length limit still applies to the real size. "a\nb" is
  // judged as "a b", and "\n\n" as two blanks, which is refused for having nothing visible.
  std::ranges::replace(lines, '\n', ' ');
  return single_line_note_text(lines);
}

RvtResult<CommitReport> retype_native_text_notes(std::vector<std::uint8_t> bytes,
                                                 std::span<const NoteTextEdit> edits) {
  if (edits.empty()) return unchanged_commit(std::move(bytes));
  std::set<std::int64_t> notes;
  std::vector<RecordEdit> record_edits;
  for (const NoteTextEdit& edit : edits) {
    if (!notes.insert(edit.note).second) return fail(RvtError::malformed("a note is edited twice"));
    RecordEdit record_edit;
    record_edit.label = note_text_edit_label(edit.note);
    record_edit.element_id = static_cast<std::uint64_t>(edit.note);
    record_edit.record_kind = static_cast<std::uint8_t>(RecordKind::Element);
    record_edit.listed_element_only = true;
    // An unfit text still gets an edit, one that does nothing but refuse, so the reason is tied to
    // this note's label and the other notes can go ahead.
    if (!note_text_fits(edit.text))
      record_edit.edit_fn = [](const ClassTable&, DecodedRecord&) -> NumbersOrRefusal {
        return std::unexpected(std::string("the note cannot hold this text"));
      };
    else
      record_edit.edit_fn = [edit](const ClassTable& classes, DecodedRecord& rec) {
        return retype_note(classes, rec, edit);
      };
    record_edits.push_back(std::move(record_edit));
  }
  return apply_record_edits(std::move(bytes), std::move(record_edits));
}

}  // namespace quelmar
