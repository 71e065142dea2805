// The rectangle tool on the small model's plan: rooms, slabs, ceilings,
// roofs, masses, beam systems, reinforcing meshes, toposurfaces and
// openings from two corners (or a typed width and depth), a room found
// from the walls round one click, each one undo step; rectangles under
// 50 mm, the model's refusals and Escape leave the model as it was.

#include "src/app/plan_tools/rect_element_tool.hpp"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "src/app/commands/command.hpp"
#include "src/app/commands/command_availability.hpp"
#include "src/app/plan_tools/plan_tool_test_support.hpp"
#include "src/app/plan_tools/tool_previews.hpp"
#include "src/model/edits/model_history.hpp"

namespace dorvek {
namespace {

using commands::RectangleKind;
using commands::Tool;
using commands::ToolKind;
constexpr double kFt = 304.8;

// The elements the model holds that it did not hold before.
std::vector<const Element*> added_since(const test::Plan& plan, const std::set<ElementId>& before) {
  std::vector<const Element*> out;
  for (const auto& [id, e] : plan.model.elements)
    if (!before.contains(id)) out.push_back(&e);
  return out;
}

std::set<ElementId> ids_of(const Model& model) {
  std::set<ElementId> out;
  for (const auto& [id, e] : model.elements) out.insert(id);
  return out;
}

// The element's computed area (stored in square feet), in square metres.
double area_param_m2(const Element& e) {
  for (const auto& [id, value] : e.params)
    if (id == -1012805)
      if (const auto* d = std::get_if<ParamValue::Double>(&value.value))
        return d->value * 0.09290304;
  return std::nan("");
}

void click_mm(test::Plan& plan, std::array<double, 2> mm) {
  plan.click_ft({mm[0] / kFt, mm[1] / kFt});
}

TEST(RectElementTool, EachKindFromTwoCornersIsOneStepWithItsSizesAndReport) {
  // Corners 4000 × 3000 mm above the wall; the level stands at 0.
  const struct {
    RectangleKind kind;
    double thickness_mm, offset_mm, height_mm;
    std::string ifc, name;
    double bottom_mm, top_mm;
    std::string status;
  } cases[] = {
      {RectangleKind::Floor, 220, 0, 3000, "IFCSLAB", "Перекрытие 220мм", -220, 0,
       "Создано перекрытие (12.0 м², толщ. 220 мм) на 2D и 3D."},
      // No thickness: the thinnest slab, its top at the level.
      {RectangleKind::Floor, 0, 0, 3000, "IFCSLAB", "Перекрытие 40мм", -40, 0,
       "Создано перекрытие (12.0 м², толщ. 40 мм) на 2D и 3D."},
      {RectangleKind::FoundationSlab, 100, 500, 3000, "IFCFOOTING", "Фундаментная плита 150мм", 350,
       500, "Создана фундаментная плита (12.0 м², толщ. 150 мм)."},
      // An offset within 10 mm of the level hangs the ceiling at 2.7 m.
      {RectangleKind::Ceiling, 20, 10, 3000, "IFCCOVERING", "Подвесной потолок", 2700, 2720,
       "Создан потолок (12.0 м²) на отметке +2.70 м."},
      {RectangleKind::Ceiling, 1000, -2500, 3000, "IFCCOVERING", "Подвесной потолок", -2500, -2100,
       "Создан потолок (12.0 м²) на отметке +-2.50 м."},
      {RectangleKind::MassForm, 0, 0, 0, "IFCBUILDINGELEMENTPROXY", "Формообразующий объём", 0,
       9000, "Формообразующий элемент (12.0 м²) добавлен в 3D."},
      // A room is kept between 1.5 and 12 m high.
      {RectangleKind::Room, 0, 0, 500, "IFCSPACE", "Помещение 12.0 м²", 0, 1500,
       "Помещение «Помещение» добавлено: S = 12.00 м² (учтено в Ведомости: Помещения)."},
      {RectangleKind::Room, 0, 0, 20000, "IFCSPACE", "Помещение 12.0 м²", 0, 12000,
       "Помещение «Помещение» добавлено: S = 12.00 м² (учтено в Ведомости: Помещения)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    test::Plan plan;
    plan.tool = Tool::rectangle_of(c.kind);
    plan.options.floor_thickness_mm = c.thickness_mm;
    plan.options.floor_offset_mm = c.offset_mm;
    plan.options.height_mm = c.height_mm;
    plan.options.room_name = "  ";
    const std::set<ElementId> before = ids_of(plan.model);
    const std::size_t undo = plan.model.history->undo.size();
    const std::string digest = test::edit_digest(plan.model);
    // A click inside no closed walls is the room's first corner too.
    click_mm(plan, {1000, 3000});
    EXPECT_EQ(plan.tool.points.size(), 1u);
    click_mm(plan, {5000, 6000});
    EXPECT_EQ(plan.status, c.status);
    EXPECT_EQ(plan.tool, Tool::rectangle_of(c.kind)) << "waits for the next first corner";
    const auto added = added_since(plan, before);
    ASSERT_EQ(added.size(), 1u);
    const Element& e = *added.front();
    EXPECT_EQ(e.ifc, c.ifc);
    EXPECT_EQ(e.name, c.name);
    EXPECT_EQ(plan.selection, std::set<std::int64_t>{e.id});
    // The box of the element's mesh, whose points are single floats.
    EXPECT_NEAR(e.lo[0] * kFt, 1000, 1e-3);
    EXPECT_NEAR(e.hi[1] * kFt, 6000, 1e-3);
    EXPECT_NEAR(e.lo[2] * kFt, c.bottom_mm, 1e-3);
    EXPECT_NEAR(e.hi[2] * kFt, c.top_mm, 1e-3);
    if (c.kind == RectangleKind::Room) {
      ASSERT_EQ(plan.model.text_notes.size(), 1u);
      EXPECT_EQ(plan.model.text_notes[0].text, "Помещение\nS = 12.00 м²");
      EXPECT_NEAR(plan.model.text_notes[0].at[0], 3000, 1e-9);
      EXPECT_NEAR(plan.model.text_notes[0].at[1], 4500, 1e-9);
      // The rooms' schedule sums the floor's area, however high the room.
      EXPECT_NEAR(area_param_m2(e), 12.0, 1e-6);
    }
    // The element, and a room's label with it, is one undo step.
    EXPECT_EQ(plan.model.history->undo.size(), undo + 1);
    plan.model.undo();
    EXPECT_EQ(test::edit_digest(plan.model), digest);
  }
}

TEST(RectElementTool, ARoofIsGableOrFlatAtTheEaveHeight) {
  for (const bool flat : {false, true}) {
    test::Plan plan;
    plan.tool = Tool::rectangle_of(RectangleKind::Roof);
    plan.options.roof_shape = flat ? 0 : 1;
    plan.options.height_mm = 3000;
    plan.options.ridge_rise_mm = 2000;
    const std::set<ElementId> before = ids_of(plan.model);
    click_mm(plan, {0, 3000});
    click_mm(plan, {6000, 7000});
    EXPECT_EQ(plan.status, "Создана крыша (24.0 м²) в 3D и на плане.");
    const auto added = added_since(plan, before);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added.front()->ifc, "IFCROOF");
    EXPECT_NEAR(added.front()->lo[2] * kFt, 3000, 1.0) << flat;
    // The ridge rises over the eave unless the roof is flat.
    EXPECT_EQ(added.front()->hi[2] * kFt > 4500, !flat);
  }
}

TEST(RectElementTool, ARectangleUnder50MmOnEitherSideMakesNothing) {
  const struct {
    std::array<double, 2> corner;
    bool made;
  } cases[] = {
      {{50, 50}, true},      {{-50, -50}, true}, {{49.9, 5000}, false},
      {{5000, 49.9}, false}, {{0, 0}, false},
  };
  for (const auto& c : cases) {
    test::Plan plan;
    plan.tool = Tool::rectangle_of(RectangleKind::Floor);
    const std::string digest = test::edit_digest(plan.model);
    click_mm(plan, {3000, 3000});
    click_mm(plan, {3000 + c.corner[0], 3000 + c.corner[1]});
    EXPECT_EQ(test::edit_digest(plan.model) != digest, c.made) << c.corner[0] << " " << c.corner[1];
    if (!c.made) {
      EXPECT_EQ(plan.status, "Прямоугольник слишком мал (менее 50 мм).");
    }
    EXPECT_TRUE(plan.tool.points.empty());
  }
}

TEST(RectElementTool, ATypedWidthAndDepthActAsTheSecondCorner) {
  test::Plan plan;
  plan.tool = Tool::rectangle_of(RectangleKind::Room);
  plan.options.room_name = " Кухня ";
  click_mm(plan, {1000, 3000});
  EXPECT_EQ(plan_tool_prompt(plan.tool),
            "Укажите противоположный угол или введите ширину. Tab — глубина, Enter — построить.");
  PlanToolInput in;
  in.rect = plan.rect;
  in.hovered = true;
  // The pointer up and to the right of the corner gives the signs.
  in.pointer = plan_model_to_screen(plan.view, plan.rect, {2000, 4000});
  in.keys = {{TypedKeyEvent::Kind::Text, "3000"},
             {TypedKeyEvent::Kind::Tab, ""},
             {TypedKeyEvent::Kind::Text, "2000"}};
  const auto frame = [&](const PlanToolInput& input) {
    return plan_tool_frame(
        plan.view, plan.session, input,
        {plan.model, plan.tool, plan.options, plan.selection, plan.status, plan.hidden});
  };
  frame(in);
  EXPECT_TRUE(plan.model.text_notes.empty()) << "typing alone builds nothing";
  in.keys.clear();
  in.enter = true;
  EXPECT_TRUE(frame(in).click_taken);
  EXPECT_EQ(plan.status,
            "Помещение «Кухня» добавлено: S = 6.00 м² (учтено в Ведомости: Помещения).");
  ASSERT_EQ(plan.model.text_notes.size(), 1u);
  EXPECT_EQ(plan.model.text_notes[0].text, "Кухня\nS = 6.00 м²");
  EXPECT_NEAR(plan.model.text_notes[0].at[0], 2500, 1e-6);
  EXPECT_NEAR(plan.model.text_notes[0].at[1], 4000, 1e-6);
}

TEST(RectElementTool, OneClickInsideClosedWallsFindsTheRoomAsOneStep) {
  test::Plan plan;
  // Four walls round 5000 × 4000 mm above the model's wall, drawn by the
  // wall tool's rectangle.
  plan.tool = Tool::initial(ToolKind::Wall);
  plan.options.wall_construction = 1;
  click_mm(plan, {0, 3000});
  click_mm(plan, {5000, 7000});
  ASSERT_EQ(plan.tool.kind, ToolKind::Wall) << plan.status;
  plan.tool = Tool::rectangle_of(RectangleKind::Room);
  plan.options.room_name = "Офис";
  const std::set<ElementId> before = ids_of(plan.model);
  const std::size_t undo = plan.model.history->undo.size();
  const std::string digest = test::edit_digest(plan.model);
  click_mm(plan, {2500, 5000});
  const auto added = added_since(plan, before);
  ASSERT_EQ(added.size(), 1u) << plan.status;
  EXPECT_EQ(added.front()->ifc, "IFCSPACE");
  EXPECT_EQ(plan.selection, std::set<std::int64_t>{added.front()->id});
  EXPECT_TRUE(
      plan.status.starts_with("Помещение «Офис» определено автоматически по контуру стен: S = "))
      << plan.status;
  EXPECT_TRUE(plan.tool.points.empty()) << "the tool waits for the next room";
  EXPECT_EQ(plan.model.text_notes.size(), 1u);
  // The room's body and label undo together.
  EXPECT_EQ(plan.model.history->undo.size(), undo + 1);
  plan.model.undo();
  EXPECT_EQ(test::edit_digest(plan.model), digest);

  // Outside the walls there is no closed contour: the click is a corner.
  plan.tool = Tool::rectangle_of(RectangleKind::Room);
  click_mm(plan, {9000, 9000});
  EXPECT_EQ(plan.status, "Контур стен не замкнут — укажите второй угол области помещения.");
  EXPECT_EQ(plan.tool.points.size(), 1u);
  EXPECT_EQ(test::edit_digest(plan.model), digest);
}

TEST(RectElementTool, EscapeAtEachPhaseAndANativeRequestLeaveTheModel) {
  for (int k = 0; k < commands::kRectangleKindCount; ++k) {
    const auto kind = static_cast<RectangleKind>(k);
    for (int phase = 0; phase < 2; ++phase) {
      test::Plan plan;
      const std::string digest = test::edit_digest(plan.model);
      plan.tool = Tool::rectangle_of(kind);
      if (phase == 1) click_mm(plan, {1000, 3000});
      EXPECT_TRUE(plan.escape().escaped);
      EXPECT_EQ(plan.tool.kind, ToolKind::Select);
      EXPECT_EQ(test::edit_digest(plan.model), digest);
    }
  }
  // A floor or roof asked for natively goes to the library's writer; this
  // model holds no Revit document, so the writer refuses, and nothing else
  // is built instead.
  for (const RectangleKind kind : {RectangleKind::Floor, RectangleKind::Roof}) {
    test::Plan plan;
    const std::string digest = test::edit_digest(plan.model);
    plan.tool = Tool::rectangle_of(kind);
    plan.options.native_floor = plan.options.native_roof = true;
    click_mm(plan, {1000, 3000});
    click_mm(plan, {5000, 6000});
    EXPECT_FALSE(plan.status.empty());
    EXPECT_EQ(plan.status.find("Нативная запись этого вида изменений"), std::string::npos)
        << plan.status;
    if (kind == RectangleKind::Floor) {
      EXPECT_TRUE(plan.status.starts_with("Перекрытие 1: ")) << plan.status;
    }
    EXPECT_EQ(test::edit_digest(plan.model), digest);
    EXPECT_TRUE(plan.selection.empty());
  }
}

TEST(RectElementTool, EveryKindIsOffered) {
  for (int k = 0; k < commands::kRectangleKindCount; ++k) {
    const Tool tool = Tool::rectangle_of(static_cast<RectangleKind>(k));
    EXPECT_TRUE(plan_tool_frame_runs(tool)) << k;
    EXPECT_FALSE(commands::command_unavailable_reason(commands::Command::of_tool(tool))) << k;
  }
}

TEST(RectElementTool, StructuralTerrainAndOpeningKindsAreOneStepWithTheirReport) {
  // Corners 4000 × 3000 mm above the wall, on the ground level; nothing
  // there to cut, so an opening stands as its frame.
  const struct {
    RectangleKind kind;
    std::string ifc;
    std::size_t made;
    std::string status;
  } cases[] = {
      // 3800 mm between the outer beams' axes at most 1200 apart: 5 beams.
      {RectangleKind::BeamSystem, "IFCBEAM", 5, "В системе построено балок: 5."},
      {RectangleKind::AreaReinforcement, "IFCREINFORCINGMESH", 1,
       "Арматурная сетка площадью 12.00 м² построена."},
      {RectangleKind::Toposurface, "IFCSITE", 1,
       "Топоповерхность TIN (12.0 м², рельеф +1.8 м) и горизонтали добавлены в 3D и на план."},
      {RectangleKind::ShaftOpening, "IFCBUILDINGELEMENTPROXY", 1,
       "Создано 3D-обрамление проёма (12.00 м²) и разметка на плане."},
      {RectangleKind::FaceOpening, "IFCBUILDINGELEMENTPROXY", 1,
       "Создано 3D-обрамление проёма (12.00 м²) и разметка на плане."},
      {RectangleKind::Dormer, "IFCBUILDINGELEMENTPROXY", 1,
       "Создано 3D-обрамление проёма (12.00 м²) и разметка на плане."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    test::Plan plan;
    plan.tool = Tool::rectangle_of(c.kind);
    const std::set<ElementId> before = ids_of(plan.model);
    const std::size_t undo = plan.model.history->undo.size();
    const std::string digest = test::edit_digest(plan.model);
    click_mm(plan, {1000, 3000});
    click_mm(plan, {5000, 6000});
    EXPECT_EQ(plan.status, c.status);
    EXPECT_EQ(plan.tool, Tool::rectangle_of(c.kind)) << "waits for the next first corner";
    const auto added = added_since(plan, before);
    ASSERT_EQ(added.size(), c.made);
    std::set<std::int64_t> made;
    for (const Element* e : added) {
      made.insert(e->id);
      EXPECT_EQ(e->ifc, c.ifc) << e->name;
      // Everything stands within the rectangle (its mesh's single floats).
      EXPECT_GE(e->lo[0] * kFt, 1000 - 50) << e->name;
      EXPECT_LE(e->hi[0] * kFt, 5000 + 50) << e->name;
      EXPECT_GE(e->lo[1] * kFt, 3000 - 50) << e->name;
      EXPECT_LE(e->hi[1] * kFt, 6000 + 50) << e->name;
    }
    EXPECT_EQ(plan.selection, made);
    // The elements with their plan marking are one undo step.
    EXPECT_EQ(plan.model.history->undo.size(), undo + 1);
    plan.model.undo();
    EXPECT_EQ(test::edit_digest(plan.model), digest);
  }
}

TEST(RectElementTool, AnOpeningCutsTheSlabsOfItsLevelAShaftThoseOfEveryLevel) {
  const struct {
    RectangleKind kind;
    std::uint64_t level;
    std::string status;
  } cases[] = {
      {RectangleKind::FaceOpening, 0, "3D-проём (4.00 м²) вырезан в перекрытиях/кровлях: 1 шт."},
      {RectangleKind::Dormer, 0, "3D-проём (4.00 м²) вырезан в перекрытиях/кровлях: 1 шт."},
      {RectangleKind::ShaftOpening, 1, "3D-проём (4.00 м²) вырезан в перекрытиях/кровлях: 1 шт."},
      // A face opening on the level above leaves the slab below whole.
      {RectangleKind::FaceOpening, 1,
       "Создано 3D-обрамление проёма (4.00 м²) и разметка на плане."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    test::Plan plan;
    plan.tool = Tool::rectangle_of(RectangleKind::Floor);
    click_mm(plan, {0, 3000});
    click_mm(plan, {6000, 8000});
    ASSERT_EQ(plan.selection.size(), 1u) << plan.status;
    const ElementId slab = *plan.selection.begin();
    const std::set<ElementId> before = ids_of(plan.model);
    const std::string digest = test::edit_digest(plan.model);
    plan.view.level_index = c.level;
    plan.tool = Tool::rectangle_of(c.kind);
    click_mm(plan, {2000, 4000});
    click_mm(plan, {4000, 6000});
    EXPECT_EQ(plan.status, c.status);
    const bool cut = c.status.starts_with("3D-проём");
    EXPECT_EQ(plan.model.element(slab) == nullptr, cut);
    const auto added = added_since(plan, before);
    // Four pieces round the hole, or the frame.
    ASSERT_EQ(added.size(), cut ? 4u : 1u);
    double pieces_m2 = 0;
    for (const Element* e : added) {
      EXPECT_TRUE(plan.selection.contains(e->id)) << e->name;
      pieces_m2 += (e->hi[0] - e->lo[0]) * (e->hi[1] - e->lo[1]) * kFt * kFt * 1e-6;
    }
    if (cut) {
      EXPECT_NEAR(pieces_m2, 30.0 - 4.0, 1e-3) << "the slab less the hole";
    }
    plan.model.undo();
    EXPECT_EQ(test::edit_digest(plan.model), digest) << "the slab is whole again";
  }
}

TEST(RectElementTool, ARefusalOfTheModelIsShownAndChangesNothing) {
  const struct {
    RectangleKind kind;
    double width_mm, spacing_mm;
    std::string status;
  } cases[] = {
      // The 3000 mm side spans, 4000 mm hold the beams: a 5000 mm section does not fit.
      {RectangleKind::BeamSystem, 5000, 1200, "Граница системы должна вмещать сечение балки."},
      {RectangleKind::BeamSystem, 200, 0,
       "Проверьте длину и шаг. В одном направлении допускается до 1024 интервалов."},
      {RectangleKind::BeamSystem, 200, std::nan(""),
       "Проверьте длину и шаг. В одном направлении допускается до 1024 интервалов."},
      // 4000 mm at 2 mm would be 2000 intervals.
      {RectangleKind::AreaReinforcement, 0, 2,
       "Проверьте длину и шаг. В одном направлении допускается до 1024 интервалов."},
      {RectangleKind::AreaReinforcement, 0, -100,
       "Проверьте длину и шаг. В одном направлении допускается до 1024 интервалов."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    test::Plan plan;
    plan.selection = {20};
    plan.tool = Tool::rectangle_of(c.kind);
    plan.options.section_width_mm = c.width_mm;
    plan.options.spacing_mm = c.spacing_mm;
    plan.options.grid_step_mm = c.spacing_mm;
    const std::string digest = test::edit_digest(plan.model);
    click_mm(plan, {1000, 3000});
    click_mm(plan, {5000, 6000});
    EXPECT_EQ(plan.status, c.status);
    EXPECT_EQ(test::edit_digest(plan.model), digest);
    EXPECT_EQ(plan.selection, std::set<std::int64_t>{20}) << "the selection stays";
    EXPECT_TRUE(plan.tool.points.empty());
  }
}

TEST(RectElementTool, ThePreviewIsTheRectangleRedWhenTooSmall) {
  test::Plan plan;
  plan.tool = Tool::rectangle_of(RectangleKind::Floor);
  click_mm(plan, {1000, 3000});
  // The rectangle's outline (screen points) and colour, when drawn.
  const auto rectangle = [](const PlanToolOutcome& out) {
    for (const OverlayShape& s : out.overlay.shapes)
      if (s.kind == OverlayShape::Kind::Polygon && s.points.size() == 4)
        return std::optional<OverlayShape>(s);
    return std::optional<OverlayShape>();
  };
  const auto big = rectangle(plan.hover_ft({5000 / kFt, 6000 / kFt}));
  ASSERT_TRUE(big);
  EXPECT_EQ(big->stroke, kPreviewBlue);
  // 4000 × 3000 mm at 0.1 points a millimetre.
  EXPECT_NEAR(big->points[2].x - big->points[0].x, 400, 1e-3);
  EXPECT_NEAR(big->points[2].y - big->points[0].y, 300, 1e-3);
  const auto small = rectangle(plan.hover_ft({1040 / kFt, 6000 / kFt}));
  ASSERT_TRUE(small);
  EXPECT_EQ(small->stroke, kErrorRed);
  // Before the first corner there is nothing to show.
  plan.escape();
  plan.tool = Tool::rectangle_of(RectangleKind::Floor);
  EXPECT_FALSE(rectangle(plan.hover_ft({5000 / kFt, 6000 / kFt})));
}

}  // namespace
}  // namespace dorvek
