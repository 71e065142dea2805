#pragma once

// The wall-to-grid lock panel of one wall: the grids it can be locked to
// with both faces' offsets, the chosen grid, face and offset applied as a
// lock, and for a locked wall the move of its grid and the removal of the
// lock. A small floating window "Связь грани стены с осью в DORVEK"
// (identity "wall_grid_lock"), redrawn every frame; the lock operations
// themselves are the model's, and their refusals show in the window as
// they return them.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "src/app/grid_lock_options/wall_grid_lock_options.hpp"
#include "src/model/model_fwd.hpp"

namespace dorvek {

// What a frame's click in the panel asks for.
enum class WallGridLockChoice : std::uint8_t {
  Apply = 0,  // lock the chosen face to the chosen grid at the offset
  Move = 1,   // move the locked grid (and its walls) by `move_mm`
  Clear = 2,  // remove the lock, the wall where it is
  None = 0xFF,
};

// The open panel: its state and the document it was built for, compared
// by identity with the open one (another document closes it).
struct WallGridLockWindow {
  WallGridLockDialog dialog;
  const Model* document = nullptr;
};

// The panel's state for the wall, measured against every grid of the model.
WallGridLockDialog list_wall_grid_lock_options(const Model& model, ElementId wall);

// "Связь с осью" on the selection: a panel for the one selected element
// when it is a wall or has a lock (an open panel is replaced), or the
// status text that says what to select (and no panel).
std::optional<std::string> open_wall_grid_lock(std::optional<WallGridLockWindow>& window,
                                               const Model* model,
                                               const std::set<std::int64_t>& selection);

// The panel's content, top to bottom, `width` points wide; returns what was
// clicked. Choosing another grid or face puts that face's measured offset
// in the field and clears the last refusal.
WallGridLockChoice draw_wall_grid_lock(WallGridLockDialog& state, float width, const Model& model);

// Carries the choice out on the model; its refusal text, or none.
std::optional<std::string> apply_wall_grid_lock_choice(const WallGridLockDialog& state,
                                                       Model& model, WallGridLockChoice choice);

// Where the window first shows on a screen of (left, top, right, bottom),
// and how wide its content is on a screen that wide.
std::array<float, 2> wall_grid_lock_default_position(float left, float top, float right,
                                                     float bottom);
float wall_grid_lock_content_width(float screen_width);

// Keeps a change of the open model for later and says true (while the
// window's save runs), or says false: the caller makes it now.
using HoldModelChange = std::function<bool(std::move_only_function<void()>)>;

// One frame of the window: closed (the state dropped) without a model,
// for another document or once its wall is gone; rebuilt when the model
// changed since; a click carried out (through `hold`, when given), after
// which the state is rebuilt on success or shows the refusal; the close box
// drops the state. `window` must outlive a change `hold` keeps.
void wall_grid_lock_window_ui(std::optional<WallGridLockWindow>& window, Model* model,
                              const HoldModelChange& hold = {});

}  // namespace dorvek
