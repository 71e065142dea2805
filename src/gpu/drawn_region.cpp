/*
 * Finds the pixels a scene can draw into, in two steps. placed_bounds folds the box corners of the
 * placed meshes into one scene box, and drawn_region projects that box's corners and takes their
 * extent on the picture. Both work on boxes, so the result may be larger than what is drawn, and
 * an unknown box gives the whole picture.
 */
#include "src/gpu/drawn_region.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/vec4.hpp>

#include "src/view3d/scene3d.hpp"

namespace dorvek {

std::optional<SceneBounds> placed_bounds(const Scene3d& scene) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  SceneBounds out{{kInf, kInf, kInf}, {-kInf, -kInf, -kInf}};
  bool any = false;
  for (std::size_t m = 0; m < scene.meshes.size(); ++m) {
    const SceneMesh& mesh = scene.meshes[m];
    if (mesh.instance_count == 0) continue;
    // The mesh's own box, then its eight corners through each placement.
    std::array<float, 3> lo{kInf, kInf, kInf}, hi{-kInf, -kInf, -kInf};
    const std::uint32_t count = scene.mesh_vertex_count(m);
    for (std::uint32_t v = 0; v < count; ++v) {
      const float* p = scene.vertices[mesh.vertex_start + v].pos;
      for (int a = 0; a < 3; ++a) {
        // A NaN or infinity drops only its own axis; the vertex's other coordinates still widen
        // the box.
        if (!std::isfinite(p[a])) continue;
        lo[a] = std::min(lo[a], p[a]);
        hi[a] = std::max(hi[a], p[a]);
      }
    }
    // An axis with no finite value still has lo at +inf and hi at -inf, which would spoil the
    // corners, so the mesh is skipped. A mesh without vertices ends here too.
    if (!(lo[0] <= hi[0] && lo[1] <= hi[1] && lo[2] <= hi[2])) continue;
    const std::size_t end = std::min<std::size_t>(
        scene.instances.size(), std::size_t{mesh.instance_start} + mesh.instance_count);
    for (std::size_t i = mesh.instance_start; i < end; ++i) {
      const Instance& t = scene.instances[i];
      // The bits of c pick the corner: c = 5 takes the high x, the low y and the high z.
      for (int c = 0; c < 8; ++c) {
        const float x = (c & 1) ? hi[0] : lo[0], y = (c & 2) ? hi[1] : lo[1],
                    z = (c & 4) ? hi[2] : lo[2];
        for (int a = 0; a < 3; ++a) {
          const float w = t.x[a] * x + t.y[a] * y + t.z[a] * z + t.origin[a];
          if (!std::isfinite(w)) continue;
          out.min[a] = std::min(out.min[a], w);
          out.max[a] = std::max(out.max[a], w);
          any = true;
        }
      }
    }
  }
  // One finite axis is enough to set any, so all three are checked as well.
  if (!any || !(out.min[0] <= out.max[0] && out.min[1] <= out.max[1] && out.min[2] <= out.max[2]))
    return std::nullopt;
  return out;
}

PixelRect drawn_region(const std::optional<SceneBounds>& bounds, const glm::mat4& view_proj,
                       std::uint32_t width, std::uint32_t height, std::int32_t margin) {
  const auto w = static_cast<std::int32_t>(width), h = static_cast<std::int32_t>(height);
  const PixelRect whole{0, 0, w, h};
  if (!bounds) return whole;
  float x0 = std::numeric_limits<float>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
  for (int c = 0; c < 8; ++c) {
    const glm::vec4 p{(c & 1) ? bounds->max[0] : bounds->min[0],
                      (c & 2) ? bounds->max[1] : bounds->min[1],
                      (c & 4) ? bounds->max[2] : bounds->min[2], 1.0f};
    const glm::vec4 q = view_proj * p;
    // A corner near or behind the eye projects anywhere: keep everything.
    if (!(q.w > 1e-6f) || !std::isfinite(q.x) || !std::isfinite(q.y)) return whole;
    const float sx = (q.x / q.w * 0.5f + 0.5f) * static_cast<float>(w);
    const float sy = (q.y / q.w * 0.5f + 0.5f) * static_cast<float>(h);
    x0 = std::min(x0, sx), x1 = std::max(x1, sx);
    y0 = std::min(y0, sy), y1 = std::max(y1, sy);
  }
  // Clamped while still a float, because converting a value outside the integer's range is
  // undefined.
  const auto clamp_to = [](float v, std::int32_t hi) {
    return static_cast<std::int32_t>(std::clamp(v, 0.0f, static_cast<float>(hi)));
  };
  // With a width of 200, clip x from -0.5 to 0.5 gives 50 to 150, and a margin of 2 makes it 48 to
  // 152.
  const std::int32_t left = clamp_to(std::floor(x0) - static_cast<float>(margin), w);
  const std::int32_t right = clamp_to(std::ceil(x1) + static_cast<float>(margin), w);
  const std::int32_t bottom = clamp_to(std::floor(y0) - static_cast<float>(margin), h);
  const std::int32_t top = clamp_to(std::ceil(y1) + static_cast<float>(margin), h);
  // A box wholly off one side has both edges clamped to the same border.
  if (right <= left || top <= bottom) return {0, 0, 0, 0};
  return {left, bottom, right - left, top - bottom};
}

}  // namespace dorvek
