// The rows a selection gives and the header texts above them, and what the
// typed fields commit, on the palette's small fixture model.

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/app/properties/element_params.hpp"
#include "src/app/properties/multi_rows.hpp"
#include "src/app/properties/palette.hpp"
#include "src/app/properties/palette_edits.hpp"
#include "src/app/properties/palette_fixture.hpp"
#include "src/app/properties/palette_header.hpp"
#include "src/app/properties/properties_body.hpp"
#include "src/app/properties/typed_editors.hpp"
#include "src/i18n/language.hpp"
#include "src/model/edits/catalog_meshes.hpp"
#include "src/model/edits/model_history.hpp"

namespace dorvek {
namespace {

using test::kFixtureDoor;
using test::kFixtureSecondWall;
using test::kFixtureWall;

// GoogleTest builds a new fixture object for each test, so a test may change `model` freely
// without the next one seeing it. The member is built before SetUp runs, that is, before the
// language is set.
class PaletteRowsTest : public ::testing::Test {
 protected:
  // The interface language is set through a free function and outlives a test, while most expected
  // texts here are Russian. Setting it before each test keeps a test that switched languages from
  // changing the next one's results.
  void SetUp() override { set_current_language(Language::Russian); }
  Model model = test::palette_fixture_model();
};

// Searches group by group and returns the first row with the id, or null when no group has it. The
// pointer leads into `groups`, so the groups must stay alive and unchanged while it is used; pass
// a named variable, not a temporary.
const ParamRow* find_row(const ParamGroups& groups, std::int64_t id) {
  for (const auto& [group, rows] : groups)
    for (const ParamRow& row : rows)
      if (row.id == id) return &row;
  return nullptr;
}

TEST_F(PaletteRowsTest, AWallShowsItsStoredValuesFirstAndRevitsDefaultsAfter) {
  Element& wall = model.elements.at(kFixtureWall);
  // The fixture already stores 1 for this id. The appended 0 makes a duplicate, and the check for
  // 1 below proves that the first stored value is the one shown.
  wall.params.emplace_back(-1001007, ParamValue{ParamValue::Int{0}});  // a second, later value
  // Writing to an entry that is already stored goes through edit(). The line relies on the order
  // of the fixture's list, where this entry comes first.
  wall.params.edit().front().second = ParamValue{ParamValue::Double{0.5}};  // base offset
  const auto context = wall_constraint_context(wall, model);
  ASSERT_TRUE(context.has_value());
  EXPECT_FALSE(context->top_level);
  // The text after << is evaluated only when the check fails, which is just when a refusal exists,
  // so the dereference never meets an empty optional.
  EXPECT_FALSE(context->refusal) << *context->refusal;
  const ParamGroups groups = collect_element_params(wall, model, context);
  const ParamRow* bounding = find_row(groups, -1001007);
  ASSERT_NE(bounding, nullptr);
  EXPECT_EQ(std::get<ParamValue::Int>(bounding->value.value).value, 1);
  const ParamRow* height = find_row(groups, kWallUserHeight);
  ASSERT_NE(height, nullptr);
  // Feet, the model's unit: 3000 mm / 304.8 = 9.8425... ft. It is also the height of the fixture
  // wall's wall_line, which the height tests below compare against.
  EXPECT_DOUBLE_EQ(std::get<ParamValue::Double>(height->value.value).value, 9.842519685039370);
  const ParamRow* base = find_row(groups, kWallBaseConstraintParam);
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(std::get<ParamValue::Id>(base->value.value).value, 311);
  // Constraints read base to top, as the fixed caption rows order them.
  const auto& constraints = groups.at(kConstraintsGroup);
  std::vector<std::int64_t> order;
  for (const ParamRow& row : constraints) order.push_back(row.id);
  // Gives the row's index. An id that is absent gives order.size(), which is above every real
  // index, so a missing row on the left of a comparison below fails it.
  const auto at = [&](std::int64_t id) {
    return std::find(order.begin(), order.end(), id) - order.begin();
  };
  // Four comparisons of neighbours fix the order of five rows; a new row may come between them
  // without breaking the test.
  EXPECT_LT(at(-1001122), at(kWallBaseConstraintParam));
  EXPECT_LT(at(kWallBaseConstraintParam), at(kWallBaseOffset));
  EXPECT_LT(at(kWallBaseOffset), at(kWallHeightTypeParam));
  EXPECT_LT(at(kWallHeightTypeParam), at(kWallUserHeight));
  EXPECT_FALSE(groups.contains(kModelInfoGroup));
}

TEST_F(PaletteRowsTest, ATopLevelMakesTheHeightReadOnlyAndTheTopOffsetEditable) {
  Element& wall = model.elements.at(kFixtureWall);
  // Binding the top to a level swaps the roles of two rows: the height now follows from the levels
  // and turns read-only, while the top offset becomes the value the context carries. The first
  // test has the unbound case, where top_level is empty.
  wall.params.emplace_back(kWallHeightTypeParam, ParamValue{ParamValue::Id{9946}});
  wall.params.emplace_back(kWallTopOffset, ParamValue{ParamValue::Double{0.5}});
  const auto context = wall_constraint_context(wall, model);
  // The context is tested before its member, so an absent context fails the test here instead of
  // being dereferenced.
  ASSERT_TRUE(context && context->top_level);
  EXPECT_EQ(*context->top_level, 9946);
  ASSERT_TRUE(context->top_offset);
  EXPECT_DOUBLE_EQ(*context->top_offset, 0.5);
  const ParamGroups groups = collect_element_params(wall, model, context);
  EXPECT_TRUE(find_row(groups, kWallUserHeight)->read_only);
  EXPECT_DOUBLE_EQ(
      std::get<ParamValue::Double>(find_row(groups, kWallTopOffset)->value.value).value, 0.5);
}

// Types `feet` into the one selected wall's height field and applies it as
// the palette does: the status line and whether the model changed.
// With `held`, the palette holds the edit there as it does while the
// window saves.
std::pair<std::string, bool> apply_wall_height(Model& model, ElementId wall, double feet,
                                               PaletteModelEdits* held = nullptr) {
  // The host takes plain pointers to these locals. They have to be declared before the call and
  // live until it returns, which is why the whole palette frame is set up in this one function.
  std::set<ElementId> selected{wall};
  std::uint64_t selection_revision = 0;
  std::string status;
  PaletteState state;
  PaletteHost host;
  host.model = &model;
  host.selection = &selected;
  host.selection_revision = &selection_revision;
  host.status = &status;
  // Null means the edit is made at once. With a list given, the edit is put there and the model is
  // left alone until apply_held_palette_edits runs.
  host.held_edits = held;
  const std::vector<ElementId> working{wall};
  const CategoryMap categories = category_map(model, selected);
  PropertyEditState edits;
  // Each length field has its slot, indexed by its LengthKey. The entry names the element besides
  // the value, and the value is already in feet: reading typed text is tested apart, in the commit
  // tests below.
  edits.pending_lengths[static_cast<std::size_t>(LengthKey::WallHeight)] =
      PendingLength{wall, feet};
  SharedRowsCache shared_rows;
  PaletteView view;
  // Designated initializers must follow the order in which the members are declared, so a member
  // added to the context has to be placed here accordingly.
  PropertiesPanelContext context{.element = model.element(wall),
                                 .model = model,
                                 .filter = {},
                                 .selection = working,
                                 .category_counts = categories,
                                 .category_filter = state.category_filter,
                                 .sections = state.closed_sections,
                                 .edit_state = edits,
                                 .multi_edit_texts = state.multi_edit_texts,
                                 .shared_rows = shared_rows,
                                 .view = view};
  apply_palette_edits(context, state, host);
  // The status is copied into the pair, so the result outlives the local string. When the edit is
  // held, model_changed stays false, since nothing has been done to the model yet.
  return {status, host.model_changed};
}

// The height field is offered exactly where the model's wall edit takes a
// height; elsewhere it is read-only with the reason. A wall joined at a
// corner has a solid that runs past its axis, which the model cannot keep
// through a new height: the palette offered it and the model refused.
TEST_F(PaletteRowsTest, TheHeightFieldIsOfferedOnlyWhereTheModelTakesAHeight) {
  // One way to alter the fixture wall and the exact refusal it must lead to. `change` gets the
  // model, the wall and a private copy of the geometry, because the obstacles live in different
  // places: parameters, mesh, wall record or pin set.
  struct Case {
    const char* behaviour;
    std::function<void(Model&, Element&, quelmar::ModelGeometry&)> change;
    std::optional<std::string> refusal;  // none: the field is offered
  };
  // Each case alters one thing, so the refusal text has a single possible cause. The plain wall
  // comes with no change at all and shows that the fixture itself takes a height.
  const std::vector<Case> cases = {
      {"a plain box wall", [](Model&, Element&, quelmar::ModelGeometry&) {}, std::nullopt},
      {"a wall joined at its end",
       [](Model&, Element& wall, quelmar::ModelGeometry& geometry) {
         // The mesh is rebuilt with its far end half a thickness beyond the axis, while wall_line
         // stays as it was. For a wall 0.5 ft thick the solid would run 0.25 ft past the end.
         // Height and thickness are kept, so the overrun is the sole mismatch.
         const WallLine& line = *wall.wall_line;
         geometry.meshes[wall.parts.front().mesh_index] = straight_wall_box_mesh(
             {line.start[0], line.start[1]}, {line.end[0] + line.thickness / 2, line.end[1]}, 0,
             line.height, line.thickness, quelmar::kNoMaterial);
       },
       "Прямое редактирование оси требует стены без проёмов и нестандартных примыканий. "
       "Геометрия стены сохранена."},
      {"a wall with a cut-out",
       [](Model&, Element& wall, quelmar::ModelGeometry& geometry) {
         geometry.infos[wall.id].native_wall_has_cutout = true;
       },
       "Для этой операции нужна прямая стена без вырезов."},
      {"a wall its owner derives",
       [](Model&, Element& wall, quelmar::ModelGeometry& geometry) {
         geometry.infos[wall.id].native_wall_tied = true;
       },
       "Стена принадлежит семейству, навесной стене, варианту или группе и не редактируется "
       "отдельно."},
      {"a pinned wall",
       [](Model& model, Element& wall, quelmar::ModelGeometry&) { model.pinned.insert(wall.id); },
       "Стена закреплена (PN)."},
      {"a wall bound to a top level",
       [](Model&, Element& wall, quelmar::ModelGeometry&) {
         // The parameter alone is enough to bind the wall. Unlike the cases above, the solid and
         // the wall record are left untouched here.
         wall.params.emplace_back(kWallHeightTypeParam, ParamValue{ParamValue::Id{9946}});
       },
       "Высоту стены задаёт верхний уровень."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    // A new model per case: neither the obstacle nor the height of 12 ft from one case may reach
    // the next.
    Model m = test::palette_fixture_model();
    // The change is made on a copy of the geometry, which then replaces the one in the catalog.
    // This has to happen before the context is read, or the context would still describe the
    // unaltered wall.
    auto geometry = std::make_shared<quelmar::ModelGeometry>(*m.catalog.geometry);
    Element& wall = m.elements.at(kFixtureWall);
    c.change(m, wall, *geometry);
    m.catalog.geometry = geometry;
    const auto context = wall_constraint_context(wall, m);
    ASSERT_TRUE(context.has_value());
    // Both sides are optional, so this also checks that an offered field has no reason at all, not
    // merely an empty one.
    EXPECT_EQ(context->height_refusal, c.refusal);
    // The pending height is entered even where the field would be read-only. The edit must
    // therefore be refused when it is applied, not just by the field being closed.
    const auto [status, changed] = apply_wall_height(m, kFixtureWall, 12.0);
    EXPECT_EQ(changed, !c.refusal.has_value()) << status;
    // Read again from the model, not from the context. A refused edit has to leave the old 3000
    // mm, so a status text alone does not pass.
    EXPECT_DOUBLE_EQ(m.elements.at(kFixtureWall).wall_line->height,
                     c.refusal ? 9.842519685039370 : 12.0);
  }
}

// While the window saves, the palette's edit of the model waits: the model
// stays as it is, and the held edit made afterwards gives what the edit
// would have given in its frame.
TEST_F(PaletteRowsTest, AnEditHeldDuringASaveIsMadeAfterItAsItWouldHaveBeen) {
  // The yardstick: the same edit made at once on a model of its own. Its status and undo depth are
  // what the held edit is compared with afterwards.
  Model direct = test::palette_fixture_model();
  const auto [direct_status, direct_changed] = apply_wall_height(direct, kFixtureWall, 12.0);
  ASSERT_TRUE(direct_changed) << direct_status;

  Model m = test::palette_fixture_model();
  // Remembered because caches follow the revision; a held edit that raised it would announce a
  // change that has not taken place.
  const std::uint64_t revision = m.revision;
  PaletteModelEdits held;
  const auto [status, changed] = apply_wall_height(m, kFixtureWall, 12.0, &held);
  EXPECT_FALSE(changed);
  EXPECT_EQ(m.revision, revision);
  EXPECT_DOUBLE_EQ(m.elements.at(kFixtureWall).wall_line->height, 9.842519685039370);
  // Without this check an edit that was dropped instead of held would look the same up to here:
  // the model is unchanged in both cases.
  ASSERT_FALSE(held.empty());

  std::string later;
  bool made = false;
  // The list is moved in, so `held` is given up and must not be read afterwards. The status and
  // the change flag come back through the last two arguments, as there is no palette frame to
  // report to.
  apply_held_palette_edits(m, std::move(held), later, made);
  EXPECT_TRUE(made);
  EXPECT_EQ(later, direct_status);
  EXPECT_DOUBLE_EQ(m.elements.at(kFixtureWall).wall_line->height, 12.0);
  // Equal undo depth means that holding an edit neither loses its undo step nor adds another.
  EXPECT_EQ(m.history->undo.size(), direct.history->undo.size());
}

TEST_F(PaletteRowsTest, WallsWithoutAWallRecordOrPinnedGetNoEditableConstraints) {
  Element& wall = model.elements.at(kFixtureWall);
  auto geometry = std::make_shared<quelmar::ModelGeometry>(*model.catalog.geometry);
  // Without its class record the wall gives no constraint context at all. The pinned wall below is
  // a different case: it has a context, and that context carries the reason for refusing.
  geometry->classes.erase(kFixtureWall);
  model.catalog.geometry = geometry;
  EXPECT_FALSE(wall_constraint_context(wall, model));
  const ParamGroups plain = collect_element_params(wall, model, std::nullopt);
  // Rows are still collected without a context. The height type then shows the id -1, as the
  // fixture wall has no top level.
  EXPECT_EQ(std::get<ParamValue::Id>(find_row(plain, kWallHeightTypeParam)->value.value).value, -1);

  // Starts from a new fixture model, because the wall in `model` has just lost its class record
  // and would give no context whatever its pin state.
  Model pinned = test::palette_fixture_model();
  pinned.pinned.insert(kFixtureWall);
  const auto context = wall_constraint_context(pinned.elements.at(kFixtureWall), pinned);
  ASSERT_TRUE(context && context->refusal);
  EXPECT_EQ(*context->refusal, "Стена закреплена (PN).");
}

TEST_F(PaletteRowsTest, APlacedElementGetsAConstraintsGroupAndAWallNeverAnEmptyOne) {
  Element& door = model.elements.at(kFixtureDoor);
  // With no stored parameters left, nothing could fill the group by itself. That the key is still
  // present, with an empty list, shows that it is added for the placed element as such.
  door.params.clear();
  const ParamGroups groups = collect_element_params(door, model, std::nullopt);
  ASSERT_TRUE(groups.contains(kConstraintsGroup));
  EXPECT_TRUE(groups.at(kConstraintsGroup).empty());
}

TEST_F(PaletteRowsTest, SharedParametersOfSeveralElementsMarkDifferingValues) {
  // Index 2 is where the fixture stores the function parameter; moving it there breaks this test
  // and the cache test below. The first wall keeps 1, so the two walls now differer in this one
  // value.
  model.elements.at(kFixtureSecondWall).params.edit()[2].second = ParamValue{ParamValue::Int{0}};
  // An id the model lacks is skipped. If it counted as an element without parameters, no row would
  // be common to all and the result would be empty.
  const std::vector<ElementId> walls{kFixtureWall, kFixtureSecondWall, 999};  // 999 is unknown
  const CommonParamGroups common = common_selection_params(walls, model);
  const CommonParamRow* function = nullptr;
  const CommonParamRow* bounding = nullptr;
  bool guid = false;
  // The pointers lead into `common`, which lives to the end of the test, so they stay valid after
  // the loop.
  for (const auto& [group, rows] : common)
    for (const CommonParamRow& row : rows) {
      if (row.id == kFunctionParam) function = &row;
      if (row.id == -1001007) bounding = &row;
      guid = guid || row.id == kIfcGuidParam;
    }
  ASSERT_NE(function, nullptr);
  // A row whose values differ is kept, with `value` empty. `first_value` still holds that of the
  // first element, here 1 from the first wall against 0 from the second.
  EXPECT_FALSE(function->value);
  EXPECT_EQ(std::get<ParamValue::Int>(function->first_value.value).value, 1);
  ASSERT_NE(bounding, nullptr);
  EXPECT_TRUE(bounding->value);
  // The IFC GUID is left out of the shared rows.
  EXPECT_FALSE(guid);

  // A door has no wall constraints: with it they leave the common rows.
  const std::vector<ElementId> mixed{kFixtureWall, kFixtureDoor};
  for (const auto& [group, rows] : common_selection_params(mixed, model))
    for (const CommonParamRow& row : rows) EXPECT_NE(row.id, kWallUserHeight);
  EXPECT_TRUE(common_selection_params(std::vector<ElementId>{999}, model).empty());
}

// The palette keeps the shared rows between frames; they must follow every
// change that can alter them: a new revision, another selection, another
// model or another interface language.
TEST_F(PaletteRowsTest, CachedSharedRowsFollowRevisionSelectionModelAndLanguage) {
  // Empty means either that the values differ or that the row is absent. The first call below
  // returns a value, which shows that the row is there.
  const auto function_value = [](const CommonParamGroups& groups) -> std::optional<ParamValue> {
    for (const auto& [group, rows] : groups)
      for (const CommonParamRow& row : rows)
        if (row.id == kFunctionParam) return row.value;
    return std::nullopt;
  };
  const auto captions = [](const CommonParamGroups& groups) {
    std::vector<std::string> all;
    for (const auto& [group, rows] : groups)
      for (const CommonParamRow& row : rows) all.push_back(row.caption);
    return all;
  };
  const std::vector<ElementId> walls{kFixtureWall, kFixtureSecondWall};
  SharedRowsCache cache;
  // Fills the cache while both walls still agree, so a value is present.
  ASSERT_TRUE(function_value(cached_selection_params(cache, walls, model)));

  // Unchanged model: the same rows, not built again.
  model.elements.at(kFixtureSecondWall).params.edit()[2].second = ParamValue{ParamValue::Int{0}};
  // The second wall has been changed behind the cache's back, without a new revision. Still
  // finding the common value is the proof that the old rows were returned; rebuilt ones would
  // differ. Code that edits the model must raise the revision for the palette to notice.
  EXPECT_TRUE(function_value(cached_selection_params(cache, walls, model)));
  // The edit raises the revision: now the values differ.
  ++model.revision;
  EXPECT_FALSE(function_value(cached_selection_params(cache, walls, model)));

  // Another selection, then another model of equal revision.
  const std::vector<ElementId> one{kFixtureWall};
  // A single wall cannot differ from itself, so the value is back although the model still holds
  // the changed second wall.
  EXPECT_TRUE(function_value(cached_selection_params(cache, one, model)));
  Model other = test::palette_fixture_model();
  // The revisions are made equal on purpose, so that they cannot tell the two models apart. In the
  // new model both walls agree again.
  other.revision = model.revision;
  EXPECT_TRUE(function_value(cached_selection_params(cache, walls, other)));

  // Another language translates the captions.
  const std::vector<std::string> russian = captions(cached_selection_params(cache, walls, other));
  // Cache, selection, model and revision stay the same; the language is the one thing that changes
  // between the two calls.
  set_current_language(Language::English);
  const std::vector<std::string> english = captions(cached_selection_params(cache, walls, other));
  // Built without the cache, as the reference for the English captions.
  const std::vector<std::string> built = captions(common_selection_params(walls, other));
  set_current_language(Language::Russian);
  EXPECT_EQ(english, built);
  // Guards the comparison above: if the captions were the same in both languages, stale rows would
  // pass it unnoticed.
  EXPECT_NE(russian, english);
}

// A typed floor offset reaches the model's floor edit; one the model refuses
// changes nothing and says why.
TEST_F(PaletteRowsTest, ATypedFloorOffsetMovesTheFloorOrSaysWhyNot) {
  constexpr ElementId kFloor = 403;
  // The fixture has no floor, so one is put together here: a class record in a copy of the
  // geometry, and an element that borrows mesh 0 for its solid.
  auto geometry = std::make_shared<quelmar::ModelGeometry>(*model.catalog.geometry);
  geometry->classes[kFloor] = "Floor";
  model.catalog.geometry = geometry;
  Element floor;
  floor.id = kFloor;
  floor.ifc = "IFCSLAB";
  floor.level = 311;
  floor.parts = {MeshPlacement{0}};
  floor.lo = {0, 0, 0};
  // The top lies at 0.5 ft, matching the stored offset of 0.5 below. The two must agree for the
  // moved top to be predictable.
  floor.hi = {10, 10, 0.5};
  floor.params = {{kFloorHeightAboveLevel, ParamValue{ParamValue::Double{0.5}}}};
  model.elements[kFloor] = floor;
  // The base is a copy of the elements, so it has to be taken after the floor was added, or the
  // floor would be missing from it.
  model.base = std::make_shared<const std::map<ElementId, Element>>(model.elements);

  // Every call sets up a new palette around the same model. No typed text or status carries over
  // from the first call, but the moved floor does.
  const auto apply_offset = [&](double feet) {
    std::set<ElementId> selected{kFloor};
    std::uint64_t selection_revision = 0;
    std::string status;
    PaletteState state;
    PaletteHost host;
    host.model = &model;
    host.selection = &selected;
    host.selection_revision = &selection_revision;
    host.status = &status;
    const std::vector<ElementId> working{kFloor};
    const CategoryMap categories = category_map(model, selected);
    PropertyEditState edits;
    edits.pending_lengths[static_cast<std::size_t>(LengthKey::FloorOffset)] =
        PendingLength{kFloor, feet};
    SharedRowsCache shared_rows;
    PaletteView view;
    PropertiesPanelContext context{.element = model.element(kFloor),
                                   .model = model,
                                   .filter = {},
                                   .selection = working,
                                   .category_counts = categories,
                                   .category_filter = state.category_filter,
                                   .sections = state.closed_sections,
                                   .edit_state = edits,
                                   .multi_edit_texts = state.multi_edit_texts,
                                   .shared_rows = shared_rows,
                                   .view = view};
    apply_palette_edits(context, state, host);
    return std::pair{status, host.model_changed};
  };

  const auto [moved, changed] = apply_offset(1.5);
  EXPECT_EQ(moved, "Смещение перекрытия изменено. Сохраните модель, чтобы записать правку в RVT.");
  EXPECT_TRUE(changed);
  // From 0.5 to 1.5 the floor rises by 1 ft, which brings its top from 0.5 to 1.5.
  EXPECT_DOUBLE_EQ(model.elements.at(kFloor).hi[2], 1.5);
  // The model records the new offset itself, 1.5, not the distance of 1 ft that the floor moved.
  EXPECT_EQ(model.floor_offsets.at(kFloor), 1.5);

  model.pinned.insert(kFloor);
  const auto [refused, unchanged] = apply_offset(2.5);
  // rfind with position 0 tests whether the text starts with this prefix. The reason after the
  // colon is the model's own and is not fixed here.
  EXPECT_EQ(refused.rfind("Смещение перекрытия не изменено: ", 0), 0u) << refused;
  EXPECT_FALSE(unchanged);
  EXPECT_DOUBLE_EQ(model.elements.at(kFloor).hi[2], 1.5);
}

TEST_F(PaletteRowsTest, HeaderTextsSayWhatIsSelected) {
  struct Case {
    std::vector<ElementId> ids;
    std::optional<std::string> filter;
    std::string family, type, scope;
    Icon icon;
  };
  // One wall shows its category icon, while two of the same type already show the group icon,
  // though family and type still read as one. Once a door joins, the family line gives way to the
  // category count and the scope to the common label.
  const Case cases[] = {
      {{kFixtureWall}, {}, "Базовая стена", "Наружная 250", "Стены (1)", Icon::Wall},
      {{kFixtureWall, kFixtureSecondWall},
       {},
       "Базовая стена",
       "Наружная 250",
       "Стены (2)",
       Icon::Group},
      {{kFixtureWall, kFixtureSecondWall, kFixtureDoor},
       {},
       "Несколько категорий (3)",
       "<различные типы>",
       "Общие (3)",
       Icon::Group},
  };
  PaletteView view;
  view.kind = PaletteViewKind::Default3d;
  for (const Case& c : cases) {
    const std::set<ElementId> selection(c.ids.begin(), c.ids.end());
    const CategoryMap categories = category_map(model, selection);
    // Copied because working_selection may clear the filter it is given. It has to run before
    // palette_header, so that the header gets the filter as it stands afterwards.
    std::optional<std::string> filter = c.filter;
    const auto working = working_selection(selection, categories, filter);
    const PaletteHeader h = palette_header(model, working, categories, filter, view, false);
    EXPECT_EQ(h.family, c.family);
    EXPECT_EQ(h.type, c.type);
    EXPECT_EQ(h.scope, c.scope);
    EXPECT_EQ(h.icon, c.icon);
  }
  // Narrowed to the walls, the two walls of one type read as that type.
  const std::set<ElementId> all{kFixtureWall, kFixtureSecondWall, kFixtureDoor};
  const CategoryMap categories = category_map(model, all);
  std::optional<std::string> filter = "Стены";
  const auto working = working_selection(all, categories, filter);
  // Three elements are selected and the door falls out. The header is then worked out from the
  // narrowed list, not from the whole selection.
  EXPECT_EQ(working.size(), 2u);
  const PaletteHeader h = palette_header(model, working, categories, filter, view, false);
  EXPECT_EQ(h.type, "Наружная 250");
  EXPECT_EQ(h.scope, "Стены (2)");
  // A filter whose category left the selection clears itself.
  std::optional<std::string> gone = "Окна";
  // The selection holds no windows, so the filter is emptied through the reference and all three
  // elements remain, instead of an empty palette.
  EXPECT_EQ(working_selection(all, categories, gone).size(), 3u);
  EXPECT_FALSE(gone);
}

TEST_F(PaletteRowsTest, HeaderTextsSpeakTheInterfaceLanguage) {
  // The walls' family and type names are the model's own data ("Базовая
  // стена" in the fixture) and stay as stored; the editor's texts translate.
  struct Case {
    Language language;
    std::vector<ElementId> ids;
    std::optional<std::string> filter;
    std::string scope;
    std::optional<std::string> family;
  };
  const std::vector<ElementId> two{kFixtureWall, kFixtureSecondWall};
  const std::vector<ElementId> three{kFixtureWall, kFixtureSecondWall, kFixtureDoor};
  // The number in brackets is the size of the narrowed selection: three elements filtered to the
  // walls give 2. An empty family means that the line is not checked, being the model's own data.
  const Case cases[] = {
      {Language::English, {kFixtureWall}, {}, "Walls (1)", {}},
      {Language::English, two, {}, "Walls (2)", {}},
      {Language::German, two, {}, "Wände (2)", {}},
      {Language::English, three, {}, "Common (3)", "Multiple Categories (3)"},
      {Language::German, three, {}, "Gemeinsam (3)", "Mehrere Kategorien (3)"},
      // Narrowed to the walls: the filter keeps the key, the scope shows the name.
      {Language::English, three, "Стены", "Walls (2)", {}},
      {Language::German, three, "Стены", "Wände (2)", {}},
      {Language::Russian, two, {}, "Стены (2)", {}},
  };
  PaletteView view;
  view.kind = PaletteViewKind::Default3d;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scope);
    // Set before the header is built, since the texts are translated at that point. The category
    // map keeps its untranslated labels as keys, which is why the Russian filter works in all
    // languages here.
    set_current_language(c.language);
    const std::set<ElementId> selection(c.ids.begin(), c.ids.end());
    const CategoryMap categories = category_map(model, selection);
    std::optional<std::string> filter = c.filter;
    const auto working = working_selection(selection, categories, filter);
    const PaletteHeader h = palette_header(model, working, categories, filter, view, false);
    EXPECT_EQ(h.scope, c.scope);
    if (c.family) {
      EXPECT_EQ(h.family, *c.family);
    }
  }
  // The heads of a section and an elevation view.
  set_current_language(Language::English);
  view.name = "North";
  view.record_found = true;
  view.kind = PaletteViewKind::Section;
  // An empty selection makes the header describe the view: the translated kind, a colon and the
  // name as stored.
  EXPECT_EQ(palette_header(model, {}, {}, std::nullopt, view, false).scope, "Section: North");
  view.kind = PaletteViewKind::Elevation;
  EXPECT_EQ(palette_header(model, {}, {}, std::nullopt, view, false).scope, "Elevation: North");
  set_current_language(Language::Russian);
}

TEST_F(PaletteRowsTest, NothingSelectedNamesTheActiveView) {
  struct Case {
    PaletteViewKind kind;
    std::string name;
    bool found, box;
    std::string family, scope;
  };
  // A 3D view without a name falls back to {3D}, and a sheet whose record is not found to a
  // general text. A found sheet shows number and name without its kind in front. With the section
  // box on, the 3D view's own name gives way to the box.
  const Case cases[] = {
      {PaletteViewKind::FloorPlan, "Уровень 1", true, false, "План этажа", "План этажа: Уровень 1"},
      {PaletteViewKind::Default3d, "", true, false, "3D вид", "3D вид: {3D}"},
      {PaletteViewKind::SavedView3d, "Фасад", true, false, "3D вид", "3D вид: Фасад"},
      {PaletteViewKind::SavedView3d, "", false, false, "3D вид", "3D вид: {3D}"},
      {PaletteViewKind::Default3d, "", true, true, "Границы 3D вида", "Границы 3D вида (1)"},
      {PaletteViewKind::NativeSheet, "Планы", true, false, "Лист", "A101 — Планы"},
      {PaletteViewKind::NativeSheet, "", false, false, "Лист", "Лист Revit"},
      {PaletteViewKind::Section, "Разрез 1", true, false, "Разрез", "Разрез: Разрез 1"},
      {PaletteViewKind::Elevation, "Север", true, false, "Фасад", "Фасад: Север"},
  };
  for (const Case& c : cases) {
    PaletteView view;
    view.kind = c.kind;
    view.name = c.name;
    // Given in every case to show that it stays out of the other views' texts, and out of a
    // sheet's text when the record is not found.
    view.number = "A101";
    view.record_found = c.found;
    const PaletteHeader h = palette_header(model, {}, {}, std::nullopt, view, c.box);
    EXPECT_EQ(h.family, c.family) << c.scope;
    EXPECT_EQ(h.scope, c.scope);
  }
}

TEST_F(PaletteRowsTest, TypedLengthsCommitFeetOnlyWhenTheyChange) {
  struct Case {
    std::string_view typed;
    LengthUnit unit;
    double current_ft;
    std::optional<double> feet;  // none: no change
    bool refused;
  };
  // A comma is read as the decimal sign: 12,5 cm is 125 mm, so 125 / 304.8 = 0.41 ft. A typed unit
  // overrides that of the field, and outer blanks are ignored. A comma together with a point is
  // refused, as is a number that is not finite.
  const Case cases[] = {
      {"3000", LengthUnit::Mm, 0, 3000 / 304.8, false},
      {"3 м", LengthUnit::Mm, 0, 3000 / 304.8, false},
      {"12,5", LengthUnit::Cm, 0, 125 / 304.8, false},
      {" -250 ", LengthUnit::Mm, 0, -250 / 304.8, false},
      {"3000", LengthUnit::Mm, 3000 / 304.8, std::nullopt, false},
      {"1,000.5", LengthUnit::Mm, 0, std::nullopt, true},
      {"inf", LengthUnit::Mm, 0, std::nullopt, true},
  };
  for (const Case& c : cases) {
    // The result has two layers: the outer one is empty when the text is refused, the inner one
    // when the text is good but equals the current length. Callers need both, as only a refusal
    // calls for a message.
    const auto got = commit_length_text(c.typed, c.unit, c.current_ft);
    ASSERT_EQ(!got.has_value(), c.refused) << c.typed;
    // A refused text has no inner layer, so the checks below must not look into it.
    if (c.refused) continue;
    ASSERT_EQ(got->has_value(), c.feet.has_value()) << c.typed;
    if (c.feet) {
      EXPECT_NEAR(**got, *c.feet, 1e-12) << c.typed;
    }
  }
}

TEST_F(PaletteRowsTest, ATypedWallLengthMovesTheEndAlongTheWall) {
  // The wall runs 3000 mm along x, at z = 1, with a height of 9. The distinct z and height make it
  // visible when either gets lost on the way to the new line.
  const WallLine line{{0, 0, 1}, {3000 / 304.8, 0, 1}, 9, 0.5};
  const auto half = commit_wall_length_text("1500", LengthUnit::Mm, 7, line, false);
  ASSERT_TRUE(half && *half);
  EXPECT_EQ((*half)->start, line.start);
  // The start stays and the end moves along the axis: 1500 / 304.8 = 4.92 ft from the start at 0.
  EXPECT_NEAR((*half)->end[0], 1500 / 304.8, 1e-12);
  EXPECT_EQ((*half)->end[2], 1.0);
  EXPECT_EQ((*half)->height, 9.0);
  const auto bound = commit_wall_length_text("1,5 м", LengthUnit::Mm, 7, line, true);
  ASSERT_TRUE(bound && *bound);
  // With the last argument true the result carries no height, whereas with false it repeated the
  // line's 9.
  EXPECT_FALSE((*bound)->height);
  // Zero and negative lengths are refused outright, so here it is the outer layer that is empty.
  EXPECT_FALSE(commit_wall_length_text("0", LengthUnit::Mm, 7, line, false));
  EXPECT_FALSE(commit_wall_length_text("-5", LengthUnit::Mm, 7, line, false));
  // 10 mm is 0.033 ft. The text is accepted, yet no edit comes of it, so the outer layer is set
  // and the inner one empty.
  const auto tiny = commit_wall_length_text("10", LengthUnit::Mm, 7, line, false);
  ASSERT_TRUE(tiny);
  EXPECT_FALSE(*tiny);  // under 0.05 ft: ignored without a message
  // 16 mm is 0.0525 ft, just above the limit, and gives an edit again.
  EXPECT_TRUE(*commit_wall_length_text("16", LengthUnit::Mm, 7, line, false));
}

TEST_F(PaletteRowsTest, PlacementFieldsTurnTheShorterWayAndMoveByTheDifference) {
  struct Turn {
    std::string_view typed;
    double current;
    std::optional<double> radians;
  };
  // The typed angle is the target and the result is the turn that leads there. From 350 to 10 the
  // difference of -340 becomes +20. -10 and 370 name the angle already held, so there is no turn.
  // Exactly half a turn comes out as -180, not +180.
  const Turn turns[] = {{"10", 350, 20 * M_PI / 180},
                        {"-10", 350, std::nullopt},
                        {"370", 10, std::nullopt},
                        {"180", 0, -M_PI},
                        {"90°", 0, M_PI / 2}};
  for (const Turn& t : turns) {
    const auto got = commit_rotation_text(t.typed, t.current);
    ASSERT_TRUE(got) << t.typed;
    ASSERT_EQ(got->has_value(), t.radians.has_value()) << t.typed;
    if (t.radians) {
      EXPECT_NEAR(**got, *t.radians, 1e-12) << t.typed;
    }
  }
  // The current elevation is given in the field's unit, unlike the current length above, which is
  // in feet. 4.5 - 3.048 = 1.452 m, and 1452 / 304.8 = 4.7638 ft to move by.
  const auto up = commit_elevation_text("4,5", LengthUnit::M, 3.048);
  ASSERT_TRUE(up && *up);
  EXPECT_NEAR(**up, 4.763779527559055, 1e-9);
  const auto mm = commit_elevation_text("1200", LengthUnit::Mm, 1000);
  ASSERT_TRUE(mm && *mm);
  EXPECT_NEAR(**mm, 0.6561679790026247, 1e-12);
  // A unit mark is converted, not dropped.
  const auto marked = commit_elevation_text("1,2 м", LengthUnit::Mm, 1000);
  // 1,2 m is 1200 mm in a field of millimetres, so the move is 1200 - 1000 = 200 mm. Had the mark
  // been dropped, the target would have been 1.2 mm.
  ASSERT_TRUE(marked && *marked);
  EXPECT_NEAR(**marked, 200 / 304.8, 1e-12);
}

TEST_F(PaletteRowsTest, TypedMultiSelectionTextsBelongToTheirSelection) {
  MultiEditTexts texts;
  const std::vector<ElementId> first{kFixtureWall, kFixtureSecondWall};
  // Ties the still empty texts to the first selection; what is typed afterwards belongs to it.
  key_multi_edit_texts(texts, first);
  texts.texts[kCommentsParam] = "typed for the two walls";
  // Keying again with the same selection must keep the text, as would be needed when the palette
  // is drawn again while someone is typing.
  key_multi_edit_texts(texts, first);
  EXPECT_EQ(texts.texts.size(), 1u);
  const std::vector<ElementId> other{kFixtureWall, kFixtureDoor};
  // One wall is in both selections, but sharing an element is not enough: the text is dropped, and
  // the record is tied to the new selection.
  key_multi_edit_texts(texts, other);
  EXPECT_TRUE(texts.texts.empty());
  EXPECT_EQ(texts.selection, other);
}

}  // namespace
}  // namespace dorvek
