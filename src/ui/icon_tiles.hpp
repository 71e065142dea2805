#pragma once

// The ribbon's pictograms are a few hundred anti-aliased triangles each,
// and the software rasteriser pays for every one of them each time the
// ribbon band is drawn again (a hover, a click, a new tab). An icon tile is
// such a pictogram drawn once, over the opaque colour it lies on, into a
// shared texture; from then on it is one quad, pixel for pixel the picture
// the triangles gave. Without the OpenGL renderer (a test's bare toolkit
// context) or once the texture is full, the triangles are drawn as before.

#include <imgui.h>

#include "src/ui/icon.hpp"

namespace dorvek {

// `paint_icon` for a pictogram lying on `backdrop`, an opaque colour that
// covers [min, max] widened by 2 points on every side (the tile hides what
// else was drawn there before).
void paint_icon_tile(ImDrawList& draw, ImVec2 min, ImVec2 max, Icon icon, ImU32 ink,
                     ImU32 backdrop);

// Off paints every tile as its triangles (the benchmark's comparison); on
// by default.
void set_icon_tiles_enabled(bool enabled);
// How many tiles were drawn into the texture since it was made: a test's
// view of whether tiles are reused.
int icon_tiles_drawn();
// Every tile is drawn again when it is next painted, as in a new window:
// the benchmark of a window's first frame.
void forget_icon_tiles();

}  // namespace dorvek
