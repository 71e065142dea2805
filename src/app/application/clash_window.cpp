// The clash window in the editor: its container (floating window, right
// side panel or phone sheet), its opening, and the requests its panel hands
// back each frame, carried out on the 3D view: focus on a clash, select or
// isolate its pair, and give back the view from before the first of them.

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <glm/glm.hpp>
#include <imgui.h>

#include "src/app/application/app.hpp"
#include "src/app/application/clash_session.hpp"
#include "src/app/clash_window/clash_panel.hpp"
#include "src/app/clashes/clash_check.hpp"
#include "src/app/clashes/clash_focus.hpp"
#include "src/app/clashes/clash_window_geometry.hpp"
#include "src/app/cloud_panel/cloud_panel.hpp"
#include "src/app/views/views_state.hpp"
#include "src/i18n/tr.hpp"
#include "src/log/log.hpp"
#include "src/ui/icon.hpp"
#include "src/ui/shell_colours.hpp"
#include "src/view3d/camera_framing.hpp"

namespace dorvek {

namespace {

// The camera in a debug line: what the window checks compare between the
// saved and the restored view (floats written in full).
std::string camera_text(const View3d& camera) {
  // Nine significant digits are enough to tell any two floats apart, so two equal lines mean equal
  // cameras.
  return fmt::format("target {:.9g} {:.9g} {:.9g} yaw {:.9g} pitch {:.9g} distance {:.9g}",
                     camera.target.x, camera.target.y, camera.target.z, camera.yaw, camera.pitch,
                     camera.distance);
}

using shell_colour::rgb;

// The frame the sheet, the side panel and the opening strip share.
constexpr ImU32 kPanelFill = rgb(0xF0, 0xF3, 0xF5);
constexpr ImU32 kPanelBorder = rgb(0xC5, 0xCF, 0xD6);
constexpr ImU32 kStripHover = rgb(0xD2, 0xE6, 0xF5);
constexpr ImU32 kStripIcon = rgb(0x24, 0x33, 0x3F);
// The button's 22 points, 7 of padding on either side and the 1-point border twice: 22 + 14 + 2 =
// 38. A change to the padding or the button has to be carried over here.
constexpr float kStripWidth = 38;
constexpr float kStripButton = 22;
// The phone sheet's controls take a finger.
constexpr float kSheetControlHeight = 38;

// The shared frame for the next window: fill, a 1-point border, square
// corners, 7 points left and right and 4 points top and bottom. Pushed
// before its ImGui::Begin, popped right after (the frame is drawn there).
void push_clash_frame() {
  // Two colours and three style variables; pop_clash_frame takes back exactly these counts, so an
  // entry added here needs its count raised there.
  ImGui::PushStyleColor(ImGuiCol_WindowBg, kPanelFill);
  ImGui::PushStyleColor(ImGuiCol_Border, kPanelBorder);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(7, 4));
}
void pop_clash_frame() {
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
}

}  // namespace

// Opens the window on an up-to-date state: the review state is created if this is the first time
// and brought in line with the model before the open flag is set. The status line changes only if
// that left a note.
void App::open_clash_window() {
  if (!model) return;
  // One side panel at a time: the analysis panel and its point measuring
  // give way.
  cloud_panel->open = false;
  cloud_panel->point_measure = false;
  if (!clashes) clashes = std::make_shared<ClashReviewState>();
  if (const std::optional<std::string> note = sync_with_model(*clashes, *model)) status = *note;
  clashes->open = true;
}

// Called after each change of the selected pair. For the pair 412 and 397, element 412 goes to the
// third set (red) and 397 to the first (green). With the option off, colours left by an earlier
// pair are cleared.
void App::highlight_clash_pair(std::int64_t a, std::int64_t b) {
  View3dState& state = views->view3d_state;
  // Element A red, B green: the view's third and first sets.
  if (clashes && clashes->highlight_pair)
    state.set_highlight_sets({b}, {}, {a});
  else
    state.clear_highlight_sets();
}

// Keeps the view only the first time. Stepping from clash to clash calls this again and again, and
// a later save would overwrite the user's own view with one already moved by the window.
// restore_clash_view empties the slot for the next round.
void App::save_view_for_clash() {
  if (!clashes || clash_session->saved_view) return;
  const std::optional<ViewRef> tab = active_view();
  SavedClashView saved;
  saved.camera = views->view3d;
  // With no view active, the current 3D view stands in as the one to return to.
  saved.tab = tab.value_or(views->current_3d_view);
  // Looks the entry up without creating it; a view that has none is saved with nothing hidden.
  if (const auto display = views->per_view_display.find(views->current_3d_view);
      display != views->per_view_display.end())
    saved.hidden = display->second.hidden;
  clash_session->saved_view = std::move(saved);
  log_debug("clash view saved: {}", camera_text(views->view3d));
}

// The revision goes up on each call, even when the ids are the ones already selected.
void App::replace_selection_with(std::span<const std::int64_t> ids) {
  selection.clear();
  selection.insert(ids.begin(), ids.end());
  ++selection_revision;
}

// Selects and colours the pair, aims the 3D camera at the clash and brings that view to the front.
// In the box mode it also cuts the model down to the surroundings. Returns false when nothing was
// shown, which run_clash_action uses to decide whether the phone sheet may close.
bool App::focus_clash(const quelmar::ClashHit& hit, bool in_box) {
  if (!model) return false;
  // The ids the model still has, each once: a hit whose two ids are equal gives one entry.
  std::vector<std::int64_t> present;
  for (const std::int64_t id : {hit.a, hit.b})
    if (model->element(id) && std::ranges::find(present, id) == present.end())
      present.push_back(id);
  // Checked before the view is saved, so a stale clash changes nothing but the status line.
  if (present.empty()) {
    status = std::string(
        tr("Элементы коллизии отсутствуют в текущей модели. Запустите проверку снова."));
    return false;
  }
  // Has to come before the camera is touched below, or the moved camera would be what gets saved.
  save_view_for_clash();
  replace_selection_with(present);
  highlight_clash_pair(hit.a, hit.b);
  View3dState& state = views->view3d_state;
  View3d& camera = views->view3d;
  const glm::vec3 point = state.to_scene(
      std::array<double, 3>{hit.fields.point[0], hit.fields.point[1], hit.fields.point[2]});
  double reach = 16.4042;
  if (in_box) {
    const double margin =
        clash_box_margin_ft(clashes ? std::optional<float>(clashes->box_margin_m) : std::nullopt);
    const ClashFocusBox box = clash_focus_box(hit, margin);
    const glm::vec3 lo = state.to_scene(std::array<double, 3>{box.min[0], box.min[1], box.min[2]});
    const glm::vec3 hi = state.to_scene(std::array<double, 3>{box.max[0], box.max[1], box.max[2]});
    SectionBox section;
    // The box is held as a centre with corners relative to it. From (2, 0, 0) and (6, 4, 2) come
    // the centre (4, 2, 1) and the corners (-2, -2, -1) and (2, 2, 1).
    section.centre = (lo + hi) * 0.5f;
    section.min = lo - section.centre;
    section.max = hi - section.centre;
    camera.section_box = section;
    reach = clash_box_camera_distance(box, camera.distance);
  } else {
    // A section box that leaves the clash out would hide what the user
    // asked to see.
    if (camera.section_box) {
      // Carries the clash point into the section box's own cube, where inside means 0 to 1 on each
      // axis. A point at (0.5, 1.2, 0.3) is outside on the second axis, so the box goes. The test
      // is written as "not within", so that a NaN, which fails both comparisons, removes the box
      // as well.
      const glm::vec4 cube = camera.section_box->clip_matrix() * glm::vec4(point, 1.0f);
      for (int axis = 0; axis < 3; ++axis)
        if (!(cube[axis] >= 0.0f && cube[axis] <= 1.0f)) {
          camera.section_box.reset();
          break;
        }
    }
    // Frames the selected elements first; the target and distance set after it then centre the
    // view on the clash point itself.
    if (scene) zoom_to_selection(state, camera, *scene, selection);
  }
  // A point with a broken coordinate leaves the target where it was, as a NaN there would spoil
  // the whole camera.
  if (std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z))
    camera.target = point;
  // Only ever brings the camera closer: with a reach of 16.4042 a distance of 40 becomes 16.4042
  // and one of 10 stays. NaN needs its own case because std::min would hand it back, every
  // comparison with it being false.
  camera.distance = std::isnan(camera.distance)
                        ? static_cast<float>(reach)
                        : std::min(camera.distance, static_cast<float>(reach));
  activate_tool(Tool{ToolKind::Select});
  open_view(views->current_3d_view);
  status = tr_format("Коллизия #{0} ↔ #{1}{2}", hit.a, hit.b,
                     in_box ? std::string(tr(" в 3D-боксе")) : std::string());
  return true;
}

// Leaves the camera and the hidden elements alone, so no view is saved here and there is nothing
// to restore afterwards.
void App::select_clash_pair(const quelmar::ClashHit& hit) {
  if (!model) return;
  std::vector<std::int64_t> present;
  for (const std::int64_t id : {hit.a, hit.b})
    if (model->element(id) && std::ranges::find(present, id) == present.end())
      present.push_back(id);
  if (present.empty()) {
    status = tr_format("Элементы #{0} и #{1} не найдены в текущей модели.", hit.a, hit.b);
    return;
  }
  replace_selection_with(present);
  highlight_clash_pair(hit.a, hit.b);
  status = tr_format("Выделена пара коллизии #{0} (красный) ↔ #{1} (зелёный)", hit.a, hit.b);
}

// Hides every element of the model except the pair. One of the two being present is enough to go
// on.
void App::isolate_clash_pair(const quelmar::ClashHit& hit) {
  if (!model) return;
  if (!model->element(hit.a) && !model->element(hit.b)) {
    status = std::string(tr("Элементы коллизии отсутствуют в текущей модели."));
    return;
  }
  std::unordered_set<std::int64_t> others;
  for (const auto& [id, element] : model->elements)
    if (id != hit.a && id != hit.b) others.insert(id);
  // Must precede the next line, which replaces the hidden set that the save copies.
  save_view_for_clash();
  views->per_view_display[views->current_3d_view].hidden = std::move(others);
  const std::int64_t pair[] = {hit.a, hit.b};
  replace_selection_with(pair);
  highlight_clash_pair(hit.a, hit.b);
  // A box left from an earlier focus could cut away part of the pair.
  views->view3d.section_box.reset();
  // Frames whatever is selected, so the selection has to be replaced before this.
  if (scene) zoom_to_selection(views->view3d_state, views->view3d, *scene, selection);
  open_view(views->current_3d_view);
  // Remembered so that the panel offers to restore the view; restore_clash_view clears it.
  if (clashes) clashes->isolated_pair = std::pair{hit.a, hit.b};
  status =
      tr_format("Изолирована пара коллизии #{0} ↔ #{1} (нажмите «Восстановить вид» для возврата)",
                hit.a, hit.b);
}

// With a saved view, puts back the camera, the hidden elements and the tab. Without one, it only
// removes the section box and shows all elements of the current 3D view again, leaving the camera
// where it is.
void App::restore_clash_view() {
  views->view3d_state.clear_highlight_sets();
  std::optional<SavedClashView> saved = std::move(clash_session->saved_view);
  // Moving out of an optional leaves it holding a moved-from value, not empty. Without the reset,
  // save_view_for_clash would take a view as still saved and the next one would never be kept.
  clash_session->saved_view.reset();
  if (clashes) clashes->isolated_pair.reset();
  if (saved && clashes) {
    views->view3d = saved->camera;
    log_debug("clash view restored: {}", camera_text(views->view3d));
    views->per_view_display[views->current_3d_view].hidden = std::move(saved->hidden);
    ++selection_revision;
    // The tab may be another kind of view, such as the plan that was open when the first clash was
    // clicked.
    open_view(saved->tab);
    status = std::string(tr("Исходный 3D-вид восстановлен."));
    return;
  }
  views->view3d.section_box.reset();
  if (const auto display = views->per_view_display.find(views->current_3d_view);
      display != views->per_view_display.end()) {
    display->second.hidden.clear();
    ++selection_revision;
  }
  status = std::string(tr("Срез и временная изоляция сброшены."));
}

void App::run_clash_action(const ClashPanelAction& action) {
  switch (action.kind) {
    case ClashPanelAction::Kind::Focus:
      // The focus runs first, whatever the device. On a phone the sheet then closes so that the 3D
      // view can be seen, but stays open if the clash could not be shown.
      if (focus_clash(action.hit, action.in_box) && layout.device_class == DeviceClass::Phone &&
          clashes)
        clashes->open = false;
      break;
    case ClashPanelAction::Kind::SelectPair: select_clash_pair(action.hit); break;
    case ClashPanelAction::Kind::IsolatePair: isolate_clash_pair(action.hit); break;
    case ClashPanelAction::Kind::RestoreView: restore_clash_view(); break;
    case ClashPanelAction::Kind::RunCheck: start_clash_check(); break;
    case ClashPanelAction::Kind::StopCheck:
      if (clash_session->check_job) {
        clash_session->check_job.cancel();
        // Dropping the handle at once lets a new check start, since start_clash_check refuses
        // while one is held.
        clash_session->check_job.reset();
        status = std::string(tr("Проверка коллизий остановлена."));
      }
      break;
    // The remaining kinds are the report menu's; those it does not know it ignores.
    default: clash_report_action(action.kind); break;
  }
}

namespace {

// The narrow strip with the clash button while the window is closed.
// Returns whether its button was clicked.
bool clash_opening_strip() {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const float right = viewport->Pos.x + viewport->Size.x;
  const ImVec2 padding(7, 4);
  // Halfway down the right edge: clear of the ribbon's buttons and of the
  // view cube in the 3D view's upper corner.
  const float height = kStripButton + 2 * padding.y + 2;
  // Pinned to the right edge and centred in height: the strip is 22 + 8 + 2 = 32 tall, so in a
  // viewport of 1000 it starts 484 down.
  ImGui::SetNextWindowPos(
      ImVec2(right - kStripWidth, viewport->Pos.y + std::round((viewport->Size.y - height) / 2)));
  ImGui::SetNextWindowSize(ImVec2(kStripWidth, height));
  push_clash_frame();
  ImGui::Begin("##clash tab", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoScrollbar |
                   ImGuiWindowFlags_NoSavedSettings);
  pop_clash_frame();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 size(kStripButton, kStripButton);
  // Takes only the click and the hover; the look is drawn by hand, with the hover fill before the
  // icon so that it lies beneath.
  const bool clicked = ImGui::InvisibleButton("clash tab button", size);
  ImDrawList& draw = *ImGui::GetWindowDrawList();
  const ImVec2 to(at.x + size.x, at.y + size.y);
  if (ImGui::IsItemHovered()) {
    draw.AddRectFilled(at, to, kStripHover, 2.0f);
    ImGui::SetTooltip("%s", tr_text("Коллизии (Navisworks-инспектор)"));
  }
  paint_icon(draw, ImVec2(at.x + 3, at.y + 3), ImVec2(to.x - 3, to.y - 3), Icon::Clash, kStripIcon);
  ImGui::End();
  return clicked;
}

}  // namespace

// Runs once a frame. Closed, it offers the strip, though not on a phone; open, it draws the same
// panel content in one of three containers and carries out at most one request.
void App::clash_window_ui() {
  if (!model) return;
  if (!clashes || !clashes->open) {
    if (layout.device_class != DeviceClass::Phone && clash_opening_strip()) open_clash_window();
    return;
  }
  if (const std::optional<std::string> note = sync_with_model(*clashes, *model)) status = *note;
  ClashReviewState& state = *clashes;
  ClashPanelFlags flags;
  // Either is reason enough to offer a way back: a saved view, or a pair still isolated.
  flags.view_restorable = clash_session->saved_view.has_value() || state.isolated_pair.has_value();
  flags.report_menu = file_dialogs != nullptr;
  if (clash_session->check_job) flags.check_percent = clash_session->check_job.progress();
  // Only gathered while the panel is drawn and carried out at the very end, when the window is
  // closed off and the styles are popped: a request may close the window or change the state the
  // panel is reading.
  std::optional<ClashPanelAction> action;
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const float W = viewport->Size.x;
  const float H = viewport->Size.y;
  const float top = viewport->Pos.y;
  const float right = viewport->Pos.x + W;
  const float bottom = top + H;
  if (layout.device_class == DeviceClass::Phone) {
    flags.compact = true;
    const float h = clash_sheet_height(H);
    ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x, bottom - h));
    ImGui::SetNextWindowSize(ImVec2(W, h));
    push_clash_frame();
    ImGui::Begin("##clash sheet", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoCollapse);
    pop_clash_frame();
    // Controls a finger can hit: the frame padding grows until a one-line
    // control stands 38 points tall.
    const ImGuiStyle& style = ImGui::GetStyle();
    // With a 13-point font the padding is (38 - 13) / 2 = 12.5 above and below, which makes 38 in
    // all. A style whose padding is larger already keeps it.
    const float pad_y =
        std::max(style.FramePadding.y, (kSheetControlHeight - ImGui::GetFontSize()) / 2.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(style.FramePadding.x, pad_y));
    action = clash_panel_content(state, *model, flags);
    ImGui::PopStyleVar();
    ImGui::End();
  } else if (state.floating) {
    // A little over half the viewport, held to 690 to 860 and then to the space left beside the
    // margins. At a width of 1500 this gives 840; at 600 the lower bound of 690 is cut to 568.
    float w = std::min(std::max(0.56f * W, 690.0f), 860.0f);
    w = std::min(w, std::max(W - 32.0f, 420.0f));
    const float h = std::min(std::max(H - 120.0f, 440.0f), 660.0f);
    const float x = std::max(right - w - 16.0f, 16.0f);
    // 80 below the top if the window fits there, otherwise higher up: in a viewport of 500 that
    // starts at 0 it is 440 tall and begins at 44.
    const float y = std::min(top + 80.0f, std::max(bottom - h - 16.0f, 16.0f));
    // Position and size are given only when the window appears, so the user's own moving and
    // resizing last while it stays open.
    ImGui::SetNextWindowPos(ImVec2(x, y), ImGuiCond_Appearing);
    ImGui::SetNextWindowSize(ImVec2(w, h), ImGuiCond_Appearing);
    ImGui::SetNextWindowSizeConstraints(ImVec2(420, 340), ImVec2(FLT_MAX, FLT_MAX));
    bool keep = true;
    flags.in_window = true;
    // ImGui takes the window's identity from the part after "###" alone, so a title in another
    // language still belongs to the same window.
    const std::string title =
        std::string(tr("Коллизии — Инспектор DORVEK")) + "###dorvek_clash_studio_window";
    if (ImGui::Begin(title.c_str(), &keep, ImGuiWindowFlags_NoCollapse))
      action = clash_panel_content(state, *model, flags);
    // ImGui wants End even when Begin returned false, so it stands outside the condition.
    ImGui::End();
    // The title bar's close button clears keep; the state is closed only after the window has been
    // finished.
    if (!keep) state.open = false;
  } else {
    // The widest the side panel may be dragged. At a viewport width of 1000 it is 540 and the
    // panel appears 420 wide; at 500 it is held to 320 and the panel appears at that width.
    const float p = std::clamp(0.54f * W, 320.0f, 620.0f);
    const float w = std::min(p, 420.0f);
    ImGui::SetNextWindowPos(ImVec2(right - w, top + 80.0f), ImGuiCond_Appearing);
    ImGui::SetNextWindowSize(ImVec2(w, H - 120.0f), ImGuiCond_Appearing);
    ImGui::SetNextWindowSizeConstraints(ImVec2(std::min(p, 300.0f), 200), ImVec2(p, FLT_MAX));
    push_clash_frame();
    ImGui::Begin("##clash inspector", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse);
    pop_clash_frame();
    action = clash_panel_content(state, *model, flags);
    ImGui::End();
  }
  if (action) run_clash_action(*action);
}

}  // namespace dorvek
