/*
 * Draws the window of linked Revit files and carries out what the user asks there. On each call
 * links_window_ui binds the links to the open model, follows the element shown on the 3D view and,
 * if the window is open, draws the body. The drawing functions change the window's choices
 * directly but leave work on the links to one optional LinkAction, which run_link_action executes
 * once the drawing is over. Choosing a file ends later, in a callback that attaches the answer to
 * the links.
 */
#include "src/app/links_window/links_window.hpp"

#include <algorithm>

#include <imgui.h>

#include "src/app/links_window/link_element_row.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/linked_models/live_links.hpp"
#include "src/log/log.hpp"
#include "src/view3d/view3d_state.hpp"

namespace dorvek {

namespace {

const ImVec4 kMessageColour{0.72f, 0.20f, 0.12f, 1.0f};
const ImVec4 kMutedColour{0.35f, 0.41f, 0.46f, 1.0f};

FileDialogRequest revit_project_request() {
  FileDialogRequest request;
  request.filters.push_back({"Revit", {"rvt"}});
  return request;
}

// A path that ends in a separator has an empty file name; the whole path is shown then, so the row
// is not blank.
std::string link_name(const links::LiveLink& link) {
  const std::filesystem::path name = link.record.source.filename();
  return name.empty() ? link.record.source.string() : name.string();
}

// The link's state as its row in the list says it.
std::string link_state_text(const links::LiveLink& link) {
  // The first state that holds wins: a link being read again shows its progress even while it
  // holds an error or elements from an earlier reading.
  if (link.loading()) return tr_format("читается… {0}%", unsigned{link.progress().value_or(0)});
  if (link.error) return std::string(tr("ошибка чтения"));
  if (!link.elements) return std::string(tr("не прочитан"));
  return tr_format("выпуск {0} · элементов {1}", link.revision, link.elements->size());
}

// Takes the refusal as an untranslated key and translates it here. An empty refusal clears the
// message, so the result of an operation can be passed straight in.
void set_message(LinksWindowState& window, std::optional<std::string> refusal) {
  window.message.reset();
  if (refusal) window.message = std::string(tr(*refusal));
}

// The chosen element and the open detach question belong to the link chosen before; left in place,
// the question would apply to the newly chosen link.
void choose_first_link(LinksWindowState& window, const links::LiveLinks& live) {
  window.chosen_element.reset();
  window.confirm_detach = false;
  if (live.links.empty())
    window.chosen_link.reset();
  else
    window.chosen_link = live.links.begin()->first;
}

// Defined after run_link_action, but the dialog's callback below already calls it.
void take_link_dialog_answer(LinksWindowState& window, AppServices& services,
                             const std::optional<std::string>& link,
                             std::optional<std::filesystem::path> answer);

// Without `link` the chosen file becomes a new link; with an id it becomes that link's new source.
void open_link_dialog(LinksWindowState& window, AppServices& services,
                      std::optional<std::string> link) {
  if (window.pick) return;  // one dialog at a time
  // The callback runs after this function has returned: it owns its copy of the link id and keeps
  // the services through kept(), but holds `window` by reference, so the window's state must
  // outlive the dialog and not move.
  window.pick = services.pick_file(
      revit_project_request(), [&window, kept = services.kept(), link = std::move(link)](
                                   std::optional<std::filesystem::path> answer) {
        take_link_dialog_answer(window, *kept, link, std::move(answer));
      });
  if (!window.pick) set_message(window, "Окно выбора файла недоступно.");
}

// Attaching needs a registry folder and no file dialog already open; the list is not reloaded
// while a link is still being read.
void toolbar_ui(const links::LiveLinks& live, const LinksWindowState& window,
                std::optional<LinkAction>& action) {
  ImGui::BeginDisabled(!live.registry_dir || window.pick.active());
  if (ImGui::Button(std::string(tr("Подключить RVT…")).c_str()))
    action = LinkAction{LinkAction::Kind::Attach, {}, 0};
  ImGui::EndDisabled();
  ImGui::SameLine();
  ImGui::BeginDisabled(!live.host_path || live.any_loading());
  if (ImGui::Button(std::string(tr("Перечитать список")).c_str()))
    action = LinkAction{LinkAction::Kind::ReloadList, {}, 0};
  ImGui::EndDisabled();
}

// The links of the project, one row each with its state; a click chooses it.
void link_list_ui(const links::LiveLinks& live, LinksWindowState& window) {
  // The list grows with the links up to four rows and scrolls beyond that: two links give two
  // rows, nine give four.
  const float rows = static_cast<float>(std::min<std::size_t>(live.links.size(), 4));
  // EndListBox may be called only when BeginListBox returned true, hence the early return.
  if (!ImGui::BeginListBox("##link_model", {-1, rows * ImGui::GetTextLineHeightWithSpacing() + 8}))
    return;
  for (const auto& [id, link] : live.links) {
    // Two links may have the same file name and state, and ImGui derives an item's id from its
    // text; the link's id keeps such rows apart.
    ImGui::PushID(id.c_str());
    const std::string row = link_name(link) + "  —  " + link_state_text(link);
    // A click on the link already chosen changes nothing, so its chosen element and detach
    // question stay.
    if (ImGui::Selectable(row.c_str(), window.chosen_link == id) && window.chosen_link != id) {
      window.chosen_link = id;
      window.chosen_element.reset();
      window.confirm_detach = false;
    }
    ImGui::PopID();
  }
  ImGui::EndListBox();
}

void chosen_link_ui(const std::string& id, links::LiveLinks& live, links::LiveLink& link,
                    LinksWindowState& window, std::optional<LinkAction>& action) {
  ImGui::PushStyleColor(ImGuiCol_Text, kMutedColour);
  // The path goes through "%s" because a percent sign in it would otherwise be read as a format.
  ImGui::TextWrapped("%s", link.record.source.string().c_str());
  ImGui::PopStyleColor();
  const bool busy = link.loading();
  if (busy) {
    // The reading reports percent and the bar takes a fraction: 45 becomes 0.45. A reading with no
    // progress yet counts as 0.
    const float done = static_cast<float>(link.progress().value_or(0)) / 100.0f;
    ImGui::ProgressBar(
        done, {-1, 0},
        tr_format("Чтение связанного RVT… {0}%", unsigned{link.progress().value_or(0)}).c_str());
  }
  if (link.error) {
    ImGui::PushStyleColor(ImGuiCol_Text, kMessageColour);
    ImGui::TextWrapped("%s", std::string(tr(*link.error)).c_str());
    ImGui::PopStyleColor();
  }
  // The checkbox writes link.shown itself; raising the generation is what makes follow_shown_links
  // rebuild the drawn edges. That step has already run in this frame, so the change is picked up
  // at its next call.
  if (ImGui::Checkbox(std::string(tr("Показывать на виде")).c_str(), &link.shown))
    ++live.drawn_generation;
  ImGui::SameLine();
  ImGui::BeginDisabled(busy || window.pick.active());
  if (ImGui::Button(std::string(tr("Обновить")).c_str()))
    action = LinkAction{LinkAction::Kind::Refresh, id, 0};
  ImGui::SameLine();
  if (ImGui::Button(std::string(tr("Другой выпуск…")).c_str()))
    action = LinkAction{LinkAction::Kind::Repoint, id, 0};
  ImGui::SameLine();
  // Detaching takes two steps: this button only opens the question, and the button below it
  // records the action.
  if (ImGui::Button(std::string(tr("Отсоединить")).c_str())) window.confirm_detach = true;
  ImGui::EndDisabled();
  if (window.confirm_detach) {
    ImGui::TextWrapped(
        "%s",
        std::string(tr("Отсоединить файл от проекта? Замечания сохранят последнее положение."))
            .c_str());
    // The question is not closed here: choose_first_link closes it after a successful detach, and
    // a refused one leaves it open beside the message.
    if (ImGui::Button(std::string(tr("Отсоединить файл")).c_str()))
      action = LinkAction{LinkAction::Kind::Detach, id, 0};
    ImGui::SameLine();
    if (ImGui::Button(std::string(tr("Отмена")).c_str())) window.confirm_detach = false;
  }
}

// Draws the search, the element list and the actions on the chosen element. A link without
// elements in memory shows none of this.
void element_list_ui(const std::string& id, const links::LiveLink& link, LinksWindowState& window,
                     bool drawn_as_boxes, std::optional<LinkAction>& action) {
  if (!link.elements) return;
  // Past the drawing budget the views show the links' boxes only; the
  // element shown from the list is still outlined on its own.
  if (drawn_as_boxes) {
    ImGui::PushStyleColor(ImGuiCol_Text, kMutedColour);
    ImGui::TextWrapped(
        "%s",
        std::string(tr("Общий вид показан габаритами. Выберите элемент для просмотра его рёбер."))
            .c_str());
    ImGui::PopStyleColor();
  }
  ImGui::Checkbox(std::string(tr("Только изменения")).c_str(), &window.changed_only);
  ImGui::SameLine();
  char buffer[256] = {};
  // ImGui edits a fixed buffer: at most 255 bytes are copied in, and the zero-filled rest keeps
  // the text terminated.
  window.search.copy(buffer, sizeof buffer - 1);
  ImGui::SetNextItemWidth(-1);
  if (ImGui::InputTextWithHint("##link_search",
                               std::string(tr("Название, категория или ID")).c_str(), buffer,
                               sizeof buffer))
    window.search = buffer;
  // Trimming and lowering apply only to the filter's copy; window.search keeps the text as typed.
  // The ids are gathered anew at each draw, so edits to the search show at once.
  const std::vector<std::int64_t> ids = links::link_element_ids(
      link, to_lower_unicode(trim_unicode_whitespace(window.search)), window.changed_only);
  ImGui::TextUnformatted(
      (std::to_string(ids.size()) + " · " + std::string(tr("элементов"))).c_str());
  // Leaves 42 pixels below the list for the row of actions, but never less than 110 for the list:
  // 300 available give 258, while 120 would give 78 and so become 110.
  const float height = std::max(ImGui::GetContentRegionAvail().y - 42, 110.0f);
  std::optional<LinkedElementKey> selected;
  // The window stores only the element's id; the rows need it paired with the link's id, and the
  // pair is taken apart again after drawing.
  if (window.chosen_element) selected = LinkedElementKey{id, *window.chosen_element};
  std::optional<LinkedElementKey> focus;
  if (ImGui::BeginChild("link_elements", {-1, height}, true)) {
    // The clipper yields just the ranges in sight, so a long list costs only its visible rows. It
    // relies on all rows having the same height.
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(ids.size()));
    while (clipper.Step())
      link_element_row(static_cast<std::size_t>(clipper.DisplayStart),
                       static_cast<std::size_t>(clipper.DisplayEnd), ids, link.record.changes,
                       *link.elements, id, selected, focus);
  }
  // EndChild is due whatever BeginChild returned, unlike the list box above.
  ImGui::EndChild();
  if (selected && selected->first == id) window.chosen_element = selected->second;
  // A double click made while the link is being read still chooses the element but does not show
  // it.
  if (focus && !link.loading())
    action = LinkAction{LinkAction::Kind::ShowElement, id, focus->second};
  // The chosen id may be that of a removed element, which the list still offers. This check also
  // guards the dereferences below, since a disabled button never reports a click.
  const bool chosen_present =
      window.chosen_element && link.elements->contains(*window.chosen_element);
  ImGui::BeginDisabled(!chosen_present || link.loading());
  if (ImGui::Button(std::string(tr("Показать")).c_str()))
    action = LinkAction{LinkAction::Kind::ShowElement, id, *window.chosen_element};
  ImGui::EndDisabled();
  ImGui::SameLine();
  ImGui::BeginDisabled(!chosen_present || link.loading() || link.error.has_value());
  // The last field asks for a comment: the element is shown first, then the comments panel is
  // opened on it.
  if (ImGui::Button(std::string(tr("Комментировать элемент связи")).c_str()))
    action = LinkAction{LinkAction::Kind::ShowElement, id, *window.chosen_element, true};
  ImGui::EndDisabled();
  // On the actions' row, so that the list keeps its place in the window.
  ImGui::SameLine();
  ImGui::BeginDisabled(link.loading() || link.error.has_value());
  if (ImGui::Button(std::string(tr("Отметить элемент на виде")).c_str()))
    action = LinkAction{LinkAction::Kind::PickOnView, id, 0};
  ImGui::EndDisabled();
}

// Draws from the general to the particular and stops at the first thing absent: a saved host, then
// links, then a chosen link. The message and the toolbar come before these stops and so appear in
// every case.
void window_body_ui(links::LiveLinks& live, LinksWindowState& window, bool drawn_as_boxes,
                    std::optional<LinkAction>& action) {
  ImGui::PushStyleColor(ImGuiCol_Text, kMutedColour);
  ImGui::TextWrapped("%s", std::string(tr("Каркас связей во внутренних координатах проекта. "
                                          "Связанные элементы доступны для чтения."))
                               .c_str());
  ImGui::PopStyleColor();
  if (window.message) {
    ImGui::PushStyleColor(ImGuiCol_Text, kMessageColour);
    // The message is already translated when it is stored, so it is printed as it is.
    ImGui::TextWrapped("%s", window.message->c_str());
    ImGui::PopStyleColor();
  }
  toolbar_ui(live, window, action);
  if (!live.host_path) {
    ImGui::TextWrapped("%s", std::string(tr("Сначала сохраните проект RVT на диске.")).c_str());
    return;
  }
  if (live.registry_error) {
    ImGui::PushStyleColor(ImGuiCol_Text, kMessageColour);
    ImGui::TextWrapped("%s", live.registry_error->c_str());
    ImGui::PopStyleColor();
  }
  if (live.links.empty()) {
    ImGui::TextWrapped("%s",
                       std::string(tr("К проекту не подключено ни одного файла RVT.")).c_str());
    return;
  }
  link_list_ui(live, window);
  // Looked up after the list is drawn, so a click on another link shows that link's details in the
  // same frame.
  const auto chosen = window.chosen_link ? live.links.find(*window.chosen_link) : live.links.end();
  if (chosen == live.links.end()) return;
  chosen_link_ui(chosen->first, live, chosen->second, window, action);
  ImGui::Separator();
  element_list_ui(chosen->first, chosen->second, window, drawn_as_boxes, action);
}

}  // namespace

// Carries out one action and leaves any refusal in window.message. The old message goes first, so
// that it is not taken for the outcome of this action. Conditions such as a missing link are
// checked here as well, independently of which buttons were enabled.
void run_link_action(LinksWindowState& window, AppServices& services, const LinkAction& action) {
  links::LiveLinks& live = bind_live_links(window, services);
  window.message.reset();
  switch (action.kind) {
    case LinkAction::Kind::Attach:
      if (!live.host_path) return set_message(window, "Сначала сохраните проект RVT на диске.");
      if (!live.registry_dir) return set_message(window, "Хранилище связей недоступно.");
      return open_link_dialog(window, services, std::nullopt);
    case LinkAction::Kind::Repoint: {
      const auto found = live.links.find(action.link_id);
      if (found == live.links.end()) return set_message(window, "Unknown link_id.");
      if (found->second.loading()) return set_message(window, "Связь уже обновляется.");
      return open_link_dialog(window, services, action.link_id);
    }
    case LinkAction::Kind::Refresh: {
      const auto found = live.links.find(action.link_id);
      if (found == live.links.end()) return set_message(window, "Unknown link_id.");
      // A refresh attaches the link's present source under its own id, the same call that gives a
      // link another file.
      auto queued = live.attach(action.link_id, found->second.record.source);
      if (!queued) set_message(window, std::move(queued.error()));
      return;
    }
    case LinkAction::Kind::Detach: {
      if (auto refused = live.detach(action.link_id))
        return set_message(window, std::move(refused));
      choose_first_link(window, live);
      return;
    }
    case LinkAction::Kind::ReloadList:
      // Read from the registry again, as another window may have changed it.
      if (live.host_path) {
        // Rebinds even though the host is the same; bind_live_links does so only when the path
        // differs.
        live.rebind(*live.host_path);
      } else {
        live.unbind();
      }
      choose_first_link(window, live);
      // Set directly rather than through set_message, so the registry's error is shown without
      // translation.
      if (live.registry_error) window.message = *live.registry_error;
      return;
    case LinkAction::Kind::ShowElement: {
      set_message(window,
                  show_linked_element(window, services, action.link_id, action.element, true));
      // The comment follows only a successful showing; otherwise the refusal from above stays as
      // the message.
      if (window.message || !action.comment) return;
      // The comments panel with a new issue's draft anchored to the element.
      set_message(window, services.comment_on_linked_element(action.link_id, action.element));
      return;
    }
    case LinkAction::Kind::PickOnView: {
      const auto found = live.links.find(action.link_id);
      if (found == live.links.end()) return set_message(window, "Unknown link_id.");
      if (found->second.loading()) return set_message(window, "Связь уже обновляется.");
      // A hidden link has no edges on the view to click, so it is switched on and the generation
      // raised to have them drawn.
      if (!found->second.shown) {
        found->second.shown = true;
        ++live.drawn_generation;
      }
      // The pick is made on the 3D view: a plan or a schedule in front gives
      // way to the model's 3D view.
      const std::optional<ViewRef> active = services.active_view();
      // A 3D view already in front is kept; the default one opens only in place of another kind of
      // view, or of none.
      if (!active || !active->is_3d()) services.open_view(ViewRef::default_3d());
      services.view3d_state().linked_pick_for = action.link_id;
      // A hit left from an earlier pick would otherwise be taken as the answer to this one.
      services.view3d_state().linked_pick.reset();
      // The window closes to free the view; links_window_ui still handles Esc and the pick while
      // it is closed.
      window.open = false;
      services.set_status(std::string(tr("Щёлкните ребро связанного элемента. Esc — выйти.")));
      return;
    }
  }
}

namespace {

// The open dialog's answer: the chosen file attached as a new link (no
// `link`) or as the link's new release; a cancel does nothing.
void take_link_dialog_answer(LinksWindowState& window, AppServices& services,
                             const std::optional<std::string>& link,
                             std::optional<std::filesystem::path> answer) {
  if (!answer) {
    // A cancel says nothing; a dialog that could not be shown says why.
    if (const std::string error = services.file_dialog_error(); !error.empty())
      window.message = tr_format("Окно выбора файла не открылось ({0}).", error);
    return;
  }
  // The open model may have changed while the dialog was up, so the links are bound again before
  // the file is attached.
  auto attached = bind_live_links(window, services).attach(link, *answer);
  if (!attached) {
    set_message(window, std::move(attached.error()));
    return;
  }
  // Logged before the id is moved into window.chosen_link below.
  log_info("link {} attached: {}", *attached, answer->string());
  window.message.reset();
  window.chosen_link = std::move(*attached);
  window.chosen_element.reset();
  window.confirm_detach = false;
}

}  // namespace

// Has to be called in every frame, also with the window closed: Esc, the pick and the outline of
// the shown element are handled before the check of window.open.
void links_window_ui(LinksWindowState& window, AppServices& services) {
  links::LiveLinks& live = bind_live_links(window, services);
  // Esc ends the wait for a click on a linked element's edge.
  View3dState& view3d_state = services.view3d_state();
  if (view3d_state.linked_pick_for && ImGui::IsKeyPressed(ImGuiKey_Escape, false)) {
    view3d_state.linked_pick_for.reset();
    services.set_status({});
  }
  follow_shown_linked_element(window, services);
  if (!window.open) return;
  // The chosen link stays chosen while it exists: a new host, a reload or
  // a detach in another window gives the first link instead.
  if (!window.chosen_link || !live.links.contains(*window.chosen_link))
    choose_first_link(window, live);
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // The pivot of one half puts the window's own middle on the viewport's centre. Position and size
  // are set only when the window appears, so the user can move and resize it afterwards.
  ImGui::SetNextWindowPos(
      {viewport->Pos.x + viewport->Size.x / 2, viewport->Pos.y + viewport->Size.y / 2},
      ImGuiCond_Appearing, {0.5f, 0.5f});
  ImGui::SetNextWindowSize({620, 440}, ImGuiCond_Appearing);
  // ImGui takes the window's id from the part after "###", so a title in another language still
  // means the same window.
  const std::string title = std::string(tr("Связанные файлы Revit")) + "###local_rvt_links";
  // Run only after ImGui::End: a detach or a reload changes live.links, to whose entries the
  // drawing code holds references.
  std::optional<LinkAction> action;
  if (ImGui::Begin(title.c_str(), &window.open, ImGuiWindowFlags_NoSavedSettings))
    window_body_ui(
        live, window,
        services.view3d_state().linked_edges && services.view3d_state().linked_edges->boxes_only(),
        action);
  // End is due even when Begin returned false, as it does for a collapsed window.
  ImGui::End();
  // The readings wake the window as they move on, so the progress shown
  // follows them without a timer.
  if (action) run_link_action(window, services, *action);
}

}  // namespace dorvek
