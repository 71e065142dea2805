// The 3D view on the largest corpus project at 1500 × 920 on the machine's
// OpenGL (llvmpipe here): scene build and upload throughput, and the frame
// time of our render pass beside a minimal program that draws the same
// triangles with one glDrawElements per placed mesh and a flat shader.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <glm/gtc/type_ptr.hpp>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/corpus_graphics_model.hpp"
#include "src/gpu/canvas3d.hpp"
#include "src/gpu/headless_gl.hpp"
#include "src/gpu/renderer3d.hpp"
#include "src/view3d/camera_framing.hpp"
#include "src/view3d/scene3d.hpp"

namespace dorvek {
namespace {

// Both frame benchmarks and the canvas rectangle take their size from here, so ours and the peer
// fill the same number of pixels.
constexpr std::uint32_t kW = 1500, kH = 920;

// What the benchmarks share, built once. Members are destroyed in reverse order, so the context,
// declared first, outlives the rest. Benchmarks that move the camera work on copies of view, which
// keeps every run starting from the same picture.
struct Fixture {
  std::unique_ptr<HeadlessGlContext> context;
  SceneModel model;
  View3dState state;
  PlanEdgeCache edges;
  Scene3d scene;
  View3d view;
  std::string file;
};

// Builds on the first call and keeps the result for the whole run. A failure is kept too: the null
// pointer is stored, no later call tries again, and each benchmark here skips with an error.
Fixture* fixture() {
  static std::unique_ptr<Fixture> f = [] {
    auto out = std::make_unique<Fixture>();
    std::string error;
    out->context = HeadlessGlContext::create(error);
    if (!out->context) return std::unique_ptr<Fixture>();
    // The largest project file of the corpus.
    std::filesystem::path largest;
    // The comparison is strict, so of two files of equal size the earlier path stays. The
    // extension test is case-sensitive: a name ending in ".RVT" is passed over.
    for (const auto& path : quelmar::corpus::corpus_paths())
      if (path.extension() == ".rvt" && (largest.empty() || file_size(path) > file_size(largest)))
        largest = path;
    auto records = quelmar::testing::load_corpus_records(largest, 256 << 20);
    if (!records) return std::unique_ptr<Fixture>();
    out->file = largest.filename().string();
    // From here each step feeds on the ones before: the state and the edges come from the model,
    // and the scene from all three.
    out->model = scene_input_from_geometry(std::make_shared<quelmar::ModelGeometry>(
        quelmar::testing::meshed_graphics(*records, 1u << 20)));
    out->state = new_view3d_state_for_model(out->model);
    out->edges = plan_edges_for(*out->model.geometry);
    out->scene = build_scene3d(out->model, out->state, out->edges);
    // The cast comes before the division, which gives about 1.63; in whole numbers 1500 / 920
    // would be 1. The aspect is set first because the view goes into the camera reset on the next
    // line.
    out->view.aspect = float(kW) / kH;
    reset_camera_to_model(out->state, out->view, out->model);
    return out;
  }();
  return f.get();
}

void BM_SceneBuild(benchmark::State& st) {
  Fixture* f = fixture();
  if (!f) return st.SkipWithError("no corpus project or no OpenGL 4.5");
  for (auto _ : st) benchmark::DoNotOptimize(build_scene3d(f->model, f->state, f->edges));
  // Every round builds from the same inputs as the fixture's scene, so that scene's size stands
  // for the bytes of one round.
  st.SetBytesProcessed(std::int64_t(st.iterations()) * std::int64_t(f->scene.byte_size()));
  st.SetLabel(f->file + ", " + std::to_string(f->scene.indices.size() / 3) + " triangles");
}
BENCHMARK(BM_SceneBuild)->Unit(benchmark::kMillisecond);

void BM_SceneUpload(benchmark::State& st) {
  Fixture* f = fixture();
  if (!f) return st.SkipWithError("no corpus project or no OpenGL 4.5");
  std::string error;
  auto r = create_gl_renderer3d({}, error);
  for (auto _ : st) {
    // The renderer is made before the loop, so a round times the upload alone. glFinish waits
    // until OpenGL has carried it out; without it a round could end with the work still queued.
    r->upload(f->scene);
    glFinish();
  }
  st.SetBytesProcessed(std::int64_t(st.iterations()) * std::int64_t(r->stats().uploaded_bytes));
}
BENCHMARK(BM_SceneUpload)->Unit(benchmark::kMillisecond);

// Arg 0: four samples per pixel, the picture of a camera at rest; arg 1:
// single-sampled, as while the camera moves (what the peer draws).
void BM_FrameOurs(benchmark::State& st) {
  Fixture* f = fixture();
  if (!f) return st.SkipWithError("no corpus project or no OpenGL 4.5");
  std::string error;
  auto r = create_gl_renderer3d({}, error);
  r->upload(f->scene);
  View3d view = f->view;
  view.visual_style = VisualStyle::Shaded;
  PictureRequest request;
  request.single_sample = st.range(0) == 1;
  int step = 0;
  for (auto _ : st) {
    // The yaw alternates between -2.199 (odd steps) and -2.2 (even steps), so two neighbouring
    // frames always differ while the amount drawn stays nearly the same.
    view.yaw = -2.2f + 0.001f * float(++step % 2);  // a new camera every frame: no cached picture
    r->render(kW, kH, view.frame_params(view.aspect), request);
  }
  st.counters["draw_calls"] = r->stats().draw_calls;
  st.counters["samples"] = r->stats().picture_samples;
}
BENCHMARK(BM_FrameOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The canvas as the window drives it, one call per frame: idle frames
// (nothing changed: no rebuild, no flag upload, the cached picture) and
// frames of an Alt-drag orbit (input, camera, render single-sampled, as
// every picture of a moving camera is; `samples` says so).
void BM_CanvasFrame(benchmark::State& st) {
  Fixture* f = fixture();
  if (!f) return st.SkipWithError("no corpus project or no OpenGL 4.5");
  const bool orbit = st.range(0) == 1;
  Canvas3d canvas;
  View3dState state = f->state;
  View3d view = f->view;
  const ScreenRect rect{{0, 0}, {float(kW), float(kH)}};
  const std::set<std::int64_t> selection;
  const HiddenSet hidden;
  double time = 1;
  // One window frame: the pointer turns the events into input, then the canvas consumes it. Time
  // is simulated, 16 ms a call starting at 1.016, and doesn't depend on how long a frame really
  // takes.
  const auto frame = [&](std::vector<CanvasEvent> events) {
    const CanvasFrameInput in = canvas.pointer().frame(rect, time += 0.016, events);
    return canvas.frame(state, view, f->model, f->edges, selection, hidden, rect, in);
  };
  KeyModifiers alt;
  alt.alt = true;
  const auto event = [&](CanvasEvent::Kind k, glm::vec2 p) {
    CanvasEvent e;
    e.kind = k;
    e.position = p;
    e.modifiers = alt;
    return e;
  };
  // Untimed first frame, so that first-time work stays out of the loop. An orbit then presses once
  // and never releases, which leaves the drag held through every timed move.
  frame({});
  if (orbit) frame({event(CanvasEvent::Kind::Press, {700, 400})});
  float x = 700;
  for (auto _ : st) {
    if (orbit) {
      // Both steps are odd, so the parity flips each time: 700, 721, 702, 723, 704. Each pair of
      // frames drifts 2 pixels to the right, and no move repeats the position before it.
      x += (int(x) % 2 == 0) ? 21 : -19;  // back and forth, never resting
      benchmark::DoNotOptimize(frame({event(CanvasEvent::Kind::Move, {x, 400})}));
    } else {
      benchmark::DoNotOptimize(frame({}));
    }
  }
  // The canvas lives for one run of this function, and its counts include the untimed frames
  // before the loop.
  st.counters["scene_builds"] = double(canvas.gpu().scene_builds);
  st.counters["flag_uploads"] = double(canvas.stats().flag_uploads);
  st.counters["frames_drawn"] = double(canvas.renderer()->stats().frames_drawn);
  st.counters["samples"] = double(canvas.renderer()->stats().picture_samples);
}
BENCHMARK(BM_CanvasFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The peer: every placement drawn with its own glDrawElementsBaseVertex and
// a flat-colour shader, depth test on, into the same size of picture with
// the same number of samples as ours (arg 0: four, resolved into a
// one-sample picture as ours is; arg 1: one).
void BM_FrameMinimalPeer(benchmark::State& st) {
  Fixture* f = fixture();
  if (!f) return st.SkipWithError("no corpus project or no OpenGL 4.5");
  const char* vs = R"(#version 450 core
layout(location = 0) in vec3 pos;
uniform mat4 view_proj;
uniform mat4 placement;
void main() { gl_Position = view_proj * placement * vec4(pos, 1.0); })";
  const char* fs = R"(#version 450 core
out vec4 frag;
void main() { frag = vec4(0.7, 0.7, 0.7, 1.0); })";
  const auto shader = [](GLenum type, const char* src) {
    const GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    return s;
  };
  const GLuint prog = glCreateProgram();
  glAttachShader(prog, shader(GL_VERTEX_SHADER, vs));
  glAttachShader(prog, shader(GL_FRAGMENT_SHADER, fs));
  glLinkProgram(prog);
  const Scene3d& sc = f->scene;
  const bool multisampled = st.range(0) == 0;
  // The two msaa names stay 0 in the single-sampled case, and the clean-up tests them for that.
  GLuint vao = 0, vbo = 0, ibo = 0, fbo = 0, colour = 0, depth = 0, msaa_fbo = 0, msaa_colour = 0;
  glCreateVertexArrays(1, &vao);
  glCreateBuffers(1, &vbo);
  glNamedBufferStorage(vbo, sc.vertices.size() * sizeof(VertexIn), sc.vertices.data(), 0);
  glCreateBuffers(1, &ibo);
  glNamedBufferStorage(ibo, sc.indices.size() * 4, sc.indices.data(), 0);
  glEnableVertexArrayAttrib(vao, 0);
  // Three floats are read from offset 0 of each vertex with a stride of sizeof(VertexIn), so the
  // position must stay the first member of VertexIn.
  glVertexArrayAttribFormat(vao, 0, 3, GL_FLOAT, GL_FALSE, 0);
  glVertexArrayAttribBinding(vao, 0, 0);
  glVertexArrayVertexBuffer(vao, 0, vbo, 0, sizeof(VertexIn));
  glVertexArrayElementBuffer(vao, ibo);
  glCreateTextures(GL_TEXTURE_2D, 1, &colour);
  glTextureStorage2D(colour, 1, GL_RGBA8, kW, kH);
  glCreateRenderbuffers(1, &depth);
  glCreateFramebuffers(1, &fbo);
  glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, colour, 0);
  GLuint draw_fbo = fbo;
  // The depth buffer gets its storage here because its sample count must match the colour
  // attachment it is paired with. With four samples, fbo holds colour only and serves as the
  // resolve target.
  if (multisampled) {
    glCreateRenderbuffers(1, &msaa_colour);
    glNamedRenderbufferStorageMultisample(msaa_colour, 4, GL_RGBA8, kW, kH);
    glNamedRenderbufferStorageMultisample(depth, 4, GL_DEPTH24_STENCIL8, kW, kH);
    glCreateFramebuffers(1, &msaa_fbo);
    glNamedFramebufferRenderbuffer(msaa_fbo, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaa_colour);
    glNamedFramebufferRenderbuffer(msaa_fbo, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    draw_fbo = msaa_fbo;
  } else {
    glNamedRenderbufferStorage(depth, GL_DEPTH24_STENCIL8, kW, kH);
    glNamedFramebufferRenderbuffer(fbo, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
  }
  const GLint vp_loc = glGetUniformLocation(prog, "view_proj"),
              pl_loc = glGetUniformLocation(prog, "placement");
  View3d view = f->view;
  int step = 0;
  std::uint64_t draws = 0;
  for (auto _ : st) {
    // The same yaw sequence as in BM_FrameOurs, so both draw the same views.
    view.yaw = -2.2f + 0.001f * float(++step % 2);
    const glm::mat4 vp = view.view_projection(view.aspect);
    glBindFramebuffer(GL_FRAMEBUFFER, draw_fbo);
    glViewport(0, 0, kW, kH);
    // Clip depth runs from 0 to 1 here instead of OpenGL's default -1 to 1, and the view's
    // projection has to match. The state is set anew each frame, since the renderers of other
    // benchmarks use the same context.
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glUseProgram(prog);
    glBindVertexArray(vao);
    glUniformMatrix4fv(vp_loc, 1, GL_FALSE, glm::value_ptr(vp));
    draws = 0;
    for (const SceneMesh& m : sc.meshes) {
      // One call draws both index ranges, which relies on the second following the first directly
      // in the index buffer.
      const std::uint32_t count = m.index_count + m.clear_index_count;
      if (count == 0) continue;
      for (std::uint32_t i = 0; i < m.instance_count; ++i) {
        const Instance& in = sc.instances[m.instance_start + i];
        // glm takes columns: the three axes with w = 0, then the origin with w = 1, so the
        // translation applies to points.
        const glm::mat4 placement(glm::vec4(in.x[0], in.x[1], in.x[2], 0),
                                  glm::vec4(in.y[0], in.y[1], in.y[2], 0),
                                  glm::vec4(in.z[0], in.z[1], in.z[2], 0),
                                  glm::vec4(in.origin[0], in.origin[1], in.origin[2], 1));
        glUniformMatrix4fv(pl_loc, 1, GL_FALSE, glm::value_ptr(placement));
        // The offset is in bytes, four per index: index_start 10 gives 40. Indices count from the
        // mesh's own first vertex, and vertex_start is added to each: index 5 with vertex_start
        // 100 reads vertex 105.
        glDrawElementsBaseVertex(GL_TRIANGLES, count, GL_UNSIGNED_INT,
                                 reinterpret_cast<const void*>(std::uintptr_t{m.index_start} * 4),
                                 m.vertex_start);
        ++draws;
      }
    }
    // The resolve is part of the timed frame. Both rectangles must keep the same size, as OpenGL
    // requires when the source is multisampled.
    if (multisampled)
      glBlitNamedFramebuffer(msaa_fbo, fbo, 0, 0, kW, kH, 0, 0, kW, kH, GL_COLOR_BUFFER_BIT,
                             GL_NEAREST);
    glFinish();
  }
  st.counters["draw_calls"] = double(draws);
  st.counters["samples"] = multisampled ? 4 : 1;
  // The context outlives this function, which the benchmark library may call several times, so
  // objects left here would pile up.
  if (msaa_fbo) glDeleteFramebuffers(1, &msaa_fbo);
  if (msaa_colour) glDeleteRenderbuffers(1, &msaa_colour);
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &colour);
  glDeleteRenderbuffers(1, &depth);
  glDeleteBuffers(1, &vbo);
  glDeleteBuffers(1, &ibo);
  glDeleteVertexArrays(1, &vao);
  glDeleteProgram(prog);
}
BENCHMARK(BM_FrameMinimalPeer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dorvek
