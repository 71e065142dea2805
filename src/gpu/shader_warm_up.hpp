#pragma once

// The 3D view's shaders compiled once, early, on a thread and in an OpenGL
// context of their own, while the window starts and the first model loads.
// A software rasteriser (Mesa's llvmpipe) compiles each shader variant at
// its first draw, for a hundred milliseconds and more, on the thread that
// draws; it keeps what it compiled in its on-disk shader cache, which every
// context of the machine reads. So the window's own context later finds the
// variants compiled and its first pictures stay short. Where there is no
// headless context (no EGL) or no cache, nothing is gained and nothing lost.

#include <atomic>
#include <thread>

namespace dorvek {

class ShaderWarmUp {
 public:
  // Starts the thread.
  ShaderWarmUp();
  // Waits for it: the warm-up draws a few small pictures and ends.
  ~ShaderWarmUp();
  ShaderWarmUp(const ShaderWarmUp&) = delete;
  ShaderWarmUp& operator=(const ShaderWarmUp&) = delete;

  // True once every pass was drawn (false also when it could not run).
  bool finished() const { return finished_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

}  // namespace dorvek
