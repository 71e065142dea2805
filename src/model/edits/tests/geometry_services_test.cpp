/*
 * Checks the geometry helpers that wall, drawing, sheet and compound-layer edits rely on, mostly
 * by calling them directly on small hand-made inputs. Tests that need a model start from
 * `small_model`, where wall 20 runs 10 ft along x, and change only what the case is about.
 * Geometry held by the catalog is shared, so a test that changes it copies it, edits the copy and
 * puts that back before calling the helper. Model lengths are in feet while plan points and edges
 * are in millimetres, hence the factor 304.8 in the expected values.
 */
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "quelmar/project_info/model_group.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/catalog_meshes.hpp"
#include "src/model/edits/compound_wall_bands.hpp"
#include "src/model/edits/drawing_entity.hpp"
#include "src/model/edits/edit_predicates.hpp"
#include "src/model/edits/element_edit.hpp"
#include "src/model/edits/saved_wall.hpp"
#include "src/model/edits/tests/edit_test_support.hpp"
#include "src/model/edits/wall_pieces.hpp"

namespace dorvek {
namespace {

using test::edit_digest;
using test::small_model;

// Looks the message up in the current language, so a comparison with an edit's error holds
// whichever language is set.
std::string text(std::string_view key) { return std::string(tr(key)); }

// Adds a chain of hosting to the small model: 31 is hosted by wall 20 and 32 is nested in 31, so
// 32 reaches the wall only through 31.
Model floor_model() {
  Model m = small_model();
  auto geometry = std::make_shared<quelmar::ModelGeometry>(*m.catalog.geometry);
  geometry->infos[31].refs = {{"m_hostId", 20}};
  geometry->infos[32].refs = {{"m_superInstanceId", 31}};
  m.catalog.geometry = geometry;
  return m;
}

// ---- Wall quantities and pieces.

TEST(WallDimensions, WriteReplaceAndNeverAddTheHeight) {
  Element e;
  // The entry starts as text, so the check on the first parameter shows that both its value and
  // its kind are replaced in place, with no second entry under the same id.
  e.params = {{-1004005, ParamValue{ParamValue::Text{"x"}}}};
  set_wall_dimension_params(e, 10, 3, 0.5);
  ASSERT_EQ(e.params.size(), 3u);
  EXPECT_EQ(e.params[0].second, (ParamValue{ParamValue::Double{10}}));
  // 10 long by 3 high gives 30, and times 0.5 thick gives 15 below. The height enters only through
  // these products; the count of three shows it gets no entry of its own.
  EXPECT_EQ(e.params[1],
            (std::pair<std::int64_t, ParamValue>{-1012805, ParamValue{ParamValue::Double{30}}}));
  EXPECT_EQ(e.params[2],
            (std::pair<std::int64_t, ParamValue>{-1012806, ParamValue{ParamValue::Double{15}}}));
  // Equal ends give length 0, and the products are still written as zeros rather than left out.
  Element zero;
  set_wall_dimension_params_between(zero, {1, 1}, {1, 1}, 3, 0.5);
  EXPECT_EQ(zero.params[2].second, (ParamValue{ParamValue::Double{0}}));
}

TEST(WallPieces, OnlyTheNamedPieceTakesTheMark) {
  Element source;
  source.name = "Стена";
  source.params = {{-1001203, ParamValue{ParamValue::Text{"old"}}}};
  // The split keeps a pointer to the source, which must outlive it. The fourth value names the
  // piece that takes the mark, and 42 is the tag that comes back with the piece.
  const WallSplit split{&source, 3, 0.5, -7, 42};
  auto marked = make_wall_piece(split, -7, {0, 0, 0}, {4, 0, 0});
  ASSERT_TRUE(marked);
  // The mark is made from the source's name and the piece's id without its sign: -7 gives "#7". It
  // replaces the old mark.
  EXPECT_EQ(param_text(marked->element, -1001203), "Стена #7");
  EXPECT_EQ(marked->tag, 42u);
  EXPECT_EQ(marked->element.parts, (std::vector<MeshPlacement>{MeshPlacement{0}}));
  // The piece's mesh keeps the box's normals, so the views light it.
  EXPECT_EQ(marked->mesh.normals.size(), marked->mesh.vertices.size());
  // Same split, but -8 is not the id named in it, so the source's mark is carried over unchanged.
  auto other = make_wall_piece(split, -8, {4, 0, 0}, {8, 0, 0});
  ASSERT_TRUE(other);
  EXPECT_EQ(param_text(other->element, -1001203), "old");
  // With no height the piece would have no body, so none is returned.
  const WallSplit flat{&source, 0, 0.5, -7, 0};
  EXPECT_FALSE(make_wall_piece(flat, -7, {0, 0, 0}, {4, 0, 0}));
}

TEST(ArcWallFaces, FacesWithoutAreaAreRefused) {
  MeshBuilder mesh;
  const auto corners = arc_wall_section_corners({1000, 0}, {1000, 0}, {-1000, 0}, 200, 0, 3000);
  // The section at 1000 mm spreads half of the 200 mm thickness to each side, giving 900 and 1100
  // mm, converted to feet.
  EXPECT_NEAR(corners[0][0], 900 / 304.8, 1e-5);
  EXPECT_NEAR(corners[1][0], 1100 / 304.8, 1e-5);
  EXPECT_TRUE(add_arc_wall_face(mesh, corners));
  EXPECT_EQ(mesh.indices.size(), 6u);
  const auto at_centre = arc_wall_section_corners({0, 0}, {1000, 0}, {-1000, 0}, 200, 0, 3000);
  EXPECT_FALSE(add_arc_wall_face(mesh, at_centre));
  const auto flat = arc_wall_section_corners({1000, 0}, {1000, 0}, {-1000, 0}, 200, 0, 0);
  EXPECT_FALSE(add_arc_wall_face(mesh, flat));
  // Still the two triangles of the one accepted face: a refused face must leave nothing behind in
  // the mesh.
  EXPECT_EQ(mesh.indices.size(), 6u);
}

// ---- Drawing entities.

DrawingEntity entity(std::string kind, std::optional<double> x = std::nullopt,
                     std::optional<double> y = std::nullopt,
                     std::optional<double> x2 = std::nullopt,
                     std::optional<double> y2 = std::nullopt) {
  DrawingEntity e;
  e.kind = std::move(kind);
  e.x = x;
  e.y = y;
  e.x2 = x2;
  e.y2 = y2;
  return e;
}

TEST(DrawingEntities, SegmentsLabelsAndSkips) {
  struct Case {
    const char* what;
    DrawingEntity entity;
    std::size_t segments, labels, skipped;
  };
  // Angles are in degrees. The expected counts fit steps of 15 degrees with at least four
  // segments: 360 gives 24, 90 gives 6, 60 gives 4, and the 20 degrees from 350 to 10 across zero
  // also give 4.
  auto arc = [](double a, double b) {
    DrawingEntity e = entity("ARC", 0, 0);
    e.radius = 1;
    e.start_angle = a;
    e.end_angle = b;
    return e;
  };
  DrawingEntity circle = entity("CIRCLE", 0, 0);
  circle.radius = 2;
  DrawingEntity dot = entity("CIRCLE", 0, 0);
  dot.radius = 0;
  DrawingEntity line = entity("LINE", 0, 0, 1, 1);
  DrawingEntity point_line = entity("LINE", 1, 1, 1, 1);
  DrawingEntity pair = entity("LWPOLYLINE");
  pair.vertices = {{0, 0}, {1, 0}};
  // Closing a polyline of two points would only draw the same segment backwards, so one segment is
  // expected. The triangle copied from it stays closed and gets its third side.
  pair.closed = true;
  DrawingEntity triangle = pair;
  triangle.vertices.push_back({0, 1});
  DrawingEntity two_lines = entity("MTEXT", 1, 2);
  // The doubled backslash puts the drawing's paragraph code \P into the text. It must become a
  // line break within one label, with the outer spaces trimmed.
  two_lines.text = " one\\Ptwo ";
  DrawingEntity blank = entity("MTEXT", 1, 2);
  blank.text = "   ";
  // The numbers are segments, labels and skipped entities. An entity that yields nothing normally
  // counts as skipped, but "POLYLINE" yields nothing and is not counted either.
  const Case cases[] = {
      {"arc across zero", arc(350, 10), 4, 0, 0},
      {"full arc", arc(0, 360), 24, 0, 0},
      {"quarter arc", arc(0, 90), 6, 0, 0},
      {"arc around zero", arc(-30, 30), 4, 0, 0},
      {"circle", circle, 24, 0, 0},
      {"circle without radius", dot, 0, 0, 1},
      {"line", line, 1, 0, 0},
      {"line of one point", point_line, 0, 0, 1},
      {"closed pair", pair, 1, 0, 0},
      {"closed triangle", triangle, 3, 0, 0},
      {"paragraphs", two_lines, 0, 1, 0},
      {"blank text", blank, 0, 0, 1},
      {"old polyline", entity("POLYLINE"), 0, 0, 0},
      {"unknown", entity("SPLINE"), 0, 0, 1},
  };
  for (const Case& c : cases) {
    // The call empties the entity's vertices and text, even when it skips the entity, so each case
    // is run on a copy.
    DrawingEntity e = c.entity;
    std::vector<DrawingSegment> segments;
    std::vector<DrawingLabel> labels;
    std::uint64_t skipped = 0;
    assemble_drawing_entity(e, segments, labels, skipped);
    EXPECT_EQ(segments.size(), c.segments) << c.what;
    EXPECT_EQ(labels.size(), c.labels) << c.what;
    EXPECT_EQ(skipped, c.skipped) << c.what;
    EXPECT_TRUE(e.vertices.empty() && e.text.empty()) << c.what;
    if (!labels.empty()) {
      EXPECT_EQ(labels[0].text, "one\ntwo") << c.what;
    }
  }
}

// ---- Predicates.

TEST(Predicates, EdgeCases) {
  const std::map<ElementId, Element> empty;
  EXPECT_FALSE(any_missing_from(std::vector<ElementId>{}, empty));
  EXPECT_TRUE(any_missing_from(std::vector<ElementId>{1}, empty));
  // An empty list has nothing that could differ, whether the value compared with is set or not.
  EXPECT_FALSE(any_differs_from({}, 5));
  EXPECT_FALSE(any_differs_from({}, std::nullopt));
  EXPECT_TRUE(any_differs_from({5, 6}, 5));
  EXPECT_FALSE(has_adjacent_duplicate(std::vector<ElementId>{3}));
  EXPECT_TRUE(has_adjacent_duplicate(std::vector<ElementId>{1, 3, 3}));
  // 0.002 is within the tolerance. Every ordered comparison with NaN is false, so a plain "greater
  // than tolerance" test would take NaN for equal; it has to count as different.
  const std::vector<double> written{0, 0, 0}, close{0.002, 0, 0}, nan{0, std::nan(""), 0};
  EXPECT_FALSE(coordinates_differ(written, close));
  EXPECT_TRUE(coordinates_differ(written, nan));

  Model m = floor_model();
  Element door;
  door.id = 31;
  door.ifc = "IFCDOOR";
  m.elements.emplace(31, door);
  EXPECT_FALSE(selection_has_foreign({20}, 20, m));
  EXPECT_FALSE(selection_has_foreign({20, 31, 32}, 20, m));  // 32 nests in the door
  EXPECT_TRUE(selection_has_foreign({20, 10}, 20, m));
  // The search moves this iterator past what it found, so the same call repeated goes on from
  // there and tells whether there is another opening.
  auto next = m.elements.cbegin();
  EXPECT_EQ(find_hosted_opening(next, m.elements.cend(), m, 20), &m.elements.at(31));
  EXPECT_EQ(find_hosted_opening(next, m.elements.cend(), m, 20), nullptr);
}

// The wall-join graph finds a selected wall in a saved copy by its axis: a
// copy drawn the other way round matches, another type or level does not,
// and a second ask tells whether the match is the only one.
TEST(Predicates, SavedWallsMatchByAxisEitherWayRound) {
  const Model m = small_model();
  const Element& wall = m.elements.at(20);
  const auto axis = straight_wall_axis(*m.catalog.geometry, wall);
  ASSERT_TRUE(axis);
  EXPECT_EQ(axis->end, (Point3d{10, 0, 0}));

  quelmar::ModelGeometry saved;
  std::map<ElementId, Element> copy;
  // Puts a wall into the saved copy in both places the search reads: the element for class, type
  // and level, the geometry's record for the axis.
  auto add = [&](ElementId id, std::optional<ElementId> type, ElementId level, Point3d a,
                 Point3d b) {
    Element e = wall;
    e.id = id;
    e.type_id = type;
    e.level = level;
    copy[id] = e;
    saved.infos[id].wall_axis = std::array<std::array<double, 3>, 2>{a, b};
  };
  add(1, std::nullopt, 1, {10, 0, 0}, {0, 0, 0.000005});  // reversed, within 1e-5
  add(2, 7, 1, {0, 0, 0}, {10, 0, 0});                    // another type
  add(3, std::nullopt, 2, {0, 0, 0}, {10, 0, 0});         // another level
  add(4, std::nullopt, 1, {0, 0, 0}, {0, 0, 0});          // no length in plan
  auto next = copy.cbegin();
  const auto first = find_matching_saved_wall(next, copy.cend(), wall, saved, *axis);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->element->id, 1);
  // The search resumes after wall 1, and each remaining wall fails on one point alone, so null
  // here means the match was the only one.
  EXPECT_FALSE(find_matching_saved_wall(next, copy.cend(), wall, saved, *axis));
  // The id still leads to wall 20's stored axis; the class alone makes it refused.
  Element elsewhere = wall;
  elsewhere.ifc = "IFCSLAB";
  EXPECT_FALSE(straight_wall_axis(*m.catalog.geometry, elsewhere));
  // A sloping line is no axis to join along; one within 1e-5 ft is level.
  add(5, std::nullopt, 1, {0, 0, 0}, {10, 0, 0.01});
  EXPECT_FALSE(straight_wall_axis(saved, copy.at(5)));
  EXPECT_TRUE(straight_wall_axis(saved, copy.at(1)));
}

TEST(Predicates, SheetNumbersPerCollectionCaseAndSpaces) {
  Model m = small_model();
  const auto sheet = [](ElementId id, std::string number, std::string name,
                        std::optional<ElementId> collection) {
    NativeSheet s;
    s.id = id;
    s.number = std::move(number);
    s.name = std::move(name);
    s.collection = collection;
    s.layout_resolved = true;
    return s;
  };
  m.native_sheets[1] = sheet(1, "A-101", "One", std::nullopt);
  m.native_sheets[2] = sheet(2, "A-102", "Two", std::nullopt);
  m.native_sheets[3] = sheet(3, "B-1", "Three", 77);
  // Sheet 2 is the one being renumbered, so its own number does not count. "a-101" collides with
  // "A-101" as case is ignored, but only among sheets of the same collection: under 77 it is free.
  EXPECT_TRUE(sheet_number_taken(m, 2, std::nullopt, "a-101"));
  EXPECT_FALSE(sheet_number_taken(m, 2, 77, "a-101"));
  // The spaces around the number are ignored too, so padding does not get past the check.
  const auto refused = m.apply_edit(edit::SetSheetProperties{2, " a-101 ", "Two", ""});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), text("Такой номер листа уже используется."));
  EXPECT_TRUE(m.apply_edit(edit::SetSheetProperties{3, "A-101", "Three", ""}));
}

TEST(SavedWalls, ReversedWallsAreEqualAndHeightsHaveHalfAMillimetre) {
  Model m = small_model();
  const Element& wall = m.elements.at(20);
  Element reversed = wall;
  // A copied element shares its line with the original until written; `edit` gives this one its
  // own, so the swap leaves wall 20 as it was.
  WallLine& line = reversed.wall_line.edit();
  std::swap(line.start, line.end);
  auto a = SavedWall::from_wall(m, wall);
  auto b = SavedWall::from_wall(m, reversed);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  WallVerification x{20, std::nullopt, *a}, y = x;
  // 400 µm is under the half millimetre allowed and counts as equal; the next 200 make it 600 µm,
  // which is a difference.
  y.wall.height_um += 400;
  EXPECT_FALSE(wall_records_differ(std::span(&x, 1), std::span(&y, 1)));
  y.wall.height_um += 200;
  EXPECT_TRUE(wall_records_differ(std::span(&x, 1), std::span(&y, 1)));
}

TEST(SavedWalls, SnapshotsListNativeWallsSortedAndInScope) {
  Model m = small_model();
  Element copy = m.elements.at(20);
  copy.id = 21;
  copy.wall_line.edit().start[0] -= 10;  // sorts before wall 20
  m.elements.emplace(21, copy);
  copy.id = kFirstCustomElementId;  // authored: not a native wall
  m.elements.emplace(copy.id, copy);
  auto all = m.wall_snapshots();
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 2u);
  EXPECT_LT(all->at(0).wall.ends_mm, all->at(1).wall.ends_mm);
  EXPECT_EQ(all->at(0).wall, *SavedWall::from_wall(m, m.elements.at(21)));
  EXPECT_EQ(all->at(0).top_offset_um, 0) << "no top binding";
  // The scope picks wall 20 alone, which is the second in the sorted full list.
  const std::set<ElementId> scope{20};
  auto scoped = m.wall_snapshots(&scope);
  ASSERT_TRUE(scoped);
  ASSERT_EQ(scoped->size(), 1u);
  EXPECT_EQ(scoped->at(0).wall, all->at(1).wall);
  // Once 21 is marked as a DirectShape, wall 20 is the only one left to list.
  auto geometry = std::make_shared<quelmar::ModelGeometry>(*m.catalog.geometry);
  geometry->infos[21].set_direct_shape_app_data("dorvek");
  m.catalog.geometry = geometry;
  EXPECT_EQ(m.wall_snapshots()->size(), 1u) << "a DirectShape is no wall here";
}

// ---- Compound wall bands.

struct BandsCase {
  Model model;
  Element wall;
  std::vector<PlanEdge> edges;
};

// Gives wall 20 a layered type 900. The type is set on the copy in `wall` and not on the model's
// own element, so tests must pass `wall` to the helper.
BandsCase bands_case(std::vector<quelmar::CompoundLayerInfo> layers, bool flipped = false) {
  BandsCase c{small_model(), {}, {}};
  auto geometry = std::make_shared<quelmar::ModelGeometry>(*c.model.catalog.geometry);
  quelmar::CompoundTypeInfo type;
  type.layers = std::move(layers);
  type.simple_layer_stack = true;
  geometry->compound_types[900] = type;
  geometry->infos[20].wall_flipped = flipped;
  c.model.catalog.geometry = geometry;
  c.wall = c.model.elements.at(20);
  c.wall.type_id = 900;
  // Half of the 0.5 ft thickness in millimetres, 76.2. The two long faces lie that far on each
  // side of the axis, over 3048 mm, which is 10 ft.
  const double t = 0.5 * 304.8 / 2;
  c.edges = {{{0, -t}, {3048, -t}, true}, {{0, t}, {3048, t}, true}};
  return c;
}

TEST(CompoundWallBands, LayersMakeBoundariesAndCutsMustCrossTheWall) {
  const quelmar::CompoundLayerInfo brick{0.25, 1, 5, false}, block{0.25, 1, 6, false};
  // A single layer has no inner boundary, and two equal layers have none worth drawing, so neither
  // gives bands.
  auto one = bands_case({brick});
  EXPECT_FALSE(compound_wall_bands(one.model, one.wall, 20, 1, one.edges, {}));
  auto same = bands_case({brick, brick});
  EXPECT_FALSE(compound_wall_bands(same.model, same.wall, 20, 1, same.edges, {}));
  auto two = bands_case({brick, block});
  const auto bands = compound_wall_bands(two.model, two.wall, 20, 1, two.edges, {});
  ASSERT_TRUE(bands);
  // Two layers of 0.25 ft meet on the wall's centre line, at 0, and together are 0.5 ft or 152.4
  // mm thick.
  EXPECT_EQ(bands->boundaries, (std::vector<double>{0}));
  EXPECT_NEAR(bands->thickness, 152.4, 1e-9);
  EXPECT_NE(bands->end_neighbors, nullptr);
  // A cut exactly at the wall's bottom does not cross it, while one exactly at its top does.
  EXPECT_FALSE(compound_wall_bands(two.model, two.wall, 20, two.wall.lo[2], two.edges, {}));
  EXPECT_TRUE(compound_wall_bands(two.model, two.wall, 20, two.wall.hi[2], two.edges, {}));
  two.wall.wall_line.edit().end[0] += 0.001;  // 0.3 mm off the stored axis
  const auto moved = compound_wall_bands(two.model, two.wall, 20, 1, two.edges, {});
  ASSERT_TRUE(moved);
  // The bands are still made, but the stored neighbours belong to the stored axis and are dropped
  // once the wall has left it.
  EXPECT_EQ(moved->end_neighbors, nullptr);
}

TEST(CompoundWallBands, CornersJoinOnlyAroundTheSameSide) {
  // Each pair lists the neighbours at the wall's start and at its end: 20 ends where 21 starts.
  // The walls keep pointers to these pairs, so the pairs must outlive them and the plan.
  const std::pair<std::vector<std::int64_t>, std::vector<std::int64_t>> w_ends{{}, {21}},
      n_ends{{20}, {}};
  CompoundWallBands w, n;
  w.element = 20;
  n.element = 21;
  w.type_id = n.type_id = 900;
  w.start = {0, 0};
  w.end = n.start = {1000, 0};
  n.end = {1000, 1000};
  w.direction = {1, 0};
  n.direction = {0, 1};
  // Both normals point to the left of their wall's direction, so the layers run on in the same
  // order around the corner. The flipped normal below points right and breaks that.
  w.normal = {0, 1};
  n.normal = {-1, 0};
  w.end_neighbors = &w_ends;
  n.end_neighbors = &n_ends;
  std::unordered_map<ElementId, CompoundWallBands> plan{{21, n}};
  EXPECT_NE(corner_continuation(w, 1, plan), nullptr);
  plan[21].normal = {1, 0};  // flipped the other way
  EXPECT_EQ(corner_continuation(w, 1, plan), nullptr);
  plan[21].normal = {-1, 0};
  // Two walls in one line make no corner to carry the layers around, though they still touch at
  // the same point.
  plan[21].direction = {1, 0};  // collinear
  plan[21].end = {2000, 0};
  EXPECT_EQ(corner_continuation(w, 1, plan), nullptr);
}

}  // namespace
}  // namespace dorvek
