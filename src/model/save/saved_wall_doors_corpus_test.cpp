// A wall drawn in the editor with a door and a window, saved and opened
// again, still knows its door and window: its record names them by the ids
// the file gave them, so the wall is copied and mirrored with them as a
// user expects, and the copies saved and opened once more name theirs in
// turn, the mirror's door on the other hand.
// A door the file no longer holds refuses the copy rather than leaving a
// doorless hole behind a copied wall.

#include <cmath>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/i18n/language.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/drafted_openings.hpp"
#include "src/model/edits/drafted_wall_mirror.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/save/save_native.hpp"

namespace dorvek {
namespace {

constexpr double kMm = 1 / 304.8;

Model reopened(const Model& m) {
  auto saved = save_native(m);
  EXPECT_TRUE(saved) << (saved ? "" : saved.error());
  if (!saved) return m;
  EXPECT_TRUE(saved->unwritable.empty())
      << saved->unwritable.front().label << ": " << saved->unwritable.front().reason;
  auto bytes = saved->bytes.copy();
  EXPECT_TRUE(bytes);
  auto opened = Model::from_rvt_bytes(std::move(*bytes), m.name);
  EXPECT_TRUE(opened) << (opened ? "" : opened.error());
  return opened ? std::move(opened->first) : m;
}

// The one wall of the model (besides `others`) whose layout has openings.
std::optional<ElementId> drafted_wall(const Model& m, const std::set<ElementId>& others = {}) {
  std::optional<ElementId> out;
  for (const auto& [id, entry] : m.wall_bases)
    if (!others.contains(id) && !entry.layout.openings.empty()) {
      if (out) return std::nullopt;
      out = id;
    }
  return out;
}

// Each leaf the wall's record names is a file element of the opening's
// kind, standing in the opening (its box within the wall's span there).
void expect_leaves_named(const Model& m, ElementId wall, const std::string& when) {
  const WallLayout& layout = m.wall_bases.at(wall).layout;
  const auto& [a, b] = layout.axis;
  const double length = std::hypot(b[0] - a[0], b[1] - a[1]);
  const double ux = (b[0] - a[0]) / length, uy = (b[1] - a[1]) / length;
  std::size_t leaves = 0;
  for (const WallOpening& o : layout.openings) {
    if (o.empty) continue;
    ASSERT_TRUE(o.leaf) << when;
    EXPECT_GT(*o.leaf, 0) << when;
    const Element* leaf = m.element(*o.leaf);
    ASSERT_NE(leaf, nullptr) << when;
    EXPECT_TRUE(leaf->ifc.starts_with(o.is_door ? "IFCDOOR" : "IFCWINDOW")) << when << leaf->ifc;
    const double cx = (leaf->lo[0] + leaf->hi[0]) / 2 - a[0];
    const double cy = (leaf->lo[1] + leaf->hi[1]) / 2 - a[1];
    EXPECT_NEAR(cx * ux + cy * uy, (o.from + o.to) / 2, 1e-3) << when;
    ++leaves;
  }
  EXPECT_EQ(leaves, 2u) << when;
}

TEST(SavedWallDoorsCorpus, ASavedWallIsCopiedAndMirroredWithItsDoorAndWindow) {
  set_current_language(Language::Russian);
  const auto path = quelmar::corpus::corpus_file("2020_revit-walls_v20.rvt");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
  auto opened = Model::from_rvt_bytes(quelmar::corpus::read_file_bytes(path), "walls");
  ASSERT_TRUE(opened) << opened.error();
  Model& m = opened->first;
  std::optional<std::size_t> level;
  for (std::size_t i = 0; i < m.levels.size() && !level; ++i)
    if (m.levels[i].id >= 0) level = i;
  ASSERT_TRUE(level);

  // A wall of the project's type 6 m long, a door at 1200 mm and a window
  // at 3200 mm.
  const PlanPoint origin{1000, 1000};
  std::optional<ElementId> wall;
  for (ElementId sample : m.template_wall_candidates())
    if (auto created = m.create_wall_from_template(
            sample, m.levels[*level].id, {origin, {origin[0] + 6000, origin[1]}}, 3000, false, 0)) {
      wall = created->front();
      break;
    }
  ASSERT_TRUE(wall);
  for (const auto& [at, door] : {std::pair{1200.0, true}, std::pair{3200.0, false}}) {
    const OpeningSize size{900, door ? 2100.0 : 1200.0, door ? 0.0 : 900.0};
    auto span = locate_opening_span(m, *level, {origin[0] + at, origin[1]}, 50, size, {});
    ASSERT_TRUE(span && *span) << (span ? "no wall there" : span.error());
    ASSERT_TRUE(apply_drafted_openings(m, *level, **span, size, door, false));
  }

  // Saved and opened: the wall names its door and window by file ids.
  Model r = reopened(m);
  const auto saved_wall = drafted_wall(r);
  ASSERT_TRUE(saved_wall);
  EXPECT_GT(*saved_wall, 0);
  expect_leaves_named(r, *saved_wall, "reopened");
  const auto carried = drafted_wall_and_leaves(r, *saved_wall);
  ASSERT_TRUE(carried && *carried) << (carried ? (*carried).error() : "no layout");
  EXPECT_EQ((*carried)->size(), 3u);

  // Copied 4 m up with them, the source left as it was; then the copy
  // mirrored in place across a line through its axis's midpoint, in one
  // undo step each.
  const std::size_t steps = r.history->undo.size();
  auto copy = place_drafted_wall(r, *saved_wall, PlanMotion{{0, 0}, 0, {0, 4000 * kMm}}, true);
  ASSERT_TRUE(copy) << copy.error();
  ASSERT_EQ(copy->size(), 3u);
  EXPECT_EQ(r.history->undo.size(), steps + 1);
  for (const auto& [source, placed] : *copy) {
    const Element& s = r.elements.at(source);
    const Element& c = r.elements.at(placed);
    EXPECT_EQ(c.ifc, s.ifc);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(c.lo[k] - s.lo[k], k == 1 ? 4000 * kMm : 0, 1e-4) << k;
      EXPECT_NEAR(c.hi[k] - s.hi[k], k == 1 ? 4000 * kMm : 0, 1e-4) << k;
    }
  }
  const WallLayout source = r.wall_bases.at(*saved_wall).layout;
  const WallLayout copied = r.wall_bases.at(copy->front().second).layout;
  // And mirrored as a copy across a line 1 m past the wall's end.
  const double across = source.axis[1][0] + 1000 * kMm;
  auto mirrored = mirror_drafted_wall(r, *saved_wall, {across, 0}, {across, 1}, true);
  ASSERT_TRUE(mirrored) << mirrored.error();
  ASSERT_EQ(mirrored->size(), 3u);
  EXPECT_EQ(r.history->undo.size(), steps + 2);
  const WallLayout reflected = r.wall_bases.at(mirrored->front().second).layout;

  // Saved and opened again: each of the three names its own door and
  // window, the copy's on the source's hand, the mirror's on the other.
  Model t = reopened(r);
  const auto stored_at = [&](const WallLayout& want) -> const WallLayout* {
    for (const auto& [id, entry] : t.wall_bases)
      if (std::hypot(entry.layout.axis[0][0] - want.axis[0][0],
                     entry.layout.axis[0][1] - want.axis[0][1]) < 1e-6 &&
          std::hypot(entry.layout.axis[1][0] - want.axis[1][0],
                     entry.layout.axis[1][1] - want.axis[1][1]) < 1e-6) {
        expect_leaves_named(t, id, "after the second save");
        return &entry.layout;
      }
    return nullptr;
  };
  ASSERT_TRUE(t.wall_bases.contains(*saved_wall));
  for (const auto& [what, want, flipped] :
       {std::tuple{"the source", &source, false}, std::tuple{"the copy", &copied, false},
        std::tuple{"the mirror", &reflected, true}}) {
    SCOPED_TRACE(what);
    const WallLayout* stored = stored_at(*want);
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(stored->openings.size(), source.openings.size());
    for (std::size_t k = 0; k < stored->openings.size(); ++k) {
      EXPECT_NEAR(stored->openings[k].from, source.openings[k].from, 1e-9);
      EXPECT_EQ(stored->openings[k].flip, source.openings[k].flip != flipped);
    }
  }

  // A door Revit removed: the wall no longer knows all it holds, and the
  // copy is refused with the model as it was.
  Model gone = t;
  const ElementId door = *gone.wall_bases.at(*saved_wall).layout.openings[0].leaf;
  gone.elements.erase(door);
  const auto refused =
      place_drafted_wall(gone, *saved_wall, PlanMotion{{0, 0}, 0, {0, 4000 * kMm}}, true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            std::string(tr("Для сохранённой стены не подтверждены связанные окна и двери.")));
  EXPECT_EQ(gone.custom_elements.size(), t.custom_elements.size());
}

}  // namespace
}  // namespace dorvek
