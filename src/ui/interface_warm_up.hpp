#pragma once

namespace dorvek {

// Makes, in the frame under way, the kinds of draw every interface frame
// makes: blended text and shapes on the window's picture, and a region drawn
// into a texture (as the ribbon band is) and shown as a textured quad, and
// plain shapes large enough to be drawn from a white texel of their own,
// blended and not.
// Drawn once before the first frame (and never shown), it makes the OpenGL
// driver build the interface program's code for each of those pipeline
// states then: Mesa's software rasteriser builds it at a state's first
// draw, not at link time, which costs 50-70 ms per state when its shader
// cache is empty (a machine's first run) and would otherwise land in the
// frame that starts the command line's model load.
void draw_interface_warm_up_shapes();

}  // namespace dorvek
