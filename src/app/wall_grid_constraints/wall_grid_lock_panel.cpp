/*
 * Draws and runs a small ImGui window that locks one face of a wall to a grid at a given offset.
 * open_wall_grid_lock fills an optional slot with a measured state; wall_grid_lock_window_ui then
 * runs once a frame, drops or re-measures that state when the model no longer matches it, draws
 * it, and passes a click to apply_wall_grid_lock_choice. Drawing edits only the dialog state and
 * returns a choice, so the model changes after the window is finished, at once or when the
 * caller's hold runs it. The model's revision number tells whether the measured offsets still
 * apply.
 */
#include "src/app/wall_grid_constraints/wall_grid_lock_panel.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>
#include <imgui.h>

#include "src/app/wall_grid_constraints/wall_grid_lock_rows.hpp"
#include "src/i18n/tr.hpp"
#include "src/log/log.hpp"
#include "src/model/wall_grid_edits.hpp"
#include "src/ui/drawable_text.hpp"

namespace dorvek {
namespace {

constexpr ImU32 kMuted = IM_COL32(96, 108, 118, 255);
constexpr ImU32 kRefusal = IM_COL32(176, 38, 38, 255);

// The listing's view of the open model.
class OpenModelGrids final : public WallGridModel {
 public:
  // Keeps a reference, so the adapter must not outlive the model; here it is only a temporary for
  // the length of one listing call.
  explicit OpenModelGrids(const Model& model) : model_(model) {}
  std::vector<std::string> grid_labels() const override {
    std::vector<std::string> labels;
    labels.reserve(model_.grids.size());
    for (const GridLine& grid : model_.grids) labels.push_back(grid.label);
    return labels;
  }
  std::expected<double, std::string> inspect_wall_grid(std::int64_t wall, std::string_view grid,
                                                       int face) const override {
    auto faces = dorvek::inspect_wall_grid(model_, wall, grid, face);
    if (!faces) return std::unexpected(std::move(faces.error()));
    // One inspection yields both offsets; a negative face picks the minus one, and zero counts as
    // plus.
    return face < 0 ? faces->minus_face_offset_mm : faces->plus_face_offset_mm;
  }
  std::optional<WallGridLock> lock_of_wall(std::int64_t wall) const override {
    return wall_grid_lock(model_, wall);
  }
  std::uint64_t revision() const override { return model_.revision; }

 private:
  const Model& model_;
};

// The text goes through "%s" because TextWrapped takes a format string: a percent sign in a grid
// label or a refusal must not be read as a conversion.
void wrapped(std::string_view text, ImU32 colour) {
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::TextWrapped("%s", drawable_text(text).c_str());
  ImGui::PopStyleColor();
}

// A normal's component with its sign and three decimals; a component that
// would print as a signed zero prints as zero.
std::string component(double value) {
  return fmt::format("{:+.3f}", std::abs(value) < 5e-4 ? 0.0 : value);
}

// The face whose offset is nearer the grid: the minus face on a tie.
std::int8_t nearer_face(const GridLockOption& option) {
  // Offsets are signed, so their sizes are compared: 533.4 for the minus face and 685.8 for the
  // plus face give -1.
  return std::abs(option.plus_face_offset_mm) < std::abs(option.minus_face_offset_mm) ? 1 : -1;
}

}  // namespace

WallGridLockDialog list_wall_grid_lock_options(const Model& model, ElementId wall) {
  return list_wall_grid_lock_options(OpenModelGrids(model), wall);
}

std::optional<std::string> open_wall_grid_lock(std::optional<WallGridLockWindow>& window,
                                               const Model* model,
                                               const std::set<std::int64_t>& selection) {
  // Cleared first, so a selection that does not qualify also closes the panel that was open.
  window.reset();
  if (model != nullptr && selection.size() == 1) {
    const ElementId id = *selection.begin();
    const Element* element = model->element(id);
    // The prefix test also accepts longer class names such as IFCWALLSTANDARDCASE. An element of
    // another class still gets the panel if it holds a lock, so that the lock can be removed.
    if ((element != nullptr && element->ifc.starts_with("IFCWALL")) ||
        model->wall_grid.locks.contains(id)) {
      window = WallGridLockWindow{list_wall_grid_lock_options(*model, id), model};
      const WallGridLockDialog& dialog = window->dialog;
      log_info("wall-grid lock window for wall {}: {} grids offered{}", id, dialog.options.size(),
               dialog.error ? ", reason: " + *dialog.error : "");
      return std::nullopt;
    }
  }
  return std::string(tr("Выберите одну прямую стену."));
}

WallGridLockChoice draw_wall_grid_lock(WallGridLockDialog& state, float width, const Model& model) {
  WallGridLockChoice choice = WallGridLockChoice::None;
  ImGui::PushItemWidth(width);
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  // Holds the content at its width whatever the rows below take.
  ImGui::Dummy({width, 0});

  ImGui::TextUnformatted(tr_format("Стена #{0}", state.wall_id).c_str());
  // Read from the model every frame rather than from the dialog, so the lock rows show what the
  // model holds now.
  const std::optional<WallGridLock> lock = wall_grid_lock(model, state.wall_id);
  if (lock) {
    ImGui::TextUnformatted(drawable_text(tr_format("Связь DORVEK · ось {0} · {1} мм", lock->grid,
                                                   fmt::format("{:.2f}", lock->offset_mm)))
                               .c_str());
    wrapped(tr("После «Сохранить как» в Revit геометрия сохраняется. Связь с осью нужно задать "
               "заново в DORVEK."),
            kMuted);
  }
  ImGui::Separator();

  if (!state.options.empty()) {
    // Keeps the index valid for the accesses below; size() - 1 cannot wrap because the list is not
    // empty here.
    state.selected = std::min(state.selected, state.options.size() - 1);
    bool changed = false;
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(tr_text("Ось"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-1);
    const std::string preview = drawable_text(state.options[state.selected].grid);
    if (ImGui::BeginCombo("##grid", preview.c_str())) {
      if (wall_grid_list_items(state.options, state.selected)) {
        // The face chosen for the previous grid may be the far one for this grid, so it is picked
        // anew.
        state.face = nearer_face(state.options[state.selected]);
        changed = true;
      }
      ImGui::EndCombo();
    }
    // The row is called on the left of ||, so it is drawn even when the grid has just changed; the
    // other way round, short-circuiting would leave it out for that frame.
    changed = wall_grid_face_row(state.face) || changed;
    const GridLockOption& chosen = state.options[state.selected];
    if (changed) {
      // Only a change of grid or face overwrites the field, so a typed offset survives the
      // following frames. Going from the minus to the plus face in the example above replaces
      // 533.4 with 685.8.
      state.offset_mm = state.face < 0 ? chosen.minus_face_offset_mm : chosen.plus_face_offset_mm;
      state.message.reset();
    }
    if (auto grid = find_native_grid(model, chosen.grid))
      if (const auto normal = grid_positive_normal(*grid->record))
        ImGui::TextUnformatted(tr_format("Направление «+» · X {0}, Y {1}", component((*normal)[0]),
                                         component((*normal)[1]))
                                   .c_str());
    wall_grid_offset_row(state.offset_mm);
    if (ImGui::Button(tr_text("Применить"))) choice = WallGridLockChoice::Apply;
  } else {
    wrapped(state.error ? std::string_view(*state.error)
                        : tr("Для этой стены нет доступной параллельной оси."),
            kMuted);
  }

  // Stands outside the options branch: a locked wall can have its grid moved or its lock removed
  // even when no grid is offered.
  if (lock) {
    ImGui::Separator();
    bool move_requested = false;
    wall_grid_move_row(lock->grid, state.move_mm, move_requested);
    if (move_requested) choice = WallGridLockChoice::Move;
    if (ImGui::Button(tr_text("Снять связь"))) choice = WallGridLockChoice::Clear;
  }
  if (state.message) wrapped(*state.message, kRefusal);
  ImGui::PopTextWrapPos();
  ImGui::PopItemWidth();
  return choice;
}

std::optional<std::string> apply_wall_grid_lock_choice(const WallGridLockDialog& state,
                                                       Model& model, WallGridLockChoice choice) {
  // A default-constructed expected<void> holds success, so only a failed model operation yields a
  // refusal below.
  std::expected<void, std::string> done;
  switch (choice) {
    case WallGridLockChoice::Apply:
      // With no options, or an index past them, nothing is applied and no refusal is returned.
      if (state.selected >= state.options.size()) return std::nullopt;
      done = set_wall_grid_lock(model, state.wall_id, state.options[state.selected].grid,
                                state.face, state.offset_mm);
      break;
    case WallGridLockChoice::Move: {
      // The grid to move comes from the wall's current lock, not from the list selection, which
      // may name another grid. A held choice can run after the lock is gone, hence the check.
      const std::optional<WallGridLock> lock = wall_grid_lock(model, state.wall_id);
      if (!lock) return std::string(tr("Связь с осью отсутствует."));
      done = move_locked_grid(model, lock->grid, state.move_mm);
      break;
    }
    case WallGridLockChoice::Clear: done = clear_wall_grid_lock(model, state.wall_id); break;
    case WallGridLockChoice::None: return std::nullopt;
  }
  if (!done) return std::move(done.error());
  return std::nullopt;
}

std::array<float, 2> wall_grid_lock_default_position(float left, float top, float right,
                                                     float bottom) {
  // A 1920 by 1080 screen at the origin gives x = 1530 and y = min(237.6, 210) = 210. On one 300
  // wide, 300 - 390 is negative, so x stays 8 from the left edge.
  return {std::max(right - 390, left + 8), top + std::min(0.22f * (bottom - top), 210.0f)};
}

float wall_grid_lock_content_width(float screen_width) {
  // A screen 1000 wide gives 368, one 300 wide gives 268, and one 150 wide gives 160, the lower
  // bound.
  return std::clamp(screen_width - 32, 160.0f, 368.0f);
}

void wall_grid_lock_window_ui(std::optional<WallGridLockWindow>& slot, Model* model,
                              const HoldModelChange& hold) {
  if (!slot) return;
  // The state is taken out of the slot and put back only near the end, so each early return below
  // closes the panel.
  WallGridLockWindow window = std::move(*slot);
  slot.reset();
  if (model == nullptr || window.document != model ||
      model->element(window.dialog.wall_id) == nullptr)
    return;
  // An undo, an agent's call or another tool changed the model: the
  // choices and offsets are measured again.
  if (window.dialog.revision != model->revision)
    window.dialog = list_wall_grid_lock_options(*model, window.dialog.wall_id);

  const ImGuiViewport* screen = ImGui::GetMainViewport();
  const ImVec2 min = screen->Pos;
  const ImVec2 max{min.x + screen->Size.x, min.y + screen->Size.y};
  const auto [x, y] = wall_grid_lock_default_position(min.x, min.y, max.x, max.y);
  ImGui::SetNextWindowPos({x, y}, ImGuiCond_FirstUseEver);
  bool keep_open = true;
  WallGridLockChoice choice = WallGridLockChoice::None;
  // ImGui builds the window's identity from the part after "###", so position and state persist
  // when the translated title changes.
  const std::string title =
      drawable_text(tr("Связь грани стены с осью в DORVEK")) + "###wall_grid_lock";
  if (ImGui::Begin(title.c_str(), &keep_open,
                   ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize))
    choice =
        draw_wall_grid_lock(window.dialog, wall_grid_lock_content_width(screen->Size.x), *model);
  // ImGui requires End after every Begin, even one that returned false for a collapsed window.
  ImGui::End();
  if (!keep_open) return;
  // Must precede carry_out, which copies the dialog from the slot and later writes its result
  // there.
  slot = std::move(window);
  if (choice == WallGridLockChoice::None) return;

  // Run now, or once the window's save has written the model as it was.
  // The panel is looked up again then: it may have closed meanwhile.
  auto carry_out = [&slot, model, dialog = slot->dialog, choice] {
    // Works on the dialog as it was at the click; edits made in the panel while the change is held
    // do not alter it.
    std::optional<std::string> refused = apply_wall_grid_lock_choice(dialog, *model, choice);
    // For whoever reads the log beside the window (the window checks).
    if (refused)
      log_info("wall-grid lock choice {} for wall {} refused: {}", static_cast<int>(choice),
               dialog.wall_id, *refused);
    else
      log_info("wall-grid lock choice {} for wall {} done", static_cast<int>(choice),
               dialog.wall_id);
    if (!slot || slot->document != model || slot->dialog.wall_id != dialog.wall_id) return;
    // A refusal keeps the entered values for another try; success measures again, which also takes
    // up the new revision.
    if (refused)
      slot->dialog.message = std::move(refused);
    else
      slot->dialog = list_wall_grid_lock_options(*model, dialog.wall_id);
  };
  // hold receives a copy, so carry_out can still be called here when hold declines or is empty.
  if (!hold || !hold(carry_out)) carry_out();
}

}  // namespace dorvek
