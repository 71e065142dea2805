#pragma once

// The size of the offscreen picture the 3D view renders into: what a
// requested size becomes on a device with a largest texture size, and with
// the optional pixel budget of touch mode (smaller pictures while the
// camera moves). Decided without any graphics call so that it can be tested.

#include <cstdint>

namespace dorvek {

// How the renderer is asked for a picture.
struct PictureRequest {
  std::uint32_t size_mode = 0;  // 1: keep the picture within `pixel_budget` pixels
  std::uint32_t pixel_budget = 2'000'000;
  bool single_sample = false;  // no multisampling (a moving camera in touch mode)
  // Above 0, a picture is drawn in slices of about this many milliseconds,
  // one a call, the rest left for the next calls with the same picture (a
  // software rasteriser takes seconds over a model of millions of
  // triangles, and a frame that drew it whole would freeze the window that
  // long); 0 draws it whole. How much a slice draws is learnt from the
  // slices drawn before, and never less than `least_slice_work`: a picture
  // within that is always whole after one call.
  double slice_ms = 0;
  std::uint64_t least_slice_work = kLeastSliceWork;
  // Indices drawn, times the placements they are drawn at: about 10,000
  // triangles, which Mesa's software rasteriser draws multisampled in a
  // few hundredths of a second.
  static constexpr std::uint64_t kLeastSliceWork = 30'000;
};

struct PictureSize {
  std::uint32_t width = 1, height = 1;
  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

// Never larger than the device allows (and at most 8192 on a side), never
// empty; with size mode 1, within the budget, keeping the aspect.
PictureSize picture_target_size(std::uint32_t width, std::uint32_t height, std::uint32_t size_mode,
                                std::uint32_t pixel_budget, std::uint32_t max_texture_dimension);

}  // namespace dorvek
