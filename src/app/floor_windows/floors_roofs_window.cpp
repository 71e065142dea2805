/*
 * Lists the project's floors and roofs with type, level, offset and area, and offers a form that
 * builds the request for a new rectangular floor. floor_roof_rows reads the outlines once, when
 * the window opens; later frames draw the kept rows, and refresh_floor_offsets rereads the offsets
 * alone. The body reports clicks and the finished request in a FloorsRoofsChoice and leaves acting
 * on them to the caller. The model works in feet, and the conversions to millimetres and square
 * metres are made here.
 */
#include "src/app/floor_windows/floors_roofs_window.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <imgui.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/native_floors/floor_profile.hpp"
#include "quelmar/native_roofs/footprint_roof.hpp"
#include "quelmar/schema/file_records.hpp"
#include "src/app/commands/length_fields.hpp"
#include "src/app/dialogs/dialog_widgets.hpp"
#include "src/app/floor_windows/floor_offset_window.hpp"
#include "src/i18n/tr.hpp"
#include "src/ui/drawable_text.hpp"
#include "src/ui/item_labels.hpp"

namespace dorvek {
namespace {

// About 10.764. Areas are divided by it: 100 square feet show as 9.29 m².
constexpr double kSquareFeetPerSquareMetre = 1 / (0.3048 * 0.3048);

bool is_roof_class(const std::string& cls) { return cls == "Roof" || cls == "ProfileRoof"; }

std::string name_or_id(const Model& model, std::optional<ElementId> id) {
  if (!id) return {};
  if (std::optional<std::string> name = model.name_of(*id)) return *name;
  return "#" + std::to_string(*id);
}

// The shoelace sum, with the modulo joining the last point to the first. The rectangle (0,0),
// (4,0), (4,3), (0,3) sums to 24 and gives 12; walked the other way round it gives -12. An empty
// loop gives 0.
double signed_area(const std::vector<std::array<double, 2>>& loop) {
  double twice = 0;
  for (std::size_t k = 0; k < loop.size(); ++k) {
    const auto& p = loop[k];
    const auto& q = loop[(k + 1) % loop.size()];
    twice += p[0] * q[1] - q[0] * p[1];
  }
  return twice / 2;
}

std::string area_text(const FloorRoofRow& row) {
  if (!row.outline) return {};
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", row.outline->area_ft2 / kSquareFeetPerSquareMetre);
  return tr_format("{0} м²", buffer);
}

void cell(std::string_view text) {
  const std::string shown = drawable_text(text);
  ImGui::TextUnformatted(shown.c_str());
}

constexpr double kMaxCoordinateMm = 1e7;  // 10 km from the project's origin

// The one floor of the list that is selected, if exactly one is.
const FloorRoofRow* selected_floor(const FloorsRoofsWindow& window,
                                   const std::set<ElementId>& selection) {
  const FloorRoofRow* found = nullptr;
  for (const FloorRoofRow& row : window.rows)
    if (row.floor && selection.contains(row.id)) {
      // A second selected floor makes the choice ambiguous, so none is returned. Selected roofs
      // are passed over and do not count.
      if (found) return nullptr;
      found = &row;
    }
  return found;
}

// The form of a new rectangular floor; the request its button posts.
std::optional<NativeFloorRequest> rect_floor_form(FloorsRoofsWindow& window, const Model& model,
                                                  const std::set<ElementId>& selection) {
  ImGui::Separator();
  const FloorRoofRow* sample = selected_floor(window, selection);
  // Looked up by id in each frame, because a row holds no pointer into the model. A floor that is
  // gone from the model leads to the same hint as no selection.
  const Element* element = sample ? model.element(sample->id) : nullptr;
  if (element == nullptr) {
    dialog_caption(
        tr("Выберите в списке одно перекрытие: новое прямоугольное перекрытие возьмёт "
           "его уровень и тип."));
    return std::nullopt;
  }
  cell(tr_format("Новое прямоугольное перекрытие: уровень {0}, тип {1}", sample->level,
                 sample->type));
  // The leading "##" keeps these names off the screen while ImGui uses them as ids. The item
  // descriptions below skip those two characters.
  const char* const ids[] = {"##rect_x1", "##rect_y1", "##rect_x2", "##rect_y2", "##rect_offset"};
  const std::string captions[] = {tr_format("{0}, мм", "X1"), tr_format("{0}, мм", "Y1"),
                                  tr_format("{0}, мм", "X2"), tr_format("{0}, мм", "Y2"),
                                  std::string(tr("Смещение, мм"))};
  // The captions on one line, the fields under them, each column 110 wide.
  const float left = ImGui::GetCursorPosX();
  for (std::size_t k = 0; k < 5; ++k) {
    if (k > 0) ImGui::SameLine(left + 110.0f * static_cast<float>(k));
    cell(captions[k]);
  }
  for (std::size_t k = 0; k < 5; ++k) {
    if (k > 0) ImGui::SameLine(left + 110.0f * static_cast<float>(k));
    ImGui::SetNextItemWidth(100);
    // Holds 63 bytes and a terminator; the zero fill supplies the terminator that copy leaves out.
    char buffer[64] = {};
    window.rect_texts[k].copy(buffer, sizeof buffer - 1);
    // A click selects the field's text, so typing replaces the preset 0.
    if (ImGui::InputText(ids[k], buffer, sizeof buffer, ImGuiInputTextFlags_AutoSelectAll))
      window.rect_texts[k] = buffer;
    describe_item(ids[k] + 2);
  }
  // Built from the texts in each frame, so the refusal and the button's state follow the typing
  // without any stored result.
  const auto request = rect_floor_request(window.rect_texts, *element);
  if (!request) {
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(176, 32, 32, 255));
    cell(request.error());
    ImGui::PopStyleColor();
  }
  if (dialog_button(tr("Добавить в проект"), request.has_value()) && request) return *request;
  return std::nullopt;
}

}  // namespace

// Checks the five texts in order and stops at the first refusal: the four coordinates, the offset,
// the size of the rectangle, then the sample's level and type. The drawing code and
// floors_roofs_layout both call it, so they agree on what is valid.
std::expected<NativeFloorRequest, std::string> rect_floor_request(const RectFloorTexts& texts,
                                                                  const Element& sample) {
  static constexpr std::string_view kNames[] = {"X1", "Y1", "X2", "Y2"};
  std::array<double, 5> mm{};
  for (std::size_t k = 0; k < 4; ++k) {
    const std::optional<double> value = commands::parse_number_text(texts[k]);
    if (!value) return std::unexpected(tr_format("Введите {0} числом в мм.", kNames[k]));
    // The limit applies to each coordinate by itself and includes the bound: 10000000 passes,
    // 10000001 is refused.
    if (std::abs(*value) > kMaxCoordinateMm)
      return std::unexpected(
          tr_format("Значение {0} дальше 10 км от начала координат.", kNames[k]));
    mm[k] = *value;
  }
  // The offset as the floor offset window reads it; left empty it is 0.
  if (texts[4].find_first_not_of(" \t") != std::string::npos) {
    const auto offset = read_floor_offset_mm(texts[4]);
    if (!offset) return std::unexpected(offset.error());
    mm[4] = *offset;
  }
  // The corners may be typed in either order, since only the distance counts: X from 500 to 0
  // passes, X from 500 to 500.5 is refused. Both directions must pass, or the rectangle would be a
  // sliver.
  if (std::abs(mm[2] - mm[0]) < 1 || std::abs(mm[3] - mm[1]) < 1)
    return std::unexpected(
        std::string(tr("Углы прямоугольника должны отстоять не меньше чем на 1 мм по X и по Y.")));
  // Both optionals are dereferenced below, so a sample without a level or type must be turned away
  // first.
  if (!sample.level || !sample.type_id)
    return std::unexpected(std::string(tr("У выбранного перекрытия нет уровня или типа.")));
  NativeFloorRequest request;
  // The request is in feet: a corner typed as 3048 mm is passed on as 10.
  request.a = {mm[0] / 304.8, mm[1] / 304.8};
  request.b = {mm[2] / 304.8, mm[3] / 304.8};
  request.level = *sample.level;
  request.floor_type = *sample.type_id;
  request.height_offset = mm[4] / 304.8;
  return request;
}

double outline_area(const std::vector<std::vector<std::array<double, 2>>>& loops) {
  // The records do not say which loop bounds the others: the largest does.
  double largest = 0, all = 0;
  for (const auto& loop : loops) {
    const double area = std::abs(signed_area(loop));
    largest = std::max(largest, area);
    all += area;
  }
  // All loops but the largest count as holes: areas of 100, 10 and 5 add up to 115, so 100 - 15 =
  // 85 remains. A single loop gives its own area, and no loops give 0.
  return largest - (all - largest);
}

std::expected<ElementOutline, std::string> read_floor_outline(
    const quelmar::NativeRecordLookup& lookup, ElementId id) {
  auto profile = quelmar::read_native_floor_profile(lookup, id);
  if (!profile) return std::unexpected(profile.error().display());
  ElementOutline outline;
  // The loops are moved out of the profile, so the area has to be taken from the outline
  // afterwards.
  outline.loops = std::move(profile->profile.loops);
  outline.area_ft2 = outline_area(outline.loops);
  return outline;
}

std::expected<ElementOutline, std::string> read_roof_outline(const quelmar::RvtFile& file,
                                                             ElementId id) {
  auto roof = quelmar::read_footprint_roof(file, id);
  if (!roof) return std::unexpected(roof.error().display());
  const auto [x0, y0] = roof->min_corner;
  const auto [x1, y1] = roof->max_corner;
  ElementOutline outline;
  // The roof's outline is the rectangle spanned by its two corners, listed from the minimum corner
  // along X first. The points follow one another round the edge, as the area sum requires.
  outline.loops = {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
  outline.area_ft2 = outline_area(outline.loops);
  return outline;
}

std::vector<FloorRoofRow> floor_roof_rows(const Model& model) {
  std::vector<FloorRoofRow> rows;
  if (!model.catalog.geometry) return rows;
  // Declared before the lookup that is built from it, so it is destroyed after it.
  std::shared_ptr<const quelmar::ClassTable> table;
  std::optional<quelmar::NativeRecordLookup> lookup;
  for (const auto& [id, cls] : model.catalog.geometry->classes) {
    if (id < 1 || (cls != "Floor" && !is_roof_class(cls))) continue;
    const Element* e = model.element(id);
    if (e == nullptr) continue;
    FloorRoofRow row;
    row.id = id;
    row.floor = cls == "Floor";
    row.element_class = cls;
    row.type = name_or_id(model, e->type_id);
    row.level = name_or_id(model, e->level);
    // A floor whose offset cannot be read keeps an empty offset_mm. The reason is dropped here,
    // unlike in the rows of the floor offset window.
    if (row.floor)
      if (auto offset = model.floor_level_offset(id)) row.offset_mm = *offset * 304.8;
    // Starts out as the refusal for a model without a source file and is replaced as soon as one
    // of the readers below has run. So each row ends with either an outline or a reason.
    std::expected<ElementOutline, std::string> outline =
        std::unexpected(std::string(tr("Модель прочитана не из файла Revit.")));
    if (model.source_file && !row.floor) {
      outline = read_roof_outline(*model.source_file, id);
    } else if (model.source_file) {
      // One lookup for every floor: it inflates the project's records once.
      if (!lookup) {
        // When the class table cannot be read, lookup stays empty and this floor carries the
        // error. The next floor tries again, so each one gets a reason of its own.
        auto classes = quelmar::class_table(*model.source_file);
        if (!classes) {
          outline = std::unexpected(classes.error().display());
        } else {
          table = *classes;
          lookup.emplace(*model.source_file, *table);
        }
      }
      if (lookup) outline = read_floor_outline(*lookup, id);
    }
    if (outline)
      row.outline = std::move(*outline);
    else
      row.outline_refusal = std::move(outline.error());
    rows.push_back(std::move(row));
  }
  return rows;
}

// Sums up the state of the form below the table as a number: 0 while no single floor is selected
// or the list is empty, 1 when the typed values make a valid request, 2 when a refusal line is
// shown as well.
int floors_roofs_layout(const FloorsRoofsWindow& window, const Model& model,
                        const std::set<ElementId>& selection) {
  if (window.rows.empty()) return 0;
  const FloorRoofRow* sample = selected_floor(window, selection);
  const Element* element = sample ? model.element(sample->id) : nullptr;
  if (element == nullptr) return 0;
  return rect_floor_request(window.rect_texts, *element) ? 1 : 2;
}

// The result holds a window even when the project has no floors or roofs; the body then shows a
// sentence in place of the table.
std::optional<FloorsRoofsWindow> open_floors_roofs_window(const Model& model) {
  FloorsRoofsWindow window;
  window.rows = floor_roof_rows(model);
  window.document = model.document_identity;
  return window;
}

void refresh_floor_offsets(FloorsRoofsWindow& window, const Model& model) {
  for (FloorRoofRow& row : window.rows) {
    if (!row.floor) continue;
    auto offset = model.floor_level_offset(row.id);
    // An offset that can no longer be read is cleared, which empties its cell and removes the
    // row's offset button. Outlines, types and levels stay as they were when the window opened.
    row.offset_mm = offset ? std::optional(*offset * 304.8) : std::nullopt;
  }
}

// Draws the table and the form below it. The returned choice stays empty in a frame without a
// click, and selection is only read: a clicked id is reported for the caller to apply.
FloorsRoofsChoice floors_roofs_window_body(FloorsRoofsWindow& window, const Model& model,
                                           const std::set<ElementId>& selection) {
  FloorsRoofsChoice choice;
  if (window.rows.empty()) {
    cell(tr("В проекте нет перекрытий и крыш."));
    return choice;
  }
  const int floors = static_cast<int>(
      std::count_if(window.rows.begin(), window.rows.end(), [](const auto& r) { return r.floor; }));
  cell(tr_format("Перекрытий: {0} · крыш: {1}", floors,
                 static_cast<int>(window.rows.size()) - floors));
  const ImGuiTableFlags flags = ImGuiTableFlags_Borders | ImGuiTableFlags_RowBg |
                                ImGuiTableFlags_ScrollY | ImGuiTableFlags_SizingFixedFit;
  // Room for the rows plus 1.5 lines for the header and borders, capped at 14 lines: 3 rows take
  // 4.5, 20 rows take 14 and scroll.
  const float height = std::min(static_cast<float>(window.rows.size()) + 1.5f, 14.0f) *
                       ImGui::GetFrameHeightWithSpacing();
  // BeginTable returns false when the table is clipped away, and EndTable must not be called then.
  // The form is left out in that frame too.
  if (!ImGui::BeginTable("floors_roofs", 7, flags, {0, height})) return choice;
  // Keeps the header row in place while the rows scroll.
  ImGui::TableSetupScrollFreeze(0, 1);
  const std::string_view columns[] = {
      "ID", tr("Класс"), tr("Тип"), tr("Уровень"), tr("Смещение, мм"), tr("Площадь"), ""};
  for (const std::string_view column : columns)
    ImGui::TableSetupColumn(drawable_text(column).c_str());
  ImGui::TableHeadersRow();
  for (const FloorRoofRow& row : window.rows) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    const std::string id = std::to_string(row.id);
    const std::string label = id + "##row" + id;
    // The row is marked whole; only its id cell takes the click, so that the
    // row's own button keeps its clicks.
    const bool selected = selection.contains(row.id);
    if (selected)
      ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, ImGui::GetColorU32(ImGuiCol_Header));
    if (ImGui::Selectable(label.c_str(), selected)) choice.select = row.id;
    describe_item("floor_roof_" + id);
    ImGui::TableNextColumn();
    cell(row.element_class);
    ImGui::TableNextColumn();
    cell(row.type);
    ImGui::TableNextColumn();
    cell(row.level);
    ImGui::TableNextColumn();
    cell(row.offset_mm ? floor_offset_mm_text(*row.offset_mm) : std::string());
    ImGui::TableNextColumn();
    if (row.outline) {
      cell(area_text(row));
    } else {
      cell(tr("нет контура"));
      // Refers to the item drawn last, so it must directly follow the cell's text for the tooltip
      // to belong to it.
      if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", drawable_text(row.outline_refusal).c_str());
    }
    ImGui::TableNextColumn();
    // Offered only where an offset was read, since the offset window cannot be opened over a floor
    // without one.
    if (row.floor && row.offset_mm) {
      const std::string button = drawable_text(tr("Смещение…")) + "##offset" + id;
      if (ImGui::SmallButton(button.c_str())) choice.edit_offset = row.id;
      describe_item("floor_offset_" + id);
    }
  }
  ImGui::EndTable();
  // Drawn after EndTable, so the form lies below the table and does not scroll with its rows.
  choice.add_floor = rect_floor_form(window, model, selection);
  return choice;
}

}  // namespace dorvek
