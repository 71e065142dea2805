// A section placed on a sheet, read from hand-made view, viewer and
// viewport records, and its layers computed from a small model: the crop
// box in view feet, the views that are not drawn, the shadow settings it
// takes, the cut lines of the section plane and the seen lines with their
// hidden parts removed.

#include "src/app/native_sheet/secondary/secondary_view.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/model/model.hpp"

namespace dorvek::native_sheet {
namespace {

using quelmar::ArchiveValue;
using quelmar::Object;
using quelmar::testing::named;
namespace av = quelmar::av;

constexpr std::int64_t kViewport = 500, kView = 600, kViewer = 700, kSun = 800, kLevel = 311;
constexpr std::uint16_t kViewerTag = 12, kSectionTag = 13, kViewportTag = 14, kManagerTag = 15,
                        kSunTag = 16;

ArchiveValue xyz(double x, double y, double z) {
  return av::List{{av::F64{x}, av::F64{y}, av::F64{z}}};
}
ArchiveValue pair(ArchiveValue a, ArchiveValue b) { return av::List{{std::move(a), std::move(b)}}; }
ArchiveValue both(bool a, bool b) { return pair(av::Bool{a}, av::Bool{b}); }

void set(Object& object, const std::string& name, ArchiveValue value) {
  for (auto& field : object.fields)
    if (field.name_text() == name) {
      field.value = std::move(value);
      return;
    }
  object.fields.push_back(named(name, std::move(value)));
}

quelmar::ClassTable section_classes() {
  quelmar::ClassTable classes;
  for (const char* name :
       {"Viewer", "DBViewSection", "Viewport", "ViewDisplayMgr", "SunAndShadowSettings"}) {
    quelmar::ClassDef def;
    def.name = name;
    def.tag = static_cast<std::uint16_t>(12 + classes.classes.size());
    classes.classes.push_back(def);
  }
  return classes;
}

// A 1:50 section looking north (+y) through the model's origin, its
// origin landing at (1, 2) on the sheet, cropped to x in [−10, 10] and
// height z in [−1, 9], back clipped 20 ft behind the plane.
struct SectionRecords {
  Object viewport{kViewportTag,
                  {named("m_offset", xyz(1, 2, 0)), named("m_viewportOrientation", av::Int{0}),
                   named("m_labelLength", av::F64{0.5})}};
  Object view{kSectionTag,
              {named("m_origin", xyz(0, 0, 0)), named("m_horzDir", xyz(1, 0, 0)),
               named("m_vertDir", xyz(0, 0, 1)), named("m_viewDir", xyz(0, -1, 0)),
               named("m_scale", av::F64{0.02}), named("m_viewerId", av::Int{kViewer}),
               named("m_backClipping", av::Int{1})}};
  Object space{
      0,
      {named("m_orig", xyz(0, 0, 4)),
       named("m_basis", av::List{{xyz(1, 0, 0), xyz(0, 0, 1), xyz(0, -1, 0)}}),
       named("m_boundOffset",
             av::List{{pair(av::F64{-10}, av::F64{10}), pair(av::F64{5}, av::F64{-5}),
                       pair(av::F64{-20}, av::F64{0})}}),
       named("m_boundActive", av::List{{both(true, true), both(true, true), both(false, true)}}),
       named("m_isOn", av::Bool{true})}};
  Object viewer{
      kViewerTag,
      {named("m_dbViewId", av::Int{kView}), named("m_projMethodType", av::Int{1}),
       named("m_sketchId", av::Int{-1}), named("m_nonRectangularCropAreaCurvesLoops", av::List{})}};
  // Display settings with cast shadows on, and the sun they name.
  std::optional<Object> manager;
  Object sun{kSunTag,
             {named("m_id", av::Int{kSun}), named("m_type", av::Int{3}),
              named("m_bRelativeToView", av::Bool{true}), named("m_bGroundPlane", av::Bool{false}),
              named("m_dAzimuth", av::F64{0}), named("m_dAltitude", av::F64{1.0})}};

  void with_shadows(bool cast, bool ambient) {
    manager = Object{kManagerTag,
                     {named("m_shadows", Object{0,
                                                {named("m_castShadows", av::Bool{cast}),
                                                 named("m_ambientShadows", av::Bool{ambient})}}),
                      named("m_lights", Object{0,
                                               {named("m_sunAndShadowSettingsId", av::Int{kSun}),
                                                named("m_shadowIntensity", av::Int{80}),
                                                named("m_ambientLightIntensity", av::Int{60})}})}};
  }

  std::map<std::int64_t, quelmar::DecodedRecord> records() const {
    Object whole_viewer = viewer;
    whole_viewer.fields.push_back(named("m_boundedSpace", space));
    std::map<std::int64_t, quelmar::DecodedRecord> out;
    for (const auto& [key, root] : {std::pair{kViewport, viewport}, std::pair{kView, view},
                                    std::pair{kViewer, whole_viewer}, std::pair{kSun, sun}}) {
      quelmar::DecodedRecord record;
      record.objects.push_back({std::nullopt, root});
      if (key == kView && manager) record.objects.push_back({std::nullopt, *manager});
      record.pointer_targets.resize(record.objects.size());
      out[key] = std::move(record);
    }
    return out;
  }
};

std::optional<SecondaryView> read(const SectionRecords& section, const Model& model,
                                  const MeshEdgeLists* edges = nullptr) {
  const auto records = section.records();
  const auto classes = section_classes();
  return read_secondary_view({kView, kViewport, "Разрез 1"},
                             SecondaryContext{records, classes, model, edges});
}

TEST(SecondaryView, ReadsTheFrameAndTheCropBoxInViewFeet) {
  const Model model;
  const auto view = read(SectionRecords{}, model);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->bounds, (ViewBounds{-10, -1, 0, 10, 9, 20}));
  EXPECT_EQ(view->depth_dir, (std::array<double, 3>{0, 1, 0}));
  EXPECT_EQ(view->centre, (std::array<double, 2>{1, 2}));
  EXPECT_DOUBLE_EQ(view->scale, 0.02);
  EXPECT_DOUBLE_EQ(view->label_length, 0.5);
  EXPECT_EQ(view->viewport_id, kViewport);
  EXPECT_EQ(view->view_id, kView);
  EXPECT_FALSE(view->sun);
  EXPECT_FALSE(view->ambient);
  // Without shadows only the grids and levels are left undrawn.
  EXPECT_EQ(view->labels, (std::vector<std::string>{"grid and level extents"}));
}

TEST(SecondaryView, BackClippingOffKeepsEverythingBehindThePlane) {
  SectionRecords section;
  set(section.view, "m_backClipping", av::Int{0});
  // An orientation that is no number counts as none.
  set(section.viewport, "m_viewportOrientation", av::Str{"1"});
  const Model model;
  const auto view = read(section, model);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->bounds.depth_max, std::numeric_limits<float>::infinity());
  EXPECT_EQ(view->orientation, 0);
}

TEST(SecondaryView, LeavesOutViewsItCannotDrawAsRevitDoes) {
  struct Case {
    const char* what;
    std::function<void(SectionRecords&)> change;
  };
  const std::vector<Case> cases{
      {"a crop sketch", [](SectionRecords& s) { set(s.viewer, "m_sketchId", av::Int{42}); }},
      {"a crop of curves",
       [](SectionRecords& s) {
         set(s.viewer, "m_nonRectangularCropAreaCurvesLoops", av::List{{av::Int{1}}});
       }},
      {"a perspective", [](SectionRecords& s) { set(s.viewer, "m_projMethodType", av::Int{2}); }},
      {"a crop box turned against the view",
       [](SectionRecords& s) {
         set(s.space, "m_basis",
             av::List{{xyz(std::sqrt(0.5), std::sqrt(0.5), 0), xyz(0, 0, 1), xyz(0, -1, 0)}});
       }},
      {"a crop narrower than a thousandth of a foot",
       [](SectionRecords& s) {
         set(s.space, "m_boundOffset",
             av::List{{pair(av::F64{1}, av::F64{1.0005}), pair(av::F64{5}, av::F64{-5}),
                       pair(av::F64{-20}, av::F64{0})}});
       }},
      {"a crop open on one side",
       [](SectionRecords& s) {
         set(s.space, "m_boundActive",
             av::List{{both(true, false), both(true, true), both(false, false)}});
       }},
      {"the crop off", [](SectionRecords& s) { set(s.space, "m_isOn", av::Bool{false}); }},
      {"the far bound at the plane",
       [](SectionRecords& s) {
         set(s.space, "m_boundOffset",
             av::List{{pair(av::F64{-10}, av::F64{10}), pair(av::F64{5}, av::F64{-5}),
                       pair(av::F64{0}, av::F64{3})}});
       }},
      {"a turn of 3",
       [](SectionRecords& s) { set(s.viewport, "m_viewportOrientation", av::Int{3}); }},
      {"a direction off unit length",
       [](SectionRecords& s) { set(s.view, "m_horzDir", xyz(1.00001, 0, 0)); }},
      {"directions off square",
       [](SectionRecords& s) { set(s.view, "m_vertDir", xyz(0, 0.00001, 1)); }},
      {"no scale", [](SectionRecords& s) { set(s.view, "m_scale", av::F64{0}); }},
      {"a viewer of another view",
       [](SectionRecords& s) { set(s.viewer, "m_dbViewId", av::Int{601}); }},
      {"an origin not finite",
       [](SectionRecords& s) { set(s.view, "m_origin", xyz(std::nan(""), 0, 0)); }},
  };
  const Model model;
  for (const Case& c : cases) {
    SectionRecords section;
    c.change(section);
    EXPECT_FALSE(read(section, model)) << c.what;
  }
}

TEST(SecondaryView, TakesTheSunOnlyWithItsGroundLevelInTheModel) {
  SectionRecords section;
  section.with_shadows(true, true);
  set(section.sun, "m_bGroundPlane", av::Bool{true});
  set(section.sun, "m_idLevel", av::Int{kLevel});
  Model model;
  const auto without_level = read(section, model);
  ASSERT_TRUE(without_level);
  EXPECT_FALSE(without_level->sun);
  EXPECT_TRUE(without_level->ambient);
  EXPECT_EQ(without_level->ambient_intensity, 60);
  EXPECT_EQ(
      without_level->labels,
      (std::vector<std::string>{"cast shadows", "ambient shadows (screen-space approximation)",
                                "grid and level extents"}));
  model.levels.push_back({kLevel, "Уровень 1", 0});
  const auto with_level = read(section, model);
  ASSERT_TRUE(with_level && with_level->sun);
  EXPECT_TRUE(with_level->sun->ground_plane);
  EXPECT_EQ(with_level->sun->ground_level_id, kLevel);
  EXPECT_EQ(with_level->sun->shadow_intensity, 80);
  EXPECT_EQ(with_level->labels.front(), "cast shadows (sampled opaque model geometry)");
}

// ---- Layers computed from a model.

struct Scene {
  Model model;
  MeshEdgeLists edges;
  std::shared_ptr<quelmar::ModelGeometry> geometry = std::make_shared<quelmar::ModelGeometry>();

  // A quad with corners a, b, c, d as its own element, and its outline or
  // the listed pairs of its corners as its feature edges.
  void quad(ElementId id, std::array<std::array<float, 3>, 4> corners,
            std::vector<std::pair<std::uint32_t, std::uint32_t>> feature_edges = {
                {0, 1}, {1, 2}, {2, 3}, {3, 0}}) {
    quelmar::GeometryMesh mesh;
    Element element(id, {MeshPlacement{static_cast<std::uint32_t>(geometry->meshes.size())}});
    element.lo = {corners[0][0], corners[0][1], corners[0][2]};
    element.hi = element.lo;
    for (const auto& c : corners) {
      mesh.positions.insert(mesh.positions.end(), c.begin(), c.end());
      mesh.normals.insert(mesh.normals.end(), {0, 0, 0});
      for (std::size_t k = 0; k < 3; ++k) {
        element.lo[k] = std::min(element.lo[k], double{c[k]});
        element.hi[k] = std::max(element.hi[k], double{c[k]});
      }
    }
    mesh.indices = {0, 1, 2, 0, 2, 3};
    geometry->meshes.push_back(std::move(mesh));
    edges.push_back(std::move(feature_edges));
    model.elements[id] = std::move(element);
    model.catalog.geometry = geometry;
  }
  // An upright quad facing the section across x in [x0, x1], z in [z0, z1]
  // at model y (the view's depth).
  void wall(ElementId id, float y, float x0, float x1, float z0, float z1,
            std::vector<std::pair<std::uint32_t, std::uint32_t>> feature_edges = {
                {0, 1}, {1, 2}, {2, 3}, {3, 0}}) {
    quad(id, {{{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}}}, std::move(feature_edges));
  }
};

double length_of(const std::vector<SecondarySegment>& segments, std::uint8_t cut) {
  double total = 0;
  for (const SecondarySegment& s : segments)
    if (s.cut == cut) total += std::hypot(s.end[0] - s.start[0], s.end[1] - s.start[1]);
  return total;
}

TEST(SecondaryLayers, CutsWhatCrossesThePlaneAndDrawsWhatLiesBehindIt) {
  Scene scene;
  // A slab crossing the plane from y = −1 to 1 at z = 2, x in [0, 4]: the
  // plane cuts it along x at z = 2.
  scene.quad(1, {{{0, -1, 2}, {4, -1, 2}, {4, 1, 2}, {0, 1, 2}}}, {});
  // A wall 5 ft behind the plane: its outline is seen, 8 × 4 ft.
  scene.wall(2, 5, -4, 4, 0, 4);
  const auto view = read(SectionRecords{}, scene.model, &scene.edges);
  ASSERT_TRUE(view);
  // Sheet feet at 1:50: the 4 ft cut line is 0.08 long, the wall's
  // outline 24 ft (0.48) round.
  EXPECT_NEAR(length_of(view->segments, 1), 4 * 0.02, 1e-6);
  EXPECT_NEAR(length_of(view->segments, 0), 24 * 0.02, 0.003);
  for (const SecondarySegment& s : view->segments)
    if (s.cut == 1) {
      EXPECT_NEAR(s.start[1], 2 * 0.02, 1e-7);
      EXPECT_NEAR(s.end[1], 2 * 0.02, 1e-7);
    }
  // Nothing casts or receives without shadows turned on.
  EXPECT_TRUE(view->shadow_rects.empty());
}

TEST(SecondaryLayers, HidesSeenLinesBehindANearerSurface) {
  struct Case {
    const char* what;
    float line_y;
    double visible_ft;  // of the 6 ft line, within a few cells
  };
  for (const Case& c : {Case{"far behind the wall", 6, 0}, Case{"just behind it", 2.02f, 6},
                        Case{"in front of it", 1, 6}}) {
    Scene scene;
    // A wall at y = 2 over x in [−9, 9], z in [−1, 8], with no edges of its own.
    scene.wall(1, 2, -9, 9, -1, 8, {});
    // A line from x = −3 to 3 at z = 3, drawn as the edge of a thin quad.
    scene.wall(2, c.line_y, -3, 3, 3, 3.0001f, {{0, 1}});
    const auto view = read(SectionRecords{}, scene.model, &scene.edges);
    ASSERT_TRUE(view);
    EXPECT_NEAR(length_of(view->segments, 0) / 0.02, c.visible_ft, 0.1) << c.what;
  }
  // A line running out from behind the wall is cut where the wall ends.
  Scene scene;
  scene.wall(1, 2, -9, 0, -1, 8, {});
  scene.wall(2, 6, -6, 6, 3, 3.0001f, {{0, 1}});
  const auto view = read(SectionRecords{}, scene.model, &scene.edges);
  ASSERT_TRUE(view);
  EXPECT_NEAR(length_of(view->segments, 0) / 0.02, 6, 0.1);
  for (const SecondarySegment& s : view->segments) EXPECT_GE(s.start[0], -0.1 * 0.02);
}

TEST(SecondaryLayers, LeavesOutHiddenElementsAndModelsTurnedOff) {
  Scene scene;
  scene.wall(1, 5, -4, 4, 0, 4);
  scene.wall(2, 5, 5, 8, 0, 4);
  SectionRecords section;
  auto view = read(section, scene.model, &scene.edges);
  ASSERT_TRUE(view);
  const double both = length_of(view->segments, 0);
  view->visibility.hidden_elements.insert(2);
  refresh_secondary_layers(*view, scene.model, &scene.edges);
  EXPECT_NEAR(length_of(view->segments, 0), both - 14 * 0.02, 0.003);
  view->visibility.models_excluded = true;
  refresh_secondary_layers(*view, scene.model, &scene.edges);
  EXPECT_TRUE(view->segments.empty());
  EXPECT_TRUE(view->shadow_rects.empty());
}

TEST(SecondaryLayers, TurnsItsLinesAsTheViewportTurnsTheView) {
  struct Case {
    std::int64_t orientation;
    std::array<double, 2> end;  // of the cut line from x = 0 to 4 at z = 2
  };
  for (const Case& c : {Case{0, {4, 2}}, Case{1, {2, -4}}, Case{2, {-2, 4}}}) {
    Scene scene;
    scene.quad(1, {{{0, -1, 2}, {4, -1, 2}, {4, 1, 2}, {0, 1, 2}}}, {});
    SectionRecords section;
    set(section.viewport, "m_viewportOrientation", av::Int{c.orientation});
    const auto view = read(section, scene.model, &scene.edges);
    ASSERT_TRUE(view && view->segments.size() == 2) << c.orientation;
    // The two triangles each give half of the line; its far end is where
    // the x = 4 side lands.
    bool found = false;
    for (const SecondarySegment& s : view->segments)
      for (const auto& p : {s.start, s.end})
        found = found || (std::abs(p[0] - c.end[0] * 0.02) < 1e-7 &&
                          std::abs(p[1] - c.end[1] * 0.02) < 1e-7);
    EXPECT_TRUE(found) << c.orientation;
  }
}

TEST(SecondaryLayers, ShadowsFallUnderWhatTheSunLightsFromAbove) {
  Scene scene;
  // A back wall at y = 10 and a canopy jutting out from it at z = 6, x in
  // [−2, 2], y in [4, 10]; the sun straight above (altitude a right angle).
  scene.wall(1, 10, -9, 9, -1, 8, {});
  scene.quad(2, {{{-2, 4, 6}, {2, 4, 6}, {2, 10, 6}, {-2, 10, 6}}}, {});
  SectionRecords section;
  section.with_shadows(true, false);
  set(section.sun, "m_dAltitude", av::F64{1.5707963267948966});
  const auto view = read(section, scene.model, &scene.edges);
  ASSERT_TRUE(view && view->sun);
  ASSERT_FALSE(view->shadow_rects.empty());
  // Intensity 80: shade round(0.2 × 255) = 51, under the canopy only.
  for (const ShadowRect& r : view->shadow_rects) {
    EXPECT_EQ(r.shade, 51);
    EXPECT_GE(r.x0, -2.05f);
    EXPECT_LE(r.x1, 2.05f);
    EXPECT_LE(r.y1, 6.05f);
  }
  // A hidden canopy casts nothing.
  SecondaryView hidden = *view;
  hidden.visibility.hidden_elements.insert(2);
  refresh_secondary_layers(hidden, scene.model, &scene.edges);
  EXPECT_TRUE(hidden.shadow_rects.empty());
}

// ---- Orthographic 3D views.

// A 1:100 3D view seen from above (looking down −z), its origin at z = 2
// in the middle of the model's height, its crop off, landing at (1, 2) on
// the sheet.
struct ThreeDRecords : SectionRecords {
  ThreeDRecords() {
    set(view, "m_origin", xyz(3, 3, 2));
    set(view, "m_horzDir", xyz(1, 0, 0));
    set(view, "m_vertDir", xyz(0, 1, 0));
    set(view, "m_viewDir", xyz(0, 0, 1));
    set(view, "m_scale", av::F64{0.01});
    set(view, "m_backClipping", av::Int{-1});
    set(space, "m_orig", xyz(3, 3, 2));
    set(space, "m_basis", av::List{{xyz(1, 0, 0), xyz(0, 1, 0), xyz(0, 0, -1)}});
    set(space, "m_boundOffset",
        av::List{{pair(av::F64{100}, av::F64{-100}), pair(av::F64{100}, av::F64{-100}),
                  pair(av::F64{1000}, av::F64{0.1})}});
    set(space, "m_boundActive",
        av::List{{both(false, false), both(false, false), both(false, false)}});
  }
};

std::optional<SecondaryView> read_3d(const ThreeDRecords& view, const Model& model,
                                     const MeshEdgeLists* edges) {
  const auto records = view.records();
  const auto classes = section_classes();
  return read_axonometric_view({kView, kViewport, "{3D}"},
                               SecondaryContext{records, classes, model, edges});
}

// A wall standing 4 ft high over x in [x0, x1], y in [0, 1]: its top with
// its outline, and its front side, which has no edges of its own and
// which a plane through the view's origin at z = 2 would cut.
void box_wall(Scene& scene, ElementId id, float x0, float x1) {
  scene.quad(id, {{{x0, 0, 4}, {x1, 0, 4}, {x1, 1, 4}, {x0, 1, 4}}});
  scene.quad(id + 100, {{{x0, 0, 0}, {x1, 0, 0}, {x1, 0, 4}, {x0, 0, 4}}}, {});
}

TEST(AxonometricView, ShowsTheWholeModelWithItsCropOffAndCutsNothing) {
  Scene scene;
  box_wall(scene, 1, 0, 10);
  const auto view = read_3d(ThreeDRecords{}, scene.model, &scene.edges);
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->axonometric);
  // The extent of x in [0, 10], y in [0, 1] about its middle.
  EXPECT_EQ(view->bounds,
            (ViewBounds{-5, -0.5f, 0, 5, 0.5f, std::numeric_limits<float>::infinity()}));
  EXPECT_NEAR(view->origin[0], 5, 1e-9);
  EXPECT_NEAR(view->origin[1], 0.5, 1e-9);
  // Moved back above the wall's top, so that the plane through the old
  // origin at z = 2 cuts nothing.
  EXPECT_GT(view->origin[2], 4);
  EXPECT_EQ(length_of(view->segments, 1), 0);
  // The top's outline is seen, 22 ft round at 1:100.
  EXPECT_NEAR(length_of(view->segments, 0), 22 * 0.01, 0.003);
  EXPECT_EQ(view->centre, (std::array<double, 2>{1, 2}));
}

TEST(AxonometricView, KeepsOnlyWhatItsSectionBoxHolds) {
  struct Case {
    const char* what;
    std::array<double, 3> lo, hi;  // of a box along the model's axes
    double seen_ft;                // of the top's outline, the box's cut included
    std::size_t shown;             // of the model's two walls
  };
  for (const Case& c : {
           Case{"the first four feet", {-1, -1, -1}, {4, 2, 5}, 4 + 4 + 1 + 1, 1},
           Case{"all of it", {-1, -1, -1}, {30, 2, 5}, 22 + 12, 2},
           Case{"none of it", {40, 40, 40}, {41, 41, 41}, 0, 0},
       }) {
    Scene scene;
    box_wall(scene, 1, 0, 10);
    box_wall(scene, 2, 20, 25);
    scene.model.views_3d.push_back({});
    View3DDef& saved = scene.model.views_3d.back();
    saved.id = kView;
    saved.section_box_active = true;
    saved.section_box = SavedSectionBox{{0, 0, 0}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, c.lo, c.hi};
    const auto view = read_3d(ThreeDRecords{}, scene.model, &scene.edges);
    if (c.shown == 0) {
      EXPECT_FALSE(view) << c.what;
      continue;
    }
    ASSERT_TRUE(view) << c.what;
    EXPECT_NEAR(length_of(view->segments, 0), c.seen_ft * 0.01, 0.004) << c.what;
    EXPECT_EQ(length_of(view->segments, 1), 0) << c.what;
    for (const SecondarySegment& s : view->segments)
      for (const auto& p : {s.start, s.end})
        EXPECT_LE(p[0] / 0.01 + view->origin[0], c.hi[0] + 0.05) << c.what;
  }
  // The box switched off shows everything again.
  Scene scene;
  box_wall(scene, 1, 0, 10);
  scene.model.views_3d.push_back({});
  scene.model.views_3d.back().id = kView;
  scene.model.views_3d.back().section_box =
      SavedSectionBox{{0, 0, 0}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {-1, -1, -1}, {4, 2, 5}};
  const auto view = read_3d(ThreeDRecords{}, scene.model, &scene.edges);
  ASSERT_TRUE(view);
  EXPECT_NEAR(length_of(view->segments, 0), 22 * 0.01, 0.003);
}

TEST(AxonometricView, TakesItsCropWhenOnAndLeavesOutWhatItCannotDraw) {
  Scene scene;
  box_wall(scene, 1, 0, 10);
  ThreeDRecords cropped;
  set(cropped.space, "m_boundOffset",
      av::List{{pair(av::F64{2}, av::F64{-2}), pair(av::F64{3}, av::F64{-3}),
                pair(av::F64{1000}, av::F64{0.1})}});
  set(cropped.space, "m_boundActive",
      av::List{{both(true, true), both(true, true), both(false, false)}});
  const auto view = read_3d(cropped, scene.model, &scene.edges);
  ASSERT_TRUE(view);
  // The crop about the view's origin at (3, 3): x in [1, 5] of the top's
  // ten feet, its far side at y = 1 inside, the near one at 0 too.
  EXPECT_EQ(view->bounds, (ViewBounds{-2, -3, 0, 2, 3, std::numeric_limits<float>::infinity()}));
  EXPECT_NEAR(length_of(view->segments, 0), (4 + 4 + 0) * 0.01, 0.003);

  struct Case {
    const char* what;
    std::function<void(ThreeDRecords&, Model&)> change;
  };
  const std::vector<Case> cases{
      {"a projection of another kind",
       [](ThreeDRecords& r, Model&) { set(r.viewer, "m_projMethodType", av::Int{3}); }},
      {"a crop open on one side",
       [](ThreeDRecords& r, Model&) {
         set(r.space, "m_boundActive",
             av::List{{both(true, false), both(true, true), both(false, false)}});
       }},
      {"nothing to show", [](ThreeDRecords&, Model& m) { m.elements.clear(); }},
      {"a model of bounds not finite",
       [](ThreeDRecords&, Model& m) {
         for (auto& [id, element] : m.elements) element.lo[0] = std::nan("");
       }},
  };
  for (const Case& c : cases) {
    Scene changed;
    box_wall(changed, 1, 0, 10);
    ThreeDRecords records;
    c.change(records, changed.model);
    EXPECT_FALSE(read_3d(records, changed.model, &changed.edges)) << c.what;
  }
}

// ---- Perspective 3D views (cameras).

// A camera whose eye stands at (0, −10, 2) looking north (+y) at a target
// 20 ft away, its projection plane 0.1 ft out and its frame ±0.05 there
// (the half angle's tangent ½), its near clip 1 ft out, printing the
// frame 0.2 ft wide: the view's x and y are true size at the target and
// 1 : 100 there.
struct CameraRecords : SectionRecords {
  CameraRecords() {
    set(view, "m_origin", xyz(0, -10, 2));
    set(view, "m_horzDir", xyz(1, 0, 0));
    set(view, "m_vertDir", xyz(0, 0, 1));
    set(view, "m_viewDir", xyz(0, -1, 0));
    set(view, "m_scale", av::F64{2});
    set(view, "m_backClipping", av::Int{-1});
    set(viewer, "m_projMethodType", av::Int{2});
    set(viewer, "m_projDist", av::F64{0.1});
    set(viewer, "m_targetPos", xyz(0, 10, 2));
    set(space, "m_orig", xyz(0, -10, 2));
    set(space, "m_basis", av::List{{xyz(1, 0, 0), xyz(0, 0, 1), xyz(0, 1, 0)}});
    set(space, "m_boundOffset",
        av::List{{pair(av::F64{0.05}, av::F64{-0.05}), pair(av::F64{0.05}, av::F64{-0.05}),
                  pair(av::F64{1000}, av::F64{1})}});
    set(space, "m_boundActive", av::List{{both(true, true), both(true, true), both(false, false)}});
  }
};

TEST(CameraView, SeesInPerspectiveFromItsEyeTrueSizeAtItsTarget) {
  struct Case {
    const char* what;
    float wall_y;    // of an 8 × 4 ft wall x in [−4, 4], z in [0, 4]
    double seen_ft;  // its outline, in view feet
    bool near_wall;  // a wider wall without edges 10 ft from the eye
  };
  for (const Case& c : {Case{"at the target", 10, 24, false}, Case{"twice as far", 30, 12, false},
                        Case{"behind a nearer wall", 10, 0, true}}) {
    Scene scene;
    scene.wall(1, c.wall_y, -4, 4, 0, 4);
    if (c.near_wall) scene.wall(2, 0, -9, 9, -5, 9, {});
    const auto records = CameraRecords{}.records();
    const auto classes = section_classes();
    const auto view =
        read_axonometric_view({kView, kViewport, "Камера 1"},
                              SecondaryContext{records, classes, scene.model, &scene.edges});
    ASSERT_TRUE(view && view->perspective) << c.what;
    EXPECT_EQ(view->bounds,
              (ViewBounds{-10, -10, 0, 10, 10, std::numeric_limits<float>::infinity()}))
        << c.what;
    EXPECT_DOUBLE_EQ(view->scale, 0.01) << c.what;
    EXPECT_DOUBLE_EQ(view->perspective->reference, 20) << c.what;
    EXPECT_DOUBLE_EQ(view->perspective->near, 1) << c.what;
    EXPECT_NEAR(length_of(view->segments, 0), c.seen_ft * 0.01, 0.004) << c.what;
    EXPECT_EQ(length_of(view->segments, 1), 0) << c.what;
    // The wall's top at z = 4, 2 ft over the eye, lands 2 ft up at the
    // target and 1 ft up twice as far.
    if (c.seen_ft > 0) {
      const double top = 2 * 20 / (c.wall_y + 10) * 0.01;
      bool found = false;
      for (const SecondarySegment& s : view->segments)
        found = found || (std::abs(s.start[1] - top) < 2e-4 && std::abs(s.end[1] - top) < 2e-4);
      EXPECT_TRUE(found) << c.what;
    }
  }
}

TEST(CameraView, ClipsWhatComesNearerThanItsClip) {
  Scene scene;
  // A slab 2 ft under the eye running from behind it (y = −30) to 40 ft
  // ahead (y = 30), x in [−1, 1], outlined.
  scene.quad(1, {{{-1, -30, 0}, {1, -30, 0}, {1, 30, 0}, {-1, 30, 0}}});
  const auto records = CameraRecords{}.records();
  const auto classes = section_classes();
  const auto view =
      read_axonometric_view({kView, kViewport, "Камера 1"},
                            SecondaryContext{records, classes, scene.model, &scene.edges});
  ASSERT_TRUE(view && view->perspective);
  ASSERT_FALSE(view->segments.empty());
  const ViewBounds& b = view->bounds;
  for (const SecondarySegment& s : view->segments)
    for (const auto& p : {s.start, s.end}) {
      ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]));
      EXPECT_GE(p[0], b.x_min * view->scale - 1e-6);
      EXPECT_LE(p[0], b.x_max * view->scale + 1e-6);
      EXPECT_GE(p[1], b.y_min * view->scale - 1e-6);
      EXPECT_LE(p[1], b.y_max * view->scale + 1e-6);
    }
  // The far edge, 40 ft out: 1 ft wide and 1 ft under the middle at the
  // target's scale. The clip's own cut draws nothing.
  double far_edge = 0;
  for (const SecondarySegment& s : view->segments)
    if (std::abs(s.start[1] + 0.01) < 2e-4 && std::abs(s.end[1] + 0.01) < 2e-4)
      far_edge += std::abs(s.end[0] - s.start[0]);
  EXPECT_NEAR(far_edge, 0.01, 2e-4);
}

// A camera whose far clip the view sets 25 ft out: a wall 20 ft out is
// seen, one 30 ft out beside it is not, and a slab running on to 50 ft ends on the
// paper where 25 ft lands. The far side left inactive, or back clipping
// turned off, keeps everything.
TEST(CameraView, CutsWhatLiesBeyondAFarClipTheViewSets) {
  struct Case {
    const char* what;
    bool far_active;
    std::int64_t back_clipping;
    bool clipped;
  };
  for (const Case& c :
       {Case{"far side active", true, -1, true}, Case{"far side inactive", false, -1, false},
        Case{"back clipping off", true, 0, false}}) {
    Scene scene;
    scene.wall(1, 10, -7, -3, 0, 4);
    scene.wall(2, 20, 6, 10, 0, 4);
    scene.quad(3, {{{-1, -5, 0}, {1, -5, 0}, {1, 40, 0}, {-1, 40, 0}}});
    CameraRecords camera;
    set(camera.view, "m_backClipping", av::Int{c.back_clipping});
    set(camera.space, "m_boundOffset",
        av::List{{pair(av::F64{0.05}, av::F64{-0.05}), pair(av::F64{0.05}, av::F64{-0.05}),
                  pair(av::F64{25}, av::F64{1})}});
    set(camera.space, "m_boundActive",
        av::List{{both(true, true), both(true, true), both(c.far_active, false)}});
    const auto records = camera.records();
    const auto classes = section_classes();
    const auto view =
        read_axonometric_view({kView, kViewport, "Камера 1"},
                              SecondaryContext{records, classes, scene.model, &scene.edges});
    ASSERT_TRUE(view && view->perspective) << c.what;
    EXPECT_EQ(std::isfinite(view->perspective->far), c.clipped) << c.what;
    // The far wall's top, 2 ft over the eye 30 ft out, lands 4/3 ft up;
    // the slab's far edge, 2 ft under it 50 ft out, 0.8 ft down.
    double far_top = 0, highest_slab = -1;
    for (const SecondarySegment& s : view->segments) {
      if (std::abs(s.start[1] - 0.04 / 3) < 2e-4 && std::abs(s.end[1] - 0.04 / 3) < 2e-4)
        far_top += std::abs(s.end[0] - s.start[0]);
      if (s.start[1] < 0 && s.end[1] < 0)
        highest_slab = std::max({highest_slab, s.start[1], s.end[1]});
    }
    EXPECT_NEAR(far_top, c.clipped ? 0 : 4 * 20.0 / 30 * 0.01, 2e-4) << c.what;
    // 25 ft out, 2 ft under the eye: 1.6 ft down at the target.
    EXPECT_NEAR(highest_slab, (c.clipped ? -1.6 : -0.8) * 0.01, 2e-4) << c.what;
  }
}

// Shadows a camera's settings ask for, cast about its eye: a canopy 1 ft
// over a floor, x in [−1, 1] and 19 to 21 ft out, throws its shadow onto
// the floor where the eye sees that floor, straight under it with the sun
// overhead and 1 ft to the left with the sun low on the right.
TEST(CameraView, CastsShadowsAboutItsEyeWhereItsPaperShowsThem) {
  struct Case {
    const char* what;
    double azimuth, altitude;
    double x0, x1;  // of the shadow on the floor, model feet
  };
  for (const Case& c :
       {Case{"the sun overhead", 0, std::numbers::pi / 2, -1, 1},
        Case{"the sun low on the right", std::numbers::pi / 2, std::numbers::pi / 4, -2, 0}}) {
    Scene scene;
    scene.quad(1, {{{-9, 0, 0}, {9, 0, 0}, {9, 30, 0}, {-9, 30, 0}}}, {});
    scene.quad(2, {{{-1, 9, 1}, {1, 9, 1}, {1, 11, 1}, {-1, 11, 1}}}, {});
    CameraRecords camera;
    camera.with_shadows(true, false);
    set(camera.sun, "m_dAzimuth", av::F64{c.azimuth});
    set(camera.sun, "m_dAltitude", av::F64{c.altitude});
    const auto records = camera.records();
    const auto classes = section_classes();
    const auto view =
        read_axonometric_view({kView, kViewport, "Камера 1"},
                              SecondaryContext{records, classes, scene.model, &scene.edges});
    ASSERT_TRUE(view && view->sun) << c.what;
    EXPECT_EQ(view->labels.front(), "cast shadows (sampled opaque model geometry)") << c.what;
    ASSERT_FALSE(view->shadow_rects.empty()) << c.what;
    // The floor 19 to 21 ft out, 2 ft under the eye, seen at the target's
    // size: x times 20/d, y from −40/19 to −40/21. Its area there is
    // 800 (1/19² − 1/21²) square feet.
    const float slack = 0.05f;
    double area = 0;
    for (const ShadowRect& r : view->shadow_rects) {
      EXPECT_EQ(r.shade, 51) << c.what;
      EXPECT_GE(r.x0, c.x0 * 20 / 19 - slack) << c.what;
      EXPECT_LE(r.x1, c.x1 * 20 / 19 + slack) << c.what;
      EXPECT_GE(r.y0, -40.0 / 19 - slack) << c.what;
      EXPECT_LE(r.y1, -40.0 / 21 + slack) << c.what;
      area += (r.x1 - r.x0) * (r.y1 - r.y0);
    }
    EXPECT_NEAR(area, 800 * (1.0 / (19 * 19) - 1.0 / (21 * 21)), 0.04) << c.what;
  }
}

// A camera's ambient shadows darken the crease where a wall stands on a
// floor, found from distances to its eye; the floor alone, receding, is
// not darkened.
TEST(CameraView, DarkensCreasesByTheirDistanceFromTheEye) {
  for (const bool wall : {true, false}) {
    Scene scene;
    scene.quad(1, {{{-9, 0, 0}, {9, 0, 0}, {9, 30, 0}, {-9, 30, 0}}}, {});
    if (wall) scene.wall(2, 10, -4, 4, 0, 4, {});
    CameraRecords camera;
    camera.with_shadows(false, true);
    const auto records = camera.records();
    const auto classes = section_classes();
    const auto view =
        read_axonometric_view({kView, kViewport, "Камера 1"},
                              SecondaryContext{records, classes, scene.model, &scene.edges});
    ASSERT_TRUE(view && view->ambient) << wall;
    EXPECT_EQ(view->labels.front(), "ambient shadows (screen-space approximation)");
    EXPECT_EQ(view->shadow_rects.empty(), !wall);
    // Within a metre of the wall's foot, 20 ft out, 2 ft under the eye:
    // x within 4 ft (and a metre) of the middle, y near −2 at the target.
    for (const ShadowRect& r : view->shadow_rects) {
      EXPECT_GE(r.x0, -(4 + 3.3) * 20 / 16.7) << wall;
      EXPECT_LE(r.x1, (4 + 3.3) * 20 / 16.7) << wall;
      EXPECT_GE(r.y0, -40 / 16.7) << wall;
      EXPECT_LE(r.y1, -2 + 3.3 + 0.05) << wall;
    }
  }
}

// Across a floor receding from near the eye to far off, a depth taken as
// falling evenly over the paper would put its far part much deeper than it
// lies; a line a little under the floor out there must stay hidden.
TEST(CameraView, HidesWhatLiesUnderAFloorRecedingFromTheEye) {
  struct Case {
    const char* what;
    float z;         // of a 1 ft line 30 ft out, the floor at z = 0
    double seen_ft;  // of it, in view feet at the target
  };
  for (const Case& c : {Case{"over the floor", 0.1f, 1 * 20.0 / 30}, Case{"under it", -0.1f, 0}}) {
    Scene scene;
    scene.quad(1, {{{-9, -9.5f, 0}, {9, -9.5f, 0}, {9, 60, 0}, {-9, 60, 0}}}, {});
    scene.wall(2, 20, -0.5, 0.5, c.z, c.z + 0.0001f, {{0, 1}});
    const auto records = CameraRecords{}.records();
    const auto classes = section_classes();
    const auto view =
        read_axonometric_view({kView, kViewport, "Камера 1"},
                              SecondaryContext{records, classes, scene.model, &scene.edges});
    ASSERT_TRUE(view) << c.what;
    EXPECT_NEAR(length_of(view->segments, 0), c.seen_ft * 0.01, 5e-4) << c.what;
  }
}

TEST(CameraView, LeavesOutCamerasItCannotPlace) {
  struct Case {
    const char* what;
    std::function<void(CameraRecords&, Model&)> change;
  };
  const std::vector<Case> cases{
      {"no projection plane",
       [](CameraRecords& r, Model&) { set(r.viewer, "m_projDist", av::F64{0}); }},
      {"no target", [](CameraRecords& r, Model&) { set(r.viewer, "m_targetPos", av::Str{""}); }},
      {"the target behind the eye",
       [](CameraRecords& r, Model&) { set(r.viewer, "m_targetPos", xyz(0, -20, 2)); }},
      {"the crop box away from the eye",
       [](CameraRecords& r, Model&) { set(r.space, "m_orig", xyz(0, 0, 2)); }},
      {"a crop open on one side",
       [](CameraRecords& r, Model&) {
         set(r.space, "m_boundActive",
             av::List{{both(true, false), both(true, true), both(false, false)}});
       }},
      {"everything nearer than the clip",
       [](CameraRecords&, Model& m) {
         for (auto& [id, element] : m.elements) element.lo[1] = element.hi[1] = -9.5;
       }},
      {"nothing to show", [](CameraRecords&, Model& m) { m.elements.clear(); }},
      {"a far clip nearer than its near one",
       [](CameraRecords& r, Model&) {
         set(r.space, "m_boundOffset",
             av::List{{pair(av::F64{0.05}, av::F64{-0.05}), pair(av::F64{0.05}, av::F64{-0.05}),
                       pair(av::F64{0.5}, av::F64{1})}});
         set(r.space, "m_boundActive",
             av::List{{both(true, true), both(true, true), both(true, false)}});
       }},
      {"everything beyond the far clip",
       [](CameraRecords& r, Model&) {
         set(r.space, "m_boundOffset",
             av::List{{pair(av::F64{0.05}, av::F64{-0.05}), pair(av::F64{0.05}, av::F64{-0.05}),
                       pair(av::F64{15}, av::F64{1})}});
         set(r.space, "m_boundActive",
             av::List{{both(true, true), both(true, true), both(true, false)}});
       }},
  };
  for (const Case& c : cases) {
    Scene scene;
    scene.wall(1, 10, -4, 4, 0, 4);
    CameraRecords camera;
    c.change(camera, scene.model);
    const auto records = camera.records();
    const auto classes = section_classes();
    EXPECT_FALSE(
        read_axonometric_view({kView, kViewport, "Камера 1"},
                              SecondaryContext{records, classes, scene.model, &scene.edges}))
        << c.what;
  }
}

}  // namespace
}  // namespace dorvek::native_sheet
