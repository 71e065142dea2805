#pragma once

// A part of the window that seldom changes, such as the ribbon band with its
// hundred-odd vector pictograms, costs the software rasteriser far more
// than the rest of a frame each time its triangles are drawn. A
// `RegionTexture` draws such a part once into a texture and from then on
// hands the renderer one quad, drawing again only when the part's
// triangles differ from those it last drew (a hover, a click, a scroll, a
// new language). A frame in which they changed is drawn as triangles; the
// texture is drawn again once they stay as they are for a frame. Without
// the OpenGL renderer (a test's bare toolkit context) the triangles are
// left as they are.

#include <memory>

#include <imgui.h>

namespace dorvek {

// How the texture lies: the size of the region alone, or the size of the
// whole frame with the region at its place in it. The rasteriser works out a
// triangle's texture coordinates from where the triangle lies in the picture
// it draws into, so that a region of text drawn into a texture of its own can
// differ from the frame's own drawing of it by one level in a few pixels; drawn
// at the same place of a picture of the frame's size it cannot. That costs a
// texture of the frame's size.
enum class TextureFit { Region, Frame };

class RegionTexture {
 public:
  explicit RegionTexture(TextureFit fit = TextureFit::Region);
  ~RegionTexture();
  RegionTexture(const RegionTexture&) = delete;
  RegionTexture& operator=(const RegionTexture&) = delete;

  // `region` is the finished draw list of a child area whose rectangle is
  // [min, max] and which is painted over the opaque colour `backdrop`; it
  // is emptied and `target` (drawn before it) gets the textured quad. The
  // child must have no draw callbacks; one that has is left alone.
  // `target` may be `region` itself: a window whose whole rectangle is its
  // opaque background then holds only the quad.
  void replace(ImDrawList& region, ImDrawList& target, ImVec2 min, ImVec2 max, ImU32 backdrop);

  // How many times the region was drawn into the texture: a test's view of
  // whether an unchanged frame cost a redraw.
  int redraws() const;
  // The next `replace` draws the region again even when it is unchanged.
  void forget();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Before the renderer draws a frame, each quad of a texture of the frame's
// size that a window's own list holds becomes a copy of its pixels into the
// frame (where the driver has the copy); one in another list is clipped by
// that list's rectangles and stays a quad. A frame's data only: the lists are laid out anew in the
// next frame.
void copy_frame_textures(ImDrawData& data);

// Off turns every region back into its triangles (the benchmark's
// comparison); on by default.
void set_region_textures_enabled(bool enabled);

}  // namespace dorvek
