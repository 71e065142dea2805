/*
 * Opens an EGL display, creates a desktop OpenGL 4.5 core context on it and binds that context
 * with no surface. Creation runs in the order EGL requires: display, initialisation, API choice,
 * config, context. The first step that fails ends it with a null pointer and a reason.
 */
#include "src/gpu/headless_gl.hpp"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

namespace dorvek {

std::unique_ptr<HeadlessGlContext> HeadlessGlContext::create(std::string& error) {
  EGLDisplay display = EGL_NO_DISPLAY;
  // Asking with no display queries the client extensions, which tell whether the surfaceless
  // platform call may be used at all. If it is absent or yields nothing, the default display is
  // tried.
  if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
    display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (display == EGL_NO_DISPLAY) {
    error = "no EGL display";
    return nullptr;
  }
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) {
    error = "EGL did not initialise";
    return nullptr;
  }
  // EGL creates OpenGL ES contexts unless told otherwise, so this has to come before
  // eglCreateContext.
  if (!eglBindAPI(EGL_OPENGL_API)) {
    error = "EGL offers no desktop OpenGL";
    eglTerminate(display);
    return nullptr;
  }
  const EGLint config_attribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  eglChooseConfig(display, config_attribs, &config, 1, &count);
  const EGLint context_attribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                    4,
                                    EGL_CONTEXT_MINOR_VERSION,
                                    5,
                                    EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                    EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                    EGL_NONE};
  // When no config matched, count is still 0 and the context is requested without one.
  EGLContext context = eglCreateContext(display, count > 0 ? config : EGL_NO_CONFIG_KHR,
                                        EGL_NO_CONTEXT, context_attribs);
  if (context == EGL_NO_CONTEXT) {
    error = "no OpenGL 4.5 core context";
    eglTerminate(display);
    return nullptr;
  }
  // The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<HeadlessGlContext> out(new HeadlessGlContext());
  out->display_ = display;
  out->context_ = context;
  out->make_current();
  return out;
}

HeadlessGlContext::~HeadlessGlContext() {
  // EGL puts off destroying a context that is still current, so it is released first. The calling
  // thread has no current context afterwards.
  eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(display_, context_);
  // The display stays initialised: every context of the process shares it.
}

// Currency is per thread. With no surface there is no default framebuffer to draw into, so drawing
// needs a framebuffer object.
void HeadlessGlContext::make_current() {
  eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
}

std::string HeadlessGlContext::renderer_name() const {
  // Without a current context glGetString returns null, which becomes an empty name.
  const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return name ? name : "";
}

}  // namespace dorvek
