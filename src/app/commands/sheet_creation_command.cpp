/*
 * Runs the plan and sheet writers as one chain over a single byte buffer: plan, crop, sheet, A1
 * layout. Each step consumes the buffer by move and hands back a new one, so the first refusal
 * ends the chain and the caller gets only its text, with no half-written bytes. The order is fixed
 * by ids: the crop needs the view id of the new plan, and the layout needs the viewport reported
 * by the sheet writer.
 */
#include "src/app/commands/sheet_creation_command.hpp"

#include <utility>

#include "quelmar/native_plan_copy/plan_creation.hpp"
#include "quelmar/native_plan_copy/plan_crop.hpp"
#include "quelmar/native_sheets/sheet_a1_layout.hpp"
#include "quelmar/native_sheets/sheet_creation.hpp"
#include "quelmar/writeback/rename_edit.hpp"
#include "src/i18n/tr.hpp"

namespace dorvek::commands {
namespace {

// The writers' refusals are said as written; a file that cannot be read
// says what it is.
std::string said(const quelmar::RvtError& error) {
  return error.kind() == quelmar::RvtErrorKind::MalformedData ? error.text() : error.display();
}

}  // namespace

std::expected<CreatedSheet, std::string> create_sheet_in_copy(
    std::vector<std::uint8_t> bytes, const SheetCreationRequest& request,
    const quelmar::SheetCalibration& calibration) {
  std::optional<std::int64_t> new_plan;
  if (request.new_plan) {
    auto plan =
        quelmar::create_floor_plan_view(std::move(bytes), calibration.plan.plan_view_type_id,
                                        request.level_id, request.new_plan_name, calibration.plan);
    if (!plan) return std::unexpected(said(plan.error()));
    bytes = std::move(plan->bytes);
    new_plan = plan->plan.view_id;
    if (request.crop_and_place) {
      // Millimetres become feet here: a corner at (6000, 4000) is passed on as about (19.685,
      // 13.123).
      const auto& c = request.crop_mm;
      auto cropped =
          quelmar::crop_floor_plan_view(std::move(bytes), *new_plan, {c[0] / 304.8, c[1] / 304.8},
                                        {c[2] / 304.8, c[3] / 304.8}, calibration.plan);
      if (!cropped) return std::unexpected(said(cropped.error()));
      bytes = std::move(*cropped);
    }
  }
  quelmar::NativeSheetRequest sheet;
  sheet.place_plan = new_plan.has_value();
  // The 0 is passed only together with a false place_plan.
  sheet.plan_view_id = new_plan.value_or(0);
  sheet.number = std::string(quelmar::trim_white_space(request.texts[0]));
  sheet.name = std::string(quelmar::trim_white_space(request.texts[1]));
  sheet.drawn_by = std::string(quelmar::trim_white_space(request.texts[2]));
  sheet.title_block_type_id = request.title_block_type_id;
  auto made = quelmar::create_native_sheet(std::move(bytes), sheet, calibration);
  if (!made) return std::unexpected(said(made.error()));
  // Only the bytes are moved out of `made`; its sheet layout is still read below.
  CreatedSheet out{std::move(made->bytes), made->sheet_id, made->sheet.sheet.number};
  if (new_plan && request.crop_and_place) {
    const auto& placed = made->sheet.layout.viewports;
    // front() on an empty list would be undefined, so this check must precede the layout.
    if (placed.empty())
      return std::unexpected(std::string(tr("Созданный план отсутствует на листе.")));
    auto laid_out = quelmar::layout_sheet_a1(std::move(out.bytes), out.sheet_id,
                                             placed.front().viewport, calibration);
    if (!laid_out) return std::unexpected(said(laid_out.error()));
    out.bytes = std::move(laid_out->bytes);
  }
  return out;
}

}  // namespace dorvek::commands
