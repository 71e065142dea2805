#include "src/ui/main_window.hpp"

#include <cstdio>
#include <string>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <spdlog/spdlog.h>

#include "src/ui/window_icon.hpp"
#include "src/ui/window_logging.hpp"

namespace dorvek {
namespace {

constexpr const char* kWindowTitle = "DORVEK 2026";
constexpr int kInitialWidth = 1500;
constexpr int kInitialHeight = 920;
constexpr int kMinimumWidth = 320;
constexpr int kMinimumHeight = 360;

std::string g_last_glfw_error;

void remember_glfw_error(int code, const char* description) {
  g_last_glfw_error =
      "GLFW error " + std::to_string(code) + ": " + (description ? description : "");
}

int fail(const std::string& what) {
  std::string text = what;
  if (!g_last_glfw_error.empty()) text += " (" + g_last_glfw_error + ")";
  std::fprintf(stderr, "Error: %s\n", text.c_str());
  return 1;
}

void set_icon(GLFWwindow* window) {
  std::vector<unsigned char> pixels = decode_window_icon(window_icon_zlib());
  if (pixels.empty()) {
    // A damaged icon costs the icon, never the window.
    glfwSetWindowIcon(window, 0, nullptr);
    return;
  }
  GLFWimage image{kWindowIconSide, kWindowIconSide, pixels.data()};
  glfwSetWindowIcon(window, 1, &image);
}

// Until the application object exists a frame is the empty work area.
void draw_frame(GLFWwindow* window) {
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  ImGui::NewFrame();
  ImGui::Render();
  int width = 0, height = 0;
  glfwGetFramebufferSize(window, &width, &height);
  glViewport(0, 0, width, height);
  glClearColor(245 / 255.0f, 247 / 255.0f, 250 / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  glfwSwapBuffers(window);
}

}  // namespace

int run_main_window(std::optional<std::filesystem::path> model_path) {
  setup_window_logging();
  glfwSetErrorCallback(remember_glfw_error);
  if (!glfwInit()) return fail("the window system could not be initialised");

  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  // The interface draws its own title bar and window buttons.
  glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
  glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
  // Sizes are logical points: scale them by the monitor's content scale.
  glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
  glfwWindowHintString(GLFW_X11_CLASS_NAME, "DORVEK");
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, "dorvek");

  GLFWwindow* window =
      glfwCreateWindow(kInitialWidth, kInitialHeight, kWindowTitle, nullptr, nullptr);
  if (!window) {
    glfwTerminate();
    return fail("the main window could not be created");
  }
  glfwSetWindowSizeLimits(window, kMinimumWidth, kMinimumHeight, GLFW_DONT_CARE, GLFW_DONT_CARE);
  set_icon(window);
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  // Nothing of the interface is saved yet; never drop an imgui.ini into
  // whatever folder the program was started from.
  ImGui::GetIO().IniFilename = nullptr;
  ImGui::StyleColorsLight();
  if (!ImGui_ImplGlfw_InitForOpenGL(window, true) || !ImGui_ImplOpenGL3_Init("#version 330 core")) {
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    return fail("the OpenGL 3.3 renderer could not be set up");
  }

  if (model_path) spdlog::info("model to open once the editor is ready: {}", model_path->string());

  while (!glfwWindowShouldClose(window)) {
    // Sleep until input arrives: an empty frame has nothing to animate.
    glfwWaitEventsTimeout(0.5);
    draw_frame(window);
  }

  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}

}  // namespace dorvek
