#pragma once

// The comments panel apart from its drawing: the one action a frame of the
// panel may produce and what it does to the review store and the draft, the
// captions and status labels of the issue cards, which card buttons an
// issue offers, and the panel's frame on wide and narrow windows.

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "src/app/comments/comment_draft.hpp"
#include "src/review_issues/review_history.hpp"
#include "src/review_issues/review_store.hpp"

namespace dorvek {

namespace panel_action {
struct Save {
  bool queue = false;
};
struct CancelDraft {};
struct EditIssue {
  std::uint64_t id = 0, version = 0;
};
struct ShowIssue {
  std::uint64_t id = 0;
};
struct QueueIssues {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> issues;  // id, version
};
struct CancelIssue {
  std::uint64_t id = 0, version = 0;
};
struct DeleteIssue {
  std::uint64_t id = 0, version = 0;
};
struct CopyAgentPackage {};
struct AnchorToSelection {};
struct ReanchorIssue {
  std::uint64_t id = 0, version = 0;
};
struct RunCommentCommand {
  CommentCommand command = CommentCommand::OpenPanel;
};
}  // namespace panel_action

// In the panel's numbering, 0 to 10.
using PanelAction =
    std::variant<panel_action::Save, panel_action::CancelDraft, panel_action::EditIssue,
                 panel_action::ShowIssue, panel_action::QueueIssues, panel_action::CancelIssue,
                 panel_action::DeleteIssue, panel_action::CopyAgentPackage,
                 panel_action::AnchorToSelection, panel_action::ReanchorIssue,
                 panel_action::RunCommentCommand>;

// What an action needs of the window beyond the draft.
struct PanelHost {
  // The open document's store, opened on first use, or why there is none.
  std::function<std::expected<ReviewStore*, std::string>()> store;
  // The draft reset, then anchored at once to a selection still present.
  std::function<void()> reset_draft;
  // Opens, frames and selects the issue's anchor; the draft's focus follows.
  std::function<void(const Issue&)> show_issue;
  std::function<void()> anchor_to_selection;
  std::function<void(CommentCommand)> run_command;
  std::function<void(std::string)> copy_to_clipboard;
};

// Carries out one action. The panel message is cleared first; afterwards
// the anchor message holds the failure text, or is cleared on success
// (the anchoring actions leave it as their capture set it). The draft is
// unchanged on every failure.
void handle_panel_action(CommentDraft& draft, const PanelAction& action, const PanelHost& host);

struct StatusLabel {
  std::string_view label;  // translated
  std::uint32_t rgb = 0;   // 0xRRGGBB
};
StatusLabel issue_status_label(IssueStatus status);

// "Стена · #12", "Группа · 3 элементов", "Точка · 1.00, 2.00, 0.00 м",
// "Область · 2.00 × 1.00 × 0.00 м", or the linked model's element.
std::string describe_comment_target(const Anchor& anchor);

// The buttons a card offers for its issue; "Изменить" is offered but only
// enabled while no edit is under way and the draft text is blank.
struct CardButtons {
  bool edit = false;
  bool edit_enabled = false;
  bool queue = false;
  bool remove = false;
  bool withdraw = false;
};
CardButtons issue_card_buttons(const Issue& issue, bool editing, bool draft_text_blank);

// A draft or rejected issue drawn on another source, or on temporary ids of
// another document session, has to be anchored again before it can queue.
bool issue_needs_new_anchor(const Issue& issue, std::string_view source_id,
                            std::string_view document_token);

// The panel's frame: a bottom sheet below 565 points of content width, else
// a dock on the right; sizes in points (height of the sheet, width of the dock).
struct PanelFrame {
  bool sheet = false;
  float default_size = 0, min_size = 0, max_size = 0;
};
PanelFrame comments_panel_frame(float content_width, float window_height);

// The primary and drafts buttons (and Ctrl+Enter) need a text that is not
// blank, an anchor and pick mode off.
bool draft_can_be_saved(const CommentDraft& draft);

}  // namespace dorvek
