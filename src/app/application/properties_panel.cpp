// The "Свойства" palette in the side panel: the application describes its
// active view and lends its selection and status line, then carries out
// what the palette asked of the window.

#include "src/app/application/app_panels.hpp"
#include "src/app/application/model_scene.hpp"
#include "src/app/application/type_dialogs_host.hpp"
#include "src/app/native_sheet/preview/plan_preview_ui.hpp"
#include "src/app/properties/palette.hpp"
#include "src/app/properties/palette_edits.hpp"
#include "src/app/properties/type_properties_dialog.hpp"
#include "src/app/views/views_state.hpp"
#include "src/ui/shell_colours.hpp"

namespace dorvek {
namespace {

// An editor view tab: a section or elevation drawn on the plan, or one of
// the compass elevations, each shown as its own kind.
void editor_view(const App& app, std::int64_t number, PaletteView& view) {
  view.kind = PaletteViewKind::Elevation;
  view.record_found = false;
  for (const CompassElevation& e : app.views->elevation_views) {
    if (e.number != static_cast<std::uint32_t>(number)) continue;
    view.record_found = true;
    view.name = e.name;
    const SectionLine& line = e.elevation.line;
    if (line.is_section) {
      view.kind = PaletteViewKind::Section;
      view.section_line = {{line.line_start, line.line_end}};
      // The editor's sections keep a slab behind their line.
      view.far_clip = true;
    }
  }
}

}  // namespace

PaletteView palette_view(const App& app) {
  PaletteView view;
  const std::optional<ViewRef> active = app.active_view();
  if (!active) return view;
  const auto level_name = [&](std::int64_t index) -> std::string {
    if (!app.scene || index < 0 || static_cast<std::size_t>(index) >= app.scene->levels.size())
      return {};
    return app.scene->levels[static_cast<std::size_t>(index)].name;
  };
  switch (active->kind) {
    case ViewRef::Kind::FloorPlan:
      view.kind = PaletteViewKind::FloorPlan;
      view.name = level_name(active->value);
      break;
    case ViewRef::Kind::CeilingPlan:
      view.kind = PaletteViewKind::CeilingPlan;
      view.name = level_name(active->value);
      break;
    case ViewRef::Kind::Default3d: view.kind = PaletteViewKind::Default3d; break;
    case ViewRef::Kind::EditorView: editor_view(app, active->value, view); break;
    case ViewRef::Kind::SavedView: {
      view.kind = PaletteViewKind::SavedView3d;
      const View3DDef* saved = app.saved_3d_view(active->value);
      view.record_found = saved != nullptr;
      if (saved) view.name = saved->name;
      break;
    }
    case ViewRef::Kind::CategorySchedule:
      view.kind = PaletteViewKind::Schedule;
      view.name = active->category;
      break;
    case ViewRef::Kind::ModelLegend: view.kind = PaletteViewKind::Legend; break;
    case ViewRef::Kind::Sheet: {
      view.kind = PaletteViewKind::EditorSheet;
      const auto index = static_cast<std::size_t>(active->value);
      view.record_found = active->value >= 0 && index < app.sheets.size();
      if (view.record_found) {
        view.number = app.sheets[index].number;
        view.name = app.sheets[index].name;
      }
      break;
    }
    case ViewRef::Kind::NativeSheet: {
      view.kind = PaletteViewKind::NativeSheet;
      view.record_found = false;
      if (app.model)
        if (const auto it = app.model->native_sheets.find(active->value);
            it != app.model->native_sheets.end()) {
          view.number = it->second.number;
          view.name = it->second.name;
          view.record_found = true;
        }
      break;
    }
  }
  view.hidden_temporarily = app.views->hidden_elements.size();
  return view;
}

void properties_panel_ui(App& app, const PanelRect& rect) {
  begin_panel("##properties", rect, shell_colour::rgb(240, 243, 245), {6, 4});
  PaletteHost host;
  host.model = app.model.get();
  host.selection = &app.selection;
  host.selection_revision = &app.selection_revision;
  host.status = &app.status;
  host.view = palette_view(app);
  host.visual_style = static_cast<std::uint8_t>(app.views->view3d.visual_style);
  host.thin_lines = app.views->thin_lines;
  host.section_box_on = app.views->view3d.section_box.has_value();
  host.orthographic = app.views->view3d.orthographic;
  host.has_type_dialog = true;
  // While the window's save runs, the rows' edits of the model wait for it.
  PaletteModelEdits held;
  if (app.document.window_save) host.held_edits = &held;
  if (const auto active = app.active_view();
      app.model && active && active->kind == ViewRef::Kind::NativeSheet)
    host.below_rows = [&model = *app.model, sheet = active->value] {
      native_sheet::show_sheet_plan_preview(model, sheet);
    };
  properties_palette_ui(app.properties, host);
  end_panel();
  if (!held.empty())
    // Edits are held only while a save runs, so they are always kept.
    (void)app.hold_while_saving([&app, held = std::move(held)]() mutable {
      bool changed = false;
      apply_held_palette_edits(*app.model, std::move(held), app.status, changed);
      if (changed) app.scene = scene_for_model(*app.model);
    });

  if (host.visual_style_change && host.view.kind != PaletteViewKind::Section &&
      host.view.kind != PaletteViewKind::Elevation)
    app.set_visual_style(
        static_cast<VisualStyle>(std::min<std::uint8_t>(*host.visual_style_change, 3)));
  if (host.projection_change) app.views->view3d.orthographic = *host.projection_change == 1;
  if (host.thin_lines_toggle) app.views->thin_lines = !app.views->thin_lines;
  // The palette only takes a section box away; drawing one is the 3D view's.
  if (host.section_box_toggle && app.views->view3d.section_box)
    app.views->view3d.section_box.reset();
  if (host.model_changed && app.model) app.scene = scene_for_model(*app.model);
  if (host.error_notice)
    app.dialogs.error_notice = ErrorNotice{host.error_notice->first, host.error_notice->second};
  if (host.floor_offset_request) open_floor_offset_window_for(app, *host.floor_offset_request);
}

void type_properties_window_ui(App& app) {
  TypeDialogHost host;
  host.model = app.model.get();
  host.sections = &app.properties.closed_sections;
  host.edit_texts = &app.properties.edit_texts;
  host.status = &app.status;
  // While the window's save runs, the type's edits wait for it.
  PropertyEditState held;
  if (app.document.window_save) host.held_edits = &held;
  type_properties_dialog_ui(app.properties.type_properties_target, host);
  open_type_requests(app, host.requests);
  if (host.model_changed && app.model) app.scene = scene_for_model(*app.model);
  if (!held.pending_edits.empty())
    // Edits are held only while a save runs, so they are always kept.
    (void)app.hold_while_saving([&app, held = std::move(held)]() mutable {
      if (apply_type_grid_edits(*app.model, held, app.status))
        app.scene = scene_for_model(*app.model);
    });
}

}  // namespace dorvek
