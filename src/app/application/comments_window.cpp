// The comments of the window: the comment commands, the draft following
// the selection, showing an issue's anchor again, and the comments panel.

#include <algorithm>
#include <chrono>

#include <fmt/format.h>
#include <imgui.h>

#include "src/app/application/app.hpp"
#include "src/app/application/comment_capture.hpp"
#include "src/app/comments/anchor_capture.hpp"
#include "src/app/comments/comments_panel_model.hpp"
#include "src/app/comments/dictation.hpp"
#include "src/app/comments/view_restore.hpp"
#include "src/app/views/views_state.hpp"
#include "src/i18n/tr.hpp"
#include "src/log/log.hpp"
#include "src/plan_view/plan_views.hpp"
#include "src/review_issues/review_saves.hpp"
#include "src/ui/item_labels.hpp"
#include "src/view3d/camera_framing.hpp"

namespace dorvek {
namespace {

using namespace std::chrono_literals;

// Scales each byte of 0xRRGGBB to the 0 to 1 range with full alpha; 0x1C5C8F becomes about 0.11,
// 0.36, 0.56.
ImVec4 rgb(std::uint32_t c) {
  return ImVec4(static_cast<float>((c >> 16) & 0xFF) / 255.0f,
                static_cast<float>((c >> 8) & 0xFF) / 255.0f, static_cast<float>(c & 0xFF) / 255.0f,
                1.0f);
}

constexpr std::uint32_t kGreyText = 0x596975;
constexpr std::uint32_t kIssueNumber = 0x24333F;
constexpr std::uint32_t kErrorText = 0x9B3928;

// The kinds of view in which a point or an area can be picked; run_comment_command passes the
// answer on when it starts a command.
bool pick_tab(const ViewRef& view) {
  using K = ViewRef::Kind;
  return view.kind == K::FloorPlan || view.kind == K::CeilingPlan || view.kind == K::Default3d ||
         view.kind == K::SavedView || view.kind == K::EditorView;
}

// Opens the store on first use and keeps it in the application object. A failed open stores
// nothing, so the next call tries again. The pointer returned refers into app.review_store and is
// good only until that is replaced.
std::expected<ReviewStore*, std::string> open_store(App& app) {
  if (!app.model) return std::unexpected(std::string(tr("Откройте модель.")));
  if (!app.review_store) {
    auto store = ReviewStore::open_for_document(*app.model);
    if (!store) return std::unexpected(std::move(store.error()));
    app.review_store = std::move(*store);
  }
  return &*app.review_store;
}

AnchorCapture capture_selection(const App& app) {
  // The selection is a set, which has no contiguous storage for a span, so it is copied; the ids
  // come out in ascending order.
  const std::vector<std::int64_t> ids(app.selection.begin(), app.selection.end());
  return capture_elements_anchor(app, ids);
}

// The restart comes first, so that the selection is then applied to the fresh draft and not to the
// one being dropped.
void reset_draft(App& app) {
  restart_panel_draft(app.comment_draft);
  sync_comment_anchor_with_selection(app);
}

// The card of one issue; its buttons may set the frame's action.
void issue_card(App& app, const Issue& issue, const ReviewStore& store,
                std::optional<PanelAction>& action) {
  namespace pa = panel_action;
  const CommentDraft& draft = app.comment_draft;
  // The cards repeat the same button labels, and ImGui tells widgets apart by label, so the issue
  // id is pushed to keep their clicks separate.
  ImGui::PushID(static_cast<int>(issue.id));
  // The group makes the card a single item, whose rectangle the frame below is drawn around.
  ImGui::BeginGroup();
  const StatusLabel status = issue_status_label(issue.status);
  ImGui::TextColored(rgb(kIssueNumber), "#%llu", static_cast<unsigned long long>(issue.id));
  ImGui::SameLine();
  ImGui::TextColored(rgb(status.rgb), "%s", std::string(status.label).c_str());
  ImGui::TextWrapped("%s", issue.text.c_str());
  const std::string caption =
      describe_comment_target(issue.anchor) + " · " + describe_view_context(issue.view);
  ImGui::PushStyleColor(ImGuiCol_Text, rgb(kGreyText));
  ImGui::TextWrapped("%s", caption.c_str());
  ImGui::PopStyleColor();
  if (issue.result) ImGui::TextColored(rgb(status.rgb), "%s", issue.result->c_str());
  if (ImGui::SmallButton(std::string(tr("Показать")).c_str())) action = pa::ShowIssue{issue.id};
  // Which buttons appear depends on the issue and also on the draft: whether an edit is under way
  // and whether its text is blank.
  const CardButtons buttons =
      issue_card_buttons(issue, draft.editing.has_value(), blank_text(draft.text));
  if (buttons.edit) {
    ImGui::SameLine();
    ImGui::BeginDisabled(!buttons.edit_enabled);
    // The version shown on the card travels with the id, here and in the other actions, so the
    // handler knows which state of the issue the user acted on.
    if (ImGui::SmallButton(std::string(tr("Изменить")).c_str()))
      action = pa::EditIssue{issue.id, issue.version};
    ImGui::EndDisabled();
  }
  if (buttons.queue) {
    ImGui::SameLine();
    // A single card uses the same action as the button that sends all drafts, with a list of one.
    if (ImGui::SmallButton(std::string(tr("В очередь")).c_str()))
      action = pa::QueueIssues{{{issue.id, issue.version}}};
  }
  if (buttons.remove) {
    ImGui::SameLine();
    if (ImGui::SmallButton(std::string(tr("Удалить")).c_str()))
      action = pa::DeleteIssue{issue.id, issue.version};
  }
  if (buttons.withdraw) {
    ImGui::SameLine();
    if (ImGui::SmallButton(std::string(tr("Отозвать замечание")).c_str()))
      action = pa::CancelIssue{issue.id, issue.version};
  }
  ImGui::EndGroup();
  // The card's frame: white behind a 1-point border.
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // Valid only directly after EndGroup, while the group is still the last item. The frame stands 4
  // units outside it, and the Dummy below leaves room before the next card.
  const ImVec2 lo(ImGui::GetItemRectMin().x - 4, ImGui::GetItemRectMin().y - 4);
  const ImVec2 hi(ImGui::GetItemRectMax().x + 4, ImGui::GetItemRectMax().y + 4);
  draw->AddRect(lo, hi, ImGui::ColorConvertFloat4ToU32(rgb(0xC5CFD6)), 4.0f);
  ImGui::Dummy(ImVec2(0, 6));
  if (issue_needs_new_anchor(issue, store.source_id, store.document_token)) {
    ImGui::TextColored(rgb(kGreyText), "%s",
                       std::string(tr("Выберите привязку для текущей версии модели.")).c_str());
    // The new anchor comes from the draft, so the draft must have one and hold no other work: no
    // text typed and no edit open.
    ImGui::BeginDisabled(!draft.anchor || !blank_text(draft.text) || draft.editing);
    if (ImGui::SmallButton(std::string(tr("Обновить привязку")).c_str()))
      action = pa::ReanchorIssue{issue.id, issue.version};
    ImGui::EndDisabled();
  }
  ImGui::PopID();
}

// The header, the draft with its editor and the feed of issue cards.
void panel_body(App& app, std::optional<PanelAction>& action, bool& close) {
  namespace pa = panel_action;
  CommentDraft& draft = app.comment_draft;
  ImGui::TextUnformatted(std::string(tr("Замечания модели")).c_str());
  ImGui::SameLine();
  // Only sets a flag; comments_panel_ui closes the panel after the window has been ended.
  if (ImGui::SmallButton("×")) close = true;
  describe_item(tr("Закрыть панель"));
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", std::string(tr("Закрыть панель")).c_str());
  ImGui::SameLine();
  if (ImGui::SmallButton(std::string(tr("Привязка")).c_str())) ImGui::OpenPopup("anchor_menu");
  if (ImGui::BeginPopup("anchor_menu")) {
    // The chosen command is recorded and not run here, because running it could change the draft
    // while the rest of the panel is still being drawn from it.
    for (CommentCommand command :
         {CommentCommand::AnchorToSelection, CommentCommand::PickPointOrArea,
          CommentCommand::AnchorToViewBounds})
      if (ImGui::MenuItem(comment_command_tooltip(command).c_str()))
        action = pa::RunCommentCommand{command};
    ImGui::EndPopup();
  }
  ImGui::BeginChild("review_feed");
  if (draft.editing)
    ImGui::TextUnformatted(tr_format("Редактирование #{0}", draft.editing->id).c_str());
  if (draft.pick_mode) {
    ImGui::TextWrapped(
        "%s", std::string(tr("Щёлкните точку в модели или обведите область на плане.")).c_str());
    // Leaving pick mode touches one flag that nothing further down reads, so it is done at once
    // instead of through an action.
    if (ImGui::SmallButton(std::string(tr("Отменить выбор")).c_str())) draft.pick_mode = false;
  }
  if (!draft.anchor) {
    ImGui::TextColored(rgb(kGreyText), "%s",
                       std::string(tr("Выделите элементы или укажите точку на модели.")).c_str());
  } else {
    ImGui::BeginGroup();
    ImGui::TextWrapped("%s", describe_comment_target(draft.anchor->anchor).c_str());
    ImGui::TextColored(rgb(kGreyText), "%s", describe_view_context(draft.anchor->view).c_str());
    ImGui::EndGroup();
    ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                                        ImGui::ColorConvertFloat4ToU32(rgb(0xD2E6F5)), 4.0f);
    const auto* elements = std::get_if<ElementsAnchor>(&draft.anchor->anchor);
    // Equal sizes and every anchored id being selected together mean the same elements. An anchor
    // on 4 and 7 with 4 and 9 selected passes the size test and fails on 7. An anchor that is not
    // made of elements never counts as the same.
    bool same = elements && elements->elements.size() == app.selection.size();
    if (same)
      for (const ElementContext& context : elements->elements)
        same = same && app.selection.contains(context.id);
    // The button stands last in the condition because calling it draws it; if an earlier test
    // fails it does not appear at all.
    if (!draft.editing && !app.selection.empty() && !same &&
        ImGui::SmallButton(std::string(tr("Привязать новое выделение")).c_str()))
      action = pa::AnchorToSelection{};
  }
  ImGui::TextUnformatted(std::string(tr("Текст замечания")).c_str());
  // The focus goes to the next widget submitted, so this must stay directly before the text box.
  // The request is cleared so that it does not take the focus back each frame.
  if (draft.focus_request) {
    ImGui::SetKeyboardFocusHere();
    draft.focus_request = false;
  }
  // ImGui edits a fixed, zero-terminated buffer, so the text is copied into one with 4096 spare
  // bytes each frame. A text of 100 bytes gets 4196, leaving room for 4095 more before the
  // terminator. On a change the text is read back up to that terminator.
  std::vector<char> buffer(draft.text.begin(), draft.text.end());
  buffer.resize(draft.text.size() + 4096, '\0');
  if (ImGui::InputTextMultiline("##review_comment_text", buffer.data(), buffer.size(),
                                ImVec2(-1, 90)))
    draft.text = buffer.data();
  // Asks about the last item, so nothing may be submitted between the text box and this line.
  const bool text_focused = ImGui::IsItemActive();
  // Ctrl+Enter does what the primary button does: it queues a new comment, or saves an edit
  // without queueing it.
  if (text_focused && ImGui::GetIO().KeyCtrl &&
      ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) && draft_can_be_saved(draft))
    action = pa::Save{!draft.editing};
  // The button row.
  const bool can_save = draft_can_be_saved(draft);
  // The disabled block also covers the button that saves to drafts, since both need a draft that
  // can be saved.
  ImGui::BeginDisabled(!can_save);
  // The primary button: white on blue, slate on light grey while disabled.
  ImGui::PushStyleColor(ImGuiCol_Button, rgb(can_save ? 0x1C5C8F : 0xF0F3F5));
  ImGui::PushStyleColor(ImGuiCol_Text, rgb(can_save ? 0xFFFFFF : kGreyText));
  if (ImGui::Button(std::string(draft.editing ? tr("Сохранить") : tr("В очередь")).c_str()))
    action = pa::Save{!draft.editing};
  ImGui::PopStyleColor(2);
  // While editing, the primary button already saves without queueing, so a separate one for drafts
  // is not offered.
  if (!draft.editing) {
    ImGui::SameLine();
    if (ImGui::Button(std::string(tr("В черновики")).c_str())) action = pa::Save{false};
  }
  ImGui::EndDisabled();
  ImGui::SameLine();
  // Without Windows voice typing to open the button is greyed, and its
  // tooltip gives the reason the request is refused with.
  ImGui::BeginDisabled();
  ImGui::Button(std::string(tr("Диктовать")).c_str());
  ImGui::EndDisabled();
  // A disabled item reports no hover by default, so without this flag the tooltip would never
  // show.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    if (const auto started = start_windows_dictation(); !started)
      ImGui::SetTooltip("%s", started.error().c_str());
  if (draft.editing || !draft.text.empty()) {
    ImGui::SameLine();
    if (ImGui::Button(std::string(tr("Отмена")).c_str())) action = pa::CancelDraft{};
  }
  // An anchor error takes the place of the panel's own message, so at most one of the two is
  // shown.
  if (draft.anchor_message)
    ImGui::TextColored(rgb(kErrorText), "%s", draft.anchor_message->c_str());
  else if (draft.panel_message)
    ImGui::TextWrapped("%s", draft.panel_message->c_str());
  if (app.review_store) {
    const ReviewStore& store = *app.review_store;
    const std::vector<Issue>& issues = store.database.issues;
    ImGui::Separator();
    ImGui::TextUnformatted(tr_format("Замечания · {0}", issues.size()).c_str());
    const bool any_draft =
        std::ranges::any_of(issues, [](const Issue& i) { return i.status == IssueStatus::Draft; });
    const bool any_queued =
        std::ranges::any_of(issues, [](const Issue& i) { return i.status == IssueStatus::Queued; });
    ImGui::BeginDisabled(!any_draft);
    // Collects each draft with the version it has in this frame, so one action carries the whole
    // batch.
    if (ImGui::SmallButton(std::string(tr("Отправить черновики")).c_str())) {
      pa::QueueIssues queue;
      for (const Issue& issue : issues)
        if (issue.status == IssueStatus::Draft) queue.issues.emplace_back(issue.id, issue.version);
      action = std::move(queue);
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::BeginDisabled(!any_queued);
    if (ImGui::SmallButton(std::string(tr("Копировать пакет")).c_str()))
      action = pa::CopyAgentPackage{};
    ImGui::EndDisabled();
    // The scroll offset and GetCursorPosY use the same content coordinates, so they can be
    // compared directly. At offset 600 with a window height of 400, the visible band runs from 600
    // to 1000.
    const float top = ImGui::GetScrollY();
    const float bottom = top + ImGui::GetWindowHeight();
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    // Runs from the back of the list, so the issue stored last comes first.
    for (auto it = issues.rbegin(); it != issues.rend(); ++it) {
      const float y = ImGui::GetCursorPosY();
      const auto known = draft.card_heights.find(it->id);
      // A card wholly outside the band is replaced by an empty block of its last measured height,
      // which keeps the scroll length steady. With the band starting at 600, a card at 450 of
      // height 120 ends at 570 and is skipped; one at 500 ends at 620 and is drawn. A card not yet
      // measured is drawn in full.
      if (known != draft.card_heights.end() && (y + known->second < top || y > bottom)) {
        // The measured height includes the spacing ImGui adds after an item, and the block gets
        // that spacing again, so it is taken off: 120 with a spacing of 4 gives a block of 116.
        ImGui::Dummy(ImVec2(1, std::max(known->second - spacing, 0.0f)));
        continue;
      }
      issue_card(app, *it, store, action);
      // Measured anew each time the card is drawn, so a changed text or panel width corrects the
      // height once the card comes into view.
      draft.card_heights[it->id] = ImGui::GetCursorPosY() - y;
    }
  }
  ImGui::EndChild();
}

}  // namespace

void run_comment_command(App& app, CommentCommand command) {
  if (!app.model) return;
  // The selection tool is made active before the command starts, whichever command it is, so
  // another tool does not stay active alongside it.
  app.activate_tool(Tool::initial(ToolKind::Select));
  const std::optional<ViewRef> view = app.home.visible ? std::nullopt : app.active_view();
  CommentDraft& draft = app.comment_draft;
  // The draft decides which step follows, and only the captures it asks for are made here. The
  // last argument is false on the home screen and in views where nothing can be picked.
  switch (start_comment_command(draft, command, view && pick_tab(*view))) {
    case CommentCommandStep::Nothing: break;
    case CommentCommandStep::FollowSelection: sync_comment_anchor_with_selection(app); break;
    case CommentCommandStep::CaptureSelection:
      apply_captured_anchor(draft, capture_selection(app), app.model->revision, app.selection);
      break;
    case CommentCommandStep::CaptureSectionBox:
      apply_captured_anchor(draft, capture_section_box_anchor(app), app.model->revision,
                            app.selection);
      break;
  }
}

void sync_comment_anchor_with_selection(App& app) {
  // The capture is handed over as a function, so follow_selection decides whether it runs at all;
  // that matters because this is called in every panel frame.
  follow_selection(app.comment_draft, app.selection, app.model ? app.model->revision : 0,
                   [&app] { return capture_selection(app); });
}

void show_and_focus_issue(App& app, const Issue& issue) {
  // This may replace the selection, so the snapshot at the end must come after it; taken earlier,
  // it would hold the old selection and not the issue's elements.
  show_issue_anchor(app, issue.anchor, issue.view);
  app.comment_draft.panel_open = true;
  app.comment_draft.focused_issue = issue.id;
  app.comment_draft.pick_mode = false;
  app.comment_draft.selection_snapshot = app.selection;
}

void show_issue_anchor(App& app, const Anchor& anchor, const ViewContext& view) {
  if (!app.model) return;
  const AppViewScene scene(app);
  // Resolved before anything below changes the application object, as the scene refers into it.
  const ViewRef tab = view_ref_for_context(scene.scene(), view);
  std::optional<BoxM> bounds = anchor_bounds(anchor);
  std::vector<std::int64_t> ids;
  if (const auto* elements = std::get_if<ElementsAnchor>(&anchor))
    for (const ElementContext& context : elements->elements) ids.push_back(context.id);
  else if (const auto* area = std::get_if<AreaAnchor>(&anchor))
    ids = area->element_ids;
  // Only ids still present in the model are selected, and the set removes duplicates.
  std::set<std::int64_t> selected;
  for (std::int64_t id : ids) {
    const Element* element = app.model->element(id);
    if (!element) continue;
    selected.insert(id);
    // An elements anchor without a stored box is framed on the current box of the first element
    // found that has one; the others do not widen it.
    if (!bounds && std::holds_alternative<ElementsAnchor>(anchor)) {
      const ElementContext context = element_context_of(*app.model, *element);
      if (context.min_m && context.max_m) bounds = BoxM{*context.min_m, *context.max_m};
    }
  }
  // The revision moves only on a real change, so showing the same issue twice does not look like a
  // new selection.
  if (selected != app.selection) {
    app.selection = selected;
    ++app.selection_revision;
  }
  // A linked element is framed on the box it was captured with.
  if (selected.size() < ids.size())
    app.status = std::string(tr(
        "Часть отмеченных элементов отсутствует в текущей модели. Показана сохранённая привязка."));
  else
    app.status = std::string(tr("Показана привязка замечания."));
  // The tab opens before the framing below, so what the framing writes is the last word on the
  // camera. Without bounds the tab and selection still change, but the camera is left alone.
  app.open_view(tab);
  if (!bounds) return;
  const BoxM box = focus_box(*bounds);
  const View3dState& state = app.views->view3d_state;
  if (tab.kind == ViewRef::Kind::FloorPlan || tab.kind == ViewRef::Kind::CeilingPlan) {
    // A plan may not have been drawn yet, so the container is made on demand and state_for is used
    // in place of find_state, which can return nothing.
    if (!app.views->plan_views) app.views->plan_views = std::make_shared<PlanViews>();
    PlanViewState& plan = app.views->plan_views->state_for(
        *app.model, static_cast<std::uint64_t>(tab.value), tab.kind == ViewRef::Kind::CeilingPlan);
    // The scale is fitted to the canvas size held in the plan's state, so the same box gets a
    // different scale on a canvas of another size.
    const PlanFraming framing = frame_plan_on_box(box, plan.canvas_size);
    plan.center_mm = framing.center_mm;
    plan.scale = framing.points_per_mm;
  } else if (tab.kind == ViewRef::Kind::EditorView) {
    // Matched by number, as the tab's value is not an index. If the elevation is gone the loop
    // changes nothing.
    for (CompassElevation& elevation : app.views->elevation_views)
      if (elevation.number == static_cast<std::uint32_t>(tab.value))
        frame_section_camera(state, box, elevation.elevation.view);
  } else {
    restore_3d_camera(state, view, box, app.views->view3d);
    // What the window checks compare with the camera the issue stored: the
    // direction and projection come back as captured, the target and the
    // distance follow the anchor's box (floats written in full).
    const View3d& camera = app.views->view3d;
    log_debug(
        "comment view restored: yaw {:.9g} pitch {:.9g} orthographic {} target {:.9g} "
        "{:.9g} {:.9g} distance {:.9g}",
        camera.yaw, camera.pitch, camera.orthographic ? 1 : 0, camera.target.x, camera.target.y,
        camera.target.z, camera.distance);
  }
}

void comments_panel_ui(App& app) {
  CommentDraft& draft = app.comment_draft;
  if (!draft.panel_open || !app.model) return;
  // Runs before anything is drawn, so the panel shows the anchor for this frame's selection.
  sync_comment_anchor_with_selection(app);
  const auto now = std::chrono::steady_clock::now();
  // The first frame loads at once, as there is no earlier time to compare with; after that the
  // store is read again at most every two seconds.
  if (!draft.last_reload || now - *draft.last_reload >= 2s) {
    auto store = open_store(app);
    if (!store)
      draft.anchor_message = store.error();
    else if (auto reloaded = (*store)->reload(); !reloaded)
      draft.anchor_message = reloaded.error();
    // Stamped after a failure too, so a store that cannot be read is retried every two seconds and
    // not in each frame.
    draft.last_reload = now;
  }
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const PanelFrame frame = comments_panel_frame(viewport->WorkSize.x, viewport->WorkSize.y);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, rgb(0xF9FBFC));
  ImGui::PushStyleColor(ImGuiCol_Border, rgb(0xC5CFD6));
  const ImVec2 work = viewport->WorkPos;
  const ImVec2 size = viewport->WorkSize;
  // The bottom sheet and the side dock have separate ids, so ImGui keeps position and size for
  // each layout on its own.
  const char* id = frame.sheet ? "##review_comment_sheet" : "##review_comment_dock";
  if (frame.sheet) {
    // Set only when the window appears, so a size the user drags stays. With a work area 800 high
    // and a default size of 300, the sheet starts 500 below its top.
    ImGui::SetNextWindowPos(ImVec2(work.x, work.y + size.y - frame.default_size),
                            ImGuiCond_Appearing);
    ImGui::SetNextWindowSize(ImVec2(size.x, frame.default_size), ImGuiCond_Appearing);
    // Equal minimum and maximum widths pin the sheet to the full width, leaving only its height
    // adjustable within the frame's limits.
    ImGui::SetNextWindowSizeConstraints(ImVec2(size.x, frame.min_size),
                                        ImVec2(size.x, frame.max_size));
  } else {
    ImGui::SetNextWindowPos(ImVec2(work.x + size.x - frame.default_size, work.y),
                            ImGuiCond_Appearing);
    ImGui::SetNextWindowSize(ImVec2(frame.default_size, size.y), ImGuiCond_Appearing);
    // The dock's width is what the user can change here; its height may not exceed the work area.
    ImGui::SetNextWindowSizeConstraints(ImVec2(frame.min_size, 0), ImVec2(frame.max_size, size.y));
  }
  std::optional<PanelAction> action;
  bool close = false;
  if (ImGui::Begin(id, nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse))
    panel_body(app, action, close);
  // ImGui requires End even when Begin returns false, so it stays outside the condition.
  ImGui::End();
  ImGui::PopStyleColor(2);
  // Pick mode ends with the panel; otherwise the next click in a view would still be taken for a
  // draft that is no longer visible.
  if (close) {
    draft.panel_open = false;
    draft.pick_mode = false;
  }
  // Actions wait until the window is finished because they may change the issue list the feed was
  // walking. There is room for one per frame, so a later click replaces an earlier one.
  if (!action) return;
  PanelHost host;
  // Goes through open_store, so an action can open the store even if the periodic load above
  // failed.
  host.store = [&app] { return open_store(app); };
  host.reset_draft = [&app] { reset_draft(app); };
  host.show_issue = [&app](const Issue& issue) { show_and_focus_issue(app, issue); };
  // Captures the selection on request and applies it directly, without going through
  // follow_selection.
  host.anchor_to_selection = [&app] {
    apply_captured_anchor(app.comment_draft, capture_selection(app),
                          app.model ? app.model->revision : 0, app.selection);
  };
  host.run_command = [&app](CommentCommand command) { run_comment_command(app, command); };
  host.copy_to_clipboard = [](std::string text) { ImGui::SetClipboardText(text.c_str()); };
  handle_panel_action(draft, *action, host);
}

}  // namespace dorvek
