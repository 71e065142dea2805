#pragma once

// Draws interface frames into an offscreen OpenGL picture and reads the pixels
// back: what the screen tests compare with their reference images and what
// the start-up benchmark times. Needs an X display (Xvfb will do; Mesa's
// software renderer draws the picture) but shows no window.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <imgui.h>

namespace dorvek {

class RepeatedFrameFilter;

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;  // rows from the top, R G B A
};

// The pointer as one frame of input sees it.
struct PointerInput {
  ImVec2 position{-1000, -1000};
  bool left_down = false;
};

class OffscreenFrame {
 public:
  // One per process: the interface fonts are installed once per process.
  // Empty, with the reason in `error`, when no display or context is to be had.
  static std::unique_ptr<OffscreenFrame> create(std::string& error);
  ~OffscreenFrame();
  OffscreenFrame(const OffscreenFrame&) = delete;
  OffscreenFrame& operator=(const OffscreenFrame&) = delete;

  // Runs one frame per input step (the interface needs a few to settle hover,
  // press and release) of `ui` and returns the picture of the last one. With
  // `canvas` the ui is drawn inside a full-size borderless window; without,
  // `ui` opens its own windows (a whole frame of the shell).
  RgbaImage render(int width, int height, const std::function<void()>& ui,
                   const std::vector<PointerInput>& steps, bool canvas = true);
  // The same frames without reading the picture back; waits until the GPU
  // has drawn them.
  void draw(int width, int height, const std::function<void()>& ui,
            const std::vector<PointerInput>& steps, bool canvas = true);
  // One frame of `ui` (the shell's own windows, the pointer away) as the
  // editor's window draws it: laid out, and painted only when `repeats`
  // says it changes what is shown. True when it was painted; waits until
  // the GPU has drawn it.
  bool draw_as_window(int width, int height, const std::function<void()>& ui,
                      RepeatedFrameFilter& repeats);
  // Sends the font atlas to the GPU again (after it was rebuilt).
  void upload_fonts();

 private:
  OffscreenFrame() = default;
  struct Gl;
  std::unique_ptr<Gl> gl_;
};

// Copies `part` into `sheet` with its top-left corner at (x, y).
void blit(RgbaImage& sheet, const RgbaImage& part, int x, int y);

// PNG files through libpng; false (and nothing written or read) on failure.
bool write_png(const std::string& path, const RgbaImage& image);
bool read_png(const std::string& path, RgbaImage& image);

struct ImageDifference {
  bool same_size = false;
  double differing_fraction = 1;  // pixels with a channel off by more than 48
  double mean_abs_difference = 255;
};
ImageDifference compare_images(const RgbaImage& a, const RgbaImage& b);

}  // namespace dorvek
