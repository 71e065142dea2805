/*
 * Carries out the comment panel's actions and works out what the panel shows: status labels,
 * anchor descriptions, the buttons of a card and the panel's size limits. An action enters through
 * handle_panel_action, which lets handle change the draft, call the host or update the review
 * store, then turns the outcome into the draft's messages. The remaining functions compute their
 * results from their arguments alone, apart from translated text.
 */
#include "src/app/comments/comments_panel_model.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "src/i18n/tr.hpp"
#include "src/json/document.hpp"
#include "src/review_issues/issue_lifecycle.hpp"

namespace dorvek {
namespace {

using Outcome = std::expected<void, std::string>;

std::string two_decimals(double v) { return fmt::format("{:.2f}", v); }

// A failure of the action, or its success; `keeps_message` for the
// anchoring actions, whose own capture already set the anchor message.
struct Handled {
  Outcome outcome;
  bool keeps_message = false;
};

// Drops the value and keeps the error, so store calls with different result types can end an
// action the same way.
template <typename T>
Outcome done(const std::expected<T, std::string>& result) {
  if (!result) return std::unexpected(result.error());
  return {};
}

// The branches before host.store() do not need the store, so commands, anchoring and cancelling
// still work when it cannot be opened. Each failure returns before the draft is reset, which keeps
// the typed text.
Handled handle(CommentDraft& draft, const PanelAction& action, const PanelHost& host) {
  namespace pa = panel_action;
  if (const auto* run = std::get_if<pa::RunCommentCommand>(&action)) {
    host.run_command(run->command);
    return {{}, true};
  }
  if (std::holds_alternative<pa::AnchorToSelection>(action)) {
    host.anchor_to_selection();
    return {{}, true};
  }
  if (std::holds_alternative<pa::CancelDraft>(action)) {
    host.reset_draft();
    return {{}};
  }
  auto store = host.store();
  if (!store) return {std::unexpected(std::move(store.error()))};
  ReviewStore& review = **store;
  if (const auto* save = std::get_if<pa::Save>(&action)) {
    if (draft.editing) {
      // An edit passes on only the text, under the id and version remembered when editing began;
      // the anchor check below applies to new issues.
      auto edited = edit_issue(review, draft.editing->id, draft.editing->version, draft.text);
      if (!edited) return {std::unexpected(std::move(edited.error()))};
      host.reset_draft();
      return {{}};
    }
    if (!draft.anchor) return {std::unexpected(std::string(tr("Укажите привязку замечания.")))};
    auto made =
        create_issue(review, draft.text, draft.anchor->anchor, draft.anchor->view,
                     draft.model_revision, draft.voice_input ? "voice_stt" : "text", save->queue);
    if (!made) return {std::unexpected(std::move(made.error()))};
    host.reset_draft();
    // Set after reset_draft, so a reset that clears the draft's messages cannot wipe it.
    if (save->queue) draft.panel_message = tr_format("Передано в очередь MCP · {0}", 1);
    return {{}};
  }
  if (const auto* edit = std::get_if<pa::EditIssue>(&action)) {
    // The version must match as well as the id: a card showing an older state of the issue is
    // refused and the draft stays untouched.
    const auto found = std::ranges::find_if(review.database.issues, [&](const Issue& issue) {
      return issue.id == edit->id && issue.version == edit->version;
    });
    if (found == review.database.issues.end())
      return {std::unexpected(std::string(tr("Замечание изменилось. Обновите список.")))};
    draft.anchor = DraftAnchor{found->view, found->anchor};
    draft.text = found->text;
    draft.model_revision = found->model_revision;
    // Makes the next Save take the edit branch instead of creating a second issue.
    draft.editing = IssueEditing{found->id, found->version};
    draft.voice_input = found->source == "voice_stt";
    draft.focus_request = true;
    draft.dictation_request = false;
    draft.focused_issue.reset();
    draft.pick_mode = false;
    return {{}};
  }
  if (const auto* show = std::get_if<pa::ShowIssue>(&action)) {
    const auto found = std::ranges::find(review.database.issues, show->id, &Issue::id);
    if (found == review.database.issues.end())
      return {std::unexpected(std::string(tr("Замечание удалено.")))};
    // A copy, so the callback's argument stays valid even if the host changes the issue list while
    // showing it.
    const Issue shown = *found;
    host.show_issue(shown);
    return {{}};
  }
  if (const auto* queue = std::get_if<pa::QueueIssues>(&action)) {
    auto queued = queue_issues(review, queue->issues);
    if (!queued) return {std::unexpected(std::move(queued.error()))};
    // Reports the size of the returned result, not of the request.
    draft.panel_message = tr_format("Передано в очередь MCP · {0}", queued->size());
    return {{}};
  }
  if (const auto* cancel = std::get_if<pa::CancelIssue>(&action))
    return {done(cancel_issue(review, cancel->id, cancel->version))};
  if (const auto* remove = std::get_if<pa::DeleteIssue>(&action))
    return {done(delete_issue(review, remove->id, remove->version))};
  if (std::holds_alternative<pa::CopyAgentPackage>(action)) {
    auto text = json::to_json(export_issue_batch(review), json::JsonLayout::Indented);
    if (!text) return {std::unexpected(std::string(text.error().message))};
    host.copy_to_clipboard(std::move(*text));
    draft.panel_message = std::string(tr("Пакет для агента скопирован."));
    return {{}};
  }
  // ReanchorIssue is what remains after the branches above. Another action type added without its
  // own branch would make std::get throw std::bad_variant_access here.
  const auto& reanchor = std::get<pa::ReanchorIssue>(action);
  if (!draft.anchor) return {std::unexpected(std::string(tr("Укажите привязку замечания.")))};
  return {done(reanchor_issue(review, reanchor.id, reanchor.version, draft.anchor->anchor,
                              draft.anchor->view, draft.model_revision))};
}

}  // namespace

// The old panel message goes first, because handle may set a new one. An error of any action lands
// in the anchor message; a success clears that message unless the action keeps it.
void handle_panel_action(CommentDraft& draft, const PanelAction& action, const PanelHost& host) {
  draft.panel_message.reset();
  Handled handled = handle(draft, action, host);
  if (!handled.outcome)
    draft.anchor_message = std::move(handled.outcome.error());
  else if (!handled.keeps_message)
    draft.anchor_message.reset();
}

StatusLabel issue_status_label(IssueStatus status) {
  switch (status) {
    case IssueStatus::Draft: return {tr("Черновик"), 0x596975};
    case IssueStatus::Queued: return {tr("В очереди"), 0x1C5C8F};
    case IssueStatus::Processing: return {tr("В работе"), 0x8B5E1A};
    case IssueStatus::Applied: return {tr("Выполнено"), 0x23724C};
    case IssueStatus::Rejected: return {tr("Отклонено"), 0x9A3B30};
  }
  // Reached only by a value outside the enumerators; a new status needs its own case above.
  return {};
}

std::string describe_comment_target(const Anchor& anchor) {
  if (const auto* linked = std::get_if<LinkedElementAnchor>(&anchor))
    return fmt::format("{} · {} · #{}", linked->source_model, linked->name,
                       linked->source_element_id);
  if (const auto* elements = std::get_if<ElementsAnchor>(&anchor)) {
    if (elements->elements.size() == 1) {
      const ElementContext& only = elements->elements.front();
      // An element without a name is shown by its category.
      return fmt::format("{} · #{}", only.name.empty() ? only.category : only.name, only.id);
    }
    return tr_format("Группа · {0} элементов", elements->elements.size());
  }
  const auto& area = std::get<AreaAnchor>(anchor);
  // Exactly equal corners mean a picked point, shown by its coordinates. Otherwise the size is
  // shown: from (1, 2, 3) to (4, 2.5, 3) it reads 3.00 × 0.50 × 0.00.
  if (area.min_m == area.max_m)
    return tr_format("Точка · {0} м",
                     fmt::format("{}, {}, {}", two_decimals(area.min_m[0]),
                                 two_decimals(area.min_m[1]), two_decimals(area.min_m[2])));
  return tr_format("Область · {0} м",
                   fmt::format("{} × {} × {}", two_decimals(area.max_m[0] - area.min_m[0]),
                               two_decimals(area.max_m[1] - area.min_m[1]),
                               two_decimals(area.max_m[2] - area.min_m[2])));
}

CardButtons issue_card_buttons(const Issue& issue, bool editing, bool draft_text_blank) {
  CardButtons out;
  const IssueStatus s = issue.status;
  out.edit = s == IssueStatus::Draft || s == IssueStatus::Queued || s == IssueStatus::Rejected;
  // Editing replaces the draft's text, so the button is enabled only while no other edit is open
  // and nothing has been typed.
  out.edit_enabled = out.edit && !editing && draft_text_blank;
  out.queue = out.remove = s == IssueStatus::Draft || s == IssueStatus::Rejected;
  // A queued issue can be edited or withdrawn but not removed, one in processing only withdrawn,
  // and an applied one offers none of these.
  out.withdraw = s == IssueStatus::Queued || s == IssueStatus::Processing;
  return out;
}

bool issue_needs_new_anchor(const Issue& issue, std::string_view source_id,
                            std::string_view document_token) {
  // Other statuses never ask for a new anchor, even when the source differs.
  if (issue.status != IssueStatus::Draft && issue.status != IssueStatus::Rejected) return false;
  if (issue.source_id != source_id) return true;
  // Within the same source, a changed document token matters only if the anchor holds unsaved
  // element ids.
  return has_unsaved_element_ids(issue.anchor) && issue.document_token != document_token;
}

PanelFrame comments_panel_frame(float content_width, float window_height) {
  PanelFrame out;
  // Narrow content gets a sheet sized by window height. A height of 600 gives 282 by default,
  // between 90 and 432; a height of 150 gives 100, between 90 and 108.
  if (content_width < 565.0f) {
    out.sheet = true;
    out.default_size = std::clamp(0.47f * window_height, 100.0f, 320.0f);
    out.min_size = std::min(out.default_size, 90.0f);
    out.max_size = std::max({out.default_size, 0.72f * window_height, 100.0f});
    return out;
  }
  // Otherwise the size follows the content width: 1000 gives d = 460, so the default is 323, the
  // minimum 238 and the maximum 460. Both branches keep minimum ≤ default ≤ maximum.
  const float d = std::clamp(0.46f * content_width, 238.0f, 530.0f);
  out.default_size = std::min(d, 323.0f);
  out.min_size = std::min(out.default_size, 238.0f);
  out.max_size = std::max(d, out.default_size);
  return out;
}

bool draft_can_be_saved(const CommentDraft& draft) {
  // The anchor is required for an edit too; EditIssue fills it from the stored issue. Saving waits
  // until pick mode ends.
  return !blank_text(draft.text) && draft.anchor && !draft.pick_mode;
}

}  // namespace dorvek
