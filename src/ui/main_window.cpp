#include "src/ui/main_window.hpp"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <GLFW/glfw3.h>
#include <fmt/ranges.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include "src/log/log.hpp"
#include "src/ui/drawn_text.hpp"
#include "src/ui/font_atlas_cache.hpp"
#include "src/ui/frame_damage.hpp"
#include "src/ui/frame_picture.hpp"
#include "src/ui/full_font_atlas_job.hpp"
#include "src/ui/glfw_window_commands.hpp"
#include "src/ui/interface_fonts.hpp"
#include "src/ui/interface_warm_up.hpp"
#include "src/ui/item_labels.hpp"
#include "src/ui/pointer_buttons.hpp"
#include "src/ui/region_texture.hpp"
#include "src/ui/repeated_frame_filter.hpp"
#include "src/ui/shown_texture_changes.hpp"
#include "src/ui/solid_fills.hpp"
#include "src/ui/window_icon.hpp"
#include "src/ui/window_logging.hpp"
#include "src/ui/x11_button_times.hpp"

namespace dorvek {
namespace {

constexpr const char* kWindowTitle = "DORVEK 2026";
constexpr int kInitialWidth = 1500;
constexpr int kInitialHeight = 920;
constexpr int kMinimumWidth = 320;
constexpr int kMinimumHeight = 360;
// Half the toolkit's caret blink period (1.2 s), so the caret changes on time.
constexpr double kCaretBlinkSeconds = 0.6;
// How many frames in a row may follow one that changed the picture: enough
// for the longest chain of one frame changing what only the next lays out,
// and a bound should some part of the layout change every frame.
constexpr int kMaxSettlingFrames = 8;

// Whether this frame saw a mouse button let go: a click acts on release,
// which the toolkit may see only in the frame after the wake-up (a press
// and release that arrive together are handed out as down, then up).
bool released_a_button() {
  const ImGuiIO& io = ImGui::GetIO();
  for (const bool released : io.MouseReleased)
    if (released) return true;
  return false;
}

std::string g_last_glfw_error;
// Set while the window's loop runs, so that a worker finishing after the
// window closed does not poke a terminated window system.
std::atomic<bool> g_window_running{false};

// Set by any input event the window system delivers: a frame whose events
// were read by the poll that follows a drawn frame (not by a wait) must still
// be followed by one more. Otherwise a press and release that both land while
// a slow frame draws (a loaded machine, a large model) leave the release to a
// frame that only the next input starts, and the click is lost.
bool g_input_arrived = false;

// The buttons' events as they came, for the toolkit one change a frame, and
// the pointer where the last cursor event left it (a button event carries no
// place of its own).
PointerButtons* g_buttons = nullptr;
X11ButtonTimes* g_button_times = nullptr;
std::optional<ImVec2> g_pointer_at;

void note_input(GLFWwindow*, int, int, int, int) { g_input_arrived = true; }
void note_button(GLFWwindow* window, int button, int action, int) {
  g_input_arrived = true;
  if (!g_buttons || (action != GLFW_PRESS && action != GLFW_RELEASE)) return;
  if (!g_pointer_at) {
    double x = 0, y = 0;
    glfwGetCursorPos(window, &x, &y);
    g_pointer_at = ImVec2(static_cast<float>(x), static_cast<float>(y));
  }
  const bool pressed = action == GLFW_PRESS;
  // The server's stamp where the event was seen waiting; else it came while
  // the loop waited for input, and now is when it came.
  const std::optional<double> stamped =
      g_button_times ? g_button_times->take(button, pressed) : std::nullopt;
  g_buttons->note({button, pressed, stamped.value_or(glfwGetTime()), *g_pointer_at});
}
void note_cursor(GLFWwindow*, double x, double y) {
  g_input_arrived = true;
  g_pointer_at = ImVec2(static_cast<float>(x), static_cast<float>(y));
}
void note_pointer(GLFWwindow*, double, double) { g_input_arrived = true; }
void note_char(GLFWwindow*, unsigned int) { g_input_arrived = true; }
void note_enter(GLFWwindow*, int) { g_input_arrived = true; }

// Set when the window system lost some of the window's picture (it was
// uncovered, mapped again): the next frame is painted even when its draw
// lists equal those of the picture that was lost.
bool g_picture_damaged = false;

void note_damage(GLFWwindow*) { g_picture_damaged = true; }

// The changes of a shown texture by its name, for FrameDamage.
std::uint64_t shown_texture_changes_of(ImTextureID texture) {
  return texture_changes_of(static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(texture)));
}

// Installed before the toolkit's backend, which keeps and calls them after
// its own handlers.
void listen_for_input(GLFWwindow* window) {
  glfwSetKeyCallback(window, note_input);
  glfwSetMouseButtonCallback(window, note_button);
  glfwSetCursorPosCallback(window, note_cursor);
  glfwSetScrollCallback(window, note_pointer);
  glfwSetCharCallback(window, note_char);
  glfwSetCursorEnterCallback(window, note_enter);
  glfwSetWindowRefreshCallback(window, note_damage);
}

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

// Builds the atlas as installed, or falls back to the toolkit's own font, and
// says what it took and which characters of the interface have no glyph.
void bake_fonts(const char* what, std::optional<Language> texts_of) {
  ImGuiIO& io = ImGui::GetIO();
  const auto started = std::chrono::steady_clock::now();
  if (!io.Fonts->Build()) {
    log_warn("the {} could not be built; using the toolkit's own", what);
    io.Fonts->Clear();
    io.FontDefault = io.Fonts->AddFontDefault();
    return;
  }
  log_info("{} baked in {} ms into a {} x {} atlas", what,
           std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 started)
               .count(),
           io.Fonts->TexWidth, io.Fonts->TexHeight);
  if (auto missing = uncovered_interface_characters(*io.FontDefault, texts_of); !missing.empty()) {
    log_warn("{} characters of the interface texts have no glyph in any font", missing.size());
  }
}

// The first frame's atlas: from the per-user cache when an earlier run baked
// the same one, else baked here and left in the cache for the next run.
void prepare_interface_fonts() {
  ImGuiIO& io = ImGui::GetIO();
  if (auto cached = load_cached_font_atlas(FontCoverage::Interface, *io.Fonts)) {
    adopt_interface_fonts(*cached);
    io.FontDefault = cached->proportional;
    log_info("interface fonts read from the cache into a {} x {} atlas", io.Fonts->TexWidth,
             io.Fonts->TexHeight);
    return;
  }
  const InstalledFonts& fonts = install_fonts(*io.Fonts);
  io.FontDefault = fonts.proportional;
  bake_fonts("interface fonts", current_language());
  if (io.FontDefault != fonts.proportional) return;  // the bake failed: nothing worth keeping
  if (auto error = store_font_atlas(FontCoverage::Interface, *io.Fonts, fonts))
    log_warn("the interface fonts could not be cached: {}", *error);
}

// Swaps in the full atlas the worker built: between two frames, so no frame
// mixes glyphs of two atlases. The context owns whichever atlas is current.
void adopt_full_atlas(FullFontAtlasJob::Result result) {
  if (!result.atlas) {
    log_warn("the full interface fonts could not be built; keeping the first frame's");
    return;
  }
  ImGuiIO& io = ImGui::GetIO();
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  ImFontAtlas* previous = io.Fonts;
  io.Fonts = result.atlas;
  io.FontDefault = result.fonts.proportional;
  adopt_full_fonts(result.fonts);
  IM_DELETE(previous);
  ImGui_ImplOpenGL3_CreateFontsTexture();
  // The new texture may well be given the old one's name.
  note_shown_texture_change();
  log_info("full interface fonts ({}) in a {} x {} atlas", fmt::join(result.fonts.loaded, ", "),
           io.Fonts->TexWidth, io.Fonts->TexHeight);
  if (auto missing = uncovered_interface_characters(*io.FontDefault); !missing.empty()) {
    log_warn("{} characters of the interface texts have no glyph in any font", missing.size());
  }
}

// Lays out a frame and paints and shows it, unless the window shows that
// very picture already; says whether it painted.
bool render_frame(GLFWwindow* window, GlfwWindowCommands& commands, const FrameUi& draw_ui,
                  RepeatedFrameFilter& repeats, FrameDamage& damage, FramePicture& picture,
                  PointerButtons& buttons, bool& in_parts) {
  in_parts = false;
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  ImGuiIO& io = ImGui::GetIO();
  // The buttons as their events say, not as the backend polled them.
  buttons.begin_frame(io);
  const bool left_held = io.MouseDown[ImGuiMouseButton_Left];
  commands.track_pointer();
  if (left_held && !io.MouseDown[ImGuiMouseButton_Left]) {
    log_debug("the left button is up though no release came");
    buttons.let_go(ImGuiMouseButton_Left);
  }
  ImGui::NewFrame();
  buttons.count_clicks(io);
  // At debug level only: the window checks see which presses the interface
  // took, and as which click of a series.
  for (int b = 0; b < 3; ++b)
    if (io.MouseClicked[b])
      log_debug("mouse button {} pressed: click {}", b, io.MouseClickedCount[b]);
  if (draw_ui) draw_ui(commands);
  ImGui::Render();
  record_drawn_text(*ImGui::GetDrawData(), *ImGui::GetIO().Fonts);
  record_item_labels();
  int width = 0, height = 0;
  glfwGetFramebufferSize(window, &width, &height);
  const FrameSurroundings now{
      .framebuffer_width = width,
      .framebuffer_height = height,
      .texture_changes = shown_texture_changes(),
      .damaged = std::exchange(g_picture_damaged, false),
      .seconds = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
                     .count()};
  ImDrawData& data = *ImGui::GetDrawData();
  const RepeatedFrameFilter::Paint paint = repeats.paint(data, now);
  if (paint == RepeatedFrameFilter::Paint::None) return false;
  const FrameParts parts = damage.parts(data, paint == RepeatedFrameFilter::Paint::Whole,
                                        unnamed_texture_changes(), shown_texture_changes_of);
  in_parts = picture.paint(window, data, width, height, parts,
                           ImVec4(245 / 255.0f, 247 / 255.0f, 250 / 255.0f, 1.0f));
  return true;
}

// One interface draw into the back buffer before the loop, never swapped
// (the first frame clears it): the driver builds the interface program's
// code for its pipeline state here rather than in the first frame.
void warm_up_interface_draw(GLFWwindow* window) {
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  ImGui::NewFrame();
  draw_interface_warm_up_shapes();
  ImGui::Render();
  int width = 0, height = 0;
  glfwGetFramebufferSize(window, &width, &height);
  glViewport(0, 0, width, height);
  render_interface_frame(*ImGui::GetDrawData());
  glFlush();
}

// DORVEK_FRAME_DELAY_FILE names a file that, while it holds a number of
// milliseconds (1 to 5000), makes every frame last that much longer, as on a
// loaded machine or with a large model: the window checks slow the frames
// around the inputs that slow frames must not break. Read each frame, so that
// a check changes it while the window runs.
std::optional<std::chrono::milliseconds> debug_frame_delay() {
  static const char* const path = std::getenv("DORVEK_FRAME_DELAY_FILE");
  if (!path || !*path) return std::nullopt;
  std::ifstream file(path);
  std::string text;
  if (!(file >> text)) return std::nullopt;
  int ms = 0;
  const auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
  if (error != std::errc() || at != text.data() + text.size() || ms < 1 || ms > 5000)
    return std::nullopt;
  return std::chrono::milliseconds(ms);
}

void on_drop(GLFWwindow* window, int count, const char** paths) {
  auto* commands = static_cast<GlfwWindowCommands*>(glfwGetWindowUserPointer(window));
  if (!commands) return;
  for (int i = 0; i < count; ++i)
    if (paths[i]) commands->add_dropped_path(std::filesystem::u8path(paths[i]));
}

// The 3D views need OpenGL 4.5 core; without it the window still opens on a
// 3.3 context and the views say that they cannot draw.
GLFWwindow* create_window(bool& gl45) {
  for (const bool want45 : {true, false}) {
    gl45 = want45;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, gl45 ? 4 : 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, gl45 ? 5 : 3);
    if (GLFWwindow* window =
            glfwCreateWindow(kInitialWidth, kInitialHeight, kWindowTitle, nullptr, nullptr)) {
      g_last_glfw_error.clear();
      return window;
    }
    log_info("no OpenGL {} context: {}", gl45 ? "4.5" : "3.3", g_last_glfw_error);
  }
  return nullptr;
}

}  // namespace

void request_main_window_frame() {
  if (g_window_running.load()) glfwPostEmptyEvent();
}

int run_main_window(FrameUi draw_ui, std::function<void()> on_close,
                    std::function<void()> after_frame) {
  setup_window_logging();
  glfwSetErrorCallback(remember_glfw_error);
  if (!glfwInit()) return fail("the window system could not be initialised");

  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  // The system's title bar and border stay until the interface says that it
  // draws its own title-bar drag and resize edges (keeps_system_decorations):
  // without them nobody could move, size or close the window.
  glfwWindowHint(GLFW_DECORATED, GLFW_TRUE);
  glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
  // Sizes are logical points: scale them by the monitor's content scale.
  glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
  glfwWindowHintString(GLFW_X11_CLASS_NAME, "DORVEK");
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, "dorvek");

  bool gl45 = false;
  GLFWwindow* window = create_window(gl45);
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
  prepare_interface_fonts();
  listen_for_input(window);
  if (!ImGui_ImplGlfw_InitForOpenGL(window, true) || !ImGui_ImplOpenGL3_Init("#version 330 core")) {
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    return fail("the OpenGL 3.3 renderer could not be set up");
  }
  // The interface's program and the font atlas's texture before the first
  // frame rather than in it: that frame also makes the application, starts
  // the command line's model and pays for the rasteriser's first draw.
  ImGui_ImplOpenGL3_CreateDeviceObjects();
  warm_up_interface_draw(window);

  // A part drawn into a texture hands the frame a picture, not its glyphs:
  // while the drawn texts are recorded every part stays triangles.
  if (drawn_text_recording()) set_region_textures_enabled(false);
  PointerButtons buttons(ImGui::GetIO().MouseDoubleClickMaxDist);
  ImGui::GetIO().MouseDoubleClickTime = static_cast<float>(PointerButtons::kDoubleClickSeconds);
  g_buttons = &buttons;
  X11ButtonTimes button_times(window);
  g_button_times = &button_times;
  log_debug("button events timed by {}",
            button_times.synchronised() ? "the window system's stamps" : "their reading");
  GlfwWindowCommands commands(window);
  commands.set_gpu_views_available(gl45);
  glfwSetWindowUserPointer(window, &commands);
  glfwSetDropCallback(window, on_drop);
  // DORVEK_WHOLE_FRAMES=1: every frame painted whole and swapped, never in
  // parts (a measurement's comparison, in the same build).
  if (const char* whole = std::getenv("DORVEK_WHOLE_FRAMES"); whole && *whole == '1')
    set_frame_picture_enabled(false);
  g_window_running.store(true);
  bool redraw = true;
  // Started after the first frame, so that frame's own bake has the machine.
  std::unique_ptr<FullFontAtlasJob> full_fonts;
  bool fonts_complete = false;
  std::uint64_t frames = 0;
  RepeatedFrameFilter repeats;
  FrameDamage damage;
  FramePicture picture;
  int settling = 0;
  while (!glfwWindowShouldClose(window)) {
    // Sleep until input arrives unless the last frame asked for another
    // (a language change, a tooltip that appears after a hover delay). An
    // idle window draws nothing: workers (a model load that progressed or
    // ended, the open dialog, an MCP request, the font bake) wake the loop
    // themselves through request_main_window_frame. A frame changes what only
    // the next one draws (the camera a click on the navigation cube turned, a
    // pick, a closed notice): every frame that input, a wake-up or a timer
    // started is followed by one more, and so is every frame that changed
    // the picture or saw a button let go, until one shows what is shown.
    const bool waited = !redraw;
    g_input_arrived = false;
    // At debug level only: the window checks wait for these lines after an
    // input instead of a fixed pause, to know that the frames it asked for
    // are drawn and the window is at rest (or only blinks a text field's
    // caret).
    button_times.scan(glfwGetTime());
    if (redraw) {
      glfwPollEvents();
    } else if (const std::optional<double> wait = commands.wait_seconds()) {
      log_debug("waiting up to {:.2f} s after frame {}{}", *wait, frames,
                ImGui::GetIO().WantTextInput ? " (text input)" : "");
      glfwWaitEventsTimeout(*wait);
    } else {
      log_debug("waiting for input after frame {}", frames);
      glfwWaitEvents();
    }
    const bool woken = waited || g_input_arrived;
    if (woken) settling = 0;
    const auto frame_start = std::chrono::steady_clock::now();
    bool in_parts = false;
    const bool painted =
        render_frame(window, commands, draw_ui, repeats, damage, picture, buttons, in_parts);
    if (const auto delay = debug_frame_delay()) std::this_thread::sleep_for(*delay);
    if (after_frame) after_frame();
    // At debug level only: the window checks count frames to see that an
    // idle window sleeps and that a load wakes it, and read how long the
    // interface thread was busy with each. A frame that showed what the
    // window showed already still counts: its layout ran and saw the input.
    log_debug(
        "frame {} drawn in {:.1f} ms{}", ++frames,
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - frame_start)
            .count(),
        !painted   ? " (as shown: not painted)"
        : in_parts ? " (painted where it changed)"
                   : "");
    // A text field being typed in keeps its caret blinking.
    if (ImGui::GetIO().WantTextInput) commands.request_redraw_within(kCaretBlinkSeconds);
    // A frame that changed the picture may have changed what only a later
    // one draws: a view tab clicked in it is shown by the view below the tabs
    // at once, but the title, browser and palette above were laid out before
    // the click. Draw on until a frame shows what is shown already.
    const bool settle = (painted || released_a_button()) && settling < kMaxSettlingFrames;
    if (settle) ++settling;
    redraw = commands.take_redraw_request() || woken || settle || buttons.pending();
    if (!full_fonts) {
      full_fonts = std::make_unique<FullFontAtlasJob>(request_main_window_frame);
    } else if (!fonts_complete && full_fonts->ready()) {
      if (auto result = full_fonts->take()) adopt_full_atlas(std::move(*result));
      if (full_fonts->from_cache()) log_info("the full interface fonts came from the cache");
      if (const auto& error = full_fonts->store_error())
        log_warn("the full interface fonts could not be cached: {}", *error);
      fonts_complete = true;
      redraw = true;
    }
  }
  // Waits for a worker still baking and frees an atlas nobody took, while
  // the toolkit's context still exists.
  full_fonts.reset();

  g_window_running.store(false);
  g_buttons = nullptr;
  g_button_times = nullptr;
  if (on_close) on_close();
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}

}  // namespace dorvek
