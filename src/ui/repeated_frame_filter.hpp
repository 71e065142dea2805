#pragma once

// After each input the window draws one frame more (the toolkit settles a
// hover or a release in it), and most of those frames lay out exactly what
// the frame before showed: on a software rasteriser, filling the window's
// pixels again for them was most of an idle editor's processor time. A
// `RepeatedFrameFilter` says whether a laid-out frame would change what the
// window shows; one that would not is neither painted nor swapped, and the
// window keeps showing (and a screenshot keeps taking) the last picture
// swapped, which is the same.

#include <cstdint>
#include <vector>

#include <imgui.h>

namespace dorvek {

// What besides the draw lists decides the picture or whether the window
// still holds it.
struct FrameSurroundings {
  int framebuffer_width = 0;
  int framebuffer_height = 0;
  // shown_texture_changes(): a texture the lists show may hold new texels
  // under the same name.
  std::uint64_t texture_changes = 0;
  // The window system lost some of the shown picture (an expose).
  bool damaged = false;
  // A steady clock's reading.
  double seconds = 0;
};

class RepeatedFrameFilter {
 public:
  // Even an unchanged frame is painted this long after the last painted
  // one: should anything the filter does not see have changed the picture,
  // the window shows it soon all the same.
  static constexpr double kRepaintSeconds = 2.0;

  // Whether `data` must be painted and swapped, and then taken as the
  // picture shown: not at all when the window shows it already; whole when
  // nothing is known of the picture shown (the first frame, another size, a
  // damaged window, a callback drawn, the time for a repaint come), else
  // where its lists or textures changed.
  enum class Paint : std::uint8_t { None, Changes, Whole };
  Paint paint(const ImDrawData& data, const FrameSurroundings& now);
  bool must_paint(const ImDrawData& data, const FrameSurroundings& now) {
    return paint(data, now) != Paint::None;
  }

 private:
  bool shows(const ImDrawData& data) const;
  void keep(const ImDrawData& data);

  bool painted_ = false;
  // The shown frame's lists, byte for byte, in the order `shows` reads them.
  std::vector<unsigned char> lists_;
  FrameSurroundings shown_;
};

}  // namespace dorvek
