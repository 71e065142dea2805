#include "src/app/place_component/native_instance_placement.hpp"

#include <cmath>
#include <numbers>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/journal/family_instance_placement.hpp"
#include "src/app/place_component/component_placement.hpp"
#include "src/i18n/language.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/save/save_native.hpp"

namespace dorvek {
namespace {

constexpr double kMm = 304.8;

std::optional<Model> read_model(std::vector<std::uint8_t> bytes, std::string_view name) {
  auto read = Model::from_rvt_bytes(std::move(bytes), name);
  if (!read) return std::nullopt;
  return std::move(read->first);
}

std::optional<std::size_t> level_index_of(const Model& model, ElementId level) {
  for (std::size_t i = 0; i < model.levels.size(); ++i)
    if (model.levels[i].id == level) return i;
  return std::nullopt;
}

// What the model must look like again after a refused click.
struct ModelMark {
  std::size_t elements, journal, undo;
  std::uint64_t revision;
  explicit ModelMark(const Model& m)
      : elements(m.elements.size()),
        journal(m.journal.size()),
        undo(m.history->undo.size()),
        revision(m.revision) {}
  bool operator==(const ModelMark&) const = default;
};

// A real project: a sample instance copied to a clicked point and turned,
// undone and redone, saved, and read back from the saved file as the new
// instance the click asked for; what the writer cannot copy, a sample off
// the plan's level and a damaged document refuse with the model unchanged.
TEST(NativeInstancePlacement, AClickPlacesATurnedCopyThatTheSaveWrites) {
  set_current_language(Language::Russian);
  const auto path = quelmar::corpus::corpus_file("2024_DeleteWalls2024.rvt");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus file missing";
  std::optional<Model> read = read_model(quelmar::corpus::read_file_bytes(path), "p.rvt");
  ASSERT_TRUE(read);
  Model& model = *read;

  // The first instance on a level the writer takes; the others it refuses
  // say why and leave the model as it was.
  std::optional<PlacedNativeInstance> placed;
  NativeInstanceClick click;
  std::optional<Element> sample;
  std::size_t refused = 0;
  for (const auto& [id, e] : model.elements) {
    if (id < 1 || !e.insert || !e.type_id || !e.level) continue;
    const auto level = level_index_of(model, *e.level);
    if (!level) continue;
    click = {id,
             *level,
             {(*e.insert)[0] * kMm + 2500, (*e.insert)[1] * kMm - 1200},
             std::numbers::pi / 2};
    const ModelMark before(model);
    auto done = place_native_instance(model, click);
    if (done) {
      placed = *done;
      sample = e;
      break;
    }
    EXPECT_TRUE(done.error().starts_with("Нативный экземпляр не размещён: ")) << done.error();
    EXPECT_EQ(ModelMark(model), before);
    ++refused;
  }
  ASSERT_TRUE(placed) << refused << " instances refused";
  EXPECT_LT(placed->id, 0);  // a session copy until the save
  ASSERT_TRUE(model.element(placed->id));
  const Element copy_element = *model.element(placed->id);
  const Element* copy = &copy_element;
  EXPECT_EQ(copy->type_id, sample->type_id);
  EXPECT_EQ(copy->level, sample->level);
  ASSERT_TRUE(copy->insert);
  EXPECT_NEAR((*copy->insert)[0] * kMm, click.point_mm[0], 1e-6);
  EXPECT_NEAR((*copy->insert)[1] * kMm, click.point_mm[1], 1e-6);
  EXPECT_EQ((*copy->insert)[2], (*sample->insert)[2]);

  // One click, one undo step.
  model.undo();
  EXPECT_FALSE(model.element(placed->id));
  model.redo();
  ASSERT_TRUE(model.element(placed->id));

  // The save writes it; the saved file holds it under a new id with the
  // sample's type, at the point, turned by a quarter.
  auto saved = save_native(model);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_TRUE(saved->unwritable.empty());
  const std::vector<std::uint8_t> bytes(saved->bytes.span().begin(), saved->bytes.span().end());
  auto file = quelmar::RvtFile::open_bytes(bytes);
  ASSERT_TRUE(file);
  auto before_ids = quelmar::element_id_set(*quelmar::RvtFile::open_bytes(
      std::vector<std::uint8_t>(model.source.span().begin(), model.source.span().end())));
  auto after_ids = quelmar::element_id_set(*file);
  ASSERT_TRUE(before_ids && after_ids);
  std::vector<std::int64_t> added;
  for (const std::int64_t id : (*after_ids)->members)
    if (!(*before_ids)->contains(id)) added.push_back(id);
  ASSERT_EQ(added.size(), 1u);
  // Only the partitions the copy went into and the element table changed.
  auto original = quelmar::RvtFile::open(model.source);
  ASSERT_TRUE(original);
  EXPECT_EQ(file->list_streams(), original->list_streams());
  std::set<std::string> changed;
  for (const std::string& name : file->list_streams()) {
    auto a = original->read_stream(name, std::uint64_t{1} << 31);
    auto b = file->read_stream(name, std::uint64_t{1} << 31);
    ASSERT_TRUE(a && b) << name;
    if (*a != *b) changed.insert(name);
  }
  EXPECT_TRUE(changed.contains("Global/ElemTable"));
  for (const std::string& name : changed)
    EXPECT_TRUE(name == "Global/ElemTable" || name.starts_with("Partitions/")) << name;
  auto reading = quelmar::read_family_instance(*file, added.front());
  ASSERT_TRUE(reading) << reading.error().display();
  auto prototype = quelmar::read_family_instance(*file, click.sample);
  ASSERT_TRUE(prototype);
  EXPECT_EQ(reading->type_id, prototype->type_id);
  EXPECT_NEAR(reading->transform.origin[0] * kMm, click.point_mm[0], 1e-6);
  EXPECT_NEAR(reading->transform.origin[1] * kMm, click.point_mm[1], 1e-6);
  // A quarter turn: the new x axis is the prototype's y axis reversed.
  const auto& m = prototype->transform.matrix;
  const auto& n = reading->transform.matrix;
  for (int column = 0; column < 3; ++column) {
    EXPECT_NEAR(n[0 * 3 + column], -m[1 * 3 + column], 1e-9);
    EXPECT_NEAR(n[1 * 3 + column], m[0 * 3 + column], 1e-9);
  }
  // The reopened model shows it where the edited one did.
  std::optional<Model> reopened = read_model(bytes, "p.rvt");
  ASSERT_TRUE(reopened);
  const Element* written = reopened->element(added.front());
  ASSERT_TRUE(written && written->insert);
  EXPECT_NEAR((*written->insert)[0], (*copy->insert)[0], 1e-9);
  EXPECT_NEAR((*written->insert)[1], (*copy->insert)[1], 1e-9);
  EXPECT_EQ(written->type_id, sample->type_id);

  // Refusals, each with the model as it was.
  const ModelMark mark(model);
  NativeInstanceClick elsewhere = click;
  elsewhere.level_index = model.levels.size();
  EXPECT_EQ(place_native_instance(model, elsewhere).error(),
            "Выберите свободно размещённый образец на текущем уровне.");
  elsewhere = click;
  elsewhere.sample = placed->id;  // a session copy has no records to copy
  EXPECT_EQ(place_native_instance(model, elsewhere).error(),
            "Выберите свободно размещённый образец на текущем уровне.");
  elsewhere = click;
  elsewhere.point_mm[0] = NAN;
  EXPECT_EQ(place_native_instance(model, elsewhere).error(),
            "Нативный экземпляр не размещён: placement is not finite");
  EXPECT_EQ(ModelMark(model), mark);
  // A document that no longer reads (cut short) refuses with the reader's
  // reason.
  const quelmar::SharedBytes whole = model.source;
  model.source = quelmar::SharedBytes(
      std::vector<std::uint8_t>(whole.span().begin(), whole.span().begin() + 4096));
  auto damaged = place_native_instance(model, click);
  model.source = whole;
  ASSERT_FALSE(damaged);
  EXPECT_TRUE(damaged.error().starts_with("Нативный экземпляр не размещён: ")) << damaged.error();
  EXPECT_EQ(ModelMark(model), mark);
}

// The column command on a real project: its loaded column type with an
// instance on the plan's level is chosen, and a click places a copy of it.
TEST(NativeInstancePlacement, TheColumnCommandPlacesTheProjectsLoadedType) {
  set_current_language(Language::Russian);
  std::optional<Model> read = read_model(
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file("2019_LittleHouse.rvt")),
      "2019_LittleHouse.rvt");
  ASSERT_TRUE(read);
  Model& model = *read;
  ComponentPlacement placement;
  ToolOptions options = ToolOptions::defaults();
  EXPECT_EQ(prepare_component_placement(placement, options, model,
                                        ParametricFamilyKind::ArchitecturalColumn, 0,
                                        [&] { return read_family_type_catalog(model); }),
            "Укажите точку вставки на плане.");
  ASSERT_TRUE(placement.sample_instance && placement.native_type);
  const Element sample = *model.element(*placement.sample_instance);
  EXPECT_EQ(sample.type_id, placement.native_type);
  auto placed = place_native_instance(
      model, {*placement.sample_instance, 0, {(*sample.insert)[0] * kMm + 3000, 0}, 0});
  ASSERT_TRUE(placed) << placed.error();
  EXPECT_EQ(model.element(placed->id)->type_id, placement.native_type);
}

}  // namespace
}  // namespace dorvek
