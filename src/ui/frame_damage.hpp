#pragma once

// A frame that differs from the picture the window shows by a button's
// hover or a status text differs in a few small rectangles, and a software
// rasteriser that fills the whole window again for it spends nearly all of
// the frame on pixels that stay as they were. `FrameDamage` compares the
// triangles of a frame with those of the last frame it was given and
// says which rectangles may hold other pixels: every pixel outside them is
// covered by the same triangles in the same order, each with the same
// vertices, clip rectangle, texture and texels. The toolkit puts most of a
// window into one command, so a command is too coarse a piece: a window's
// triangles before and after the ones that changed are the same.

#include <cstdint>
#include <string>
#include <vector>

#include <imgui.h>

namespace dorvek {

// How often a texture's texels changed (texture_changes_of): a command whose
// texture changed paints other pixels under the same lists.
using TextureChanges = std::uint64_t (*)(ImTextureID texture);

// What of a frame to paint: all of it, or only `rects` (none when no
// command changed).
struct FrameParts {
  bool whole = true;
  std::vector<ImVec4> rects;
};

class FrameDamage {
 public:
  // More rectangles than this are painted as the one rectangle around them.
  static constexpr std::size_t kMostParts = 6;
  // Changed rectangles closer than this (points) are painted as one: a draw
  // of each command for each part costs more than the pixels between them.
  static constexpr float kMergeGap = 24;
  // A frame changed over more than this share of its area is painted whole.
  static constexpr float kWholeShare = 0.6f;

  // The rectangles of `data` (display coordinates, disjoint, each grown by
  // a point beyond the changed pixels) that must be painted again over the
  // last frame passed here; the whole frame when `whole` asks for it, there
  // was no last frame, the display rectangle or scale changed, a texture
  // changed that named none (`unnamed` grew: unnamed_texture_changes), a
  // command draws through a callback of its own, or the change covers most
  // of the frame. `data` is then kept as the frame shown.
  FrameParts parts(const ImDrawData& data, bool whole, std::uint64_t unnamed,
                   TextureChanges changes);

 private:
  // One triangle (or a state reset) as far as its pixels go: its vertices
  // with its command's clip rectangle, texture and the texture's changes,
  // as one hash; and where it may paint.
  struct Piece {
    std::uint64_t key = 0;
    ImVec4 extent{};
  };
  // A list's pieces, and the window it draws (lists are matched by it: a
  // tooltip's list put in between moves the later lists along).
  struct List {
    std::string owner;
    std::vector<Piece> pieces;
  };

  // False when a command cannot be described (a callback that draws, an
  // index outside its list).
  bool describe(const ImDrawData& data, TextureChanges changes);

  bool valid_ = false;
  ImVec2 display_pos_{}, display_size_{}, scale_{};
  std::uint64_t unnamed_ = 0;
  std::vector<List> shown_, now_;  // the frame shown, the one being compared
};

}  // namespace dorvek
