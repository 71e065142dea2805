/*
 * Works out which elements the active view hides and which colours its filters give, and keeps
 * both in the shared views state. The refresh starts from the view's own hidden set, then walks
 * the model's elements once and adds those hidden by the saved view, a filter, a phase or a
 * category. A key of view, model revision and selection revision lets a repeated call return
 * early. Whoever changes filters, categories or the project phase alone has to make that key
 * differ to get a new pass.
 */
#include <algorithm>

#include "src/app/application/app.hpp"
#include "src/app/application/model_filter_element.hpp"
#include "src/app/views/views_state.hpp"
#include "src/model/model_quantities.hpp"

namespace dorvek {
namespace {

// What a saved 3D view of the model hides, when it hides anything.
const SavedViewVisibility* saved_view_visibility(const Model& model, const ViewRef& view) {
  if (view.kind != ViewRef::Kind::SavedView) return nullptr;
  for (const View3DDef& saved : model.views_3d) {
    // An entry without source visibility is passed over. Null also stands for a saved view that
    // hides nothing, which spares the caller a pass over the elements.
    if (saved.id != view.value || !saved.source_visibility) continue;
    const SavedViewVisibility& visibility = *saved.source_visibility;
    if (visibility.hidden_ids.empty() && visibility.future_phases.empty()) return nullptr;
    return &visibility;
  }
  return nullptr;
}

// The index serves as the phase's place in time for the comparisons below; an absent or unknown
// phase has none.
std::optional<std::size_t> phase_position(
    const std::vector<std::pair<ElementId, std::string>>& phases,
    std::optional<std::int64_t> phase) {
  if (!phase) return std::nullopt;
  for (std::size_t i = 0; i < phases.size(); ++i)
    if (phases[i].first == *phase) return i;
  return std::nullopt;
}

// Packs as 0xRRGGBB: {255, 128, 0} gives 0xFF8000.
constexpr std::uint32_t rgb(const RgbColor& c) {
  return (std::uint32_t{c[0]} << 16) | (std::uint32_t{c[1]} << 8) | c[2];
}

}  // namespace

bool App::element_visible_in_view(const Model& model, const SavedViewVisibility* visibility,
                                  ElementId id) {
  // No visibility record gives false, not visible, so the refresh tests for null before it calls.
  if (!visibility) return false;
  const auto element = model.elements.find(id);
  if (element == model.elements.end()) return false;
  // The binary search needs hidden_ids in ascending order.
  if (std::ranges::binary_search(visibility->hidden_ids, id)) return false;
  // An element created in a phase after the view's is not built yet there.
  if (visibility->future_phases.empty()) return true;
  const auto created = element_created_phase(model, element->second);
  // An element whose creation phase is unknown stays visible.
  return !created ||
         std::ranges::find(visibility->future_phases, *created) == visibility->future_phases.end();
}

void App::refresh_hidden_elements() {
  const std::optional<ViewRef> view = active_view();
  if (!view) return;
  const HiddenKey key{*view, model ? model->revision : 0, selection_revision};
  if (views->hidden_key == key) return;
  views->filter_colors.clear();

  const ViewDisplay* display = per_view_table_get(views->per_view_display, *view);
  std::unordered_set<std::int64_t> hidden;
  if (display) hidden = display->hidden;
  if (model) {
    const SavedViewVisibility* saved = saved_view_visibility(*model, *view);
    const std::vector<ViewFilterRule>& filters = project_dialogs.view_settings.filters;
    const ProModelData& project = project_dialogs.project_data;
    // The phase the view shows, when the model knows it.
    const std::vector<std::pair<ElementId, std::string>> phases = model_phases(*model);
    // A saved view that hides something decides by its own ids and future phases, so the project's
    // phase filter is not applied on top.
    const std::optional<std::size_t> view_phase =
        saved ? std::nullopt : phase_position(phases, project.active_phase_id);
    const PhaseFilter phase_filter = project.phase_filter;
    const bool hides_categories = display && !display->hidden_categories.empty();
    const bool any_filter = std::ranges::any_of(filters, [](const auto& f) { return f.enabled; });
    const bool element_pass = saved || hides_categories || any_filter ||
                              (view_phase && phase_filter != PhaseFilter::ShowAll);
    bool selection_changed = false;
    if (element_pass) {
      for (const auto& [id, element] : model->elements) {
        const ModelFilterElement readable(*model, element);
        const bool by_saved = saved && !element_visible_in_view(*model, saved, id);
        bool by_filter = false;
        for (const ViewFilterRule& filter : filters) {
          if (!rule_matches(filter, readable)) continue;
          if (filter.hide) {
            by_filter = true;
            break;
          }
          // The last matching colour wins; a hiding filter ends the loop, but a colour set before
          // it stays.
          if (filter.color) views->filter_colors[id] = rgb(*filter.color);
        }
        bool by_phase = false;
        if (view_phase && phase_filter != PhaseFilter::ShowAll) {
          // With the view at phase 1, an element created in 2 or demolished in 0 or 1 is hidden,
          // while one demolished in 2 still shows. ShowNewOnly keeps just those created in 1, so
          // an unknown creation phase hides.
          const auto created = phase_position(phases, element_created_phase(*model, element));
          const auto demolished = phase_position(phases, element_demolished_phase(*model, element));
          if (phase_filter == PhaseFilter::ShowNewOnly)
            by_phase = !(created && *created == *view_phase);
          else
            by_phase =
                (created && *created > *view_phase) || (demolished && *demolished <= *view_phase);
        }
        // Tested first because only this case also deselects the element; the others leave the
        // selection alone.
        if (by_saved) {
          hidden.insert(id);
          selection_changed |= selection.erase(id) > 0;
        } else if (by_filter || by_phase) {
          hidden.insert(id);
        } else if (hides_categories &&
                   display->hidden_categories.contains(readable.category_label())) {
          hidden.insert(id);
        }
      }
    }
    if (selection_changed) ++selection_revision;
  }
  // The same set again leaves the 3D view's highlights alone.
  if (hidden != views->hidden_elements) {
    views->view3d_state.clear_highlight_sets();
    views->hidden_elements = std::move(hidden);
  }
  // Built with the current selection revision, since the pass may have raised it; the key from the
  // start would force another pass next time.
  views->hidden_key = HiddenKey{key.view, key.model_revision, selection_revision};
}

}  // namespace dorvek
