// The links of the open project as the window holds them, and a linked
// element shown on the 3D view: the linked model is not part of the scene,
// so the element's box is outlined over the picture and, when asked, the 3D
// view is framed on it.

#include <cmath>

#include "src/app/application/app.hpp"
#include "src/app/application/linked_element_target.hpp"
#include "src/app/application/links_window.hpp"
#include "src/i18n/tr.hpp"
#include "src/linked_models/live_links.hpp"
#include "src/model/model.hpp"
#include "src/view3d/camera_framing.hpp"

namespace dorvek {

namespace {

std::optional<std::filesystem::path> saved_model_path(const App& app) {
  if (!app.model || !app.model->path || app.model->path->empty()) return std::nullopt;
  return app.model->path;
}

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

links::LiveLinks& bind_live_links(App& app) {
  if (!app.live_links) {
    app.live_links = std::make_shared<links::LiveLinks>();
    app.live_links->wake = app.context.request_frame;
  }
  links::LiveLinks& live = *app.live_links;
  // The same host is the same path component by component; nothing on disk
  // is looked at.
  const std::optional<std::filesystem::path> host = saved_model_path(app);
  if (!host) {
    if (live.host_path) live.unbind();
  } else if (!live.host_path || *live.host_path != *host) {
    live.rebind(*host);
  }
  return live;
}

std::expected<LinkedElementAnchor, std::string> linked_element_target(
    const App& app, const std::string& link_id, std::int64_t source_element_id) {
  const std::optional<std::filesystem::path> model_path = saved_model_path(app);
  const std::optional<std::filesystem::path> links_host =
      app.live_links ? app.live_links->host_path : std::nullopt;
  if (model_path != links_host)
    return std::unexpected(
        std::string("The host model changed. Read the current RVT links again."));
  if (!app.live_links) return std::unexpected(std::string("Unknown link_id."));
  auto anchor = app.live_links->linked_element_anchor(link_id, source_element_id);
  if (!anchor) return std::unexpected(std::move(anchor.error()));
  if (!links::resolve_linked_element_bounds(*app.live_links, *anchor))
    return std::unexpected(std::string("Связанный элемент отсутствует."));
  return anchor;
}

std::optional<std::string> App::show_linked_element(const std::string& link_id,
                                                    std::int64_t source_element_id,
                                                    bool move_view) {
  auto anchor = linked_element_target(*this, link_id, source_element_id);
  if (!anchor) return std::move(anchor.error());
  live_links->shown.emplace(link_id, source_element_id);
  // One selection at a time: the host's elements leave it, as a click on
  // a linked element in Revit leaves them.
  if (!selection.empty()) {
    selection.clear();
    ++selection_revision;
  }
  LinksWindowState& window = links_window_state(*this);
  window.shown_at_selection = selection_revision;
  window.chosen_link = link_id;
  window.chosen_element = source_element_id;
  const ModelBox box = shown_linked_box(*live_links).value();
  view3d_state.marked_box = box;
  status = tr_format("Элемент связи «{0}»: #{1} {2}", anchor->source_model, source_element_id,
                     anchor->name);
  if (!move_view) return std::nullopt;
  // The 3D view in front, framed on the element's box from the current
  // direction; a plan or a schedule in front gives way to the model's 3D
  // view.
  const std::optional<ViewRef> active = active_view();
  open_view(active && active->is_3d() ? *active : ViewRef::default_3d());
  const std::array<double, 3> centre{(box.min[0] + box.max[0]) / 2, (box.min[1] + box.max[1]) / 2,
                                     (box.min[2] + box.max[2]) / 2};
  const glm::vec3 target = view3d_state.to_scene(centre);
  if (std::isfinite(target.x) && std::isfinite(target.y) && std::isfinite(target.z)) {
    view3d.target = target;
    zoom_to_box(view3d_state, view3d, box);
  }
  window.open = false;
  return std::nullopt;
}

void follow_shown_linked_element(App& app) {
  std::optional<ModelBox> box;
  if (app.live_links && app.live_links->shown) {
    links::LiveLinks& live = *app.live_links;
    // Picking the host's own elements takes the linked one out of the
    // selection.
    if (app.selection_revision != links_window_state(app).shown_at_selection &&
        !app.selection.empty())
      live.shown.reset();
    else
      box = shown_linked_box(live);
    // Detached, or read again without the element: nothing to show.
    if (!box) live.shown.reset();
  }
  std::optional<ModelBox>& marked = app.view3d_state.marked_box;
  const bool same = box.has_value() == marked.has_value() &&
                    (!box || (box->min == marked->min && box->max == marked->max));
  if (!same) marked = box;
}

}  // namespace dorvek
