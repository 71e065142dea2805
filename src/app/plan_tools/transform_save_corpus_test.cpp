// A free instance moved by the move tool and another copied across an axis
// by the mirror tool, saved into the Revit file as Ctrl+S saves it and opened
// again, on real projects chosen by what they hold: our reader finds the
// moved one at the offset, the mirrored copy at the reflected point and
// turned as its source (a mirror moves, it does not flip), the source where
// it was, and olefile finds every stream but the element table and the
// partitions byte for byte.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/direct_shape/written_file_checks.hpp"
#include "src/app/plan_tools/transform_tools.hpp"
#include "src/i18n/language.hpp"
#include "src/model/save/save_native.hpp"

namespace dorvek {
namespace {

constexpr double kMm = 304.8;
constexpr double kTolFt = 1e-6;
constexpr std::size_t kProjects = 3;

bool near(const std::array<double, 4>& a, std::array<double, 3> b) {
  return std::abs(a[0] - b[0]) <= kTolFt && std::abs(a[1] - b[1]) <= kTolFt &&
         std::abs(a[2] - b[2]) <= kTolFt;
}

// The free instances of the document, in id order.
std::vector<ElementId> free_instances(const Model& m) {
  std::vector<ElementId> out;
  for (const auto& [id, e] : m.elements)
    if (id >= 1 && e.insert && !m.pinned.contains(id)) out.push_back(id);
  return out;
}

TEST(TransformSaveCorpus, AMovedAndAMirrorCopiedInstanceReopenWhereTheToolsPutThem) {
  set_current_language(Language::Russian);
  std::vector<std::filesystem::path> paths;
  for (const auto& path : quelmar::corpus::corpus_paths()) {
    const std::string name = path.filename().string();
    if (path.extension() == ".rvt" && name.substr(0, 4) >= "2015" && name.substr(0, 4) <= "2026")
      paths.push_back(path);
  }
  if (paths.empty()) GTEST_SKIP() << "no corpus";
  // The smallest first: three projects are enough, and they open quickest.
  std::sort(paths.begin(), paths.end(), [](const auto& a, const auto& b) {
    return std::filesystem::file_size(a) < std::filesystem::file_size(b);
  });
  std::size_t checked = 0;
  for (const auto& path : paths) {
    if (checked == kProjects) break;
    const std::string name = path.filename().string();
    const std::vector<std::uint8_t> original = quelmar::corpus::read_file_bytes(path);
    auto opened = Model::from_rvt_bytes(original, name);
    if (!opened) continue;
    Model& m = opened->first;
    const std::vector<ElementId> candidates = free_instances(m);
    if (candidates.size() < 2) continue;
    // The first instance the move takes, then the first other one the
    // mirror copies; hosted and grouped ones are refused and passed over.
    const ToolPoint from{0, 0}, to{1200, -700};
    std::optional<ElementId> moved, mirrored;
    std::array<double, 4> moved_at{}, source_at{};
    for (ElementId id : candidates) {
      const std::array<double, 4> at = *m.element(id)->insert;
      if (!moved) {
        if (move_selection(m, {id}, from, to).done == 1) moved = id, moved_at = at;
        continue;
      }
      // The axis through (at.x + 1 m, at.y) at 30° to x.
      const ToolPoint a{at[0] * kMm + 1000, at[1] * kMm};
      const ToolPoint b{a[0] + 866.0254, a[1] + 500};
      if (mirror_selection(m, {id}, a, b, true).done == 1) {
        mirrored = id, source_at = at;
        break;
      }
    }
    if (!moved || !mirrored) continue;
    const Element& source = *m.element(*mirrored);
    const ToolPoint reflected = mirror_point(
        {source_at[0] * kMm, source_at[1] * kMm}, {source_at[0] * kMm + 1000, source_at[1] * kMm},
        {source_at[0] * kMm + 1866.0254, source_at[1] * kMm + 500});
    const auto saved = save_native(m);
    if (!saved || !saved->unwritable.empty()) continue;  // the save sweeps check its refusals
    ++checked;
    SCOPED_TRACE(name);
    auto reread = Model::from_rvt_source(saved->bytes, name, false);
    ASSERT_TRUE(reread) << reread.error();
    const Model& r = reread->first;

    const Element* after = r.element(*moved);
    ASSERT_TRUE(after && after->insert) << "the moved instance is gone";
    EXPECT_TRUE(
        near(*after->insert, {moved_at[0] + 1200 / kMm, moved_at[1] - 700 / kMm, moved_at[2]}))
        << "moved to " << (*after->insert)[0] << " " << (*after->insert)[1];
    const Element* kept = r.element(*mirrored);
    ASSERT_TRUE(kept && kept->insert);
    EXPECT_TRUE(near(*kept->insert, {source_at[0], source_at[1], source_at[2]}))
        << "the source moved";
    std::size_t copies = 0;
    for (const auto& [id, e] : r.elements) {
      if (m.base && m.base->contains(id)) continue;
      if (!e.insert || e.type_id != source.type_id) continue;
      if (!near(*e.insert, {reflected[0] / kMm, reflected[1] / kMm, source_at[2]})) continue;
      ++copies;
      EXPECT_NEAR((*e.insert)[3], source_at[3], 1e-9) << "the copy is turned, not flipped";
    }
    EXPECT_EQ(copies, 1u) << "one copy at the reflected point";

    std::string failure;
    const std::vector<std::uint8_t> bytes(saved->bytes.span().begin(), saved->bytes.span().end());
    const std::vector<std::string> changed =
        quelmar::testing::changed_streams(original, bytes, "transform-save-" + name, failure);
    EXPECT_TRUE(failure.empty()) << failure;
    for (const std::string& stream : changed)
      EXPECT_TRUE(stream == "Global/ElemTable" || stream.starts_with("Partitions/"))
          << "stream " << stream << " changed";
  }
  EXPECT_EQ(checked, kProjects) << "too few projects took both edits and saved them";
}

}  // namespace
}  // namespace dorvek
