// The model legend tab: the plan symbols the editor draws, the rooms' colour
// fill with their areas, the materials in use and the element types with
// their counts and summed areas. A click on a room, material or type selects
// its elements.

#include <cmath>
#include <numbers>
#include <optional>
#include <set>

#include <fmt/format.h>
#include <imgui.h>

#include "src/app/application/app.hpp"
#include "src/app/application/app_panels.hpp"
#include "src/app/application/model_legend.hpp"
#include "src/app/application/table_view_cache.hpp"
#include "src/app/commands/header_bars.hpp"
#include "src/i18n/tr.hpp"

namespace dorvek {
namespace {

constexpr ImU32 kTitle = IM_COL32(36, 51, 63, 255);
constexpr ImU32 kMuted = IM_COL32(89, 105, 117, 255);
constexpr ImU32 kAccent = IM_COL32(0, 115, 217, 255);
constexpr ImU32 kOutline = IM_COL32(197, 207, 214, 255);
// The room swatches index this by position modulo six, so the seventh room repeats the first one's
// fill. The colour belongs to the place in the list, not to the room.
constexpr ImU32 kPalette[6] = {IM_COL32(147, 197, 253, 255), IM_COL32(134, 239, 172, 255),
                               IM_COL32(253, 224, 71, 255),  IM_COL32(252, 165, 165, 255),
                               IM_COL32(216, 180, 254, 255), IM_COL32(253, 186, 116, 255)};

// What a click asks to select. It is filled while the tables are drawn and applied once after
// them; `label` is used only in the status text, `ids` becomes the new selection.
struct Pick {
  std::string label;
  std::set<std::int64_t> ids;
};

ImVec4 colour(ImU32 c) { return ImGui::ColorConvertU32ToFloat4(c); }

// Each dash is 6 long and followed by a gap of 3, and the last one is cut at the end point: a
// length of 48 ends with a dash from 45 to 48. With a zero length the loop never runs, so nothing
// is divided by zero.
void dashed(ImDrawList* draw, ImVec2 a, ImVec2 b, ImU32 c, float width) {
  const float length = std::hypot(b.x - a.x, b.y - a.y);
  for (float t = 0; t < length; t += 9) {
    const float e = std::min(t + 6, length);
    draw->AddLine({a.x + (b.x - a.x) * t / length, a.y + (b.y - a.y) * t / length},
                  {a.x + (b.x - a.x) * e / length, a.y + (b.y - a.y) * e / length}, c, width);
  }
}

// Measures with the same font and size it draws with, then moves back by half the extent. The wrap
// width of 0 keeps the text on one line.
void centred_text(ImDrawList* draw, float size, ImVec2 centre, ImU32 c, const char* text) {
  const ImVec2 s = ImGui::GetFont()->CalcTextSizeA(size, FLT_MAX, 0, text);
  draw->AddText(ImGui::GetFont(), size, {centre.x - s.x / 2, centre.y - s.y / 2}, c, text);
}

// The plan symbols, each painted into a 68 x 22 sample.
void paint_sample(int row, ImVec2 p0, ImVec2 p1) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const float cy = (p0.y + p1.y) / 2;
  // The row numbers follow the order of `kRows` in `gost_rows`; a symbol moved in one place has to
  // move in the other. The last row, 6, is painted by the default branch.
  switch (row) {
    case 0: {
      const ImU32 red = IM_COL32(185, 28, 28, 255);
      // The axis stops at p1.x - 18, just short of the bubble, whose left edge is at p1.x - 10 -
      // 7.5 = p1.x - 17.5.
      dashed(draw, {p0.x + 2, cy}, {p1.x - 18, cy}, red, 1.1f);
      draw->AddCircleFilled({p1.x - 10, cy}, 7.5f, IM_COL32_WHITE);
      draw->AddCircle({p1.x - 10, cy}, 7.5f, red, 0, 1.1f);
      centred_text(draw, 9, {p1.x - 10, cy}, red, "1");
      break;
    }
    case 1: {
      const ImU32 brown = IM_COL32(120, 72, 36, 255);
      const ImVec2 h{p0.x + 14, p1.y - 4};
      draw->AddLine(h, {h.x, h.y - 14}, brown, 1.2f);
      draw->AddLine(h, {h.x + 14, h.y}, IM_COL32(160, 160, 160, 255), 0.8f);
      ImVec2 arc[9];
      for (int i = 0; i < 9; ++i) {
        // Screen y grows downwards, so the negative angle swings the arc up. Point 0 is (h.x + 14,
        // h.y) and point 8 is (h.x, h.y - 14), the free ends of the two lines above.
        const float a = -(std::numbers::pi_v<float> / 2) * static_cast<float>(i) / 8;
        arc[i] = {h.x + 14 * std::cos(a), h.y + 14 * std::sin(a)};
      }
      draw->AddPolyline(arc, 9, brown, ImDrawFlags_None, 1.2f);
      break;
    }
    case 2: {
      const ImU32 ink = IM_COL32(20, 20, 20, 255);
      const ImVec2 a{p0.x + 16, p1.y - 3};
      draw->AddLine(a, {p0.x + 16, p1.y - 15}, ink, 1.0f);
      draw->AddLine({p0.x + 16, p1.y - 15}, {p0.x + 54, p1.y - 15}, ink, 1.0f);
      draw->AddTriangleFilled(a, {p0.x + 11, p1.y - 8}, {p0.x + 16, p1.y - 8}, ink);
      draw->AddTriangleFilled(a, {p0.x + 16, p1.y - 8}, {p0.x + 21, p1.y - 8}, IM_COL32_WHITE);
      draw->AddTriangle(a, {p0.x + 16, p1.y - 8}, {p0.x + 21, p1.y - 8}, ink, 1.0f);
      // Only the height is used: it puts the bottom of the text at p1.y - 16, one pixel above the
      // shelf line at p1.y - 15.
      const ImVec2 s = ImGui::GetFont()->CalcTextSizeA(8.5f, FLT_MAX, 0, "+3.000");
      draw->AddText(ImGui::GetFont(), 8.5f, {p0.x + 20, p1.y - 16 - s.y}, ink, "+3.000");
      break;
    }
    case 3: {
      const ImU32 slate = IM_COL32(71, 85, 105, 255);
      const ImVec2 r0{p0.x + 4, p0.y + 3}, r1{p1.x - 4, p1.y - 3};
      draw->AddRectFilled(r0, r1, IM_COL32(71, 85, 105, 32));
      // The strokes start 10 apart and lean 12 to the right. In a 68 wide sample the box is 60
      // wide and the last stroke runs from 40 to 52, so the clamp to the right edge matters only
      // for a narrower sample.
      for (int k = 0; k < 5; ++k)
        draw->AddLine({r0.x + 10.0f * k, r1.y}, {std::min(r0.x + 10.0f * k + 12, r1.x), r0.y},
                      slate, 0.9f);
      draw->AddRect(r0, r1, slate, 0, 0, 0.9f);
      break;
    }
    case 4: {
      ImVec2 wave[25];
      for (int i = 0; i < 25; ++i) {
        // t runs from 0 to 1 over four full waves, which gives six segments a wave, or 60 degrees
        // a step. The sampled peaks therefore reach about 5.2 of the 6 pixels.
        const float t = static_cast<float>(i) / 24;
        wave[i] = {p0.x + 4 + t * (p1.x - p0.x - 8),
                   cy + 6 * std::sin(t * 4 * 2 * std::numbers::pi_v<float>)};
      }
      draw->AddPolyline(wave, 25, IM_COL32(161, 98, 7, 255), ImDrawFlags_None, 1.0f);
      break;
    }
    case 5:
      draw->AddRect({p0.x + 5, p0.y + 4}, {p1.x - 5, p1.y - 4}, IM_COL32(200, 30, 30, 255), 5, 0,
                    1.2f);
      break;
    default: {
      const ImVec2 c{(p0.x + p1.x) / 2, cy};
      draw->AddRectFilled({c.x - 17, c.y - 7}, {c.x + 17, c.y + 7}, IM_COL32_WHITE, 2);
      draw->AddRect({c.x - 17, c.y - 7}, {c.x + 17, c.y + 7}, IM_COL32(24, 90, 157, 255), 2, 0,
                    1.0f);
      centred_text(draw, 9.5f, c, kTitle, std::string(tr("Д-01")).c_str());
      break;
    }
  }
}

// The invisible button reserves the cell's space and moves the cursor, so the position is read
// before it. Its id is the same each time; callers must push a row id around the call.
void swatch(float w, float h, ImU32 fill) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::InvisibleButton("swatch", {w, h});
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(at, {at.x + w, at.y + h}, fill, 2);
  draw->AddRect({at.x + 0.4f, at.y + 0.4f}, {at.x + w - 0.4f, at.y + h - 0.4f}, kOutline, 2, 0,
                0.8f);
}

// The text goes through "%s" so that a percent sign in a translation is not read as a format.
void heading(const std::string& text) {
  ImGui::Dummy({0, 4});
  ImGui::TextColored(colour(kTitle), "%s", text.c_str());
  ImGui::Dummy({0, 4});
}

// The titles are translation keys. Pass as many as the grid has columns, because TableNextColumn
// wraps into a new row after the last one.
void header_row(std::initializer_list<const char*> titles) {
  ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
  for (const char* title : titles) {
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(std::string(tr(title)).c_str());
  }
}

// On true the padding stays pushed until `end_grid`, which must then be called exactly once. On
// false it is already popped here and `end_grid` must not be called.
bool begin_grid(const char* id, int columns, ImVec2 spacing) {
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, spacing);
  const bool open =
      ImGui::BeginTable(id, columns, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit);
  if (!open) ImGui::PopStyleVar();
  return open;
}

void end_grid() {
  ImGui::EndTable();
  ImGui::PopStyleVar();
}

void gost_rows() {
  static constexpr const char* kRows[7][2] = {
      {"Координационная ось (GR)", "Штрихпунктирная красная ось с маркой в кружке"},
      {"Дверь с открыванием (DR)", "Коробка, полотно и дуга открывания 90°"},
      {"Высотная отметка (EL)", "Двухцветный треугольник с полкой (±0.000 м)"},
      {"Штриховка / Цветовая область", "Диагональная, перекрёстная, бетон или маскировка"},
      {"Утеплитель (Изоляция)", "Синусоидальная полоса теплоизоляции"},
      {"Облако изменений", "Красная волнистая рамка ревизии"},
      {"Живая марка (TG)", "Динамическая марка элемента (обновляется из свойств)"}};
  for (int row = 0; row < 7; ++row) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Every sample button is called "sample"; the row number keeps their ids apart.
    ImGui::PushID(row);
    ImGui::InvisibleButton("sample", {68, 22});
    ImGui::PopID();
    paint_sample(row, at, {at.x + 68, at.y + 22});
    ImGui::TableNextColumn();
    ImGui::TextColored(colour(kTitle), "%s", std::string(tr(kRows[row][0])).c_str());
    ImGui::TableNextColumn();
    ImGui::TextColored(colour(kMuted), "%s", std::string(tr(kRows[row][1])).c_str());
  }
}

}  // namespace

void legend_view_ui(App& app) {
  if (!app.model) {
    ImGui::TextUnformatted(std::string(tr("Нет открытой модели.")).c_str());
    return;
  }
  const Model& model = *app.model;
  const ModelLegend legend = build_model_legend(model);
  if (!app.schedule_tabs.cache) app.schedule_tabs.cache = std::make_shared<ScheduleViewCache>();
  ScheduleViewCache& cache = *app.schedule_tabs.cache;
  // The material rows are gathered again only when another model is open or its revision has
  // moved. The legend above is rebuilt on every call.
  if (cache.legend_model != &model || cache.legend_revision != model.revision) {
    cache.materials = legend_materials(model);
    cache.legend_model = &model;
    cache.legend_revision = model.revision;
  }
  const std::vector<LegendMaterialRow>& materials = cache.materials;

  ImGui::SetCursorPos({12, 10});
  ImGui::TextColored(colour(kTitle), "%s", tr_format("ЛЕГЕНДА МОДЕЛИ — {0}", model.name).c_str());
  ImGui::SameLine();
  commands::show_legend_counts_line(legend.types.size(), materials.size(), legend.rooms.size());
  ImGui::Separator();
  // From here to EndChild there must be no early return: ImGui requires EndChild whatever
  // BeginChild returned.
  ImGui::BeginChild("legend_sections");
  std::optional<Pick> pick;

  heading(std::string(tr("1. Условные графические обозначения (ГОСТ 21.1101 / Revit)")));
  if (begin_grid("legend_gost_symbols", 3, {16, 6})) {
    gost_rows();
    end_grid();
  }
  ImGui::Dummy({0, 12});
  ImGui::Separator();

  // Without rooms the whole section is left out, and the later headings keep their numbers 3 and
  // 4.
  if (!legend.rooms.empty()) {
    heading(std::string(tr("2. Цветовая схема помещений (Color Fill Legend)")));
    if (begin_grid("legend_rooms", 3, {14, 4})) {
      header_row({"Цвет", "Помещение", "Площадь, м²"});
      double total = 0;
      for (std::size_t i = 0; i < legend.rooms.size(); ++i) {
        const LegendRoomRow& room = legend.rooms[i];
        // The sum uses the unrounded areas, so it can differ from the sum of the printed ones: two
        // rooms of 10.004 show 10.00 each and a total of 20.01.
        total += room.area_m2;
        // Rooms may share a name, and the name is the button's label; the index keeps the buttons
        // distinct.
        ImGui::PushID(static_cast<int>(i));
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        swatch(26, 14, kPalette[i % 6]);
        ImGui::TableNextColumn();
        if (ImGui::SmallButton(room.name.c_str())) pick = Pick{room.name, {room.element_id}};
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(tr_format("{0} м²", fmt::format("{:.2f}", room.area_m2)).c_str());
        ImGui::PopID();
      }
      ImGui::TableNextRow();
      // The first cell of the total row stays empty, which puts the caption under the room names.
      ImGui::TableNextColumn();
      ImGui::TableNextColumn();
      ImGui::TextColored(colour(kTitle), "%s", std::string(tr("Итого по помещениям:")).c_str());
      ImGui::TableNextColumn();
      ImGui::TextColored(colour(kTitle), "%s",
                         tr_format("{0} м²", fmt::format("{:.2f}", total)).c_str());
      end_grid();
    }
    ImGui::Dummy({0, 12});
    ImGui::Separator();
  }

  heading(tr_format("3. Легенда материалов ({0})", materials.size()));
  if (begin_grid("legend_mats", 4, {14, 4})) {
    header_row({"Образец", "Материал", "Прозрачность", "Элементов"});
    for (std::size_t i = 0; i < materials.size(); ++i) {
      const LegendMaterialRow& row = materials[i];
      ImGui::PushID(static_cast<int>(i));
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      // The swatch is painted opaque; the fourth component appears only as text in the
      // transparency column.
      swatch(32, 14, IM_COL32(row.colour[0], row.colour[1], row.colour[2], 255));
      ImGui::TableNextColumn();
      if (ImGui::SmallButton(row.name.c_str())) {
        // The elements are looked up only on a click, by the material's key and not by its
        // displayed name, which spares a query per row in each frame.
        const std::set<ElementId> ids = model.element_ids_with_material(row.material_key);
        pick = Pick{row.name, {ids.begin(), ids.end()}};
      }
      // This asks about the last submitted item, so it has to come directly after the button.
      if (ImGui::IsItemHovered())
        ImGui::SetTooltip(
            "%s", std::string(tr("Щёлкните, чтобы выделить элементы с этим материалом")).c_str());
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(legend_transparency_text(row.colour[3]).c_str());
      ImGui::TableNextColumn();
      ImGui::Text("%llu", static_cast<unsigned long long>(row.element_count));
      ImGui::PopID();
    }
    end_grid();
  }
  ImGui::Dummy({0, 12});
  ImGui::Separator();

  heading(tr_format("4. Легенда типов конструкций и элементов ({0})", legend.types.size()));
  if (begin_grid("legend_types", 4, {14, 4})) {
    header_row({"Категория", "Тип / Семейство", "Кол-во", "Сумм. площадь"});
    int n = 0;
    // The key is the category followed by the type name. The running number serves as the id, so
    // one type name under two categories still gives two separate buttons.
    for (const auto& [key, totals] : legend.types) {
      ImGui::PushID(n++);
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::TextColored(colour(kAccent), "%s", key.first.c_str());
      ImGui::TableNextColumn();
      if (ImGui::SmallButton(key.second.c_str()))
        pick = Pick{key.second, {totals.element_ids.begin(), totals.element_ids.end()}};
      if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", std::string(tr("Щёлкните для выбора всех экземпляров")).c_str());
      ImGui::TableNextColumn();
      ImGui::Text("%llu", static_cast<unsigned long long>(totals.count));
      ImGui::TableNextColumn();
      // Areas up to and including 0.01 show a dash, which covers types without any area; 12.34
      // shows as 12.3.
      const std::string area = totals.area_m2 > 0.01
                                   ? tr_format("{0} м²", fmt::format("{:.1f}", totals.area_m2))
                                   : std::string("\u2014");
      ImGui::TextUnformatted(area.c_str());
      ImGui::PopID();
    }
    end_grid();
  }
  ImGui::EndChild();

  // Applied after all sections are drawn, so the selection does not change halfway through the
  // tables. It replaces the old selection, and an empty set of ids clears it.
  if (pick) {
    app.selection = pick->ids;
    // `follow_shown_linked_element` compares this counter to notice a new pick, and then drops the
    // outlined linked element if the selection is not empty. Changing the selection without
    // raising it would leave that outline in place.
    ++app.selection_revision;
    app.status =
        tr_format("Легенда «{0}»: выбрано элементов — {1}.", pick->label, pick->ids.size());
  }
}

}  // namespace dorvek
