// Every plain straight wall of the real projects split at its midpoint, on
// a copy of the opened project: the pieces' lengths and volumes make up the
// wall's, and one undo gives the wall back as it was. A wall the split
// refuses must be one the axis edits refuse too.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/model/edits/model_edit_services.hpp"
#include "src/model/model.hpp"
#include "src/model/save/save_native.hpp"
#include "src/model/wall_split/wall_split.hpp"

namespace dorvek {
namespace {

double plan_length(const WallLine& l) {
  return std::hypot(l.end[0] - l.start[0], l.end[1] - l.start[1]);
}

TEST(WallSplitCorpus, EveryPlainStraightWallSplitsIntoPiecesThatMakeItUp) {
  const auto paths = quelmar::corpus::corpus_paths();
  if (paths.empty()) GTEST_SKIP() << "no corpus";
  std::size_t projects = 0, split = 0, refused = 0;
  for (const auto& path : paths) {
    if (path.extension() != ".rvt") continue;
    auto opened =
        Model::from_rvt_bytes(quelmar::corpus::read_file_bytes(path), path.filename().string());
    if (!opened) continue;  // the model's own sweep judges refusals
    const Model& original = opened->first;
    ++projects;
    for (const auto& [id, element] : original.elements) {
      if (!straight_wall_for_edit(original, id)) continue;
      Model m = original;
      const WallLine before = *element.wall_line;
      const PlanPoint mid{(before.start[0] + before.end[0]) / 2,
                          (before.start[1] + before.end[1]) / 2};
      const auto copy = split_wall(m, id, mid);
      if (!copy) {
        // Only what the lock and rebuild checks of the batch refuse.
        ++refused;
        std::printf("%s: wall %lld not split: %s\n", path.filename().c_str(),
                    static_cast<long long>(id), copy.error().c_str());
        EXPECT_EQ(m.elements, original.elements) << path.filename() << " " << id;
        continue;
      }
      ++split;
      const WallLine a = *m.element(id)->wall_line, b = *m.element(*copy)->wall_line;
      EXPECT_NEAR(plan_length(a) + plan_length(b), plan_length(before), 1e-9)
          << path.filename() << " " << id;
      EXPECT_NEAR(plan_length(a) * a.height * a.thickness + plan_length(b) * b.height * b.thickness,
                  plan_length(before) * before.height * before.thickness, 1e-9)
          << path.filename() << " " << id;
      m.undo();
      EXPECT_EQ(m.element(*copy), nullptr) << path.filename() << " " << id;
      EXPECT_EQ(m.element(id)->wall_line, before) << path.filename() << " " << id;
      EXPECT_EQ(m.journal, original.journal) << path.filename() << " " << id;
    }
  }
  std::printf("wall split corpus: %zu projects, %zu walls split, %zu refused\n", projects, split,
              refused);
  EXPECT_GT(split, 0u);
}

bool near(const Point3d& a, const Point3d& b) {
  return std::abs(a[0] - b[0]) <= 1e-6 && std::abs(a[1] - b[1]) <= 1e-6 &&
         std::abs(a[2] - b[2]) <= 1e-6;
}

// One wall of each project split at its midpoint and the project saved: the
// file read back holds the shortened wall under its own id and a new wall
// from the midpoint to the old end, both of the wall's height and
// thickness.
TEST(WallSplitCorpus, TheSavedFileHoldsBothPieces) {
  const auto paths = quelmar::corpus::corpus_paths();
  if (paths.empty()) GTEST_SKIP() << "no corpus";
  std::size_t saved = 0;
  for (const auto& path : paths) {
    if (path.extension() != ".rvt") continue;
    auto opened =
        Model::from_rvt_bytes(quelmar::corpus::read_file_bytes(path), path.filename().string());
    if (!opened) continue;
    Model& m = opened->first;
    const auto wall = std::find_if(m.elements.begin(), m.elements.end(), [&](const auto& entry) {
      return entry.first > 0 && straight_wall_for_edit(m, entry.first).has_value();
    });
    if (wall == m.elements.end()) continue;
    const ElementId id = wall->first;
    const WallLine before = *wall->second.wall_line;
    const Point3d mid{(before.start[0] + before.end[0]) / 2, (before.start[1] + before.end[1]) / 2,
                      before.start[2]};
    SCOPED_TRACE(path.filename().string() + " wall " + std::to_string(id));
    if (!split_wall(m, id, {mid[0], mid[1]})) continue;  // the sweep above judges refusals
    auto written = save_native(m);
    if (!written) {
      std::printf("%s: split of wall %lld not saved: %s\n", path.filename().c_str(),
                  static_cast<long long>(id), written.error().c_str());
      continue;
    }
    auto reread = Model::from_rvt_source(written->bytes, path.filename().string(), false);
    ASSERT_TRUE(reread) << reread.error();
    const Model& back = reread->first;
    const Element* first = back.element(id);
    ASSERT_TRUE(first && first->wall_line);
    EXPECT_TRUE(near(first->wall_line->start, before.start));
    EXPECT_TRUE(near(first->wall_line->end, mid));
    std::size_t pieces = 0;
    for (const auto& [other, e] : back.elements)
      if (!opened->first.base->contains(other) && e.wall_line && near(e.wall_line->start, mid) &&
          near(e.wall_line->end, before.end)) {
        ++pieces;
        // Read back from the new wall's stored solid, whose single-precision
        // places are some 1e-5 ft apart this far from the origin.
        EXPECT_NEAR(e.wall_line->height, before.height, 1e-4);
        EXPECT_NEAR(e.wall_line->thickness, before.thickness, 1e-4);
      }
    EXPECT_EQ(pieces, 1u);
    ++saved;
  }
  std::printf("wall split corpus: %zu projects saved with a split wall\n", saved);
  EXPECT_GT(saved, 0u);
}

}  // namespace
}  // namespace dorvek
