#include "src/app/plan_tools/plan_tool_frame.hpp"

#include <gtest/gtest.h>

#include "quelmar/base/file_bytes.hpp"
#include "quelmar/base/file_change_test_support.hpp"
#include "quelmar/direct_shape/written_file_checks.hpp"
#include "src/app/commands/command.hpp"
#include "src/app/commands/command_availability.hpp"
#include "src/i18n/language.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/tests/edit_test_support.hpp"

namespace dorvek {
namespace {

using commands::Tool;
using commands::ToolKind;
constexpr double kFt = 304.8;

// A plan of the small model's first level, 1 point per 10 mm, centred on
// the origin of an 800 x 600 canvas.
struct Bench {
  Model model = test::small_model();
  PlanViewState view{0};
  PlanToolSession session;
  Tool tool;
  commands::ToolOptions options = commands::ToolOptions::defaults();
  std::set<std::int64_t> selection{10, 20};
  std::string status;
  ElementIdSet hidden;
  PlanCanvasRect rect{{0, 0}, {800, 600}};

  Bench() {
    set_current_language(Language::Russian);
    view.scale = 0.1;
    view.center_mm = {0, 0};
  }
  std::array<float, 2> at(std::array<double, 2> mm) const {
    return plan_model_to_screen(view, rect, mm);
  }
  PlanToolOutcome frame(PlanToolInput in) {
    in.rect = rect;
    return plan_tool_frame(view, session, in, {model, tool, options, selection, status, hidden});
  }
  PlanToolOutcome hover(std::array<double, 2> mm) {
    PlanToolInput in;
    in.hovered = true;
    in.pointer = at(mm);
    return frame(in);
  }
  PlanToolOutcome click(std::array<double, 2> mm) {
    PlanToolInput in;
    in.hovered = true;
    in.pointer = at(mm);
    in.clicked = true;
    return frame(in);
  }
  PlanToolOutcome key(PlanToolInput in, std::array<double, 2> mm) {
    in.hovered = true;
    in.pointer = at(mm);
    return frame(in);
  }
  PlanToolOutcome type(std::string text, std::array<double, 2> mm) {
    PlanToolInput in;
    in.keys = {{TypedKeyEvent::Kind::Text, std::move(text)}};
    return key(in, mm);
  }
  PlanToolOutcome escape(std::array<double, 2> mm) {
    PlanToolInput in;
    in.escape = true;
    return key(in, mm);
  }
  PlanToolOutcome enter(std::array<double, 2> mm) {
    PlanToolInput in;
    in.enter = true;
    return key(in, mm);
  }
};

TEST(PlanToolFrame, EscapeLeavesEveryPhaseWithTheModelUnchanged) {
  // Each tool taken to each of its phases by clicks, then: Escape with a
  // typed text clears only the text, the next Escape returns to selection.
  const std::pair<ToolKind, int> phases[] = {
      {ToolKind::Move, 2},
      {ToolKind::Copy, 2},
      {ToolKind::CopyWallWithOpening, 2},
      {ToolKind::Rotate, 3},
      {ToolKind::Mirror, 2},
      {ToolKind::Array, 2},
      {ToolKind::Wall, 2},
      {ToolKind::Section, 2},
      {ToolKind::Elevation, 1},
      {ToolKind::AngularDimension, 3},
      {ToolKind::RadialDimension, 2},
      {ToolKind::SpotSlope, 2},
      {ToolKind::FilledRegion, 2},
      {ToolKind::RevisionCloud, 2},
      {ToolKind::Insulation, 2},
      {ToolKind::NorthArrow, 1},
      {ToolKind::SpotElevation, 1},
  };
  for (const auto& [kind, count] : phases)
    for (int phase = 0; phase < count; ++phase) {
      Bench b;
      const std::string before = test::edit_digest(b.model);
      b.tool = Tool::initial(kind);
      for (int k = 0; k < phase; ++k) b.click({1000.0 * k + 500, 700});
      ASSERT_EQ(b.tool.points.size(), static_cast<std::size_t>(phase));
      if (phase > 0) {
        b.type("250", {3000, 3000});
        ASSERT_TRUE(b.session.typed.pending());
        b.escape({3000, 3000});
        EXPECT_FALSE(b.session.typed.pending());
        EXPECT_EQ(b.tool.kind, kind) << "the first Escape only clears the text";
        EXPECT_EQ(b.tool.points.size(), static_cast<std::size_t>(phase));
      }
      const PlanToolOutcome out = b.escape({3000, 3000});
      EXPECT_TRUE(out.escaped);
      EXPECT_EQ(b.tool.kind, ToolKind::Select) << static_cast<int>(kind) << " phase " << phase;
      EXPECT_EQ(test::edit_digest(b.model), before) << static_cast<int>(kind) << " " << phase;
      EXPECT_EQ(plan_tool_prompt(b.tool), plan_tool_prompt(Tool{}));
    }
}

TEST(PlanToolFrame, ATypedLengthActsAsAClickAndBadTextBlocksIt) {
  Bench b;
  b.selection = {10};
  b.tool = Tool::initial(ToolKind::Move);
  b.click({0, 0});
  EXPECT_EQ(plan_tool_prompt(b.tool), "Укажите конечную точку (или введите длину и Enter).");
  // Bad texts: each is refused, blocks Enter and a click, and keeps the text.
  for (const char* bad : {"1,2,3", "-0", "20000000", "-5"}) {
    b.session.typed.reset();
    b.type(bad, {0, 3000});
    const PlanToolOutcome entered = b.enter({0, 3000});
    EXPECT_TRUE(entered.typed_invalid) << bad;
    EXPECT_FALSE(entered.click_taken) << bad;
    EXPECT_FALSE(b.click({0, 3000}).click_taken) << bad;
    EXPECT_EQ(b.session.typed.first_text, bad);
    EXPECT_EQ(b.tool.kind, ToolKind::Move);
    bool warned = false;
    for (const OverlayShape& s : entered.overlay.shapes)
      warned |= s.kind == OverlayShape::Kind::Text && s.text.ends_with(" · проверьте ввод");
    EXPECT_TRUE(warned) << bad;
  }
  b.session.typed.reset();
  // The pointer gives the direction, the text the length.
  b.type("1200", {0, 3000});
  EXPECT_TRUE(b.enter({0, 3000}).click_taken);
  EXPECT_EQ(b.tool.kind, ToolKind::Select);
  EXPECT_EQ(b.status, "Перемещено: 1");
  EXPECT_NEAR((*b.model.element(10)->insert)[1], 5 + 1200 / kFt, 1e-9);
  EXPECT_FALSE(b.session.typed.pending());
}

TEST(PlanToolFrame, TheWallToolSnapsToStoredAxisEnds) {
  Bench b;
  b.tool = Tool::initial(ToolKind::Wall);
  b.model.wall_template = 20;
  // 5 points off each end of the axis (0,0)-(10,0) ft.
  const PlanToolOutcome over = b.hover({30, 20});
  EXPECT_EQ(over.snap, PlanSnapKind::Endpoint);
  b.click({30, 20});
  ASSERT_EQ(b.tool.points.size(), 1u);
  EXPECT_EQ(b.tool.points[0], (std::array<double, 2>{0, 0}));
  EXPECT_EQ(b.hover({10 * kFt - 20, 40}).snap, PlanSnapKind::Endpoint);
}

TEST(PlanToolFrame, RefusalsLeaveTheModelAndThePhase) {
  struct Case {
    const char* name;
    ToolKind kind;
    std::vector<std::array<double, 2>> clicks;
    const char* status;
    std::size_t points_left;
  } cases[] = {
      {"wall to itself",
       ToolKind::Wall,
       {{500, 700}, {500, 700}},
       "Укажите точку не ближе 20 мм к началу стены.",
       1},
      {"wall 19 mm",
       ToolKind::Wall,
       {{500, 700}, {519, 700}},
       "Укажите точку не ближе 20 мм к началу стены.",
       1},
      {"mirror axis of zero length",
       ToolKind::Mirror,
       {{500, 700}, {500, 700}},
       "Ось отражения нулевой длины: укажите вторую точку в другом месте.",
       1},
  };
  for (const Case& c : cases) {
    Bench b;
    b.options.snaps_enabled = false;
    const std::string before = test::edit_digest(b.model);
    b.tool = Tool::initial(c.kind);
    for (const auto& p : c.clicks) b.click(p);
    EXPECT_EQ(b.status, c.status) << c.name;
    EXPECT_EQ(b.tool.kind, c.kind) << c.name;
    EXPECT_EQ(b.tool.points.size(), c.points_left) << c.name;
    EXPECT_EQ(test::edit_digest(b.model), before) << c.name;
  }
}

TEST(PlanToolFrame, NothingSelectedAppliesNothing) {
  for (const ToolKind kind : {ToolKind::Move, ToolKind::Copy, ToolKind::Mirror, ToolKind::Array}) {
    Bench b;
    b.selection.clear();
    const std::string before = test::edit_digest(b.model);
    b.tool = Tool::initial(kind);
    b.click({0, 0});
    b.click({0, 2000});
    EXPECT_TRUE(b.status.ends_with(": 0")) << b.status;
    EXPECT_EQ(test::edit_digest(b.model), before);
  }
}

TEST(PlanToolFrame, TheOverrideServesOneClickAndFortyFiveDegreesWithoutIt) {
  Bench b;
  b.selection = {10};
  b.tool = Tool::initial(ToolKind::Move);
  b.options.snap_override = 5;  // snapping off for the next click
  b.click({3000, 3000});
  EXPECT_FALSE(b.options.snap_override.has_value());
  EXPECT_EQ(b.view.snap[0], false) << "the frame wrote the override's switches";
  // 44° from the base point: moved onto the 45° ray; 42° is left alone.
  const double r = 2000;
  const auto ray = [&](double deg) {
    const double a = deg * std::numbers::pi / 180;
    return std::array<double, 2>{3000 + r * std::cos(a), 3000 + r * std::sin(a)};
  };
  const auto on = b.hover(ray(44)).point;
  EXPECT_NEAR((*on)[0] - 3000, (*on)[1] - 3000, 1e-6);
  const auto off = b.hover(ray(42)).point;
  EXPECT_GT(std::abs(((*off)[0] - 3000) - ((*off)[1] - 3000)), 1.0);
}

// Every tool the frame runs can be started from its ribbon button, menu,
// code and shortcut, and has a prompt of its own in every phase it has.
TEST(PlanToolFrame, EveryToolItRunsIsOfferedAndPrompts) {
  set_current_language(Language::Russian);
  const std::string selection_prompt = plan_tool_prompt(Tool{});
  for (int n = 1; n < commands::kToolCount; ++n) {
    const auto kind = static_cast<ToolKind>(n);
    if (!plan_tool_frame_runs(Tool::initial(kind))) continue;
    EXPECT_FALSE(commands::command_unavailable_reason(commands::Command::of_tool(kind))) << n;
    Tool tool = Tool::initial(kind);
    EXPECT_NE(plan_tool_prompt(tool), selection_prompt) << n;
    tool.points = {{0, 0}};
    EXPECT_NE(plan_tool_prompt(tool), selection_prompt) << n;
  }
}

TEST(PlanToolFrame, AToolThatChangesTheModelTakesNoClickOnAFileChangedOnDisk) {
  // Most tools write the plan's own lists (notes, lines, dimensions, grids,
  // regions) without an edit that would ask for the file's bytes: the
  // frame asks for them before the click. Every tool the frame runs gets
  // four clicks and Enter over a model read on demand from a file changed
  // on disk since the open: the model stays as it was, and a tool that
  // changes it says why. The same tool on an unchanged file works.
  set_current_language(Language::Russian);
  const std::string refusal =
      "Изменение не принято: Файл на диске изменился после открытия. (I/O error: the file "
      "changed since it was opened). Откройте файл снова.";
  // The bench's model read on demand from a file of its own in `folder`.
  const auto read_on_demand = [](Bench& b, const quelmar::testing::TempFolder& folder) {
    const auto path = folder.path / "project.rvt";
    quelmar::testing::write_file(path, std::vector<std::uint8_t>(3 * 4096, 0x11));
    auto source = quelmar::read_file_on_demand(path.native(), 1 << 20);
    ASSERT_TRUE(source) << source.error().display();
    b.model.source = std::move(*source);
  };
  for (int n = 1; n < commands::kToolCount; ++n) {
    const auto kind = static_cast<ToolKind>(n);
    if (!plan_tool_frame_runs(Tool::initial(kind))) continue;
    SCOPED_TRACE(n);
    const quelmar::testing::TempFolder folder("plan-tool-changed-file");
    Bench b;
    read_on_demand(b, folder);
    quelmar::testing::overwrite_in_place(folder.path / "project.rvt", 4096,
                                         std::vector<std::uint8_t>(16, 0x5A));
    const std::string before = test::edit_digest(b.model);
    const std::uint64_t revision = b.model.revision;
    b.tool = Tool::initial(kind);
    for (const std::array<double, 2> at :
         {std::array<double, 2>{500, 700}, {1500, 700}, {1500, 1700}, {3000, 1500}})
      b.click(at);
    b.enter({3000, 1500});
    EXPECT_EQ(test::edit_digest(b.model), before);
    EXPECT_EQ(b.model.revision, revision);
    const bool changes = kind != ToolKind::Measure && kind != ToolKind::Camera &&
                         kind != ToolKind::Section && kind != ToolKind::Elevation;
    if (changes) {
      EXPECT_EQ(b.status, refusal);
      EXPECT_TRUE(b.model.source.reads_on_demand());
    }
  }
  // A note on the unchanged file is placed, the file then held whole.
  const quelmar::testing::TempFolder folder("plan-tool-unchanged-file");
  Bench b;
  read_on_demand(b, folder);
  const std::size_t notes = b.model.text_notes.size();
  b.tool = Tool::initial(ToolKind::TextNote);
  b.click({500, 700});
  EXPECT_EQ(b.model.text_notes.size(), notes + 1) << b.status;
  EXPECT_FALSE(b.model.source.reads_on_demand());
}

}  // namespace
}  // namespace dorvek
