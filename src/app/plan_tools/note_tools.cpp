/*
 * Places text notes and leader texts from plan clicks. A plain note takes one click; a leader
 * takes two, with the arrow point held in the tool's points in between. With the leader option on,
 * a text note click switches the tool to LeaderText, and the next click is then handled by
 * leader_click.
 */
#include "src/app/plan_tools/note_tools.hpp"

#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/edits/undo_step.hpp"

namespace dorvek {
namespace {

using commands::Tool;
using commands::ToolKind;
using Point = std::array<double, 2>;

void text_click(const NoteClickContext& c, Point p) {
  if (c.options.note_leader) {
    // The click was the leader's arrow point: the text's place comes next.
    c.tool = Tool::initial(ToolKind::LeaderText);
    // The note text is not looked at yet; leader_click reads it at the second click, so it can
    // still be typed in between.
    c.tool.points = {p};
    c.tool.started = true;
    c.status = tr("Укажите положение текстовой полки выноски.");
    return;
  }
  const std::string text = trimmed_note_text(c.options.note_text);
  if (text.empty()) return;
  // Taken before the push so that the commit covers the new note as one step.
  const AnnotationMark mark = c.model.annotation_mark();
  c.model.text_notes.push_back(TextNote{c.level_index, p, text});
  c.model.commit_annotation_step(mark);
  c.status = tr_format("Текст «{0}» добавлен на план.", text);
}

void leader_click(const NoteClickContext& c, Point p) {
  if (c.tool.points.empty()) {
    c.tool.points = {p};
    c.tool.started = true;
    c.status = tr("Укажите точку размещения текста выноски.");
    return;
  }
  // Copied, not referenced, because the reset below replaces the tool and its points.
  const Point anchor = c.tool.points.front();
  // Whatever the second click brings, the next note starts afresh.
  c.tool = Tool::initial(ToolKind::LeaderText);
  const std::string text = trimmed_note_text(c.options.note_text);
  // Blank text ends the leader without a message, and the arrow point is already gone.
  if (text.empty()) return;
  const AnnotationMark mark = c.model.annotation_mark();
  c.model.gost.leader_texts.push_back(LeaderText{c.level_index, anchor, p, text});
  c.model.commit_annotation_step(mark);
  c.status = tr_format("Выноска с текстом «{0}» добавлена.", text);
}

}  // namespace

bool is_note_tool(ToolKind kind) {
  return kind == ToolKind::TextNote || kind == ToolKind::LeaderText;
}

std::string trimmed_note_text(std::string_view text) {
  return std::string(trim_unicode_whitespace(text));
}

void note_tool_click(const NoteClickContext& c, Point point) {
  if (c.tool.kind == ToolKind::TextNote)
    text_click(c, point);
  else if (c.tool.kind == ToolKind::LeaderText)
    leader_click(c, point);
}

}  // namespace dorvek
