#include <cstdint>
#include <memory>
#include <string>

#include <imgui.h>
#include <spdlog/spdlog.h>

#include "src/app/application/app.hpp"
#include "src/app/application/app_panels.hpp"
#include "src/app/native_sheet/draw_list_sheet_painter.hpp"
#include "src/app/native_sheet/publish/sheet_set_pdf.hpp"
#include "src/export/sheet_paint/sheet_text.hpp"

namespace dorvek {

namespace {

// The paper of the sheet last shown, read again only when another sheet,
// another model or another revision of it is shown: reading walks the
// project's records. The interface thread alone draws tabs.
struct ShownPaper {
  const Model* model = nullptr;
  std::uint64_t revision = 0;
  ElementId sheet = 0;
  std::expected<native_sheet::SheetPaper, std::string> paper = std::unexpected(std::string());
};

const std::expected<native_sheet::SheetPaper, std::string>& paper_of(const Model& model,
                                                                     ElementId sheet) {
  static ShownPaper shown;
  if (shown.model != &model || shown.revision != model.revision || shown.sheet != sheet) {
    shown = {&model, model.revision, sheet, native_sheet::read_sheet_paper(model, sheet)};
    if (shown.paper)
      spdlog::info("sheet paper {}: {:.1f} x {:.1f} mm, {} title blocks", sheet,
                   (shown.paper->max[0] - shown.paper->min[0]) * 304.8,
                   (shown.paper->max[1] - shown.paper->min[1]) * 304.8,
                   shown.paper->title_blocks.size());
  }
  return shown.paper;
}

}  // namespace

void native_sheet_view_ui(App& app, ElementId sheet) {
  if (!app.model) return;
  const auto& paper = paper_of(*app.model, sheet);
  if (!paper) {
    ImGui::SetCursorPos({16, 16});
    ImGui::TextUnformatted(paper.error().c_str());
    return;
  }
  auto fonts = sheet_paint::SheetFonts::interface_fonts();
  if (!fonts) {
    ImGui::SetCursorPos({16, 16});
    ImGui::TextUnformatted(fonts.error().c_str());
    return;
  }
  // The whole paper fitted into the tab with a margin, centred.
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 room = ImGui::GetContentRegionAvail();
  constexpr float kMargin = 16;
  const double width_ft = paper->max[0] - paper->min[0];
  const double height_ft = paper->max[1] - paper->min[1];
  const double scale =
      std::min((room.x - 2 * kMargin) / width_ft, (room.y - 2 * kMargin) / height_ft);
  if (!(scale > 0) || !std::isfinite(scale)) return;
  const sheet_paint::Point top_left{origin.x + (room.x - width_ft * scale) / 2,
                                    origin.y + (room.y - height_ft * scale) / 2};
  ImDrawList* list = ImGui::GetWindowDrawList();
  list->AddRectFilled(origin, {origin.x + room.x, origin.y + room.y},
                      IM_COL32(0xd8, 0xd8, 0xd8, 255));
  sheet_paint::DrawListSheetPainter painter(*list, *ImGui::GetFont(), *fonts);
  (void)native_sheet::render_sheet_paper(painter, *paper, top_left, scale);
}

}  // namespace dorvek
