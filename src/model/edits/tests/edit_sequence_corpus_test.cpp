// Random edit sequences on the real projects, with undo and redo between
// them: every refusal leaves the model as it was, the state the edits
// built equals the one the regeneration rebuilds from the journal, undo to
// the start gives the model as opened and redo to the end the edited one.

#include <cstdint>
#include <cstdio>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/language.hpp"
#include "src/model/edits/catalog_meshes.hpp"
#include "src/model/edits/element_edit.hpp"
#include "src/model/edits/model_edit_services.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/tests/edit_sequence.hpp"
#include "src/model/edits/tests/edit_test_support.hpp"

namespace dorvek {
namespace {

// Edits per file, as many as a long working session makes.
constexpr std::size_t kEditsPerFile = 1000;

bool is_project_2019_to_2026(const std::string& name) {
  return name.ends_with(".rvt") && name.size() > 4 && name.compare(0, 2, "20") == 0 &&
         name.substr(0, 4) >= "2019" && name.substr(0, 4) <= "2026";
}

// Every parameter and placement list of the elements as read and of the
// document's facts, copied out: the edited elements share these lists until
// they write them, and no edit may write through to what they share.
struct ListsAsRead {
  std::vector<std::vector<std::pair<std::int64_t, ParamValue>>> params;
  std::vector<std::vector<MeshPlacement>> parts;
  bool operator==(const ListsAsRead&) const = default;
};
ListsAsRead lists_as_read(const std::map<ElementId, Element>& base,
                          const quelmar::ModelGeometry& facts) {
  ListsAsRead lists;
  for (const auto& [id, e] : base) {
    lists.params.push_back(e.params.items());
    lists.parts.push_back(e.parts.items());
  }
  for (const auto& [id, info] : facts.infos) lists.params.push_back(info.params.items());
  return lists;
}

struct FileResult {
  std::string name;
  std::string error;
  std::vector<std::string> faults;
  test::SequenceStats stats;
};

FileResult run_one(const std::string& name, std::uint32_t seed, bool authored) {
  FileResult r;
  r.name = name;
  auto opened = Model::from_rvt_bytes(
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name)), name);
  if (!opened) {
    r.error = opened.error();
    return r;
  }
  Model& m = opened->first;
  const std::string start = test::edit_digest(m);
  // Held here, so that they outlive a save's reread that replaces them.
  const auto base_as_read = m.base;
  const auto facts_as_read = m.catalog.geometry;
  const ListsAsRead read_lists =
      base_as_read && facts_as_read ? lists_as_read(*base_as_read, *facts_as_read) : ListsAsRead{};
  std::mt19937 random(seed);
  r.stats = test::run_edit_sequence(m, random, kEditsPerFile, r.faults, true, authored);
  const std::string end = test::edit_digest(m);
  if (base_as_read && facts_as_read && lists_as_read(*base_as_read, *facts_as_read) != read_lists)
    r.faults.push_back("an edit changed the parameters or placements of the elements as read");

  Model rebuilt = m;
  rebuilt.regenerate_wall_geometry();
  if (test::edit_digest(rebuilt) != end)
    r.faults.push_back("the regeneration from the journal differs from the edited model");

  // The sequence may end with steps undone and not redone: those stay on
  // the redo stack below the ones undone here, and are not redone.
  const std::size_t steps = m.history->undo.size();
  const std::size_t redo_height = m.history->redo.size();
  while (!m.history->undo.empty()) {
    const std::size_t height = m.history->undo.size();
    m.undo();
    if (m.history->undo.size() == height) {
      r.faults.push_back("an undo step failed");
      break;
    }
  }
  if (test::edit_digest(m) != start)
    r.faults.push_back("undo to the start differs from the opened model");
  if (catalog_mesh_count(m) != m.base_meshes) r.faults.push_back("undo left meshes behind");
  while (m.history->undo.size() < steps) {
    const std::size_t height = m.history->redo.size();
    m.redo();
    if (m.history->redo.size() == height) {
      r.faults.push_back("a redo step failed");
      break;
    }
  }
  if (m.history->redo.size() != redo_height) r.faults.push_back("redo did not restore every step");
  if (test::edit_digest(m) != end)
    r.faults.push_back("redo to the end differs from the edited model");
  return r;
}

TEST(EditSequenceCorpus, UndoToTheStartAndRedoToTheEndOnRealProjects) {
  std::vector<std::string> names;
  for (const std::string& name : quelmar::corpus::corpus_files())
    if (is_project_2019_to_2026(name)) names.push_back(name);
  if (names.empty()) GTEST_SKIP() << "no corpus";
  set_current_language(Language::English);
  std::vector<FileResult> results(names.size());
  tbb::parallel_for(std::size_t{0}, names.size(), [&](std::size_t i) {
    // Every third file also gets elements the editor makes, whose meshes
    // the regeneration lays out after the journal's.
    results[i] = run_one(names[i], static_cast<std::uint32_t>(1000 + i), i % 3 == 0);
  });
  test::SequenceStats total;
  std::size_t opened = 0;
  for (const FileResult& r : results) {
    if (!r.error.empty()) {
      std::printf("%s: refused: %s\n", r.name.c_str(), r.error.c_str());
      continue;
    }
    ++opened;
    total += r.stats;
    for (const std::string& fault : r.faults) ADD_FAILURE() << r.name << ": " << fault;
    std::printf("%s: %s\n", r.name.c_str(), r.stats.summary().c_str());
  }
  std::printf("edit sequences: %zu files, %zu opened; %s\n", names.size(), opened,
              total.summary().c_str());
  EXPECT_GE(opened * 10, names.size() * 9);
  // The sequences must exercise the edits, not only their refusals.
  EXPECT_GT(total.applied, total.attempted / 4);
}

}  // namespace
}  // namespace dorvek
