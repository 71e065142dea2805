// The rules of the structural and MEP objects beyond their bodies (which
// the building-object table checks): what each refuses, where runs get
// their elbows, what a run reports, how a beam system spreads its beams and
// when a terrain patch draws contours.

#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/tests/edit_test_support.hpp"
#include "src/model/edits/tests/mesh_checks.hpp"

namespace dorvek {
namespace {

// Millimetres in a foot. The place_ calls take millimetres while element bounds and parameters are
// in feet, so bounds are multiplied by this before comparing.
constexpr double kMm = 304.8;

using Place = std::function<std::expected<ElementId, std::string>(Model&)>;

const std::string kIntervals =
    "Проверьте длину и шаг. В одном направлении допускается до 1024 интервалов.";
const std::string kRunSizes = "Проверьте длину, отметку и размер сечения трассы.";
const std::string kRunHeight = "Укажите положительную высоту сечения.";
const std::string kBeamFit = "Граница системы должна вмещать сечение балки.";
const std::string kSameEnds = "Начало и конец объекта должны различаться.";
const std::string kNoSize = "Размеры объекта должны быть больше нуля.";
const std::string kNotANumber = "Точки и размеры объекта должны быть конечными числами.";

// Reduces a beam system to its first beam so that it fits Place. A refusal is passed on unchanged;
// on success the list must hold at least one id, since front() is taken unchecked. Level and
// offset are fixed at 0.
std::expected<ElementId, std::string> first_beam(Model& m, const PlanPoint& c1, const PlanPoint& c2,
                                                 double width, double height, double spacing) {
  auto ids = m.place_beam_system(0, c1, c2, 0, width, height, spacing);
  if (!ids) return std::unexpected(ids.error());
  return ids->front();
}

// Each refusal with its own reason and the model as it was; the accepted
// neighbour of each limit is placed.
TEST(StructuralObjects, RefusalsAtTheirLimitsLeaveTheModelUnchanged) {
  set_current_language(Language::Russian);
  const double nan = std::nan("");
  const struct {
    const char* what;
    Place place;
    std::string refusal;  // empty: accepted
  } cases[] = {
      {"1024 bolt intervals",
       [](Model& m) {
         // 102400 / 100 is exactly 1024 intervals, the largest count allowed.
         return m.place_bolt_array(0, {0, 0}, {102400, 0}, 0, 100);
       },
       ""},
      {"1025 bolt intervals",
       [](Model& m) {
         // One millimetre more gives 1024.01, which rounds up to 1025 intervals and is refused.
         return m.place_bolt_array(0, {0, 0}, {102401, 0}, 0, 100);
       },
       kIntervals},
      {"bolts without spacing",
       [](Model& m) {
         return m.place_bolt_array(0, {0, 0}, {1000, 0}, 0, 0);
       },
       kIntervals},
      {"bolts at a NaN spacing",
       [&](Model& m) {
         return m.place_bolt_array(0, {0, 0}, {1000, 0}, 0, nan);
       },
       kIntervals},
      {"bolts without length",
       [](Model& m) {
         return m.place_bolt_array(0, {5, 5}, {5, 5}, 0, 100);
       },
       kIntervals},
      {"bolts at a NaN offset",
       [&](Model& m) {
         return m.place_bolt_array(0, {0, 0}, {1000, 0}, nan, 100);
       },
       kNotANumber},
      {"run on no level",
       [](Model& m) {
         // The first argument is the kind of run and the second its level; 7 is no level of this
         // model.
         return m.place_trace_run(2, 7, {0, 0}, {1000, 0}, 0, 100, 0);
       },
       "Выберите уровень для трассы."},
      {"run of 49.9 mm",
       [](Model& m) {
         return m.place_trace_run(2, 0, {0, 0}, {49.9, 0}, 0, 100, 0);
       },
       kRunSizes},
      {"run of 50 mm",
       [](Model& m) {
         // The shortest run accepted: the 50 mm limit is inclusive, as the refused 49.9 mm row
         // shows from the other side.
         return m.place_trace_run(2, 0, {0, 0}, {50, 0}, 0, 100, 0);
       },
       ""},
      {"run of no width",
       [](Model& m) {
         return m.place_trace_run(0, 0, {0, 0}, {1000, 0}, 0, 0, 300);
       },
       kRunSizes},
      {"run of a NaN width",
       [&](Model& m) {
         return m.place_trace_run(1, 0, {0, 0}, {1000, 0}, 0, nan, 0);
       },
       kRunSizes},
      {"run at a NaN offset",
       [&](Model& m) {
         // A run answers a NaN offset with its own message about sizes, whereas bolts answer with
         // the general one about finite numbers.
         return m.place_trace_run(1, 0, {0, 0}, {1000, 0}, nan, 100, 0);
       },
       kRunSizes},
      {"duct of no height",
       [](Model& m) {
         return m.place_trace_run(0, 0, {0, 0}, {1000, 0}, 0, 500, 0);
       },
       kRunHeight},
      {"tray of a negative height",
       [](Model& m) {
         return m.place_trace_run(3, 0, {0, 0}, {1000, 0}, 0, 500, -1);
       },
       kRunHeight},
      {"round conduit of no height",
       [](Model& m) {
         // Kind 4 is round and takes its section from the width alone, so a height of 0 is
         // accepted here but refused for kinds 0 and 3.
         return m.place_trace_run(4, 0, {0, 0}, {1000, 0}, 0, 20, 0);
       },
       ""},
      {"beams of no height",
       [](Model& m) {
         return first_beam(m, {0, 0}, {3000, 6000}, 200, 0, 1000);
       },
       kBeamFit},
      {"beams of no width",
       [](Model& m) {
         return first_beam(m, {0, 0}, {3000, 6000}, 0, 400, 1000);
       },
       kBeamFit},
      {"beams of 49 mm",
       [](Model& m) {
         // Beams span the shorter side, here 49 mm. The 200 mm width would fit easily along the
         // 6000 mm side, so it is the span that is refused.
         return first_beam(m, {0, 0}, {49, 6000}, 200, 400, 1000);
       },
       kBeamFit},
      {"a boundary narrower than a beam",
       [](Model& m) {
         // Here even the longer side, 150 mm, is less than the beam's 200 mm width.
         return first_beam(m, {0, 0}, {150, 100}, 200, 400, 1000);
       },
       kBeamFit},
      {"beams without spacing",
       [](Model& m) {
         return first_beam(m, {0, 0}, {3000, 6000}, 200, 400, 0);
       },
       kIntervals},
      {"area bars without spacing",
       [](Model& m) {
         return m.place_area_reinforcement(0, {0, 0}, {1000, 1000}, 0, -5);
       },
       kIntervals},
      {"area bars over a line",
       [](Model& m) {
         return m.place_area_reinforcement(0, {0, 0}, {1000, 0}, 0, 200);
       },
       kIntervals},
      {"cross bars of 15.9 mm",
       [](Model& m) {
         return m.place_path_reinforcement(0, {0, 0}, {1000, 0}, 0, 200, 15.9);
       },
       "Длина поперечного стержня должна быть не менее 16 мм."},
      {"the spacing before the cross bar",
       [](Model& m) {
         // Both the spacing and the cross bar are out of range; the spacing message wins, which
         // pins the order of the two checks.
         return m.place_path_reinforcement(0, {0, 0}, {1000, 0}, 0, 0, 15.9);
       },
       kIntervals},
      {"cross bars of 16 mm",
       [](Model& m) {
         return m.place_path_reinforcement(0, {0, 0}, {1000, 0}, 0, 200, 16);
       },
       ""},
      {"weld without length",
       [](Model& m) {
         return m.place_fillet_weld(0, {3, 3}, {3, 3}, 0, 6);
       },
       kSameEnds},
      {"weld of no leg",
       [](Model& m) {
         return m.place_fillet_weld(0, {0, 0}, {1000, 0}, 0, 0);
       },
       kNoSize},
      {"weld of a negative leg",
       [](Model& m) {
         return m.place_fillet_weld(0, {0, 0}, {1000, 0}, 0, -6);
       },
       kNoSize},
      {"bar without length",
       [](Model& m) {
         return m.place_rebar(0, {3, 3}, {3, 3}, 0);
       },
       kSameEnds},
      {"mullions without length",
       [](Model& m) {
         return m.place_curtain_mullions(0, {3, 3}, {3, 3}, 0, 3000, true);
       },
       kSameEnds},
      {"a mullion frame of a negative height",
       [](Model& m) {
         // Unlike the weld's leg or the tray's height, a negative height is accepted here and must
         // still give a body of positive volume.
         return m.place_curtain_mullions(0, {0, 0}, {1000, 0}, 0, -3000, true);
       },
       ""},
      {"terrain over a line",
       [](Model& m) {
         // The patch is 0.5 mm deep rather than exactly flat, so its sides are held to a minimum
         // above zero.
         return m.place_toposurface(0, {0, 0}, {5000, 0.5}, 1000);
       },
       kNoSize},
      {"terrain of a NaN relief",
       [&](Model& m) {
         return m.place_toposurface(0, {0, 0}, {5000, 5000}, nan);
       },
       kNotANumber},
      {"tree at a NaN point",
       [&](Model& m) {
         return m.place_tree(0, {nan, 0});
       },
       kNotANumber},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh model for each row keeps an accepted object from affecting the rows after it.
    Model m = test::small_model();
    const std::string before = test::model_digest(m);
    const auto undo_before = m.history->undo.size();
    const auto placed = c.place(m);
    if (c.refusal.empty()) {
      ASSERT_TRUE(placed) << placed.error();
      // An accepted object must also have a body: its closed parts need a volume above zero, which
      // inside-out or empty geometry would not give.
      EXPECT_GT(test::closed_parts_volume(test::mesh_of(m, *placed)), 0);
      continue;
    }
    ASSERT_FALSE(placed);
    EXPECT_EQ(placed.error(), c.refusal);
    // A refusal must come before any change. The undo count is compared as well, so that a refused
    // call can't leave an empty step behind.
    EXPECT_EQ(test::model_digest(m), before);
    EXPECT_EQ(m.history->undo.size(), undo_before);
  }
}

TEST(StructuralObjects, BoltArrayNamesItsBoltsAtBothEnds) {
  set_current_language(Language::Russian);
  Model m = test::small_model();
  // Shorter than the spacing: one interval, a bolt at each end.
  const auto short_run = m.place_bolt_array(0, {0, 0}, {80, 0}, 0, 250);
  ASSERT_TRUE(short_run);
  EXPECT_EQ(m.elements.at(*short_run).name, "Болты M20 · 2 шт.");
  // A length a rounding hair over whole spacings (1 m typed in metres and
  // worked out through feet) keeps its count.
  const auto typed = m.place_bolt_array(0, {0, 0}, {1000 / 304.8 * 304.8, 0}, 0, 250);
  ASSERT_TRUE(typed);
  EXPECT_EQ(m.elements.at(*typed).name, "Болты M20 · 5 шт.");
  // The largest array: 1024 intervals have 1025 ends, hence one bolt more than the interval limit.
  const auto longest = m.place_bolt_array(0, {0, 0}, {102400, 0}, 0, 100);
  ASSERT_TRUE(longest);
  EXPECT_EQ(m.elements.at(*longest).name, "Болты M20 · 1025 шт.");
  // The nuts' corners reach 17.3 mm to either side of the row.
  const Element& e = m.elements.at(*short_run);
  EXPECT_NEAR(e.lo[1] * kMm, -17.3, 1e-3);
  EXPECT_NEAR(e.hi[1] * kMm, 17.3, 1e-3);
}

// Where a new run's end meets an earlier run: of the same class, at about
// the same height, near its insertion point or a plan corner. The elbow is
// its own element and undo step, named and coloured by the run's class.
TEST(StructuralObjects, RunsGetAnElbowWhereTheyMeetARunOfTheirClass) {
  set_current_language(Language::Russian);
  const struct {
    const char* what;
    // Kinds 0 and 1 count as one class, as do 3 and 4, while a duct and a pipe don't join. The
    // conduit and tray rows share a fitting name and type but not a colour, so the colour follows
    // the kind of the second run.
    int first_kind, second_kind;
    PlanPoint second_start;
    double second_offset;
    const char* fitting_name;  // none when null
    const char* fitting_ifc;
    std::array<std::uint8_t, 4> colour;
  } cases[] = {
      {"pipe from a pipe's start",
       2,
       2,
       {40, 0},
       2700,
       "Отвод трубы Ø110",
       "IFCPIPEFITTING",
       {9, 172, 69, 255}},
      {"pipe from a pipe's far end corner",
       2,
       2,
       {3000, 100},
       2700,
       "Отвод трубы Ø110",
       "IFCPIPEFITTING",
       {9, 172, 69, 255}},
      {"pipe too far from the corner", 2, 2, {3000, 200}, 2700, nullptr, nullptr, {}},
      {"pipe too high above a pipe", 2, 2, {40, 0}, 2700 + 151, nullptr, nullptr, {}},
      {"duct from a pipe", 2, 0, {40, 0}, 2700, nullptr, nullptr, {}},
      {"flexible duct from a duct",
       0,
       1,
       {40, 0},
       2700,
       "Отвод воздуховода 110",
       "IFCDUCTFITTING",
       {100, 186, 227, 255}},
      {"conduit from a cable tray",
       3,
       4,
       {40, 0},
       2700,
       "Соединительный фитинг 110",
       "IFCDUCTFITTING",
       {209, 154, 0, 255}},
      {"cable tray from a cable tray",
       3,
       3,
       {40, 0},
       2700,
       "Соединительный фитинг 110",
       "IFCDUCTFITTING",
       {220, 133, 0, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Model m = test::small_model();
    ASSERT_TRUE(m.place_trace_run(c.first_kind, 0, {0, 0}, {3000, 0}, 2700, 110, 110));
    const auto undo_before = m.history->undo.size();
    const auto before = m.elements.size();
    // The second run leaves at a right angle, along y at a constant x, so its start is the end
    // that can meet the first run.
    const auto run = m.place_trace_run(c.second_kind, 0, c.second_start, {c.second_start[0], 4000},
                                       c.second_offset, 110, 110);
    ASSERT_TRUE(run) << run.error();
    if (c.fitting_name == nullptr) {
      // Only the run itself was added; an elbow would make it two elements.
      EXPECT_EQ(m.elements.size(), before + 1);
      continue;
    }
    ASSERT_EQ(m.elements.size(), before + 2);
    EXPECT_EQ(m.history->undo.size(), undo_before + 2);
    // New ids count downwards and the elbow is made after its run, so it has the next lower id.
    // For the same reason it is the last custom element, whose colour is read below.
    const ElementId fitting = *run - 1;
    const Element& f = m.elements.at(fitting);
    EXPECT_EQ(f.name, c.fitting_name);
    EXPECT_EQ(f.ifc, c.fitting_ifc);
    EXPECT_EQ(m.custom_elements.back().colour, c.colour);
    EXPECT_GT(test::closed_parts_volume(test::mesh_of(m, fitting)), 0);
    // At the new run's start, centred on its height.
    EXPECT_NEAR((f.lo[0] + f.hi[0]) / 2 * kMm, c.second_start[0], 1e-3);
    EXPECT_NEAR((f.lo[2] + f.hi[2]) / 2 * kMm, c.second_offset, 1e-3);
    // The elbow's step lies on top of the run's, so one undo removes the elbow alone and leaves
    // the run standing. The reference f must not be used after this.
    m.undo();
    EXPECT_FALSE(m.elements.contains(fitting));
    EXPECT_TRUE(m.elements.contains(*run));
  }
}

// A run reports its length, offset and section in feet after the mark and
// comments, and keeps them through undo and redo.
TEST(StructuralObjects, RunReportsItsLengthOffsetAndSection) {
  set_current_language(Language::Russian);
  Model m = test::small_model();
  // The plan legs of 3000 and 4000 give a length of 5000. Offset, width and height all differ, so
  // swapped parameters would be noticed.
  const auto id = m.place_trace_run(3, 1, {0, 0}, {3000, 4000}, 500, 600, 100);
  ASSERT_TRUE(id);
  // The order matters as well as the ids: mark and comments come first, then length, offset, width
  // and height. This is why the values below are read from index k + 2.
  const std::vector<std::int64_t> ids = {-1001203, -1010106, -1004005,
                                         -1114132, -1140122, -1140121};
  const std::vector<double> feet = {5000 / kMm, 500 / kMm, 600 / kMm, 100 / kMm};
  // The first round checks the run as placed, the second after an undo and redo. The element is
  // looked up again each time because undo removes it.
  for (int round = 0; round < 2; ++round) {
    const Element& e = m.elements.at(*id);
    ASSERT_EQ(e.params.size(), ids.size());
    for (std::size_t k = 0; k < ids.size(); ++k) EXPECT_EQ(e.params[k].first, ids[k]);
    for (std::size_t k = 0; k < feet.size(); ++k) {
      const auto* value = std::get_if<ParamValue::Double>(&e.params[k + 2].second.value);
      ASSERT_NE(value, nullptr);
      EXPECT_NEAR(value->value, feet[k], 1e-12);
    }
    m.undo();
    m.redo();
  }
}

// Beams span the shorter side and are spread over the longer, both edges
// included; a boundary narrower than two beams gets one in its middle. One
// undo takes the whole system.
TEST(StructuralObjects, BeamSystemSpreadsItsBeamsAsOneStep) {
  set_current_language(Language::Russian);
  {
    Model m = test::small_model();
    const auto undo_before = m.history->undo.size();
    // Beam centres keep half a width, 100 mm, from each edge and so share 6000 - 200 = 5800 mm.
    // 5800 / 1500 rounds up to 4 intervals, which makes 5 beams 1450 mm apart, closer than the
    // spacing asked for.
    const auto ids = m.place_beam_system(0, {0, 0}, {3000, 6000}, 0, 200, 400, 1500);
    ASSERT_TRUE(ids);
    ASSERT_EQ(ids->size(), 5u);
    for (std::size_t i = 0; i < ids->size(); ++i) {
      const Element& e = m.elements.at((*ids)[i]);
      EXPECT_NEAR((e.hi[0] - e.lo[0]) * kMm, 3000, 1e-3);
      // Centres fall at 100, 1550, 3000, 4450 and 5900 mm, so the outer beams lie flush with the
      // boundary.
      EXPECT_NEAR((e.lo[1] + e.hi[1]) / 2 * kMm, 100 + 5800.0 * i / 4, 1e-3);
    }
    EXPECT_EQ(m.history->undo.size(), undo_before + 1);
    m.undo();
    for (ElementId id : *ids) EXPECT_FALSE(m.elements.contains(id));
  }
  {
    Model m = test::small_model();
    // Two beams side by side need 400 mm and the longer side has 350, so a single beam is placed
    // at 350 / 2 = 175, whatever the spacing. The longer side is now x, so the beam spans y.
    const auto ids = m.place_beam_system(0, {0, 0}, {350, 300}, 0, 200, 400, 100);
    ASSERT_TRUE(ids);
    ASSERT_EQ(ids->size(), 1u);
    const Element& e = m.elements.at(ids->front());
    EXPECT_NEAR((e.hi[1] - e.lo[1]) * kMm, 300, 1e-3);
    EXPECT_NEAR((e.lo[0] + e.hi[0]) / 2 * kMm, 175, 1e-3);
    EXPECT_EQ(e.name, "Балка системы 1 из 1");
  }
}

// Contours come with a relief of 400 mm or more, 500 mm apart up to 3 m
// and 1000 mm beyond, on the patch's level, and leave with their own undo
// step after the patch's.
TEST(StructuralObjects, ToposurfaceContoursFollowItsRelief) {
  set_current_language(Language::Russian);
  // Draws a patch in a fresh model, checks its contours and both undo steps, and returns how many
  // lines were added.
  auto lines = [](double relief) {
    Model m = test::small_model();
    const auto lines_before = m.detail_lines.size();
    // The lambda returns a count, so the ASSERT macros, which return nothing, can't be used in it.
    EXPECT_TRUE(m.place_toposurface(1, {0, 0}, {20000, 15000}, relief));
    // New contours are appended, so they occupy the indices from the old size on; each of these
    // must also be recorded in the session's index set.
    for (std::size_t k = lines_before; k < m.detail_lines.size(); ++k) {
      EXPECT_EQ(m.detail_lines[k].level, 1u);
      EXPECT_TRUE(m.session_detail_line_indices.contains(k));
    }
    const auto drawn = m.detail_lines.size() - lines_before;
    m.undo();
    // The first undo takes the patch but leaves every contour; only the second brings the line
    // count back.
    EXPECT_EQ(m.detail_lines.size() - lines_before, drawn);
    m.undo();
    EXPECT_EQ(m.detail_lines.size(), lines_before);
    return drawn;
  };
  EXPECT_EQ(lines(399), 0u);
  // The reliefs differ by 1 mm, so the drop in the number of lines comes from the wider interval
  // and not from the shape of the terrain.
  const auto every_500 = lines(3000), every_1000 = lines(3001);
  EXPECT_GT(every_1000, 0u);
  EXPECT_GT(every_500, every_1000);
}

}  // namespace
}  // namespace dorvek
