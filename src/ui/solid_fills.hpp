#pragma once

// The toolkit paints its plain shapes (window backgrounds, title bars,
// headers, frames) from one white texel of the font atlas, and the atlas is
// sampled with filtering for the text's sake. Mesa's software rasteriser
// pays for that filtering at every pixel of every shape, and for blending
// each with what lies below even where the shape is opaque: for a dialog
// most of its cost is its background's. Before the renderer draws a frame,
// each large run of plain triangles in a command of the atlas becomes a
// command of its own drawing from a single white texel without filtering,
// its large opaque parts without blending. The atlas is sampled at its white
// texel's centre, among white texels, and an opaque colour blended over
// anything is itself, so the pixels are the same; the commands keep their
// order, so the picture is too.
// Small runs (a check mark's box, the edges of text fields) stay in their
// command: a draw of their own would cost more than it saves.

#include <imgui.h>

namespace dorvek {

// The smallest area, in square pixels, a run of plain triangles must cover
// to be drawn on its own.
inline constexpr float kOwnDrawSolidArea = 4096;

// Splits the commands of `data` as said above; `white` is the texture of one
// opaque white texel, sampled without filtering. A frame's data only: the
// lists are laid out anew in the next frame.
void split_solid_fills(ImDrawData& data, ImTextureID white);

// Draws the frame's lists through the OpenGL renderer, split as above where
// the renderer can make the white texel.
void render_interface_frame(ImDrawData& data);

// Off draws every frame as the toolkit leaves it (the tests' comparison); on
// by default.
void set_solid_fill_split_enabled(bool enabled);

}  // namespace dorvek
