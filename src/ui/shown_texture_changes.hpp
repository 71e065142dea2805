#pragma once

// The window leaves a frame unpainted when its draw lists equal those of the
// picture it shows already. A texture the interface shows (the 3D and plan
// views' pictures, the ribbon band's and the pictograms' atlases, the brand
// icon, the font atlas) keeps its name while its texels change, so the lists
// alone cannot tell: everything that draws into or uploads such a texture
// says so here, and a frame after any change is painted.

#include <cstdint>

namespace dorvek {

// Callable from any thread.
void note_shown_texture_change();
// Grows by one at each change; compare two readings, never the value.
std::uint64_t shown_texture_changes();

}  // namespace dorvek
