// Coordination copies of every corpus project with placed geometry, into
// the built-in 2026 project and into a picked 2023 template (the empty
// 2023 project of the corpus). Each copy is opened again here, apart from
// the copy's own check: one DirectShape per element with triangles, in the
// order of the source ids, with as many triangles, a box within 0.002 ft of
// the source element's, and the same category, Mark and Comments.

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <oneapi/tbb/parallel_for_each.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/direct_shape/direct_shape_request.hpp"
#include "quelmar/grep_mesh/geometry_mesh.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/grep_mesh/view_mass_visibility.hpp"
#include "src/i18n/language.hpp"
#include "src/model/native_mesh.hpp"
#include "src/model/save/coordination_copy.hpp"

namespace dorvek {
namespace {

constexpr std::int64_t kMark = -1001203;
constexpr std::int64_t kComments = -1010106;

std::size_t triangles_of(const Model& m, const Element& e) {
  std::size_t n = 0;
  for (const MeshPlacement& part : e.parts)
    if (const auto* mesh = m.mesh(part.mesh_index)) n += mesh->indices.size() / 3;
  return n;
}

std::string text_param(const Element& e, std::int64_t id) {
  for (const auto& [pid, value] : e.params)
    if (const auto* t = std::get_if<ParamValue::Text>(&value.value); pid == id && t)
      return t->value;
  return {};
}

std::optional<std::int64_t> category_of(const Model& m, ElementId id) {
  if (!m.catalog.geometry) return std::nullopt;
  const auto& c = m.catalog.geometry->element_categories;
  const auto found = c.find(id);
  return found == c.end() ? std::nullopt : std::optional(found->second);
}

// A source element as the copy must show it: its triangles that have an
// area (a DirectShape holds no other) and the box of their corners.
struct Shown {
  const Element* element = nullptr;
  std::size_t triangles = 0;
  std::array<double, 3> lo{}, hi{};
};

std::vector<Shown> shown_elements(const Model& source) {
  std::vector<Shown> out;
  for (const auto& [id, e] : source.elements) {
    if (e.parts.empty()) continue;
    auto mesh = native_mesh_for_element(source, e);
    if (!mesh) continue;
    Shown s{&e, 0, {}, {}};
    s.lo.fill(1e300);
    s.hi.fill(-1e300);
    for (const auto& t : mesh->triangles) {
      if (quelmar::is_degenerate_triangle(mesh->positions, t)) continue;
      ++s.triangles;
      for (std::uint32_t v : t)
        for (int a = 0; a < 3; ++a) {
          s.lo[a] = std::min(s.lo[a], double{mesh->positions[v][a]});
          s.hi[a] = std::max(s.hi[a], double{mesh->positions[v][a]});
        }
    }
    if (s.triangles > 0) out.push_back(s);
  }
  return out;
}

// The faults of `copy` against the source, one line each.
std::vector<std::string> compare(const Model& source, const std::vector<Shown>& shown,
                                 const Model& copy, std::uint32_t year) {
  std::vector<std::string> faults;
  if (copy.rvt_version != year) faults.push_back("release");
  // Masses are in the copy but, as the empty projects' views show no
  // masses, not among the elements the reader shows: each is a record of
  // the mass category the element map lacks.
  std::vector<const Shown*> visible;
  std::size_t masses = 0;
  for (const Shown& s : shown) {
    const auto category = category_of(source, s.element->id);
    if (category && quelmar::is_mass_category(*category))
      ++masses;
    else
      visible.push_back(&s);
  }
  std::size_t hidden_masses = 0;
  if (copy.catalog.geometry)
    for (const auto& [id, category] : copy.catalog.geometry->element_categories)
      if (quelmar::is_mass_category(category) && copy.element(id) == nullptr) ++hidden_masses;
  if (hidden_masses + copy.elements.size() != shown.size() ||
      copy.elements.size() != visible.size() || hidden_masses != masses) {
    faults.push_back(std::to_string(copy.elements.size()) + " elements and " +
                     std::to_string(hidden_masses) + " hidden masses for " +
                     std::to_string(shown.size()) + " meshed ones");
    return faults;
  }
  std::size_t k = 0;
  for (const auto& [id, shape] : copy.elements) {
    const Shown& want = *visible[k++];
    const Element& from = *want.element;
    const std::string what = "element " + std::to_string(from.id) + " as " + std::to_string(id);
    if (triangles_of(copy, shape) != want.triangles) faults.push_back(what + ": triangles");
    for (int a = 0; a < 3; ++a)
      if (!(std::abs(want.lo[a] - shape.lo[a]) <= kCoordinationBoxToleranceFeet &&
            std::abs(want.hi[a] - shape.hi[a]) <= kCoordinationBoxToleranceFeet)) {
        faults.push_back(what + ": box");
        break;
      }
    const auto category = category_of(source, from.id);
    if (category && category_of(copy, id) != category) faults.push_back(what + ": category");
    for (std::int64_t param : {kMark, kComments})
      if (text_param(shape, param) != text_param(from, param))
        faults.push_back(what + ": parameter " + std::to_string(param));
    if (faults.size() > 5) break;
  }
  return faults;
}

TEST(CoordinationCopyCorpus, EveryMeshedProjectGoesIntoBothTemplates) {
  set_current_language(Language::Russian);
  std::vector<std::filesystem::path> projects;
  for (const auto& path : quelmar::corpus::corpus_paths())
    if (path.extension() == ".rvt") projects.push_back(path);
  if (projects.empty()) GTEST_SKIP() << "no corpus";
  const auto template_2023 =
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file("2023_empty_doc_2023.rvt"));
  ASSERT_FALSE(template_2023.empty());
  struct Outcome {
    std::string name;
    bool meshed = false;
    std::vector<std::string> faults;  // per base
  };
  std::vector<Outcome> outcomes(projects.size());
  std::vector<std::size_t> order(projects.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  tbb::parallel_for_each(order.begin(), order.end(), [&](std::size_t k) {
    Outcome& out = outcomes[k];
    out.name = projects[k].filename().string();
    auto opened = Model::from_rvt_bytes(quelmar::corpus::read_file_bytes(projects[k]), out.name);
    if (!opened) return;  // a project we do not read has nothing to copy
    const Model& source = opened->first;
    const std::vector<Shown> shown = shown_elements(source);
    out.meshed = !shown.empty();
    if (!out.meshed) return;
    for (const bool picked : {false, true}) {
      const std::uint32_t year = picked ? 2023 : 2026;
      const std::string base = picked ? "2023 template: " : "built-in 2026: ";
      auto copy = write_coordination_copy(
          source, picked ? std::optional(template_2023) : std::nullopt, year);
      if (!copy) {
        out.faults.push_back(base + copy.error());
        continue;
      }
      auto reread = Model::from_rvt_bytes(std::move(*copy), "copy");
      if (!reread) {
        out.faults.push_back(base + "reopen: " + reread.error());
        continue;
      }
      for (const std::string& f : compare(source, shown, reread->first, year))
        out.faults.push_back(base + f);
    }
  });
  int meshed = 0;
  for (const Outcome& o : outcomes) {
    meshed += o.meshed;
    for (const std::string& f : o.faults) ADD_FAILURE() << o.name << ": " << f;
  }
  ::testing::Test::RecordProperty("meshed_projects", meshed);
  EXPECT_GT(meshed, 0);
}

}  // namespace
}  // namespace dorvek
