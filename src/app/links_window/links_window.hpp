#pragma once

// The window "Связанные файлы Revit": the Revit files linked to the open
// saved project, each with its state (read, being read and how far, failed
// and why), attached through the desktop's open dialog, read again,
// re-pointed to another release, detached; the elements of the chosen link
// with what changed at its last reading, searched, and shown on the 3D view.
// The links themselves and their registry are the linked-models area's; the
// window only draws them and turns clicks into actions, carried out after it
// is drawn.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "src/app/services/app_services.hpp"

namespace dorvek {

namespace links {
struct LiveLinks;
}

struct LinksWindowState {
  // The links of the open saved project (other Revit files read alongside
  // it), bound to its path every frame (`bind_live_links`); made on first
  // use.
  std::shared_ptr<links::LiveLinks> live;
  bool open = false;
  // The link the window shows (in the link list) and the element chosen in
  // its element list; both survive closing the window.
  std::optional<std::string> chosen_link;
  std::optional<std::int64_t> chosen_element;
  bool confirm_detach = false;
  std::string search;
  bool changed_only = false;
  // The outcome of the last action, shown in the window; none after one
  // that succeeded.
  std::optional<std::string> message;
  // The open dialog of an attach or a re-point while it is shown.
  JobHandle pick;
  // The selection's revision when a linked element was last shown: a later
  // pick of the host's elements takes the linked one out of the selection.
  std::uint64_t shown_at_selection = 0;
  // The links' drawn generation the views were last given, and the edges
  // given (compared by address only: the views may have been reset since).
  std::uint64_t drawn_generation = 0;
  bool drawn_once = false;
  const void* drawn_edges = nullptr;
};

// What a click in the window asks for (at most one per frame).
struct LinkAction {
  enum class Kind : std::uint8_t {
    Attach,
    Refresh,
    Repoint,
    Detach,
    ReloadList,
    ShowElement,
    PickOnView
  };
  Kind kind = Kind::Attach;
  std::string link_id;
  std::int64_t element = 0;
  bool comment = false;  // ShowElement: start a review comment on it too
};

// The links of the open model's saved file: made on first use, bound again
// when the open model's path is another one (its registry read and every
// link read anew), emptied when no saved model is open. Cheap when nothing
// changed: one path compared.
links::LiveLinks& bind_live_links(LinksWindowState& window, AppServices& services);

// Carries an action out; its refusal becomes the window's message. Attach
// and Repoint show the open dialog for Revit projects, whose answer the
// window's job poll takes: the chosen file attached as a new link or as the
// link's new release; a cancel does nothing.
void run_link_action(LinksWindowState& window, AppServices& services, const LinkAction& action);

// Keeps the 3D view's outline on the shown linked element: dropped when
// the user picks the host's elements, when the link is detached or read
// again without it. Gives the views the edges of the shown links whenever
// they change, and takes the element a click on the 3D view picked.
void follow_shown_linked_element(LinksWindowState& window, AppServices& services);

// Shows an element of a link: it becomes the one selected (the host's
// selection is cleared) and its box is outlined on the 3D views; with
// `move_view` the 3D view comes to the front framed on it and the window
// closes. The refusal when it cannot be shown, changing nothing.
[[nodiscard]] std::optional<std::string> show_linked_element(LinksWindowState& window,
                                                             AppServices& services,
                                                             const std::string& link_id,
                                                             std::int64_t source_element_id,
                                                             bool move_view);

// Every frame: binds the links to the open model, draws the window while it is open and carries out
// what was clicked.
void links_window_ui(LinksWindowState& window, AppServices& services);

}  // namespace dorvek
