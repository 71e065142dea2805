#pragma once

// The 3D view's shaders compiled once, early, on a thread and in an OpenGL
// context of their own, while the window starts and the first model loads.
// A software rasteriser (Mesa's llvmpipe) compiles each shader variant at
// its first draw, for a hundred milliseconds and more, on the thread that
// draws; it keeps what it compiled in its on-disk shader cache, which every
// context of the machine reads. So the window's own context later finds the
// variants compiled and its first pictures stay short. Where there is no
// headless context (no EGL) or no cache, nothing is gained and nothing lost.
//
// The passes wait for `start_passes`: until then the thread only makes its
// context (the rasteriser's start, once per process). Compiled beside the
// window's first frame, they held that frame's own first interface draw up
// from about 20 ms to 114-152 ms; the window calls it once its first frame
// is shown. While the passes run, a canvas preparation elsewhere in the
// process waits for them (`shader_warm_up_under_way`) rather than compile the
// same variants in its own frame; `on_finished` then wakes its window.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace dorvek {

class ShaderWarmUp {
 public:
  // Starts the thread; `on_finished` runs on it once it ends (from any
  // thread's point of view: the window's frame request).
  explicit ShaderWarmUp(std::function<void()> on_finished = {});
  // Waits for the passes under way (the warm-up draws a few small pictures
  // and ends); passes never started are not started any more (a window that
  // never showed a frame).
  ~ShaderWarmUp();
  ShaderWarmUp(const ShaderWarmUp&) = delete;
  ShaderWarmUp& operator=(const ShaderWarmUp&) = delete;

  // True once every pass was drawn (false also when it could not run).
  bool finished() const { return finished_.load(std::memory_order_acquire); }

  // Lets the passes begin; callable more than once, from any thread.
  void start_passes();

 private:
  std::atomic<bool> finished_{false};
  std::mutex mutex_;
  std::condition_variable released_;
  bool passes_allowed_ = false;
  bool abandoned_ = false;
  std::function<void()> on_finished_;
  std::thread thread_;
};

// True while a warm-up of this process has yet to end (its passes not yet
// drawn, or not yet allowed to start).
bool shader_warm_up_under_way();

}  // namespace dorvek
