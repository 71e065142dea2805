/*
 * Edits the Comments text inside an element's decoded record and commits the result as new project
 * bytes. Both edits find their entry the same way, through the text-parameter set and its first
 * Comments entry. Tagging then leaves the write to the engine's own parameter edit, while
 * restoring changes the decoded list itself. Building an edit changes nothing: the work happens
 * when the engine calls its function during the commit. The replaced text leaves that call through
 * a shared slot, so it can be read only afterwards.
 */
#include "src/app/mcp_live/k7v/scratch_comments.hpp"

#include <memory>
#include <utility>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/writeback/commit_wrappers.hpp"
#include "quelmar/writeback/param_value_writer.hpp"
#include "quelmar/writeback/parameter_edit.hpp"

namespace dorvek {

namespace {

using quelmar::ArchiveValue;
using quelmar::DecodedRecord;
using quelmar::NumbersOrRefusal;
using quelmar::RecordEdit;
namespace av = quelmar::av;

// The first entry of the list naming the Comments parameter: later ones are
// never read or written.
ArchiveValue* comments_entry(av::List& entries) {
  for (ArchiveValue& entry : entries.items) {
    const av::Obj* object = entry.get_if<av::Obj>();
    if (!object) continue;
    const ArchiveValue* id = object->field("m_paramId");
    if (!id) continue;
    // A match has already passed the object check above, so callers may dereference
    // get_if<av::Obj>() on the result. The pointer goes into the list's own storage and is good
    // only until items are added or removed.
    if (quelmar::element_id_of_value(*id) == kCommentsParameter) return &entry;
  }
  return nullptr;
}

// A text in the quoted form of the engine's skipped-edit list: quotes,
// backslashes and control characters escaped.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      // Bytes of multi-byte UTF-8 characters land here too and pass through whole, so Russian
      // reasons stay readable.
      default: out += c;
    }
  }
  return out + "\"";
}

RecordEdit element_edit(std::int64_t element_id, std::string label, quelmar::RecordEditFn fn) {
  RecordEdit edit;
  edit.label = std::move(label);
  edit.element_id = static_cast<std::uint64_t>(element_id);
  edit.edit_fn = std::move(fn);
  // Stays false even when a restore removes the Comments entry: the element's record itself
  // remains.
  edit.deletes_record = false;
  edit.record_kind = 1;
  return edit;
}

}  // namespace

std::expected<std::optional<TextParameterSet>, std::string> text_parameter_set(
    DecodedRecord& record) {
  const auto targets = record.field_pointer_targets(0, "m_pParamValueSetAString");
  if (targets.empty()) return std::optional<TextParameterSet>();
  const std::uint64_t position = targets.front();
  // Throws std::out_of_range if the pointer leads past the decoded objects. A missing field and a
  // field that is no list both end in the error below, unlike an absent set, which is a normal
  // empty result.
  ArchiveValue* list = record.objects.at(position).object.field("m_paramSet");
  av::List* entries = list ? list->get_if<av::List>() : nullptr;
  if (!entries) return std::unexpected(std::string("Неизвестная структура текстовых параметров."));
  // The list is not copied: edits through this pointer change the record, which has to outlive it.
  return TextParameterSet{position, entries};
}

RecordEdit scratch_tag_edit(std::int64_t wall_id, std::string tag,
                            std::shared_ptr<std::optional<std::string>> previous) {
  // Only the function of this edit is used; the label and the other settings come from
  // element_edit.
  const RecordEdit set_comment =
      quelmar::parameter_record_edit(quelmar::ParamWriteValue(std::move(tag)),
                                     static_cast<std::uint64_t>(wall_id), kCommentsParameter);
  // The engine may run an edit function more than once; each run sees the
  // record as stored, so the slot is simply written again.
  return element_edit(
      wall_id, "Tag scratch wall",
      [previous = std::move(previous), inner = set_comment.edit_fn](
          const quelmar::ClassTable& table, DecodedRecord& record) -> NumbersOrRefusal {
        // The old text has to be read before inner runs, since inner overwrites it.
        auto set = text_parameter_set(record);
        if (!set) return std::unexpected(std::move(set.error()));
        // Without a set or an entry the slot is left as it came, so the caller must pass it in
        // empty for "none" to be true.
        if (*set) {
          if (ArchiveValue* entry = comments_entry(*(*set)->entries)) {
            const ArchiveValue* value = entry->get_if<av::Obj>()->field("m_value");
            const av::Str* text = value ? value->get_if<av::Str>() : nullptr;
            // Refusing here, ahead of the write, keeps a value that could not be put back as text
            // from being replaced.
            if (!text)
              return std::unexpected(
                  std::string("Неизвестное значение исходного комментария стены."));
            *previous = text->value;
          }
        }
        return inner(table, record);
      });
}

std::expected<TaggedProject, std::string> tag_scratch_wall(std::span<const std::uint8_t> project,
                                                           std::int64_t wall_id, std::string tag) {
  auto previous = std::make_shared<std::optional<std::string>>();
  std::vector<RecordEdit> edits;
  edits.push_back(scratch_tag_edit(wall_id, std::move(tag), previous));
  auto bytes = apply_comment_edits(project, std::move(edits));
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  // The slot is filled during the commit above, through the copy of the pointer held by the edit.
  return TaggedProject{std::move(*bytes), *previous};
}

RecordEdit restore_native_comments_edit(std::int64_t element_id, std::string expected_tag,
                                        std::optional<std::string> previous, bool tag_required) {
  return element_edit(
      element_id, "Restore native comments",
      [expected_tag = std::move(expected_tag), previous = std::move(previous), tag_required](
          const quelmar::ClassTable&, DecodedRecord& record) -> NumbersOrRefusal {
        auto set = text_parameter_set(record);
        if (!set) return std::unexpected(std::move(set.error()));
        ArchiveValue* entry = *set ? comments_entry(*(*set)->entries) : nullptr;
        // Reached both for an element with no text-parameter set and for a set without a Comments
        // entry.
        if (!entry) {
          if (tag_required) return std::unexpected(std::string("Временная метка отсутствует."));
          return std::vector<std::uint64_t>{};
        }
        av::Obj* object = entry->get_if<av::Obj>();
        if (!object) return std::unexpected(std::string("Некорректная запись комментария."));
        ArchiveValue* value = object->field("m_value");
        av::Str* text = value ? value->get_if<av::Str>() : nullptr;
        if (!text) return std::unexpected(std::string("Некорректный тип комментария."));
        // Compared before anything is touched, so a refusal leaves the record as it was.
        if (text->value != expected_tag)
          return std::unexpected(std::string("Неожиданный комментарий стены или проёма."));
        // An empty previous string still counts as a text and is written back; only nullopt
        // removes the entry.
        if (previous) {
          text->value = *previous;
        } else {
          auto& items = (*set)->entries->items;
          // The distance from the first item is the index: the third entry gives 2. After the
          // erase, entry, object, value and text must not be used.
          items.erase(items.begin() + (entry - items.data()));
        }
        // Names the object whose list was changed, in both branches; the early return above names
        // none.
        return std::vector<std::uint64_t>{(*set)->position};
      });
}

std::expected<std::vector<std::uint8_t>, std::string> apply_comment_edits(
    std::span<const std::uint8_t> project, std::vector<RecordEdit> edits) {
  auto report = quelmar::apply_record_edits(
      std::vector<std::uint8_t>(project.begin(), project.end()), std::move(edits));
  if (!report) return std::unexpected(report.error().display());
  // The engine can succeed as a whole and still skip single edits. One skipped edit is enough to
  // drop all the new bytes, so a partly edited project is never returned.
  if (!report->rejected.empty()) {
    std::string list = "[";
    for (const auto& [label, reason] : report->rejected) {
      // The opening bracket makes the size 1, so the first pair gets no comma. Two skipped edits a
      // and b with reasons x and y read [("a", "x"), ("b", "y")].
      if (list.size() > 1) list += ", ";
      list += "(" + quoted(label) + ", " + quoted(reason) + ")";
    }
    return std::unexpected("Не удалось подготовить параметр стены: " + list + "]");
  }
  return std::move(report->bytes);
}

}  // namespace dorvek
