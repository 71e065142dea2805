#pragma once

// Where a comment was written: the view tab it was seen in, with the level,
// the nearest grid axes and a camera from which the same picture can be
// framed again; the caption the issue cards show; and the way back from a
// stored context to a view tab of the open model.
//
// Everything is read from plain inputs the window gathers (levels, grids,
// the plan and 3D cameras), so that the capture never reaches into the
// application object and never changes what it reads.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "src/app/services/view_ref.hpp"
#include "src/model/model_records.hpp"
#include "src/model/records/level.hpp"
#include "src/review_issues/anchor.hpp"
#include "src/view3d/view3d.hpp"

namespace dorvek {

// A view with a camera of its own that a view tab can show: an elevation or
// a section. Elevations carry no section flag.
struct SectionViewInfo {
  std::uint32_t id = 0;
  std::string name;
  bool is_section = false;
  const View3d* camera = nullptr;
};

// What a plan tab keeps of its framing; absent until the plan was drawn.
struct PlanCamera {
  std::array<double, 2> center_mm{0, 0};
  double points_per_mm = 0.05;
  std::optional<std::array<float, 2>> canvas_size;  // points
};

// The open model's side of a capture; an unset `model_open` refuses it.
struct ViewCaptureScene {
  bool model_open = false;
  std::span<const Level> levels;
  std::span<const GridLine> grids;
  // Native plan views: (plan view id, level id), and the one opened last
  // from a stored context.
  std::span<const std::pair<std::int64_t, std::int64_t>> plan_views;
  std::optional<std::int64_t> current_plan_view_id;
  std::span<const SectionViewInfo> section_views;
  std::span<const std::int64_t> saved_3d_view_ids;
  const View3d* main_view = nullptr;
  std::array<double, 3> scene_origin{0, 0, 0};  // feet, added to camera coordinates
};

// The view being captured: its tab title and, for a plan, its framing.
struct CapturedTab {
  ViewRef view;
  std::string title;
  std::optional<PlanCamera> plan;
};

// The context of `tab`, with the level the anchor suggests (its elements'
// common level) and the anchor's centre in metres; a translated refusal
// without a model or for a view that cannot carry a comment.
std::expected<ViewContext, std::string> capture_view_context(const ViewCaptureScene& scene,
                                                             const CapturedTab& tab,
                                                             std::optional<std::int64_t> level_hint,
                                                             std::optional<PointM> point_m);

// Up to two labels of the level's grids nearest the point (metres): the
// nearest one, then the nearest that crosses it.
std::vector<std::string> nearest_grid_axes(std::span<const GridLine> grids, std::size_t level_index,
                                           double x_m, double y_m);

// "Name · Level · Оси A / 3": the one line an issue card shows of its view.
std::string describe_view_context(const ViewContext& context);

// The tab a stored context opens again: its plan, section or saved view
// when the model still has it, otherwise the model's own 3D view.
ViewRef view_ref_for_context(const ViewCaptureScene& scene, const ViewContext& context);

// The eight section box corners the context stored, in metres, when all are
// usable.
std::optional<std::array<PointM, 8>> view_section_corners(const ViewContext& context);

}  // namespace dorvek
