#pragma once

// What the datum pass reads from grids, levels, their attributes and the
// datum extents of views. The geometry and the extents are interpreted by
// the sheet's datum layer; until it reads them itself they are kept as
// stored.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "quelmar/native_views/visit_imports.hpp"

namespace quelmar::native_sheet {

struct DatumGeometry {
  // The surface's "m_origin", "m_horzDir", "m_vertDir" and the root's
  // "m_labelLength", "m_Envelope", "m_corners", as stored.
  quelmar::FieldList fields;
};

struct DatumExtents {
  std::vector<quelmar::ArchiveValue> extents;  // "m_idExtents"
};

// None without a readable datum surface.
std::optional<DatumGeometry> read_datum_geometry(const DecodedRecord& record,
                                                 const ClassTable& classes);
DatumExtents read_datum_extents(const DecodedRecord& record, const ClassTable& classes);
// The two bubble flags of a level type (its end-1 and end-2 parameters);
// none when either is missing.
std::optional<std::array<bool, 2>> read_level_bubbles(const DecodedRecord& record,
                                                      const ClassTable& classes);

}  // namespace quelmar::native_sheet
