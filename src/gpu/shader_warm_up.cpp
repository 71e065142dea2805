#include "src/gpu/shader_warm_up.hpp"

#include <string>

#include <spdlog/spdlog.h>

#include "src/gpu/canvas3d.hpp"
#include "src/gpu/headless_gl.hpp"

namespace dorvek {
namespace {

// The shader variants do not depend on the picture's size: a small one
// compiles them all at little cost.
constexpr float kWarmUpSide = 64;

}  // namespace

ShaderWarmUp::ShaderWarmUp()
    : thread_([this] {
        std::string error;
        const std::unique_ptr<HeadlessGlContext> context = HeadlessGlContext::create(error);
        if (!context) {
          spdlog::debug("no shader warm-up: {}", error);
          return;
        }
        context->make_current();
        bool drawn = false;
        {
          Canvas3d canvas;
          drawn = canvas.prepare({kWarmUpSide, kWarmUpSide}, 1.0f);
        }
        spdlog::debug("shader warm-up {}", drawn ? "drawn" : "had no renderer");
        finished_.store(drawn, std::memory_order_release);
      }) {}

ShaderWarmUp::~ShaderWarmUp() { thread_.join(); }

}  // namespace dorvek
