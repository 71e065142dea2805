#pragma once

// The materials the user recoloured or created in the materials dialog,
// kept in the project data section so that they come back at opening: a
// material's shading colour in the 3D view (red, green, blue, alpha, as the
// document's material colours are held) by material id, and the editor's
// own materials by their id (from kFirstEditorMaterialId downwards) with
// their names. Stored form, inside the section:
//
//   "materials":{"colours":{"<id>":[r,g,b,a],...},"created":{"<id>":"name",...}}
//
// Both members may be missing (empty); a project without edits writes the
// empty record.

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace dorvek {

using MaterialColour = std::array<std::uint8_t, 4>;

// Below every id the document and the editor's own elements use.
inline constexpr std::int64_t kFirstEditorMaterialId = -2'000'000'000'000;

// A created material's first colour, until the user picks one.
inline constexpr MaterialColour kNewMaterialColour{186, 192, 198, 255};

struct MaterialEdits {
  std::map<std::int64_t, MaterialColour> colours;
  std::map<std::int64_t, std::string> created;
  friend bool operator==(const MaterialEdits&, const MaterialEdits&) = default;
};

}  // namespace dorvek
