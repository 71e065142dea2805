// The links of the open project as the window holds them, and a linked
// element shown on the 3D view: the linked model is not part of the scene,
// so the element's box is outlined over the picture and, when asked, the 3D
// view is framed on it.

#include <cmath>
#include <functional>

#include "src/app/links_window/board_link_reads.hpp"
#include "src/app/links_window/linked_element_target.hpp"
#include "src/app/links_window/links_window.hpp"
#include "src/i18n/tr.hpp"
#include "src/linked_models/link_view_edges.hpp"
#include "src/linked_models/live_links.hpp"
#include "src/view3d/camera_framing.hpp"
#include "src/view3d/view3d.hpp"
#include "src/view3d/view3d_state.hpp"

namespace dorvek {

namespace {

// The box (feet) of the shown linked element while its link still has it.
std::optional<ModelBox> shown_linked_box(const links::LiveLinks& live) {
  if (!live.shown) return std::nullopt;
  const auto link = live.links.find(live.shown->first);
  if (link == live.links.end() || !link->second.elements) return std::nullopt;
  const auto element = link->second.elements->find(live.shown->second);
  if (element == link->second.elements->end()) return std::nullopt;
  return ModelBox{element->second.min_ft, element->second.max_ft};
}

}  // namespace

links::LiveLinks& bind_live_links(LinksWindowState& window, AppServices& services) {
  if (!window.live) {
    window.live = std::make_shared<links::LiveLinks>();
    window.live->wake = services.frame_request();
    window.live->runner = board_link_reads(services.jobs());
  }
  links::LiveLinks& live = *window.live;
  // The same host is the same path component by component; nothing on disk
  // is looked at.
  const std::optional<std::filesystem::path> host = services.model_path();
  if (!host) {
    if (live.host_path) live.unbind();
  } else if (!live.host_path || *live.host_path != *host) {
    live.rebind(*host);
  }
  return live;
}

std::expected<LinkedElementAnchor, std::string> linked_element_target(
    const LinksWindowState& window, const std::optional<std::filesystem::path>& model_path,
    const std::string& link_id, std::int64_t source_element_id) {
  const std::optional<std::filesystem::path> links_host =
      window.live ? window.live->host_path : std::nullopt;
  if (model_path != links_host)
    return std::unexpected(
        std::string("The host model changed. Read the current RVT links again."));
  if (!window.live) return std::unexpected(std::string("Unknown link_id."));
  auto anchor = window.live->linked_element_anchor(link_id, source_element_id);
  if (!anchor) return std::unexpected(std::move(anchor.error()));
  if (!links::resolve_linked_element_bounds(*window.live, *anchor))
    return std::unexpected(std::string("Связанный элемент отсутствует."));
  return anchor;
}

std::optional<std::string> show_linked_element(LinksWindowState& window, AppServices& services,
                                               const std::string& link_id,
                                               std::int64_t source_element_id, bool move_view) {
  auto anchor = linked_element_target(window, services.model_path(), link_id, source_element_id);
  if (!anchor) return std::move(anchor.error());
  window.live->shown.emplace(link_id, source_element_id);
  // One selection at a time: the host's elements leave it, as a click on
  // a linked element in Revit leaves them.
  services.clear_selection();
  window.shown_at_selection = services.selection_revision();
  window.chosen_link = link_id;
  window.chosen_element = source_element_id;
  const ModelBox box = shown_linked_box(*window.live).value();
  View3dState& view3d_state = services.view3d_state();
  view3d_state.marked_box = box;
  services.set_status(tr_format("Элемент связи «{0}»: #{1} {2}", anchor->source_model,
                                source_element_id, anchor->name));
  if (!move_view) return std::nullopt;
  // The 3D view in front, framed on the element's box from the current
  // direction; a plan or a schedule in front gives way to the model's 3D
  // view.
  const std::optional<ViewRef> active = services.active_view();
  services.open_view(active && active->is_3d() ? *active : ViewRef::default_3d());
  const std::array<double, 3> centre{(box.min[0] + box.max[0]) / 2, (box.min[1] + box.max[1]) / 2,
                                     (box.min[2] + box.max[2]) / 2};
  const glm::vec3 target = view3d_state.to_scene(centre);
  if (std::isfinite(target.x) && std::isfinite(target.y) && std::isfinite(target.z)) {
    View3d& camera = services.camera_3d();
    camera.target = target;
    zoom_to_box(view3d_state, camera, box);
  }
  window.open = false;
  return std::nullopt;
}

void follow_shown_links(LinksWindowState& window, AppServices& services) {
  View3dState& view3d_state = services.view3d_state();
  const std::uint64_t generation = window.live ? window.live->drawn_generation : 0;
  if (!window.live) {
    view3d_state.linked_edges.reset();
    window.drawn_edges = nullptr;
  } else if (window.drawn_generation != generation || !window.drawn_once ||
             view3d_state.linked_edges.get() != window.drawn_edges) {
    // Also when the views' state was made anew (another model adopted).
    view3d_state.linked_edges = links::shown_link_edges(*window.live);
    window.drawn_generation = generation;
    window.drawn_once = true;
    window.drawn_edges = view3d_state.linked_edges.get();
    // The views of this frame are drawn already: ask for the frame that
    // shows the new edges, or a reading taken in a frame nobody woke (the
    // one after an input) would stay unseen until the next input.
    if (const std::function<void()> request = services.frame_request()) request();
  }
  // The element picked on the 3D view becomes the shown one; the view
  // stays where the user clicked.
  if (std::optional<LinkedEdgeHit> picked = std::move(view3d_state.linked_pick)) {
    view3d_state.linked_pick.reset();
    window.message =
        show_linked_element(window, services, picked->link_id, picked->element_id, false);
    if (window.message) {
      window.message = std::string(tr(*window.message));
      services.set_status(*window.message);
    }
  }
  // A pick waits only for a link that is still shown and read.
  if (view3d_state.linked_pick_for) {
    const links::LiveLink* link = nullptr;
    if (window.live)
      if (const auto found = window.live->links.find(*view3d_state.linked_pick_for);
          found != window.live->links.end())
        link = &found->second;
    if (!link || !link->shown || !link->elements) view3d_state.linked_pick_for.reset();
  }
}

void follow_shown_linked_element(LinksWindowState& window, AppServices& services) {
  follow_shown_links(window, services);
  std::optional<ModelBox> box;
  if (window.live && window.live->shown) {
    links::LiveLinks& live = *window.live;
    // Picking the host's own elements takes the linked one out of the
    // selection.
    if (services.selection_revision() != window.shown_at_selection && !services.selection_empty())
      live.shown.reset();
    else
      box = shown_linked_box(live);
    // Detached, or read again without the element: nothing to show.
    if (!box) live.shown.reset();
  }
  std::optional<ModelBox>& marked = services.view3d_state().marked_box;
  const bool same = box.has_value() == marked.has_value() &&
                    (!box || (box->min == marked->min && box->max == marked->max));
  if (!same) marked = box;
}

}  // namespace dorvek
