// A linked model's lines on the 3D picture: seen where nothing of the host
// lies in front of them, hidden behind the host's faces, cut by the section
// box as the host is, and drawn again when the lines change.

#include <algorithm>
#include <array>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "src/gpu/offscreen_render3d.hpp"
#include "src/view3d/camera_framing.hpp"
#include "src/view3d/linked_edges.hpp"
#include "src/view3d/test_models.hpp"

namespace dorvek {
namespace {

constexpr std::uint32_t kWidth = 320, kHeight = 200;

struct Counts {
  std::size_t inside = 0;   // changed pixels inside the host's outline
  std::size_t outside = 0;  // changed pixels on the white around it
};

// Where `with` differs from `without`, split by whether `without` shows the
// host there.
Counts changed(const Picture3d& without, const Picture3d& with) {
  Counts n;
  for (std::uint32_t y = 0; y < with.height; ++y)
    for (std::uint32_t x = 0; x < with.width; ++x) {
      const unsigned char* a = without.at(x, y);
      const unsigned char* b = with.at(x, y);
      if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) < 12) continue;
      if (without.is_white(x, y)) {
        ++n.outside;
        continue;
      }
      // The host's outline pixels are part covered (multisampled): what
      // lies behind shows through them by a sample or two.
      bool interior = x > 0 && y > 0 && x + 1 < with.width && y + 1 < with.height;
      for (int dy = -1; interior && dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) interior = interior && !without.is_white(x + dx, y + dy);
      if (interior) ++n.inside;
    }
  return n;
}

class LinkedLinesRender : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    auto g = test_models::boxes_geometry({{100, {0, 0, 0}, {10, 10, 10}, 1}});
    g->materials[1] = {200, 80, 60, 255};
    scene = OffscreenScene::create(scene_input_from_geometry(std::move(g)), error);
    if (!scene) GTEST_SKIP() << "no headless OpenGL 4.5: " << error;
    view.aspect = float(kWidth) / kHeight;
    view.visual_style = VisualStyle::Shaded;
    reset_camera_to_model(scene->state, view, scene->model);
    zoom_to_box(scene->state, view, scene->model.all_elements_box());
    const SceneBox box = scene->state.to_scene(scene->model.elements.at(100).box);
    centre = (box.min + box.max) * 0.5f;
    towards_eye = glm::normalize(view.eye() - centre);
    across = glm::normalize(glm::cross(towards_eye, glm::vec3(0, 0, 1)));
    radius = glm::length(box.max - box.min) * 0.5f;
  }
  // A line across the view through the box's centre, moved `along` the
  // direction to the eye: in front of the box when positive, behind it
  // when negative; long enough to run out past the box on both sides.
  void line_at(float along, std::uint64_t key) {
    const glm::vec3 mid = centre + towards_eye * along;
    const glm::vec3 a = mid - across * (3 * radius), b = mid + across * (3 * radius);
    const std::array<std::array<float, 3>, 2> ends{{{a.x, a.y, a.z}, {b.x, b.y, b.z}}};
    scene->context->make_current();
    scene->renderer->set_linked_lines(key, ends, kLinkedEdgeColour);
  }
  Picture3d picture() { return scene->render(view, kWidth, kHeight); }

  std::optional<OffscreenScene> scene;
  View3d view;
  glm::vec3 centre{}, towards_eye{}, across{};
  float radius = 0;
};

TEST_F(LinkedLinesRender, TheHostsFacesHideTheLinesBehindThem) {
  const Picture3d host = picture();
  line_at(radius + 1, 1);
  const Counts front = changed(host, picture());
  EXPECT_GT(front.inside, 20u) << "a line in front of the host crosses it";
  EXPECT_GT(front.outside, 20u);

  line_at(-(radius + 1), 2);
  const Counts behind = changed(host, picture());
  EXPECT_EQ(behind.inside, 0u) << "the host hides the line behind it";
  EXPECT_GT(behind.outside, 20u) << "and only where it covers the line";

  line_at(-(radius + 1), 2);  // the same key: nothing to upload, the same picture
  EXPECT_EQ(changed(host, picture()).inside, 0u);
  scene->context->make_current();
  scene->renderer->set_linked_lines(3, {}, kLinkedEdgeColour);
  const Counts none = changed(host, picture());
  EXPECT_EQ(none.inside + none.outside, 0u) << "no lines, the host's picture";
}

TEST_F(LinkedLinesRender, TheSectionBoxCutsTheLinesAsItCutsTheHost) {
  line_at(radius + 1, 1);
  const Picture3d uncut = picture();
  // A section box around the host alone: the line's ends past it go.
  const SceneBox host = scene->state.to_scene(scene->model.elements.at(100).box);
  SectionBox box;
  box.centre = (host.min + host.max) * 0.5f;
  box.min = host.min - box.centre - glm::vec3(0.5f);
  box.max = host.max - box.centre + glm::vec3(0.5f);
  view.section_box = box;
  const Picture3d cut = picture();
  // Grey, as no pixel of the red host is: the line, blended or not.
  const auto grey = [](const Picture3d& p) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < p.rgba.size(); i += 4)
      n += p.rgba[i] == p.rgba[i + 1] && p.rgba[i + 1] == p.rgba[i + 2] && p.rgba[i] < 230;
    return n;
  };
  const std::size_t uncut_grey = grey(uncut), cut_grey = grey(cut);
  EXPECT_GT(uncut_grey, 0u);
  EXPECT_LT(cut_grey, uncut_grey / 2) << "most of the line runs outside the box";
}

}  // namespace
}  // namespace dorvek
