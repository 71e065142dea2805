#pragma once

// The pieces of a grid's or level's picture in a view, as Revit stores
// them apart: the datum's plane rectangle, which ends its type heads by
// default, the head symbol's circle and labels, and, per view, the ends
// moved off the datum's own, the heads shown or hidden there and the
// leaders drawn to them. Lengths in feet, as stored. A piece that is
// missing or of another kind than expected reads as none: it is left out
// of the picture, never guessed.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/schema/class_table.hpp"

namespace dorvek::native_sheet {

using DatumPoint = std::array<double, 3>;

struct DatumLeader {
  DatumPoint end{}, elbow{}, anchor{};
  friend bool operator==(const DatumLeader&, const DatumLeader&) = default;
};

enum class BubbleOverride : std::uint8_t { Hide = 0, Show = 1, Default = 2 };

struct DatumExtent {
  std::int64_t datum_id = 0;
  std::optional<double> free_end_offset, bubble_end_offset;
  // The datum's own free and bubble ends as the view measures them.
  std::optional<std::array<double, 2>> own_ends;
  std::optional<DatumLeader> free_end_leader, leader;
  BubbleOverride end1_bubble = BubbleOverride::Default, end2_bubble = BubbleOverride::Default;
};

inline constexpr std::int64_t kLevelElevationParameter = -1007102;
inline constexpr std::int64_t kDatumTextParameter = -1008000;

struct HeadLabel {
  std::int64_t param_id = 0;  // the level's elevation or the datum's name
  DatumPoint origin{};
  std::int64_t flags = 0;
  double height = 0;  // positive
  quelmar::Object format_options;
  std::string prefix, suffix;
  std::int64_t type_id = 0;
};

// The plane's corners at (s0, t0), (s1, t0), (s1, t1), (s0, t1) of its envelope.
std::optional<std::array<DatumPoint, 4>> datum_plane_corners(const quelmar::DecodedRecord& datum,
                                                             const quelmar::ClassTable& classes);
// The plane's normal, its first axis across its second (whichever way its
// envelope runs along them).
std::optional<DatumPoint> datum_plane_normal(const quelmar::DecodedRecord& datum,
                                             const quelmar::ClassTable& classes);
// Whether ends 1 and 2 show a head by default; none unless both are stored.
std::optional<std::pair<bool, bool>> level_type_bubble_defaults(const quelmar::DecodedRecord& type,
                                                                const quelmar::ClassTable& classes);
// Half the width of a square, flat outline.
std::optional<double> tag_symbol_radius(const quelmar::Object& symbol_root);
std::optional<HeadLabel> read_head_label(const quelmar::DecodedRecord& symbol,
                                         std::uint64_t position);
std::optional<HeadLabel> read_head_label(const quelmar::Object& label);
// A datum type's head as its family symbol draws it: the circle (half
// the width of its square outline), the label of the datum's name and,
// for a level's, that of its elevation (a two-text head).
struct DatumHead {
  std::optional<double> radius;
  std::optional<HeadLabel> name, elevation;
  // The font sizes (feet) of the labels' text types, where they read.
  std::optional<double> name_font, elevation_font;
};
// None unless the symbol reads and holds the name's label or a circle.
std::optional<DatumHead> read_datum_head(const quelmar::DecodedRecord& symbol);
// The same from the labels its "m_tagNoteData" points to, in order, and an
// object holding its "m_outline".
std::optional<DatumHead> read_datum_head(std::span<const quelmar::Object> labels,
                                         const quelmar::Object& outline);
// The head symbol a level's or grid's type names.
std::optional<std::int64_t> datum_head_symbol_id(const quelmar::DecodedRecord& type);

// Every datum's extent an "ExtentElem" record keeps for its view.
std::vector<DatumExtent> read_datum_extents(const quelmar::DecodedRecord& extent,
                                            const quelmar::ClassTable& classes);
std::optional<DatumExtent> read_datum_extent(std::int64_t datum_id,
                                             const quelmar::DecodedRecord& extent,
                                             std::uint64_t position, const quelmar::Object& object);
std::optional<DatumLeader> read_datum_leader(const quelmar::DecodedRecord& record,
                                             std::uint64_t position, std::string_view field);

}  // namespace dorvek::native_sheet
