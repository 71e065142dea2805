// The picture checks on real files: every corpus file's graphics records
// meshed (as far as extraction reaches today), built into the 3D scene and
// drawn headless in the four visual styles. Lean: at most 4 MiB inflated
// and 1500 graphics records per file, a 160 × 100 picture.

#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>

#include <glm/matrix.hpp>
#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/corpus_graphics_model.hpp"
#include "src/gpu/offscreen_render3d.hpp"
#include "src/view3d/camera_framing.hpp"
#include "src/view3d/picking.hpp"

namespace dorvek {
namespace {

constexpr std::uint32_t kW = 160, kH = 100;

class Render3dCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(Render3dCorpus, PictureMatchesTheModel) {
  auto records =
      quelmar::testing::load_corpus_records(quelmar::corpus::corpus_file(GetParam()), 4 << 20);
  if (!records) GTEST_SKIP() << "records not readable: " << records.error().display();
  auto geometry =
      std::make_shared<quelmar::ModelGeometry>(quelmar::testing::meshed_graphics(*records, 1500));
  std::string error;
  auto s = OffscreenScene::create(scene_input_from_geometry(geometry), error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->scene.index_errors, 0u);
  EXPECT_EQ(s->renderer->stats().upload_errors, 0u);
  if (s->scene.indices.empty()) GTEST_SKIP() << "no triangles meshed yet";

  View3d view;
  view.aspect = float(kW) / kH;
  reset_camera_to_model(s->state, view, s->model);
  zoom_to_box(s->state, view, s->model.all_elements_box());
  const glm::mat4 P = view.view_projection(view.aspect);
  const ScreenRect rect{{0, 0}, {float(kW), float(kH)}};

  // The silhouette never leaves the projected element boxes.
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const auto& [id, e] : s->model.elements) {
    if (!box_is_usable(e.box)) continue;
    const SceneBox b = s->state.to_scene(e.box);
    for (unsigned bits = 0; bits < 8; ++bits)
      if (const auto q =
              project_to_rect(P, rect,
                              glm::vec3(bits & 1 ? b.max.x : b.min.x, bits & 2 ? b.max.y : b.min.y,
                                        bits & 4 ? b.max.z : b.min.z))) {
        x0 = std::min(x0, q->x), y0 = std::min(y0, q->y), x1 = std::max(x1, q->x),
        y1 = std::max(y1, q->y);
      }
  }
  std::size_t drawn_any = 0;
  for (const VisualStyle style : {VisualStyle::EdgesOnly, VisualStyle::HiddenLine,
                                  VisualStyle::Shaded, VisualStyle::ShadedWithEdges}) {
    view.visual_style = style;
    const Picture3d p = s->render(view, kW, kH);
    std::size_t drawn = 0, outside = 0;
    for (std::uint32_t y = 0; y < kH; ++y)
      for (std::uint32_t x = 0; x < kW; ++x)
        if (!p.is_white(x, y)) {
          ++drawn;
          if (x + 1 < x0 - 2 || x > x1 + 2 || y + 1 < y0 - 2 || y > y1 + 2) ++outside;
        }
    EXPECT_EQ(outside, 0u) << "style " << int(style);
    // A model a few pixels across (a symbol framed at the least distance)
    // may fall between pixel centres; anything larger shows.
    if (style != VisualStyle::HiddenLine) drawn_any += drawn;
  }

  // Text strokes and slivers may miss every pixel centre, but a model of
  // some size always shows in one of the styles.
  if (x1 - x0 >= 4 && y1 - y0 >= 4) {
    EXPECT_GT(drawn_any, 0u);
  }

  // The element the CPU pick finds under the picture's centre is the one the
  // GPU draws there: selecting it recolours that pixel, hiding it shows what
  // lies behind (or the background).
  view.visual_style = VisualStyle::Shaded;
  const Picture3d plain = s->render(view, kW, kH);
  const float cx = kW / 2 + 0.5f, cy = kH / 2 + 0.5f;
  const PickHit hit = pick(s->state, view, s->model, rect, cx, cy, {}, false, false);
  if (!hit.element) {
    std::cout << GetParam() << ": nothing under the centre\n";
    return;
  }
  // Coincident copies (the same surface in two elements) meet the ray at
  // the same distance; the GPU may draw either, so all of them are selected.
  std::unordered_set<std::int64_t> nearest;
  {
    const glm::mat4 inv = glm::inverse(P);
    const glm::vec2 ndc(2 * cx / kW - 1, 1 - 2 * cy / kH);
    const glm::vec4 n = inv * glm::vec4(ndc, 0.0f, 1.0f), m = inv * glm::vec4(ndc, 0.5f, 1.0f);
    const glm::vec3 o = glm::vec3(n) / n.w;
    const auto hits = ray_hits_in_scene(s->state, s->model, {}, o,
                                        normalize_or_zero(glm::vec3(m) / m.w - o), std::nullopt);
    for (const RayHit& h : hits)
      if (h.t <= hits.front().t * 1.001f + 1e-4f) nearest.insert(h.id);
  }
  s->set_flags(nearest, {});
  const Picture3d selected = s->render(view, kW, kH);
  s->set_flags({}, {*hit.element});
  const Picture3d hidden = s->render(view, kW, kH);
  s->set_flags({}, {});
  // Within a pixel of the centre: the CPU ray runs through the pixel centre,
  // the rasteriser samples the same point but rounds differently at edges.
  const auto changed_near_centre = [&](const Picture3d& a, const Picture3d& b) {
    for (std::uint32_t y = kH / 2 - 1; y <= kH / 2 + 1; ++y)
      for (std::uint32_t x = kW / 2 - 1; x <= kW / 2 + 1; ++x)
        if (std::memcmp(a.at(x, y), b.at(x, y), 3) != 0) return true;
    return false;
  };
  EXPECT_TRUE(changed_near_centre(plain, selected)) << "element " << *hit.element;
  // Hidden, it is neither drawn nor picked; with nothing behind it the
  // centre shows the background.
  const PickHit behind = pick(s->state, view, s->model, rect, cx, cy, {*hit.element}, false, false);
  EXPECT_NE(behind.element, hit.element);
  if (!behind.element) {
    EXPECT_TRUE(hidden.is_white(kW / 2, kH / 2)) << "element " << *hit.element;
  }
  std::cout << GetParam() << ": " << s->scene.meshes.size() << " meshes, "
            << s->scene.indices.size() / 3 << " triangles, centre element " << *hit.element << "\n";
}

INSTANTIATE_TEST_SUITE_P(Files, Render3dCorpus,
                         ::testing::ValuesIn(quelmar::corpus::corpus_files()),
                         [](const auto& info) {
                           return quelmar::corpus::test_name(info.index, info.param);
                         });

}  // namespace
}  // namespace dorvek
