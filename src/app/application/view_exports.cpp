// The exports that draw a view rather than the whole model: the vector
// formats of the active plan, and the standalone 3D view of the 3D view.
// Both are made on the interface thread, which owns the views, and written
// by an export job like every other format.

#include "src/app/application/view_exports.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "src/app/application/app.hpp"
#include "src/app/application/model_filter_element.hpp"
#include "src/app/cloud_panel/cloud_panel.hpp"
#include "src/app/views/views_state.hpp"
#include "src/export/client_view/client_view_html.hpp"
#include "src/export/schedules/schedule_csv.hpp"
#include "src/export/schedules/schedule_table.hpp"
#include "src/export/vector/dxf_writer.hpp"
#include "src/export/vector/svg_writer.hpp"
#include "src/export/vector/vector_drawing.hpp"
#include "src/i18n/tr.hpp"
#include "src/log/log.hpp"
#include "src/model/dimension_figures.hpp"
#include "src/plan_view/plan_linework.hpp"
#include "src/point_cloud/deviation/cloud_deviation.hpp"
#include "src/point_cloud/point_cloud.hpp"
#include "src/point_cloud/surface/deviation_surface.hpp"
#include "src/review_view/view_package.hpp"
#include "src/view3d/line_projection/view_lines.hpp"

namespace dorvek {
namespace {

// What the views' own lists hold on one level.
template <class T>
std::vector<T> on_level(const std::vector<T>& all, std::uint64_t level) {
  // Copies the matching items in their original order. The result owns its data and is empty when
  // nothing lies on the level.
  std::vector<T> kept;
  std::ranges::copy_if(all, std::back_inserter(kept),
                       [level](const T& item) { return item.level == level; });
  return kept;
}

// One segment per plan line, in the same order. The last field is true for kCutLine alone, so the
// other line classes all reach the writers as plain uncut lines.
std::vector<VectorSegment> vector_segments(const std::vector<PlanSegment>& lines) {
  std::vector<VectorSegment> segments;
  segments.reserve(lines.size());
  for (const PlanSegment& line : lines) {
    segments.push_back({line.a, line.b, line.element, line.cut == kCutLine});
  }
  return segments;
}

}  // namespace

// Works on the model and views as they stand and does no syncing, since `app` is const.
// start_view_export syncs with the model revision before calling it.
PlanDrawing plan_drawing(const App& app, std::size_t level, bool ceiling) {
  PlanDrawing out;
  // `level` is an index into the model's list: with three levels, 0 to 2 draw and 3 gives the
  // empty drawing.
  if (!app.model || level >= app.model->levels.size()) return out;
  const Model& model = *app.model;
  // Holding the shared pointer keeps the cache alive while the lines are collected. Without one,
  // an empty cache stands in, so `*edges` can be dereferenced either way.
  const std::shared_ptr<const PlanEdgeCache> edges = app.document.plan_mesh_edges
                                                         ? app.document.plan_mesh_edges
                                                         : std::make_shared<const PlanEdgeCache>();
  const double elevation = model.levels[level].elevation;
  // The two collectors take the level's elevation, while the lists below are matched by the
  // level's index.
  out.segments = vector_segments(
      ceiling ? collect_plan_band_elements(model, *edges, elevation, app.views->hidden_elements)
              : collect_floor_plan_elements(model, *edges, elevation, app.views->hidden_elements));
  out.detail_lines = on_level(model.detail_lines, level);
  out.text_notes = on_level(model.text_notes, level);
  out.grids = on_level(model.grids, level);
  // The plan's dimensions as the plan shows them, hidden owners left out.
  out.dimensions = model.plan_dimensions(level, false, 0);
  // Only a dimension that names a source element can be dropped here. One without a source_id
  // stays whatever is hidden.
  std::erase_if(out.dimensions, [&](const DimensionFigure& f) {
    return f.source_id && app.views->hidden_elements.contains(*f.source_id);
  });
  return out;
}

// The whole text is built here before the job starts, so the job needs only the finished bytes and
// no longer reads the views. The early returns that set a status leave export_job as it was.
void start_view_export(App& app, ExportFormat format) {
  if (!app.model) return;
  // The document has one slot for an export job. Starting another would overwrite the handle of
  // the one still held there.
  if (app.document.export_job) {
    app.status = std::string(tr("Экспорт уже идёт: дождитесь его окончания."));
    return;
  }
  if (!app.file_dialogs) {
    app.status = std::string(tr("Окно сохранения файла недоступно: экспорт не записан."));
    return;
  }
  // Comes before the active view, the edge cache and the hidden elements are read, so that all
  // three are taken in their state after the sync.
  app.sync_with_model_revision();
  const std::optional<ViewRef> view = app.active_view();
  const std::shared_ptr<const PlanEdgeCache> edges = app.document.plan_mesh_edges
                                                         ? app.document.plan_mesh_edges
                                                         : std::make_shared<const PlanEdgeCache>();
  const bool plan =
      view && (view->kind == ViewRef::Kind::FloorPlan || view->kind == ViewRef::Kind::CeilingPlan);
  // The view's value is read as a level index for the two plan kinds only. The 0 for other views
  // is a filler that the `plan` test below keeps from being used.
  const auto level = plan ? static_cast<std::size_t>(view->value) : 0;
  std::string text;
  // Lines, arcs and texts the writers cannot place for a NaN or infinite
  // coordinate; the file is written without them and the status says so.
  std::size_t non_finite = 0;
  // A plan tab whose level is past the end of the list goes to the other branch. It is no 3D view
  // there, so it yields no segments and ends with the status message.
  if (plan && level < app.model->levels.size()) {
    // `parts` owns the lists and stays in scope until the text is written, so anything `drawing`
    // refers to in them is still alive.
    const PlanDrawing parts = plan_drawing(app, level, view->kind == ViewRef::Kind::CeilingPlan);
    const VectorDrawing drawing = parts.drawing();
    non_finite = count_non_finite_items(drawing);
    switch (format) {
      case ExportFormat::Dxf: text = write_dxf(drawing); break;
      case ExportFormat::Svg: text = write_svg(drawing); break;
      default: app.start_export(format); return;  // no view writer: the job words the refusal
    }
  } else {
    // A 3D view (the model's own or a saved one) as the line work its
    // camera sees; any other tab has no drawing.
    std::vector<VectorSegment> segments;
    if (view &&
        (view->kind == ViewRef::Kind::Default3d || view->kind == ViewRef::Kind::SavedView)) {
      // view3d is the live camera and belongs to current_3d_view. Another 3D view has its camera
      // in camera3d_by_view, and if none was kept there the live camera is used.
      const View3d* camera = &app.views->view3d;
      if (*view != app.views->current_3d_view) {
        if (const auto kept = app.views->camera3d_by_view.find(*view);
            kept != app.views->camera3d_by_view.end())
          camera = &kept->second;
      }
      // Here the projection itself fills in `non_finite`, where the plan branch counts the items
      // of its finished drawing.
      segments = project_view3d_lines({.model = *app.model,
                                       .scene_origin = app.views->view3d_state.scene_origin,
                                       .plan_edges = *edges,
                                       .view = *camera,
                                       .hidden = app.views->hidden_elements,
                                       .wall_solids = app.views->view3d_state.wall_solids},
                                      non_finite);
    }
    // Besides tabs with no drawing, this also stops a 3D view whose projection gives no line, so
    // no file without lines is offered for saving.
    if (segments.empty()) {
      app.status =
          std::string(tr("Откройте план, разрез, фасад или 3D-вид для векторного экспорта."));
      return;
    }
    switch (format) {
      case ExportFormat::Dxf: text = export_lines_dxf(segments); break;
      case ExportFormat::Svg: text = export_lines_svg(segments); break;
      // Reached only with segments in hand: a format without a view writer ends with the status
      // above when there was nothing to project.
      default: app.start_export(format); return;
    }
  }
  std::string left_out =
      non_finite == 0
          ? std::string()
          : tr_format("Не вошли в файл элементы чертежа с нечисловыми координатами: {0}.",
                      non_finite);
  // The save dialog comes after this point, so cancelling it discards text already made. The
  // callback holds `app` by reference, so `app` has to outlive the job.
  app.document.export_job = start_file_write_job(
      app.jobs, app.file_dialogs, export_snapshot(*app.model),
      std::string(commands::export_format_extension(format)), app.model->name,
      std::vector<std::uint8_t>(text.begin(), text.end()), app.context.request_frame,
      [&app, left_out = std::move(left_out)](ExportJobResult result) {
        // The note about omitted items is attached only to a written file. With a cancelled or
        // failed export there is no file it could describe.
        if (result.outcome == ExportJobResult::Outcome::Written) result.left_out = left_out;
        report_export(app, std::move(result));
      });
}

// The return value tells whether a schedule tab took the request, not whether a file was written.
// A refusal for a running job or a missing dialog also returns true, so that the caller does not
// go on to export the element list.
bool start_schedule_csv_export(App& app) {
  const std::optional<ViewRef> view = app.active_view();
  if (!app.model || !view || view->kind != ViewRef::Kind::CategorySchedule) return false;
  if (app.document.export_job) {
    app.status = std::string(tr("Экспорт уже идёт: дождитесь его окончания."));
    return true;
  }
  if (!app.file_dialogs) {
    app.status = std::string(tr("Окно сохранения файла недоступно: экспорт не записан."));
    return true;
  }
  // The schedule as its tab shows it: the settings kept for its category.
  const auto& configs = app.project_dialogs.project_data.schedule_configs;
  // Looked up with find, so a category without kept settings uses the defaults and gains no entry
  // in the project data.
  const auto kept = configs.find(view->category);
  const ScheduleTable table = build_schedule(
      *app.model, view->category, kept != configs.end() ? kept->second : default_schedule_config(),
      schedule_units_of(app.project_dialogs.project_data.units));
  const std::string text = write_schedule_csv(table);
  app.document.export_job = start_file_write_job(
      app.jobs, app.file_dialogs, export_snapshot(*app.model), "csv", app.model->name,
      std::vector<std::uint8_t>(text.begin(), text.end()), app.context.request_frame,
      [&app](ExportJobResult result) { report_export(app, std::move(result)); });
  return true;
}

// The loaded clouds as the package takes them: placed, with the mask and the
// deviations only while they were made for the cloud's present placement.
std::vector<ViewPackageCloud> package_clouds(const App& app) {
  std::vector<ViewPackageCloud> out;
  // Hidden clouds are packaged too, with `visible` false. A cloud is visible only when clouds are
  // shown at all and its own flag is set.
  for (const PointCloud& cloud : app.cloud_panel->point_clouds) {
    ViewPackageCloud entry;
    entry.name = cloud.title;
    entry.total = cloud.source_points;
    entry.visible = app.views->view3d_state.clouds_shown && cloud.visible != 0;
    entry.size = cloud.point_size;
    entry.opacity = cloud.opacity;
    entry.colour = cloud.single_color;
    // There is no default case: a new colour mode needs its own line here, or the entry keeps the
    // paint it was created with.
    switch (cloud.color_mode) {
      case CloudColorMode::Rgb: entry.paint = ViewPackageCloud::Paint::Original; break;
      case CloudColorMode::Single: entry.paint = ViewPackageCloud::Paint::Selected; break;
      case CloudColorMode::Deviation: entry.paint = ViewPackageCloud::Paint::Deviations; break;
      case CloudColorMode::Height: entry.paint = ViewPackageCloud::Paint::Height; break;
    }
    // Moving a cloud after measuring makes the two transforms differ, so its old deviations and
    // mask are both left out. The size test makes sure there is one deviation for each point.
    const bool current = cloud.deviation_computed && cloud.measured_transform == cloud.transform &&
                         cloud.deviations.size() == cloud.points.size();
    // The colour count is checked because the loop below indexes deviation_colors by point: 1000
    // points need exactly 1000 colours for the mask to apply.
    entry.masked =
        current && cloud.hide_beyond_cutoff && cloud.deviation_colors.size() == cloud.points.size();
    entry.points_ft.reserve(cloud.points.size());
    entry.colours.reserve(cloud.points.size());
    for (std::size_t i = 0; i < cloud.points.size(); ++i) {
      const CloudPoint& p = cloud.points[i];
      entry.points_ft.push_back(cloud.transform.apply(p.x, p.y, p.z));
      // Only the alpha comes from the deviation colours when masked. Red, green and blue stay the
      // point's own in each paint mode.
      entry.colours.push_back({p.r, p.g, p.b, entry.masked ? cloud.deviation_colors[i][3] : p.a});
    }
    // Otherwise the list stays empty, and the measuring callback in export_standalone_html exists
    // for such clouds.
    if (current) entry.deviations_mm = cloud.deviations;
    out.push_back(std::move(entry));
  }
  return out;
}

// Runs in stages: camera and hidden elements, view settings, clouds, package, page, then the write
// job. A failed package or page ends with a notice before any job is started or dialog opened.
void export_standalone_html(App& app) {
  if (!app.model) return;
  if (app.document.export_job) {
    app.status = std::string(tr("Экспорт уже идёт: дождитесь его окончания."));
    return;
  }
  if (!app.file_dialogs) {
    app.status = std::string(tr("Окно сохранения файла недоступно: экспорт не записан."));
    return;
  }
  // The active tab when it is a 3D view, else the model's own 3D view.
  const std::optional<ViewRef> active = app.active_view();
  const ViewRef view = active && active->is_3d() ? *active : ViewRef::default_3d();
  const View3d* camera = &app.views->view3d;
  // Same camera rule as in start_view_export: the live camera for the current 3D view, a kept one
  // for another, and the live one again if none was kept.
  if (view != app.views->current_3d_view) {
    if (const auto kept = app.views->camera3d_by_view.find(view);
        kept != app.views->camera3d_by_view.end())
      camera = &kept->second;
  }
  // What that view hides: its own hidden elements and its hidden categories.
  std::unordered_set<ElementId> hidden;
  // Read from the per-view table because `view` need not be the active tab. A view without an
  // entry hides nothing.
  if (const ViewDisplay* display = per_view_table_get(app.views->per_view_display, view)) {
    hidden = display->hidden;
    if (!display->hidden_categories.empty()) {
      // Hidden categories are stored as labels, so each element's label is worked out and
      // compared. This pass over the model is skipped when no category is hidden. An element
      // already hidden by itself is simply inserted again without effect.
      for (const auto& [id, element] : app.model->elements) {
        if (display->hidden_categories.contains(
                ModelFilterElement(*app.model, element).category_label()))
          hidden.insert(id);
      }
    }
  }
  ViewPackageView shown;
  shown.scene_origin = app.views->view3d_state.scene_origin;
  shown.target = {camera->target.x, camera->target.y, camera->target.z};
  shown.yaw = camera->yaw;
  shown.pitch = camera->pitch;
  shown.distance = camera->distance;
  shown.orthographic = camera->orthographic;
  if (camera->section_box) {
    const SectionBox& box = *camera->section_box;
    shown.section = ViewPackageView::Section{.pivot = {box.centre.x, box.centre.y, box.centre.z},
                                             .angle = box.rotation.x,
                                             .tilt = box.rotation.y,
                                             .lo = {box.min.x, box.min.y, box.min.z},
                                             .hi = {box.max.x, box.max.y, box.max.z}};
  }
  // Bit 0 says whether the override is on, and the next three bytes hold red, green and blue. For
  // example 0x30201001 gives {0x10, 0x20, 0x30}, while 0x30201000 has the bit clear and sets no
  // colour.
  if (app.views->view3d_state.model_color_override & 1) {
    const std::uint32_t c = app.views->view3d_state.model_color_override;
    shown.model_color = std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(c >> 8),
                                                    static_cast<std::uint8_t>(c >> 16),
                                                    static_cast<std::uint8_t>(c >> 24)};
  }
  shown.model_opacity = app.views->view3d_state.model_opacity;
  shown.model_visible = app.views->view3d_state.model_shown;

  const std::string failed_title(tr("Не удалось создать 3D-вид"));
  // Clouds whose deviations are not current are measured against the model
  // without the hidden elements, its surface built once for this export.
  const std::vector<ViewPackageCloud> clouds = package_clouds(app);
  // Filled on the first call of `measure` and reused by later ones, so an export that never
  // measures does not pay for it. The lambda refers to this local and to `hidden`, so it must not
  // be kept after the function returns.
  std::optional<SurfaceIndex> surface;
  const ViewPackageMeasure measure = [&](std::span<const std::array<double, 3>> points) {
    if (!surface) surface = build_model_surface(*app.model, {hidden.begin(), hidden.end()});
    // Points relative to the chunk's first one, placed back by the probe's
    // translation: single precision stays fine far from the origin.
    PointCloud probe;
    probe.transform.unit = CloudUnit::Ft;
    // At 100000 ft neighbouring floats are about 0.0078 ft (2.4 mm) apart, which would swamp small
    // deviations, while offsets from a nearby base keep far finer steps. An empty chunk uses a
    // zero base, as it has no points[0] to read.
    const std::array<double, 3> base = points.empty() ? std::array<double, 3>{} : points[0];
    // The points are in feet but the translation is in metres: a base of 100000 ft becomes 30480.
    probe.transform.translate = {base[0] * 0.3048, base[1] * 0.3048, base[2] * 0.3048};
    for (const auto& p : points)
      probe.points.push_back({static_cast<float>(p[0] - base[0]),
                              static_cast<float>(p[1] - base[1]),
                              static_cast<float>(p[2] - base[2])});
    (void)measure_cloud_deviations(probe, *surface, DeviationScale{}, false, false, 0.0);
    return probe.deviations;
  };
  // `measure` is passed in rather than run here, so the package decides which points to measure
  // and in what chunks.
  auto package = review_view_package(*app.model, shown, hidden, clouds, measure);
  if (!package) {
    app.dialogs.error_notice = ErrorNotice{failed_title, std::move(package.error())};
    return;
  }
  auto html = build_client_view_html(package->json, package->bin);
  if (!html) {
    app.dialogs.error_notice = ErrorNotice{failed_title, std::move(html.error())};
    return;
  }
  // The outcome is handled in this callback instead of report_export, so that a failure carries
  // this export's own title. `failed_title` is captured by value because the function has returned
  // by the time the job ends.
  app.document.export_job = start_file_write_job(
      app.jobs, app.file_dialogs, export_snapshot(*app.model), "html", app.model->name + " - 3D",
      std::vector<std::uint8_t>(html->begin(), html->end()), app.context.request_frame,
      [&app, failed_title](ExportJobResult result) {
        // Cancelling leaves the status line and the notices untouched. A failure is both logged
        // and shown, with the same detail text.
        switch (result.outcome) {
          case ExportJobResult::Outcome::Cancelled: break;
          case ExportJobResult::Outcome::Failed:
            log_warn("the standalone 3D view was not written: {}", result.detail);
            app.dialogs.error_notice = ErrorNotice{failed_title, result.detail};
            break;
          case ExportJobResult::Outcome::Written:
            app.status = tr_format("Создан автономный 3D-вид: {0}", result.path.string());
            break;
        }
      });
}

}  // namespace dorvek
