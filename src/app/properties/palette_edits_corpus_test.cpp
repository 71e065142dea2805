// Edits made in the palette reach real projects through the model's edit
// operations, as the user would make them: a wall's unconnected height typed
// as "3000" and as "3 м" in a millimetre project both give 3 m, and one undo
// restores the wall; a value typed for two selected walls changes both and
// nothing else, and one undo restores them both.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <variant>

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/app/properties/element_params.hpp"
#include "src/app/properties/palette_edits.hpp"
#include "src/app/properties/typed_editors.hpp"
#include "src/i18n/language.hpp"
#include "src/model/load_job.hpp"
#include "src/model/model_test_support.hpp"

namespace dorvek {
namespace {

// What the palette lends its apply step for one frame, around `selection`.
struct Frame {
  Model& model;
  std::vector<ElementId> selection;
  std::set<ElementId> selected;
  std::uint64_t selection_revision = 0;
  std::string status;
  PaletteState state;
  PaletteView view;
  CategoryMap categories;
  PropertyEditState edits;
  PaletteHost host;
  SharedRowsCache shared_rows;

  Frame(Model& m, std::vector<ElementId> ids) : model(m), selection(std::move(ids)) {
    selected = {selection.begin(), selection.end()};
    categories = category_map(model, selected);
    host.model = &model;
    host.selection = &selected;
    host.selection_revision = &selection_revision;
    host.status = &status;
  }
  void apply() {
    const Element* single = selection.size() == 1 ? model.element(selection.front()) : nullptr;
    PropertiesPanelContext context{.element = single,
                                   .model = model,
                                   .filter = {},
                                   .selection = selection,
                                   .category_counts = categories,
                                   .category_filter = state.category_filter,
                                   .sections = state.closed_sections,
                                   .edit_state = edits,
                                   .multi_edit_texts = state.multi_edit_texts,
                                   .shared_rows = shared_rows,
                                   .view = view};
    apply_palette_edits(context, state, host);
  }
};

// Free native walls the palette edits, and those whose height field it
// offers; `closed` counts the walls whose height it shows read-only, each
// with its reason.
struct EditableWalls {
  std::vector<ElementId> free, height;
};
EditableWalls editable_walls(const Model& m, std::size_t& closed) {
  EditableWalls walls;
  for (const auto& [id, e] : m.elements) {
    if (!is_wall(e)) continue;
    const auto context = wall_constraint_context(e, m);
    if (!context) continue;
    if (!context->refusal && !context->top_level) walls.free.push_back(id);
    if (!context->height_refusal) {
      walls.height.push_back(id);
    } else {
      ++closed;
      if (context->height_refusal->empty())
        ADD_FAILURE() << "wall " << id << ": a read-only height with no reason";
    }
  }
  return walls;
}

struct FileResult {
  std::string name, error;
  std::size_t heights = 0, shared = 0, closed = 0;
  std::vector<std::string> faults;
};

void check_height(Model& m, ElementId wall, std::string_view typed, FileResult& r) {
  const std::string before = test::model_digest(m);
  const double current = m.element(wall)->wall_line->height;
  const auto feet = commit_length_text(typed, LengthUnit::Mm, current);
  if (!feet) return r.faults.push_back(std::string(typed) + ": " + feet.error());
  if (!*feet) return;  // already 3 m
  Frame frame(m, {wall});
  frame.edits.pending_lengths[static_cast<std::size_t>(LengthKey::WallHeight)] =
      PendingLength{wall, **feet};
  frame.apply();
  const double height = m.element(wall)->wall_line->height;
  if (std::abs(height * 304.8 - 3000) > 1e-6) {
    // The palette offers the field only where the model takes a height:
    // a wall it offered and the model then refused is a fault.
    r.faults.push_back("wall " + std::to_string(wall) + " typed \"" + std::string(typed) +
                       "\": height " + std::to_string(height * 304.8) + " mm, status \"" +
                       frame.status + "\"");
    if (test::model_digest(m) != before) r.faults.push_back("the refused edit changed the model");
    return;
  }
  ++r.heights;
  m.undo();
  if (test::model_digest(m) != before)
    r.faults.push_back("wall " + std::to_string(wall) + ": undo did not restore it");
}

void check_shared_text(Model& m, ElementId a, ElementId b, FileResult& r) {
  const std::string before = test::model_digest(m);
  Frame frame(m, {a, b});
  // The value is built once and copied: g++ 12 at -O2 reports the variant of a
  // temporary built in place here as maybe uninitialised, which it is not.
  const std::variant<std::int64_t, double, std::string> checked = std::string("Проверено");
  for (const ElementId id : frame.selection)
    frame.edits.pending_edits.emplace_back(edit::SetParam{id, kCommentsParam, checked});
  const Model untouched = m;
  frame.apply();
  for (const ElementId id : {a, b}) {
    bool found = false;
    for (const auto& [param, value] : m.element(id)->params)
      if (param == kCommentsParam)
        found = std::get_if<ParamValue::Text>(&value.value) &&
                std::get<ParamValue::Text>(value.value).value == "Проверено";
    if (!found)
      r.faults.push_back("wall " + std::to_string(id) + ": comment not written (" + frame.status +
                         ")");
  }
  for (const auto& [id, e] : m.elements)
    if (id != a && id != b && !(untouched.elements.at(id) == e))
      r.faults.push_back("element " + std::to_string(id) + " changed too");
  ++r.shared;
  m.undo();
  if (test::model_digest(m) != before) r.faults.push_back("one undo did not restore both walls");
}

FileResult check_file(const std::string& name) {
  FileResult r;
  r.name = name;
  LoadProgress progress;
  LoadResult loaded = load_model_file(progress, quelmar::corpus::corpus_file(name), name);
  if (!loaded) {
    r.error = loaded.error();
    return r;
  }
  Model& m = loaded->model;
  m.unit = LengthUnit::Mm;
  const EditableWalls walls = editable_walls(m, r.closed);
  if (!walls.height.empty()) {
    check_height(m, walls.height.front(), "3000", r);
    check_height(m, walls.height.front(), "3 м", r);
  }
  if (walls.free.size() >= 2) check_shared_text(m, walls.free[0], walls.free[1], r);
  return r;
}

TEST(PaletteEditsCorpus, TypedHeightsAndSharedValuesReachTheWallsAndUndo) {
  std::vector<std::string> names;
  for (const std::string& name : quelmar::corpus::corpus_files())
    if (name.ends_with(".rvt")) names.push_back(name);
  if (names.empty()) GTEST_SKIP() << "no corpus";
  set_current_language(Language::Russian);
  std::vector<FileResult> results(names.size());
  tbb::parallel_for(std::size_t{0}, names.size(),
                    [&](std::size_t i) { results[i] = check_file(names[i]); });
  std::size_t heights = 0, shared = 0, closed = 0;
  for (const FileResult& r : results) {
    heights += r.heights;
    closed += r.closed;
    shared += r.shared;
    for (const std::string& fault : r.faults) ADD_FAILURE() << r.name << ": " << fault;
  }
  std::printf(
      "palette edits corpus: %zu projects, %zu typed heights, %zu wall heights read-only with a "
      "reason, %zu shared edits\n",
      names.size(), heights, closed, shared);
  EXPECT_GT(heights, 0u);
  EXPECT_GT(shared, 0u);
}

}  // namespace
}  // namespace dorvek
