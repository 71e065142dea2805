#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include <imgui.h>

#include "src/app/application/app.hpp"
#include "src/app/application/app_panels.hpp"
#include "src/app/native_sheet/draw_list_sheet_painter.hpp"
#include "src/app/native_sheet/floor_plan_linework.hpp"
#include "src/export/sheet_paint/sheet_text.hpp"
#include "src/export/sheet_publish/sheet_set_pdf.hpp"
#include "src/i18n/tr.hpp"
#include "src/log/log.hpp"
#include "src/model/element_queries.hpp"
#include "src/ui/item_labels.hpp"

namespace dorvek {

namespace {

// The paper of the sheet last shown, read again only when another sheet,
// another model, another revision of it or another display unit is shown:
// reading walks the project's records. The interface thread alone draws tabs.
struct ShownPaper {
  const Model* model = nullptr;
  std::uint64_t revision = 0;
  LengthUnit unit = LengthUnit::Mm;  // the placed plans' dimension texts follow it
  ElementId sheet = 0;
  std::expected<native_sheet::SheetPaper, std::string> paper = std::unexpected(std::string());
  // The user's view of it: a zoom over the fitted size and a pan of the
  // paper's centre from the tab's, in pixels.
  double zoom = 1;
  ImVec2 pan{0, 0};
};

constexpr double kMinZoom = 0.25, kMaxZoom = 64, kZoomStep = 1.2;

ShownPaper& paper_of(const Model& model, ElementId sheet) {
  static ShownPaper shown;
  if (shown.model != &model || shown.revision != model.revision || shown.unit != model.unit ||
      shown.sheet != sheet) {
    const bool same_sheet = shown.model == &model && shown.sheet == sheet;
    const double zoom = same_sheet ? shown.zoom : 1;
    const ImVec2 pan = same_sheet ? shown.pan : ImVec2{0, 0};
    shown = {&model,
             model.revision,
             model.unit,
             sheet,
             native_sheet::read_sheet_paper(model, sheet, floor_plan_linework),
             zoom,
             pan};
    if (shown.paper)
      log_info("sheet paper {}: {:.1f} x {:.1f} mm, {} title blocks", sheet,
               (shown.paper->max[0] - shown.paper->min[0]) * 304.8,
               (shown.paper->max[1] - shown.paper->min[1]) * 304.8,
               shown.paper->title_blocks.size());
  }
  return shown;
}

// The sheet's header row: its number and name, the properties pane's
// toggle and the start of a PDF set with this sheet alone included.
void sheet_header(App& app, ElementId sheet) {
  const auto found = app.model->native_sheets.find(sheet);
  if (found == app.model->native_sheets.end()) return;
  const auto texts = sheet_texts(*app.model, sheet);
  const std::string label = texts ? std::string(texts->number) + " — " + std::string(texts->name)
                                  : found->second.number + " — " + found->second.name;
  ImGui::SetCursorPos({8, 6});
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label.c_str());
  ImGui::SameLine(0, 16);
  bool& properties = app.command_state.show_properties_palette;
  if (properties) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetColorU32(ImGuiCol_ButtonActive));
  const bool toggled = ImGui::Button(tr_text("Свойства"));
  if (properties) ImGui::PopStyleColor();
  describe_item(tr("Свойства"), true, properties);
  if (toggled) properties = !properties;
  ImGui::SameLine();
  if (ImGui::Button(tr_text("Комплект листов в PDF…"))) open_sheet_package(app, sheet);
  describe_item(tr("Комплект листов в PDF…"));
}

}  // namespace

void native_sheet_view_ui(App& app, ElementId sheet) {
  if (!app.model) return;
  sheet_header(app, sheet);
  ShownPaper& shown = paper_of(*app.model, sheet);
  const auto& paper = shown.paper;
  if (!paper) {
    // Below the header row, which stays for the sheet's properties and set.
    ImGui::SetCursorPosX(16);
    ImGui::TextUnformatted(paper.error().c_str());
    return;
  }
  auto fonts = sheet_paint::SheetFonts::interface_fonts();
  if (!fonts) {
    ImGui::SetCursorPos({16, 16});
    ImGui::TextUnformatted(fonts.error().c_str());
    return;
  }
  // The whole paper fitted into the tab with a margin at zoom 1, centred
  // and then moved by the pan.
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 room = ImGui::GetContentRegionAvail();
  constexpr float kMargin = 16;
  const double width_ft = paper->max[0] - paper->min[0];
  const double height_ft = paper->max[1] - paper->min[1];
  const double fit =
      std::min((room.x - 2 * kMargin) / width_ft, (room.y - 2 * kMargin) / height_ft);
  if (!(fit > 0) || !std::isfinite(fit)) return;
  const auto corner = [&](double scale) {
    return sheet_paint::Point{origin.x + (room.x - width_ft * scale) / 2 + shown.pan.x,
                              origin.y + (room.y - height_ft * scale) / 2 + shown.pan.y};
  };
  // The wheel zooms about the pointer (the sheet point under it stays
  // there); a drag with the left or middle button pans.
  const ImGuiIO& io = ImGui::GetIO();
  if (ImGui::IsWindowHovered()) {
    if (io.MouseWheel != 0) {
      const double before = fit * shown.zoom;
      const double zoom =
          std::clamp(shown.zoom * std::pow(kZoomStep, io.MouseWheel), kMinZoom, kMaxZoom);
      const sheet_paint::Point at = corner(before);
      const double sx = (io.MousePos.x - at.x) / before, sy = (io.MousePos.y - at.y) / before;
      shown.zoom = zoom;
      const sheet_paint::Point moved = corner(fit * zoom);
      shown.pan.x += static_cast<float>(io.MousePos.x - (moved.x + sx * fit * zoom));
      shown.pan.y += static_cast<float>(io.MousePos.y - (moved.y + sy * fit * zoom));
    }
    for (const ImGuiMouseButton button : {ImGuiMouseButton_Left, ImGuiMouseButton_Middle})
      if (ImGui::IsMouseDragging(button, 0)) {
        shown.pan.x += io.MouseDelta.x;
        shown.pan.y += io.MouseDelta.y;
        break;
      }
  }
  const double scale = fit * shown.zoom;
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 end{origin.x + room.x, origin.y + room.y};
  list->AddRectFilled(origin, end, IM_COL32(0xd8, 0xd8, 0xd8, 255));
  sheet_paint::DrawListSheetPainter painter(*list, *ImGui::GetFont(), *fonts);
  painter.push_clip({origin.x, origin.y}, {end.x, end.y});
  (void)native_sheet::render_sheet_paper(painter, *paper, corner(scale), scale, /*screen=*/true);
  painter.pop_clip();
}

}  // namespace dorvek
