#pragma once

// An OpenGL 4.5 core context without any window or display server, through
// EGL's surfaceless platform (Mesa): what the render tests, the offscreen
// helper and the benchmarks draw with.

#include <memory>
#include <string>

namespace dorvek {

class HeadlessGlContext {
 public:
  // Empty, with the reason in `error`, when EGL or a 4.5 context is missing.
  static std::unique_ptr<HeadlessGlContext> create(std::string& error);
  ~HeadlessGlContext();
  HeadlessGlContext(const HeadlessGlContext&) = delete;
  HeadlessGlContext& operator=(const HeadlessGlContext&) = delete;

  void make_current();
  std::string renderer_name() const;

 private:
  HeadlessGlContext() = default;
  void* display_ = nullptr;
  void* context_ = nullptr;
};

}  // namespace dorvek
