// The options of the elements built from two opposite corners (floors,
// roofs, rooms, beam systems, …) and from a start and an end point (curtain
// walls, stairs, beams, rebar, steel, grids, ducts and pipes, …), by kind.

#include "src/app/application/tool_options_sections.hpp"
#include "src/app/commands/command.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/model.hpp"

namespace dorvek {

using namespace tool_options_widgets;
using commands::LineKind;
using commands::RectangleKind;

namespace {

// Native floors and roofs are written into Revit 2023 projects only.
bool is_rvt2023_project(const Model& model) {
  // Both conditions must hold: a 2023 document whose kind is not "rvt" gets the plain fields and
  // no native check box.
  return model.rvt_version == 2023u && model.document_kind == "rvt";
}

// Shared by floors, ceilings and foundation slabs, so a thickness set for one is what the next one
// starts from. The offset may be negative.
void slab_options(WrapRow& row, ToolOptions& options) {
  label(row, "Толщина (мм):");
  drag_value(row, "##opt_slab_thickness", options.floor_thickness_mm, 20, 1500, 10);
  label(row, "Смещение (мм):");
  drag_value(row, "##opt_slab_offset", options.floor_offset_mm, -5000, 10000, 50);
}

// In a Revit 2023 project the native check box comes first, and ticking it swaps the ridge and
// eave fields for three shape choices within the same frame, because the flag is read after the
// box has been drawn. Both modes keep their shape in roof_shape, where 0 is flat, 1 gable and 2
// hipped.
void roof_options(WrapRow& row, const Model& model, ToolOptions& options) {
  if (is_rvt2023_project(model)) {
    check_box(row, "Нативная крыша", options.native_roof);
    if (options.native_roof) {
      radio(row, "Плоская", options.roof_shape, 0);
      radio(row, "Двускатная", options.roof_shape, 1);
      radio(row, "Вальмовая", options.roof_shape, 2);
      return;
    }
  }
  label(row, "Подъём конька (мм):");
  drag_value(row, "##opt_ridge", options.ridge_rise_mm, 300, 10000, 100);
  label(row, "Отметка карниза (мм):");
  // The eave level lives in height_mm, which is also the height of rooms and curtain walls, each
  // with its own range. An eave dragged to 600 is shown as 1500 by the room field, yet stays 600
  // until that field is dragged.
  drag_value(row, "##opt_eave", options.height_mm, 500, 20000, 100);
  // One shape serves both roofs: a flat one is shape 0, and unticking it
  // gives back the gable roof.
  bool flat = options.roof_shape == 0;
  check_box(row, "Плоская", flat);
  // Written only when the box was really toggled. A hipped roof (2) chosen in native mode shows
  // here as not flat; assigning on every frame would turn it into 1 without a click. Ticking the
  // box gives 0, and unticking it then gives 1, so the hipped shape is not restored.
  if (flat != (options.roof_shape == 0)) options.roof_shape = flat ? 0 : 1;
}

// The common fields of beams, trusses, braces and wall foundations. They edit the same elevation
// and section values as beam systems and ducts.
void member_options(WrapRow& row, ToolOptions& options) {
  label(row, "Отметка Z (мм):");
  drag_value(row, "##opt_member_z", options.elevation_mm, -3000, 20000, 50);
  label(row, "Ширина/Ø (мм):");
  drag_value(row, "##opt_member_w", options.section_width_mm, 20, 2000, 20);
  label(row, "Высота сеч. (мм):");
  drag_value(row, "##opt_member_h", options.section_height_mm, 20, 2500, 20);
}

}  // namespace

// Tells tool_options_layout whether the prompt line follows the options. The kinds listed here are
// the ones for which line_element_options draws nothing, so the two lists must change together: a
// kind without fields that is left out here would show just the cancel button.
bool line_kind_shows_prompt(LineKind kind) {
  switch (kind) {
    case LineKind::Railing:
    case LineKind::Ramp:
    case LineKind::WallOpening:
    case LineKind::ReferencePlane:
    case LineKind::RoomSeparator:
    case LineKind::AreaBoundary: return true;
    default: return false;
  }
}

// The layout asks for no prompt line for rectangle tools, so each kind has to explain itself here,
// by its fields, a label or its own first prompt.
void rect_element_options(WrapRow& row, const ToolOptionsRefs& refs) {
  ToolOptions& options = refs.options;
  switch (refs.tool.rectangle) {
    case RectangleKind::BeamSystem:
      mm_field(row, "Шаг", options.spacing_mm, 100, 12000);
      mm_field(row, "Ширина", options.section_width_mm, 20, 2000);
      mm_field(row, "Высота", options.section_height_mm, 20, 2500);
      mm_field(row, "Отметка", options.elevation_mm, -3000, 20000);
      return;
    case RectangleKind::AreaReinforcement:
      mm_field(row, "Шаг сетки", options.grid_step_mm, 50, 1500);
      mm_field(row, "Отметка", options.bar_elevation_mm, -3000, 20000);
      return;
    case RectangleKind::Floor:
      if (is_rvt2023_project(refs.model)) {
        check_box(row, "Нативное перекрытие", options.native_floor);
        // Reads the flag the check box may just have changed. With it on, the thickness and offset
        // fields are hidden but their values are kept for when it is turned off.
        if (options.native_floor) {
          label(row, "Укажите два противоположных угла перекрытия на плане.");
          return;
        }
      }
      slab_options(row, options);
      return;
    case RectangleKind::Ceiling:
    case RectangleKind::FoundationSlab: slab_options(row, options); return;
    case RectangleKind::Roof: roof_options(row, refs.model, options); return;
    case RectangleKind::Room:
      label(row, "Имя помещения:");
      text_input(row, "##opt_room_name", options.room_name, 140);
      label(row, "Высота (мм):");
      drag_value(row, "##opt_room_height", options.height_mm, 1500, 12000, 100);
      hint(row, "Щёлкните внутри стен для автоконтура");
      return;
    case RectangleKind::ShaftOpening:
    case RectangleKind::FaceOpening:
    case RectangleKind::Dormer:
    case RectangleKind::MassForm:
      // These kinds have no fields. The prompt is drawn here because the bar adds none for
      // rectangles; enabling the layout's prompt line as well would show it twice.
      prompt_text(row, commands::rectangle_first_prompt(refs.tool.rectangle));
      return;
    case RectangleKind::Toposurface:
      label(row, "Рельеф TIN (мм):");
      drag_value(row, "##opt_tin", options.terrain_tin_mm, 0, 12000, 100);
      hint(row, "Создаёт 3D-триангуляцию и горизонтали");
      return;
  }
}

// Draws the fields of the current line kind only. Kinds that share a value show it under their own
// label and range.
void line_element_options(WrapRow& row, const ToolOptionsRefs& refs) {
  ToolOptions& options = refs.options;
  switch (refs.tool.line) {
    case LineKind::CurtainWall:
    case LineKind::CurtainGrid:
    case LineKind::Mullion:
      label(row, "Шаг импостов (мм):");
      drag_value(row, "##opt_mullions", options.mullion_spacing_mm, 400, 5000, 50);
      label(row, "Высота (мм):");
      drag_value(row, "##opt_curtain_height", options.height_mm, 1000, 15000, 100);
      return;
    case LineKind::Stair:
      label(row, "Ступеней:");
      // At 0.25 a pixel, the count changes by one for every four pixels of dragging.
      drag_count(row, "##opt_steps", options.stair_steps, 3, 40, 0.25f);
      label(row, "Ширина (мм):");
      drag_value(row, "##opt_stair_width", options.stair_width_mm, 600, 4000, 50);
      label(row, "Подъём (мм):");
      drag_value(row, "##opt_stair_rise", options.stair_rise_mm, 500, 6000, 100);
      return;
    case LineKind::Beam:
      label(row, "Профиль:");
      radio(row, "Двутавр (I)", options.member_profile, 0);
      radio(row, "Прямоугольник", options.member_profile, 1);
      radio(row, "Труба / Круг", options.member_profile, 2);
      // Follows every profile: the round one also gets both width and height fields, with the
      // width label doubling as the diameter.
      member_options(row, options);
      return;
    case LineKind::Truss:
    case LineKind::Brace:
    case LineKind::WallFoundation: member_options(row, options); return;
    case LineKind::Rebar: mm_field(row, "Отметка", options.bar_elevation_mm, -3000, 20000); return;
    case LineKind::PathReinforcement:
      mm_field(row, "Отметка", options.bar_elevation_mm, -3000, 20000);
      // The same step as in area reinforcement and the panel mesh, with the same range of 50 to
      // 1500.
      mm_field(row, "Шаг", options.grid_step_mm, 50, 1500);
      mm_field(row, "Длина стержня", options.bar_length_mm, 100, 12000);
      return;
    case LineKind::Plate:
    case LineKind::SteelConnection:
      mm_field(row, "Отметка", options.elevation_mm, -3000, 20000);
      // Plates start at 100 mm, while the other users of section_width_mm allow 20.
      mm_field(row, "Ширина пластины", options.section_width_mm, 100, 2000);
      return;
    case LineKind::Bolts:
      mm_field(row, "Отметка", options.elevation_mm, -3000, 20000);
      mm_field(row, "Шаг болтов M20", options.bolt_spacing_mm, 50, 1000);
      return;
    case LineKind::Weld:
      mm_field(row, "Отметка", options.elevation_mm, -3000, 20000);
      mm_field(row, "Катет", options.weld_leg_mm, 3, 30);
      return;
    case LineKind::Grid:
      label(row, "Метка оси:");
      text_input(row, "##opt_grid_label", options.grid_label, 60);
      return;
    case LineKind::Duct:
    case LineKind::CableTray:
      mm_field(row, "Ось от уровня", options.elevation_mm, -3000, 20000);
      mm_field(row, "Ширина", options.section_width_mm, 20, 2000);
      mm_field(row, "Высота", options.section_height_mm, 20, 2500);
      return;
    case LineKind::FlexDuct:
    case LineKind::Pipe:
    case LineKind::Conduit:
      mm_field(row, "Ось от уровня", options.elevation_mm, -3000, 20000);
      // A diameter is kept in section_width_mm. The section height is left alone, so a duct's
      // height is still there after a pipe has been drawn, but its width is the pipe's diameter.
      mm_field(row, "Диаметр", options.section_width_mm, 20, 2000);
      return;
    // Their prompt follows: they have nothing to set.
    case LineKind::Railing:
    case LineKind::Ramp:
    case LineKind::WallOpening:
    case LineKind::ReferencePlane:
    case LineKind::RoomSeparator:
    case LineKind::AreaBoundary: return;
  }
}

}  // namespace dorvek
