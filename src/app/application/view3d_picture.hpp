#pragma once

// The 3D view's picture inside the window: keeps the GPU scene current,
// renders the view offscreen when anything that shows changed and hands the
// picture to the interface as a texture of the window's own context.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>

#include "src/view3d/scene_input.hpp"
#include "src/view3d/view3d.hpp"
#include "src/view3d/view3d_state.hpp"

namespace dorvek {

struct View3dGpu;

class View3dPicture {
 public:
  View3dPicture();
  ~View3dPicture();
  View3dPicture(const View3dPicture&) = delete;
  View3dPicture& operator=(const View3dPicture&) = delete;

  // Needs the window's OpenGL 4.5 context current. Returns the texture to
  // draw (0 when there is none, with the reason in `error()`).
  unsigned texture_for(View3dState& state, const View3d& view, const SceneModel& model,
                       const std::set<std::int64_t>& selection,
                       const std::unordered_set<std::int64_t>& hidden, std::uint32_t width,
                       std::uint32_t height);
  const std::string& error() const;
  // Scene builds and picture read-backs so far (a frame that changes nothing
  // costs neither).
  std::uint64_t scene_builds() const;
  std::uint64_t pictures() const { return pictures_; }
  // Releases the GPU objects; the context they were made in must be current.
  void release();

 private:
  struct FrameKey;
  std::unique_ptr<View3dGpu> gpu_;
  std::unique_ptr<FrameKey> last_;
  unsigned texture_ = 0;
  std::uint32_t width_ = 0, height_ = 0;
  std::uint64_t pictures_ = 0;
  const SceneModel* model_seen_ = nullptr;
};

}  // namespace dorvek
