/*
 * Holds the state changes of a comment draft, leaving the capture of anchors to the caller. A
 * command first updates the draft and returns the step still to do; the caller's capture then
 * comes back through apply_captured_anchor, directly or by way of follow_selection. The selection
 * snapshot links these calls: it tells a changed selection from one already dealt with.
 */
#include "src/app/comments/comment_draft.hpp"

#include "src/i18n/tr.hpp"

namespace dorvek {

// Empty text counts as blank. The set is ASCII only, so a non-breaking space counts as text.
bool blank_text(std::string_view text) {
  return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

void apply_captured_anchor(CommentDraft& draft, AnchorCapture capture, std::uint64_t model_revision,
                           const std::set<std::int64_t>& selection) {
  // Returns before anything else is touched, so an earlier anchor stays paired with its own
  // revision and snapshot.
  if (!capture) {
    draft.anchor_message = std::move(capture.error());
    return;
  }
  // The capture is ordered anchor then view and DraftAnchor view then anchor, hence second before
  // first.
  draft.anchor = DraftAnchor{std::move(capture->second), std::move(capture->first)};
  draft.model_revision = model_revision;
  draft.selection_snapshot = selection;
  draft.pick_mode = false;
  draft.focused_issue.reset();
  draft.anchor_message.reset();
}

void follow_selection(CommentDraft& draft, const std::set<std::int64_t>& selection,
                      std::uint64_t model_revision,
                      const std::function<AnchorCapture()>& capture_selection) {
  if (draft.pick_mode || selection == draft.selection_snapshot) return;
  // Moved on before the checks below, so a selection passed over during an edit, or one whose
  // capture is refused, is not tried again until the selection changes.
  draft.selection_snapshot = selection;
  if (draft.editing || (!blank_text(draft.text) && draft.anchor)) return;
  if (!selection.empty()) {
    apply_captured_anchor(draft, capture_selection(), model_revision, selection);
    return;
  }
  // Area and linked element anchors do not depend on the selection and stay.
  if (draft.anchor && std::holds_alternative<ElementsAnchor>(draft.anchor->anchor))
    draft.anchor.reset();
}

CommentCommandStep start_comment_command(CommentDraft& draft, CommentCommand command,
                                         bool pick_tab) {
  draft.panel_open = true;
  draft.last_reload.reset();
  if (draft.editing) {
    if (command == CommentCommand::OpenPanel) return CommentCommandStep::FollowSelection;
    draft.anchor_message = std::string(tr("Сохраните или отмените редактирование замечания."));
    return CommentCommandStep::Nothing;
  }
  switch (command) {
    case CommentCommand::OpenPanel: return CommentCommandStep::FollowSelection;
    case CommentCommand::AnchorToSelection: return CommentCommandStep::CaptureSelection;
    case CommentCommand::AnchorToViewBounds: return CommentCommandStep::CaptureSectionBox;
    case CommentCommand::PickPointOrArea:
      if (pick_tab) {
        // The existing anchor stays until a capture succeeds, so entering pick mode loses nothing.
        draft.pick_mode = true;
        draft.focused_issue.reset();
        draft.anchor_message.reset();
      } else {
        draft.anchor_message = std::string(tr("Откройте план или 3D-вид для выбора точки."));
      }
      return CommentCommandStep::Nothing;
  }
  return CommentCommandStep::Nothing;
}

void reset_comment_draft(CommentDraft& draft) { draft = CommentDraft{}; }

void restart_panel_draft(CommentDraft& draft) {
  // Built from defaults, so a field not copied here is reset, including one added later.
  CommentDraft fresh;
  fresh.panel_open = draft.panel_open;
  fresh.panel_message = std::move(draft.panel_message);
  fresh.anchor_message = std::move(draft.anchor_message);
  fresh.last_reload = draft.last_reload;
  fresh.card_heights = std::move(draft.card_heights);
  draft = std::move(fresh);
}

}  // namespace dorvek
