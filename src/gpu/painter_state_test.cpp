// The 3D renderer and the plan-line renderer draw into their own pictures
// in the middle of the window's frame, between the painter's own drawing:
// every piece of OpenGL state the painter had set must be as it left it
// afterwards, and none of it may change the picture.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "src/gpu/gl_program.hpp"
#include "src/gpu/offscreen_render3d.hpp"
#include "src/gpu/plan_lines.hpp"
#include "src/view3d/camera_framing.hpp"
#include "src/view3d/test_models.hpp"

namespace dorvek {
namespace {

constexpr std::uint32_t kWidth = 160, kHeight = 100;

// The GL objects a painter would have bound: framebuffers, a program, a
// vertex array, a texture and a uniform buffer of its own.
struct PainterObjects {
  // colour[0] backs the draw framebuffer and colour[1] the read framebuffer; texture and buffer
  // are attached to neither and serve only as bindings to be checked.
  GLuint draw_fbo = 0, read_fbo = 0, colour[2] = {}, depth = 0, program = 0, vao = 0, texture = 0,
         buffer = 0;
  // Needs a current OpenGL 4.5 context. The glCreate and glNamed calls fill the objects without
  // binding them, so the bindings under test are made later, by the set functions of the state
  // items.
  PainterObjects() {
    glCreateTextures(GL_TEXTURE_2D, 2, colour);
    glCreateFramebuffers(1, &draw_fbo);
    glCreateFramebuffers(1, &read_fbo);
    for (int i = 0; i < 2; ++i) glTextureStorage2D(colour[i], 1, GL_RGBA8, 8, 8);
    glNamedFramebufferTexture(draw_fbo, GL_COLOR_ATTACHMENT0, colour[0], 0);
    // With stencil bits, so that its stencil reference is not clamped away.
    glCreateRenderbuffers(1, &depth);
    glNamedRenderbufferStorage(depth, GL_DEPTH24_STENCIL8, 8, 8);
    glNamedFramebufferRenderbuffer(draw_fbo, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    glNamedFramebufferTexture(read_fbo, GL_COLOR_ATTACHMENT0, colour[1], 0);
    std::string error;
    // It is linked because glUseProgram refuses a program that has not been linked successfully.
    program =
        link_gl_program("painter", "#version 450 core\nvoid main() { gl_Position = vec4(0); }",
                        "#version 450 core\nout vec4 c; void main() { c = vec4(1); }", error);
    glCreateVertexArrays(1, &vao);
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    glTextureStorage2D(texture, 1, GL_RGBA8, 4, 4);
    glCreateBuffers(1, &buffer);
    // 1024 bytes leave room for the range bound later, which covers bytes 256 to 767.
    glNamedBufferStorage(buffer, 1024, nullptr, 0);
  }
  // Must run while the context that made the objects is current. The program is taken out of use
  // first, since deleting the current program only marks it for deletion. Enables, masks and clear
  // values set by the items are not put back.
  ~PainterObjects() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glUseProgram(0);
    glBindVertexArray(0);
    glDeleteFramebuffers(1, &draw_fbo);
    glDeleteFramebuffers(1, &read_fbo);
    glDeleteTextures(2, colour);
    glDeleteRenderbuffers(1, &depth);
    glDeleteTextures(1, &texture);
    glDeleteProgram(program);
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &buffer);
  }
};

// Only for names that yield a single value: a query such as GL_VIEWPORT would write four integers
// over the one held here.
GLint integer(GLenum name) {
  GLint v = 0;
  glGetIntegerv(name, &v);
  return v;
}

// One piece of state: set puts the painter's value in place, kept asks OpenGL whether it still
// stands, and name identifies it in a failure message. kept runs several times in a test, so it
// must not disturb the state of the other items.
struct StateItem {
  std::string name;
  std::function<void()> set;
  std::function<bool()> kept;
};

// Everything set far from OpenGL's defaults, the way a GUI painter (or
// anything else drawing around the canvas) may leave it.
std::vector<StateItem> painter_state(const PainterObjects& o) {
  std::vector<StateItem> items;
  // Some of the functions refer to the caller's objects instead of holding copies, so the items
  // must not be called once those objects are gone.
  const auto add = [&](std::string name, std::function<void()> set, std::function<bool()> kept) {
    items.push_back({std::move(name), std::move(set), std::move(kept)});
  };
  add(
      "draw framebuffer", [&] { glBindFramebuffer(GL_DRAW_FRAMEBUFFER, o.draw_fbo); },
      [&] { return integer(GL_DRAW_FRAMEBUFFER_BINDING) == GLint(o.draw_fbo); });
  // A different object from the draw framebuffer, so that restoring both bindings from one saved
  // value is noticed.
  add(
      "read framebuffer", [&] { glBindFramebuffer(GL_READ_FRAMEBUFFER, o.read_fbo); },
      [&] { return integer(GL_READ_FRAMEBUFFER_BINDING) == GLint(o.read_fbo); });
  // Four different numbers, so that a swapped or half restored rectangle is noticed as well.
  add(
      "viewport", [] { glViewport(3, 4, 50, 60); },
      [] {
        GLint v[4];
        glGetIntegerv(GL_VIEWPORT, v);
        return v[0] == 3 && v[1] == 4 && v[2] == 50 && v[3] == 60;
      });
  add(
      "scissor rectangle",
      [] {
        // If a renderer left this test on, it could touch only 7 by 8 = 56 pixels of its picture,
        // which the picture comparison would show.
        glEnable(GL_SCISSOR_TEST);
        glScissor(5, 6, 7, 8);
      },
      [] {
        GLint v[4];
        glGetIntegerv(GL_SCISSOR_BOX, v);
        return glIsEnabled(GL_SCISSOR_TEST) && v[0] == 5 && v[1] == 6 && v[2] == 7 && v[3] == 8;
      });
  add(
      "blending",
      [] {
        glEnable(GL_BLEND);
        // Colour and alpha get different equations and factors, so restoring them with the calls
        // that set both alike would fail the check.
        glBlendEquationSeparate(GL_FUNC_REVERSE_SUBTRACT, GL_MAX);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
      },
      [] {
        return glIsEnabled(GL_BLEND) &&
               integer(GL_BLEND_EQUATION_RGB) == GL_FUNC_REVERSE_SUBTRACT &&
               integer(GL_BLEND_EQUATION_ALPHA) == GL_MAX &&
               integer(GL_BLEND_SRC_RGB) == GL_SRC_ALPHA &&
               integer(GL_BLEND_DST_RGB) == GL_ONE_MINUS_SRC_ALPHA &&
               integer(GL_BLEND_SRC_ALPHA) == GL_ONE && integer(GL_BLEND_DST_ALPHA) == GL_ZERO;
      });
  add(
      "depth test",
      [] {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_GREATER);
        // The depth mask also holds back glClear, so a renderer has to turn it on before clearing
        // its own depth buffer.
        glDepthMask(GL_FALSE);
      },
      [] {
        GLboolean mask = GL_TRUE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
        return glIsEnabled(GL_DEPTH_TEST) && integer(GL_DEPTH_FUNC) == GL_GREATER && !mask;
      });
  add(
      "stencil test",
      [] {
        glEnable(GL_STENCIL_TEST);
        // Every front value differs from its back counterpart, so state saved for one face and
        // restored to both is noticed. The write masks also limit stencil clears.
        glStencilFuncSeparate(GL_FRONT, GL_NEVER, 3, 0x0f);
        glStencilOpSeparate(GL_FRONT, GL_INCR, GL_DECR, GL_ZERO);
        glStencilMaskSeparate(GL_FRONT, 0x0c);
        glStencilFuncSeparate(GL_BACK, GL_GEQUAL, 5, 0x3f);
        glStencilOpSeparate(GL_BACK, GL_INVERT, GL_REPLACE, GL_INCR_WRAP);
        glStencilMaskSeparate(GL_BACK, 0x30);
      },
      [] {
        return glIsEnabled(GL_STENCIL_TEST) && integer(GL_STENCIL_FUNC) == GL_NEVER &&
               integer(GL_STENCIL_REF) == 3 && integer(GL_STENCIL_VALUE_MASK) == 0x0f &&
               integer(GL_STENCIL_FAIL) == GL_INCR &&
               integer(GL_STENCIL_PASS_DEPTH_FAIL) == GL_DECR &&
               integer(GL_STENCIL_PASS_DEPTH_PASS) == GL_ZERO &&
               integer(GL_STENCIL_WRITEMASK) == 0x0c &&
               integer(GL_STENCIL_BACK_FUNC) == GL_GEQUAL && integer(GL_STENCIL_BACK_REF) == 5 &&
               integer(GL_STENCIL_BACK_VALUE_MASK) == 0x3f &&
               integer(GL_STENCIL_BACK_FAIL) == GL_INVERT &&
               integer(GL_STENCIL_BACK_PASS_DEPTH_FAIL) == GL_REPLACE &&
               integer(GL_STENCIL_BACK_PASS_DEPTH_PASS) == GL_INCR_WRAP &&
               integer(GL_STENCIL_BACK_WRITEMASK) == 0x30;
      });
  add(
      "face culling",
      [] {
        glEnable(GL_CULL_FACE);
        // Culling both faces discards every triangle, so a renderer that kept this would lose its
        // filled faces.
        glCullFace(GL_FRONT_AND_BACK);
      },
      [] { return bool(glIsEnabled(GL_CULL_FACE)); });
  add(
      "polygon offset",
      [] {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(2, 3);
      },
      [] {
        GLfloat factor = 0, units = 0;
        glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
        glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
        return glIsEnabled(GL_POLYGON_OFFSET_FILL) && factor == 2 && units == 3;
      });
  // Green and alpha writes are off, for clears as well as for drawing, so a renderer that kept the
  // mask would change those channels in its picture.
  add(
      "colour mask", [] { glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE); },
      [] {
        GLboolean m[4];
        glGetBooleanv(GL_COLOR_WRITEMASK, m);
        return m[0] && !m[1] && m[2] && !m[3];
      });
  add(
      "clip control", [] { glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE); },
      [] {
        return integer(GL_CLIP_ORIGIN) == GL_UPPER_LEFT &&
               integer(GL_CLIP_DEPTH_MODE) == GL_ZERO_TO_ONE;
      });
  add(
      "clear values",
      [] {
        // These fractions are exact in binary floating point, so the check can compare with == and
        // needs no tolerance.
        glClearColor(0.25f, 0.5f, 0.75f, 0.5f);
        glClearDepth(0.5);
        glClearStencil(7);
      },
      [] {
        GLfloat c[4];
        GLdouble depth = 0;
        glGetFloatv(GL_COLOR_CLEAR_VALUE, c);
        glGetDoublev(GL_DEPTH_CLEAR_VALUE, &depth);
        return c[0] == 0.25f && c[1] == 0.5f && c[2] == 0.75f && c[3] == 0.5f && depth == 0.5 &&
               integer(GL_STENCIL_CLEAR_VALUE) == 7;
      });
  add(
      "program", [&] { glUseProgram(o.program); },
      [&] { return integer(GL_CURRENT_PROGRAM) == GLint(o.program); });
  add(
      "vertex array", [&] { glBindVertexArray(o.vao); },
      [&] { return integer(GL_VERTEX_ARRAY_BINDING) == GLint(o.vao); });
  add(
      "texture of unit 0 and the active unit",
      [&] {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, o.texture);
        // Unit 3 becomes active last because glBindTexture acts on the active unit, and the
        // texture belongs to unit 0.
        glActiveTexture(GL_TEXTURE3);
      },
      [&] {
        // The active unit is read before the switch to unit 0, which the binding query needs. Unit
        // 3 is then made active again, whatever was found, so the state is as the painter set it
        // for the next check.
        const bool active = integer(GL_ACTIVE_TEXTURE) == GL_TEXTURE3;
        glActiveTexture(GL_TEXTURE0);
        const bool bound = integer(GL_TEXTURE_BINDING_2D) == GLint(o.texture);
        glActiveTexture(GL_TEXTURE3);
        return active && bound;
      });
  add(
      "uniform buffers",
      [&] {
        glBindBufferRange(GL_UNIFORM_BUFFER, 0, o.buffer, 256, 512);
        glBindBufferBase(GL_UNIFORM_BUFFER, 1, 0);
        // Comes last because the two indexed calls above also change the general binding point;
        // the second of them leaves it at 0.
        glBindBuffer(GL_UNIFORM_BUFFER, o.buffer);
      },
      [&] {
        // b1 starts at -1 so that a query that wrote nothing is not mistaken for an empty binding,
        // which reads as 0.
        GLint b0 = 0, b1 = -1;
        GLint64 start = 0, size = 0;
        glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 0, &b0);
        glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 1, &b1);
        glGetInteger64i_v(GL_UNIFORM_BUFFER_START, 0, &start);
        glGetInteger64i_v(GL_UNIFORM_BUFFER_SIZE, 0, &size);
        return b0 == GLint(o.buffer) && start == 256 && size == 512 && b1 == 0 &&
               integer(GL_UNIFORM_BUFFER_BINDING) == GLint(o.buffer);
      });
  return items;
}

// Pictures of unequal size count as differing in every byte of the larger one, so the result is 0
// only for equal buffers.
std::size_t differing_bytes(const Picture3d& a, const Picture3d& b) {
  if (a.rgba.size() != b.rgba.size()) return std::max(a.rgba.size(), b.rgba.size());
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.rgba.size(); ++i) n += a.rgba[i] != b.rgba[i];
  return n;
}

// Returns names instead of a flag, so that a failed comparison with the empty list prints which
// state was lost.
std::vector<std::string> changed(const std::vector<StateItem>& items) {
  std::vector<std::string> out;
  for (const StateItem& item : items)
    if (!item.kept()) out.push_back(item.name);
  return out;
}

// Takes reference pictures under default state, sets the whole painter state once, then draws the
// same pictures again. After each drawing it checks the state first and the pixels afterwards.
TEST(PainterState, TheRenderersHandEveryPieceBackAndIgnoreIt) {
  // A wall cut by a section box, so that the pass also draws the caps
  // through the stencil.
  std::string error;
  auto s =
      OffscreenScene::create(scene_input_from_geometry(test_models::boxes_geometry(
                                 {{1, {0, 0, 0}, {10, 1, 4}, 1}, {2, {2, 3, 0}, {4, 5, 2}, 2}})),
                             error);
  ASSERT_TRUE(s) << "no headless OpenGL 4.5: " << error;
  View3d view;
  view.aspect = float(kWidth) / kHeight;
  view.yaw = 0.3f;
  view.pitch = 0.3f;
  zoom_to_fit(s->state, view, s->model);
  SectionBox box;
  box.centre = glm::vec3(0, 0, 2);
  box.min = glm::vec3(-6, -4, -3);
  box.max = glm::vec3(0, 4, 3);
  view.section_box = box;
  View3d other = view;
  other.yaw += 0.5f;
  // The pictures of a context with OpenGL's defaults.
  const Picture3d plain = s->render(view, kWidth, kHeight);
  PictureRequest single;
  single.single_sample = true;
  // Both single-sampled pictures use these same parameters and go straight to the renderer, so
  // they are compared with each other and not with the multisampled one.
  const Frame3dParams params = view.frame_params(view.aspect);
  s->renderer->render(kWidth, kHeight, params, single);
  Picture3d plain_single;
  s->renderer->read_picture(plain_single.rgba, plain_single.width, plain_single.height);
  // Otherwise the next request for the first view could be answered from the cache, without the
  // drawing that the test is about.
  s->render(other, kWidth, kHeight);  // a different cached frame

  auto lines = create_gl_plan_line_renderer({}, error);
  ASSERT_TRUE(lines) << error;
  const std::vector<LineIn> plan{{{-30, 0}, {30, 0}, 0xff000000u, 1.0f, 0},
                                 {{0, -20}, {0, 20}, 0xff0000ffu, 2.0f, 0}};
  lines->upload(0, 0, plan, 0);
  const PlanLineView plan_view{0, 0, 1.0, 1.0f};
  ASSERT_NE(lines->render(80, 60, plan_view), PictureStatus::NoPicture);
  Picture3d plan_plain;
  lines->read_picture(plan_plain.rgba, plan_plain.width, plan_plain.height);

  {
    // Declared before the items that refer to it, and destroyed at the end of this block while the
    // context is still current.
    PainterObjects objects;
    const std::vector<StateItem> items = painter_state(objects);
    for (const StateItem& item : items) item.set();
    // Shows that the values took hold before any renderer runs, so that a later failure can be put
    // down to the renderer.
    ASSERT_EQ(changed(items), std::vector<std::string>{}) << "the test's own state did not hold";

    const Picture3d shown = s->render(view, kWidth, kHeight);
    EXPECT_EQ(changed(items), std::vector<std::string>{}) << "after a multisampled picture";
    EXPECT_EQ(differing_bytes(shown, plain), 0u) << "the painter's state changed the picture";

    // The state is not set again between pictures, so an item lost in an earlier step is reported
    // in the later checks too.
    s->renderer->render(kWidth, kHeight, params, single);
    EXPECT_EQ(changed(items), std::vector<std::string>{}) << "after a single-sampled picture";
    Picture3d shown_single;
    s->renderer->read_picture(shown_single.rgba, shown_single.width, shown_single.height);
    EXPECT_EQ(differing_bytes(shown_single, plain_single), 0u);

    // The plan view has not changed since its reference picture, so the cached frame is dropped to
    // force a new drawing.
    lines->drop_cached_frame();
    lines->render(80, 60, plan_view);
    EXPECT_EQ(changed(items), std::vector<std::string>{}) << "after a plan picture";
    Picture3d plan_shown;
    lines->read_picture(plan_shown.rgba, plan_shown.width, plan_shown.height);
    EXPECT_EQ(differing_bytes(plan_shown, plan_plain), 0u)
        << "the painter's state changed the plan";
  }
  // The plan renderer was created in the scene's context, so it is destroyed with that context
  // current and before the scene goes.
  s->context->make_current();
  lines.reset();
}

}  // namespace
}  // namespace dorvek
