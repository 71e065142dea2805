#pragma once

// The window leaves a frame unpainted when its draw lists equal those of the
// picture it shows already. A texture the interface shows (the 3D and plan
// views' pictures, the ribbon band's and the pictograms' atlases, the brand
// icon, the font atlas) keeps its name while its texels change, so the lists
// alone cannot tell: everything that draws into or uploads such a texture
// says so here, and a frame after any change is painted. A change that names
// its texture lets the window paint again only where that texture shows; one
// that does not makes it paint the whole frame.

#include <cstdint>

namespace dorvek {

// Callable from any thread: a change of a texture the caller does not name.
void note_shown_texture_change();
// Callable from any thread: new texels in the OpenGL texture `texture`.
void note_shown_texture_change(unsigned texture);
// Grows by one at each change, named or not; compare two readings, never
// the value.
std::uint64_t shown_texture_changes();
// Grows by one at each change that named no texture.
std::uint64_t unnamed_texture_changes();
// Grows by one at each change of `texture` named; 0 for one never named.
std::uint64_t texture_changes_of(unsigned texture);

}  // namespace dorvek
