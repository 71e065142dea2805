/*
 * Moves the single placed plan of a sheet into the drawing field of its title block and returns
 * the new bytes once a second read agrees. layout_sheet_a1 reads the sheet register, checks the
 * sheet, projects the plan's crop to a box on it and fits that box in the field. The resulting
 * shift and title position go out as record edits and are also entered in the earlier register,
 * which the register of the written file must then equal. Each buffer sits in a SharedBytes, and
 * the file opened on it goes out of scope before the bytes are taken back.
 */
#include "quelmar/native_sheets/sheet_a1_layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "quelmar/base/shared_bytes.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/native_sheets/placed_plan_crop.hpp"
#include "quelmar/native_sheets/sheet_edits.hpp"
#include "quelmar/native_sheets/sheet_register.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/writeback/commit_wrappers.hpp"

namespace quelmar {
namespace {

RvtError refusal(std::string text) { return RvtError::malformed(std::move(text)); }

// The drawing field of the A1 title blocks, sheet feet.
constexpr std::array<double, 2> kFieldCentre{1.155, 0.975};
// With the field's centre these limits set the largest crop: the left edge may not pass 0.16 +
// 0.06 = 0.22 and the bottom edge 0.21 + 0.09 = 0.30. A centred crop is therefore at most 2 *
// (1.155 - 0.22) = 1.87 wide and 2 * (0.975 - 0.30) = 1.35 tall.
constexpr double kLeftLimit = 0.16, kLeftMargin = 0.06;
constexpr double kRightLimit = 2.15, kTopLimit = 1.74;
constexpr double kLabelDrop = 0.09, kLowestLabel = 0.21;
// The first is the width the fit keeps free for the title, the second the line length written with
// the label.
constexpr double kLabelRoom = 0.9, kLabelLineLength = 0.75;

bool calibrated_title_block(const SheetCalibration& calibration, std::int64_t type) {
  return std::any_of(calibration.sets.begin(), calibration.sets.end(),
                     [type](const SheetPrototypeSet& set) {
                       // A type id of 0 marks a set without a title block, so it must not match an
                       // instance whose type is 0 too. With no sets at all, no title block counts
                       // as calibrated.
                       return set.title_block_type_id != 0 && set.title_block_type_id == type;
                     });
}

}  // namespace

RvtResult<A1Placement> fit_plan_in_a1_field(const SheetBox& box) {
  // Moves the box's centre onto the field's centre. For {0, 0, 1.86, 1} the shift is 1.155 - 0.93
  // = 0.225 and 0.975 - 0.5 = 0.475, and the left edge less its margin, 0.165, still clears 0.16.
  const std::array<double, 2> shift{kFieldCentre[0] - (box[0] + box[2]) / 2,
                                    kFieldCentre[1] - (box[1] + box[3]) / 2};
  const double min_x = box[0] + shift[0], min_y = box[1] + shift[1];
  const double max_x = box[2] + shift[0], max_y = box[3] + shift[1];
  // In this order, each written so that a NaN passes as the field's own
  // rule has it; a shift that is not finite is refused outright.
  if (min_x - kLeftMargin < kLeftLimit || !std::isfinite(shift[0]) || !std::isfinite(shift[1]) ||
      max_y > kTopLimit || std::max(max_x, min_x + kLabelRoom) > kRightLimit ||
      min_y - kLabelDrop < kLowestLabel)
    return fail(refusal("Область плана с подписью не помещается в поле чертежа A1."));
  // The title starts at the crop's left edge, 0.09 below its bottom.
  return A1Placement{shift, min_x, min_y - kLabelDrop};
}

SheetBox projected_crop_box(const PlacedPlanGeometry& g) {
  const double inf = std::numeric_limits<double>::infinity();
  // Starts inside out, so the first corner with real coordinates sets all four sides. A NaN
  // compares false and changes nothing; if every corner is NaN the box stays infinite, its centre
  // is NaN and fit_plan_in_a1_field refuses it.
  SheetBox box{inf, inf, -inf, -inf};
  const auto keep_lower = [](double& at, double v) {
    if (v < at) at = v;
  };
  const auto keep_higher = [](double& at, double v) {
    if (v > at) at = v;
  };
  // All four corners are needed because the view may be turned against the crop. With horizontal
  // (0, 1, 0), vertical (-1, 0, 0) and scale 0.01, the model rectangle (0, 0) to (10, 20) becomes
  // x 0 to 0.2 and y -0.1 to 0.
  for (const double u : g.crop.x_range)
    for (const double v : g.crop.y_range) {
      std::array<double, 3> d{};
      for (std::size_t k = 0; k < 3; ++k)
        d[k] = g.crop.origin[k] + u * g.crop.x_axis[k] + v * g.crop.y_axis[k] - g.view.origin[k];
      const double x = g.view.scale * (d[0] * g.view.horizontal[0] + d[1] * g.view.horizontal[1] +
                                       d[2] * g.view.horizontal[2]);
      const double y = g.view.scale * (d[0] * g.view.vertical[0] + d[1] * g.view.vertical[1] +
                                       d[2] * g.view.vertical[2]);
      keep_lower(box[0], x);
      keep_lower(box[1], y);
      keep_higher(box[2], x);
      keep_higher(box[3], y);
    }
  return box;
}

RvtResult<LaidOutSheet> layout_sheet_a1(std::vector<std::uint8_t> bytes, std::int64_t sheet,
                                        std::int64_t viewport,
                                        const SheetCalibration& calibration) {
  SharedBytes shared(std::move(bytes));
  SheetRegister before;
  SheetPlacedView placed;
  A1Placement placement;
  {
    auto file = RvtFile::open_shared(shared, ReadLimits{});
    if (!file) return fail(file.error());
    auto info = basic_file_info(*file);
    if (!info) return fail(info.error());
    if (info->version != 2023)
      return fail(refusal("Компоновка прямоугольного плана поддерживается в RVT 2023."));
    auto sheets = read_native_sheets(*file);
    if (!sheets) return fail(sheets.error());
    const auto found = sheets->find(sheet);
    // The sheet's one title block id must also belong to a family instance of the title block
    // category with a calibrated type; the id alone does not tell the type.
    const auto one_title_block = [&](const SheetLayout& layout) {
      if (layout.title_blocks.size() != 1) return false;
      return std::any_of(layout.family_instances.begin(), layout.family_instances.end(),
                         [&](const SheetFamilyInstance& instance) {
                           return instance.id == layout.title_blocks.front() &&
                                  instance.category == kTitleBlockCategory &&
                                  calibrated_title_block(calibration, instance.type);
                         });
    };
    if (found == sheets->end() || !found->second.layout.resolved ||
        found->second.layout.viewports.size() != 1 || !one_title_block(found->second.layout))
      return fail(
          refusal("Выберите лист A1 с одной основной надписью и одним размещённым планом."));
    // A copy, because the register it comes from is moved into `before` at the end of this block,
    // while the old label origin and offset are still needed after the commit.
    placed = found->second.layout.viewports.front();
    if (placed.viewport != viewport || !placed.move_supported)
      return fail(refusal("Размещённый план не поддерживает изменение положения."));
    auto geometry = read_placed_plan_geometry(*file, placed.view);
    if (!geometry) return fail(geometry.error());
    auto fitted = fit_plan_in_a1_field(projected_crop_box(*geometry));
    if (!fitted) return fail(fitted.error());
    placement = *fitted;
    before = std::move(*sheets);
  }
  // Possible only now that the block above has closed the file reading these bytes.
  auto taken = shared.try_take();
  if (!taken) return fail(refusal("project bytes still in use"));
  // Has to be the same text as the label on the move's edits, since the report is matched against
  // it below.
  const std::string label = fmt::format("move sheet viewport {}", viewport);
  auto report = apply_record_edits(
      std::move(*taken),
      placed_view_move_record_edits(
          viewport, sheet, placement.shift[0], placement.shift[1],
          LabelOverride{placement.label_x, placement.label_y, kLabelLineLength}));
  if (!report) return fail(report.error());
  // Success means exactly this one label applied and nothing rejected. If the label is absent
  // without a rejection, the message ends in an empty list.
  if (report->applied != std::vector<std::string>{label} || !report->rejected.empty()) {
    std::vector<std::string> pairs;
    for (const auto& [what, why] : report->rejected)
      pairs.push_back(fmt::format("({:?}, {:?})", what, why));
    return fail(refusal(fmt::format("Не удалось скомпоновать лист: [{}]", fmt::join(pairs, ", "))));
  }

  SharedBytes written(std::move(report->bytes));
  SheetRegister after;
  {
    auto file = RvtFile::open_shared(written, ReadLimits{});
    if (!file) return fail(file.error());
    auto sheets = read_native_sheets(*file);
    if (!sheets) return fail(sheets.error());
    after = std::move(*sheets);
  }
  // The title's third coordinate is carried over from the old origin, so without one no expected
  // value can be built.
  if (!placed.label_origin) return fail(refusal("Не найдено положение подписи."));
  // A reference into `before`: the next lines turn the old register into the one the written file
  // should give, changing two coordinates of the viewport and of its title and keeping the third.
  SheetPlacedView& expected = before.at(sheet).layout.viewports.front();
  expected.offset = {placement.shift[0], placement.shift[1], placed.offset[2]};
  expected.label_origin =
      SheetPoint{placement.label_x, placement.label_y, (*placed.label_origin)[2]};
  // Compares the registers of all sheets, so a change to another sheet is caught as well. The
  // doubles must come back exactly as they were written.
  if (after != before)
    return fail(refusal("Не удалось подтвердить компоновку сохранённого листа."));
  auto out = written.try_take();
  if (!out) return fail(refusal("project bytes still in use"));
  return LaidOutSheet{std::move(*out), after.at(sheet).layout.viewports.front()};
}

}  // namespace quelmar
