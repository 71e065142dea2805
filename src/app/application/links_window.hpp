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

namespace dorvek {

struct App;
class FilePickJob;
namespace links {
struct LiveLinks;
}

struct LinksWindowState {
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
  // The open dialog of an attach (no link) or a re-point (that link).
  std::shared_ptr<FilePickJob> pick;
  std::optional<std::string> pick_for;
  // The selection's revision when a linked element was last shown: a later
  // pick of the host's elements takes the linked one out of the selection.
  std::uint64_t shown_at_selection = 0;
};

// What a click in the window asks for (at most one per frame).
struct LinkAction {
  enum class Kind : std::uint8_t { Attach, Refresh, Repoint, Detach, ReloadList, ShowElement };
  Kind kind = Kind::Attach;
  std::string link_id;
  std::int64_t element = 0;
};

// The window's state, made on first use.
LinksWindowState& links_window_state(App& app);

// The links of the open model's saved file: made on first use, bound again
// when the open model's path is another one (its registry read and every
// link read anew), emptied when no saved model is open. Cheap when nothing
// changed: one path compared.
links::LiveLinks& bind_live_links(App& app);

// Carries an action out; its refusal becomes the window's message. Attach
// and Repoint show the open dialog for Revit projects, whose answer
// `poll_links_window` takes.
void run_link_action(App& app, const LinkAction& action);
// Takes the open dialog's answer: the chosen file attached as a new link or
// as the link's new release; a cancel does nothing.
void poll_links_window(App& app);

// Keeps the 3D view's outline on the shown linked element: dropped when
// the user picks the host's elements, when the link is detached or read
// again without it.
void follow_shown_linked_element(App& app);

// Every frame: binds the links to the open model, takes the dialog's answer,
// draws the window while it is open and carries out what was clicked.
void links_window_ui(App& app);

}  // namespace dorvek
