/*
 * Opens a hidden GLFW window for its OpenGL context, runs Dear ImGui frames there and paints them
 * into a framebuffer of the requested size. A picture goes from the interface callback through the
 * toolkit's draw data into that framebuffer, and from there into an RgbaImage that can be pasted,
 * saved, loaded or compared. The GL context, the toolkit's context and the framebuffer are shared
 * by successive calls, so hover and press state carries over from one frame to the next. The image
 * functions at the end need neither context.
 */
#include "src/ui/offscreen_frame.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui_impl_opengl3.h>
#include <png.h>

#include "src/ui/interface_fonts.hpp"
#include "src/ui/repeated_frame_filter.hpp"
#include "src/ui/shown_texture_changes.hpp"
#include "src/ui/solid_fills.hpp"

// The OpenGL 3.3 entry points the toolkit's renderer loads for itself; the
// few this file needs come through GLFW's loader.
#define GL_FRAMEBUFFER 0x8D40
#define GL_RENDERBUFFER 0x8D41
#define GL_COLOR_ATTACHMENT0 0x8CE0
#define GL_RGBA8 0x8058
#define GL_RGBA 0x1908
#define GL_UNSIGNED_BYTE 0x1401
#define GL_COLOR_BUFFER_BIT 0x00004000

namespace dorvek {

// Holds the hidden window, the framebuffer with its colour buffer, and the GL functions. The
// function pointers stay null until load_all has succeeded with the window's context current, so
// nothing here may be called before that.
struct OffscreenFrame::Gl {
  GLFWwindow* window = nullptr;
  unsigned framebuffer = 0, colour = 0;
  int width = 0, height = 0;
  void (*gen_framebuffers)(int, unsigned*) = nullptr;
  void (*bind_framebuffer)(unsigned, unsigned) = nullptr;
  void (*gen_renderbuffers)(int, unsigned*) = nullptr;
  void (*bind_renderbuffer)(unsigned, unsigned) = nullptr;
  void (*renderbuffer_storage)(unsigned, unsigned, int, int) = nullptr;
  void (*framebuffer_renderbuffer)(unsigned, unsigned, unsigned, unsigned) = nullptr;
  void (*delete_framebuffers)(int, const unsigned*) = nullptr;
  void (*delete_renderbuffers)(int, const unsigned*) = nullptr;
  void (*viewport)(int, int, int, int) = nullptr;
  void (*clear_color)(float, float, float, float) = nullptr;
  void (*clear)(unsigned) = nullptr;
  void (*read_pixels)(int, int, int, int, unsigned, unsigned, void*) = nullptr;
  void (*finish)() = nullptr;

  template <typename F>
  bool load(F& f, const char* name) {
    f = reinterpret_cast<F>(glfwGetProcAddress(name));
    return f != nullptr;
  }
  // Stops at the first name that does not resolve, leaving the later pointers null; on false none
  // of the table should be used.
  bool load_all() {
    return load(gen_framebuffers, "glGenFramebuffers") &&
           load(bind_framebuffer, "glBindFramebuffer") &&
           load(gen_renderbuffers, "glGenRenderbuffers") &&
           load(bind_renderbuffer, "glBindRenderbuffer") &&
           load(renderbuffer_storage, "glRenderbufferStorage") &&
           load(framebuffer_renderbuffer, "glFramebufferRenderbuffer") &&
           load(delete_framebuffers, "glDeleteFramebuffers") &&
           load(delete_renderbuffers, "glDeleteRenderbuffers") && load(viewport, "glViewport") &&
           load(clear_color, "glClearColor") && load(clear, "glClear") &&
           load(read_pixels, "glReadPixels") && load(finish, "glFinish");
  }
  // Recreates the framebuffer only when the size changes, so repeated frames of one size reuse it.
  // The old pair is deleted first, because the new names overwrite the only record of it; on the
  // first call there is none.
  void resize(int w, int h) {
    if (w == width && h == height) return;
    if (framebuffer) {
      delete_framebuffers(1, &framebuffer);
      delete_renderbuffers(1, &colour);
    }
    gen_framebuffers(1, &framebuffer);
    gen_renderbuffers(1, &colour);
    bind_renderbuffer(GL_RENDERBUFFER, colour);
    renderbuffer_storage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    bind_framebuffer(GL_FRAMEBUFFER, framebuffer);
    framebuffer_renderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    width = w;
    height = h;
  }
};

// Each step relies on the one before: loading GL functions needs a current context, and the
// toolkit's renderer needs both that context and the toolkit's own.
std::unique_ptr<OffscreenFrame> OffscreenFrame::create(std::string& error) {
  if (!std::getenv("DISPLAY")) {
    error = "no X display (DISPLAY is not set)";
    return nullptr;
  }
  if (!glfwInit()) {
    error = "the window system could not be initialised";
    return nullptr;
  }
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  // The constructor is private, so std::make_unique cannot reach it. From here on, an early return
  // runs the destructor on whatever has been set up so far.
  std::unique_ptr<OffscreenFrame> frame(new OffscreenFrame);
  frame->gl_ = std::make_unique<Gl>();
  Gl& gl = *frame->gl_;
  gl.window = glfwCreateWindow(64, 64, "offscreen", nullptr, nullptr);
  // With no window the destructor returns at once, so GLFW has to be terminated here; the later
  // failures leave that to the destructor.
  if (!gl.window) {
    error = "no OpenGL 3.3 context";
    glfwTerminate();
    return nullptr;
  }
  glfwMakeContextCurrent(gl.window);
  if (!gl.load_all()) {
    error = "OpenGL framebuffer functions are missing";
    return nullptr;
  }
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  // Without a settings file, window positions saved by an earlier run cannot alter the pictures.
  io.IniFilename = nullptr;
  ImGui::StyleColorsLight();
  // The full atlas at once: the pictures must not depend on the language
  // the process happened to start in.
  install_fonts(*io.Fonts);
  io.FontDefault = complete_fonts(*io.Fonts).proportional;
  if (!ImGui_ImplOpenGL3_Init("#version 330 core")) {
    error = "the OpenGL renderer of the interface could not be set up";
    return nullptr;
  }
  return frame;
}

// Tears down in reverse order: the renderer deletes its GL objects while the context still exists,
// then the window takes the context with it, framebuffer included. The toolkit's context is
// missing when loading the GL functions failed, hence the check.
OffscreenFrame::~OffscreenFrame() {
  if (!gl_ || !gl_->window) return;
  if (ImGui::GetCurrentContext()) {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext();
  }
  glfwDestroyWindow(gl_->window);
  glfwTerminate();
}

// The finish makes the call return only once the GPU is done, so a caller timing it measures the
// upload too.
void OffscreenFrame::upload_fonts() {
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  ImGui_ImplOpenGL3_CreateFontsTexture();
  gl_->finish();
}

void OffscreenFrame::draw(int width, int height, const std::function<void()>& ui,
                          const std::vector<PointerInput>& steps, bool canvas) {
  Gl& gl = *gl_;
  gl.resize(width, height);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
  io.DisplayFramebufferScale = ImVec2(1, 1);
  io.DeltaTime = 1.0f / 60;
  // An empty step list still has to give a picture, so it becomes one frame with the pointer far
  // outside and the button up.
  const std::vector<PointerInput> none{PointerInput{}};
  for (const PointerInput& step : steps.empty() ? none : steps) {
    io.MousePos = step.position;
    io.MouseDown[0] = step.left_down;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    if (canvas) {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(io.DisplaySize);
      // The border size is read when the window begins, so it is popped straight after and the
      // windows that `ui` opens keep the normal style.
      ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
      ImGui::Begin("##canvas", nullptr,
                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
      ImGui::PopStyleVar();
    }
    ui();
    if (canvas) ImGui::End();
    ImGui::Render();
    gl.bind_framebuffer(GL_FRAMEBUFFER, gl.framebuffer);
    gl.viewport(0, 0, width, height);
    gl.clear_color(245 / 255.0f, 247 / 255.0f, 250 / 255.0f, 1);
    // Each step starts from a cleared picture, so only the last one remains when the loop ends.
    gl.clear(GL_COLOR_BUFFER_BIT);
    render_interface_frame(*ImGui::GetDrawData());
  }
  gl.finish();
}

bool OffscreenFrame::draw_as_window(int width, int height, const std::function<void()>& ui,
                                    RepeatedFrameFilter& repeats) {
  Gl& gl = *gl_;
  gl.resize(width, height);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
  io.DisplayFramebufferScale = ImVec2(1, 1);
  io.DeltaTime = 1.0f / 60;
  io.MousePos = PointerInput{}.position;
  io.MouseDown[0] = false;
  ImGui_ImplOpenGL3_NewFrame();
  ImGui::NewFrame();
  ui();
  ImGui::Render();
  const FrameSurroundings now{
      .framebuffer_width = width,
      .framebuffer_height = height,
      .texture_changes = shown_texture_changes(),
      .damaged = false,
      .seconds = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
                     .count()};
  // The layout is already complete here, since the filter judges the finished draw data. Returning
  // false skips the clear as well as the painting, so the framebuffer is not touched by this
  // frame's drawing.
  if (!repeats.must_paint(*ImGui::GetDrawData(), now)) return false;
  gl.bind_framebuffer(GL_FRAMEBUFFER, gl.framebuffer);
  gl.viewport(0, 0, width, height);
  gl.clear_color(245 / 255.0f, 247 / 255.0f, 250 / 255.0f, 1);
  gl.clear(GL_COLOR_BUFFER_BIT);
  render_interface_frame(*ImGui::GetDrawData());
  gl.finish();
  return true;
}

RgbaImage OffscreenFrame::render(int width, int height, const std::function<void()>& ui,
                                 const std::vector<PointerInput>& steps, bool canvas) {
  draw(width, height, ui, steps, canvas);
  Gl& gl = *gl_;
  RgbaImage image{width, height, std::vector<unsigned char>(std::size_t(width) * height * 4)};
  // OpenGL returns the bottom row first, while RgbaImage starts at the top, so the rows are copied
  // in reverse: with a height of 3, row 0 comes from row 2. Four bytes per pixel also keep each
  // row a multiple of four, so the default pack alignment adds no padding.
  std::vector<unsigned char> bottom_up(image.pixels.size());
  gl.read_pixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
  const std::size_t row = std::size_t(width) * 4;
  for (int y = 0; y < height; ++y) {
    std::memcpy(&image.pixels[y * row], &bottom_up[(height - 1 - y) * row], row);
  }
  return image;
}

// Pixels falling outside the sheet are skipped one by one, so a part may overhang any edge: at x =
// -2 its first two columns are dropped and the third lands in column 0.
void blit(RgbaImage& sheet, const RgbaImage& part, int x, int y) {
  for (int row = 0; row < part.height; ++row) {
    const int sy = y + row;
    if (sy < 0 || sy >= sheet.height) continue;
    for (int col = 0; col < part.width; ++col) {
      const int sx = x + col;
      if (sx < 0 || sx >= sheet.width) continue;
      std::memcpy(&sheet.pixels[(std::size_t(sy) * sheet.width + sx) * 4],
                  &part.pixels[(std::size_t(row) * part.width + col) * 4], 4);
    }
  }
}

bool write_png(const std::string& path, const RgbaImage& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr) != 0;
}

bool read_png(const std::string& path, RgbaImage& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  // Reference pictures are small; anything huge is not one of ours.
  constexpr png_uint_32 kMaxSide = 8192;
  if (png.width > kMaxSide || png.height > kMaxSide) {
    // Beginning the read allocated libpng's state, which must be freed when stopping here;
    // finishing the read frees it by itself, whether it succeeds or fails.
    png_image_free(&png);
    return false;
  }
  // The format must be set before the size is computed, because PNG_IMAGE_SIZE depends on it;
  // libpng then converts whatever the file holds to four channels.
  png.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) return false;
  image = {static_cast<int>(png.width), static_cast<int>(png.height), std::move(pixels)};
  return true;
}

// Pictures of unequal size return the defaults, the worst possible result. Alpha is ignored. For
// two pixels where one differs by 60 in red alone, the differing fraction is 1 / 2 = 0.5 and the
// mean is 60 / (2 * 3) = 10. Two empty pictures of the same size give zero for both.
ImageDifference compare_images(const RgbaImage& a, const RgbaImage& b) {
  ImageDifference d;
  if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) return d;
  d.same_size = true;
  std::size_t differing = 0;
  double total = 0;
  for (std::size_t i = 0; i < a.pixels.size(); i += 4) {
    int worst = 0;
    for (int c = 0; c < 3; ++c) {
      const int diff = std::abs(int(a.pixels[i + c]) - int(b.pixels[i + c]));
      worst = std::max(worst, diff);
      total += diff;
    }
    // A pixel counts once, by its worst channel, and a difference of exactly 48 is still
    // tolerated.
    if (worst > 48) ++differing;
  }
  const double pixels = static_cast<double>(a.pixels.size() / 4);
  d.differing_fraction = pixels ? differing / pixels : 0;
  d.mean_abs_difference = pixels ? total / (pixels * 3) : 0;
  return d;
}

}  // namespace dorvek
