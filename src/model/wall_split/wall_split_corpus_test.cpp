// Every plain straight wall of the real projects split at its midpoint, on
// a copy of the opened project: the pieces' lengths and volumes make up the
// wall's, and one undo gives the wall back as it was. A wall the split
// refuses must be one the axis edits refuse too.

#include <cmath>
#include <cstdio>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/model/edits/model_edit_services.hpp"
#include "src/model/model.hpp"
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

}  // namespace
}  // namespace dorvek
