#include "src/gpu/shader_warm_up.hpp"

#include <string>

#include "src/gpu/canvas3d.hpp"
#include "src/gpu/headless_gl.hpp"
#include "src/log/log.hpp"

namespace dorvek {
namespace {

// The shader variants do not depend on the picture's size: a small one
// compiles them all at little cost.
constexpr float kWarmUpSide = 64;

std::atomic<int> g_warm_ups_under_way{0};

// Counted before the thread starts, so that no preparation slips in between.
std::function<void()> counted_as_under_way(std::function<void()> on_finished) {
  g_warm_ups_under_way.fetch_add(1, std::memory_order_acq_rel);
  return on_finished;
}

}  // namespace

bool shader_warm_up_under_way() { return g_warm_ups_under_way.load(std::memory_order_acquire) > 0; }

ShaderWarmUp::ShaderWarmUp(std::function<void()> on_finished)
    : on_finished_(counted_as_under_way(std::move(on_finished))), thread_([this] {
        // However the thread ends, a waiting preparation may go on.
        struct Ended {
          ShaderWarmUp& warm_up;
          ~Ended() {
            g_warm_ups_under_way.fetch_sub(1, std::memory_order_acq_rel);
            if (warm_up.on_finished_) warm_up.on_finished_();
          }
        } ended{*this};
        std::string error;
        const std::unique_ptr<HeadlessGlContext> context = HeadlessGlContext::create(error);
        if (!context) {
          log_debug("no shader warm-up: {}", error);
          return;
        }
        context->make_current();
        {
          std::unique_lock lock(mutex_);
          released_.wait(lock, [this] { return passes_allowed_ || abandoned_; });
          if (!passes_allowed_) return;
        }
        bool drawn = false;
        {
          Canvas3d canvas;
          drawn = canvas.prepare({kWarmUpSide, kWarmUpSide}, 1.0f);
        }
        log_debug("shader warm-up {}", drawn ? "drawn" : "had no renderer");
        finished_.store(drawn, std::memory_order_release);
      }) {}

ShaderWarmUp::~ShaderWarmUp() {
  {
    const std::lock_guard lock(mutex_);
    abandoned_ = true;
  }
  released_.notify_all();
  thread_.join();
}

void ShaderWarmUp::start_passes() {
  {
    const std::lock_guard lock(mutex_);
    if (passes_allowed_) return;
    passes_allowed_ = true;
  }
  released_.notify_all();
}

}  // namespace dorvek
