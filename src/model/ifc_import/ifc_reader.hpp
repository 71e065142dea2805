#pragma once

// The IFC import reader: the bytes of an IFC STEP file (any schema version,
// the IFC 2.0 long form among them; FILE_SCHEMA is not consulted) become a flat description of the
// building that the model can take over whole: storeys, grid lines, and one record per entity with
// geometry (its triangles, for straight walls the axis and height a native wall can be built from,
// its texts, storey and colour). Nothing in the result refers back to the file.
//
// Lengths are in feet, except grid line ends (millimetres) and the shift
// towards the origin (metres). The reader is lenient: whatever it cannot
// read is left out, and only a file that is no STEP file, has no DATA
// section or entity, or yields no geometry at all fails.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "src/model/ifc_import/ifc_mesh_basics.hpp"
#include "src/model/ifc_import/ifc_mesh_difference.hpp"
#include "src/model/ifc_import/ifc_tables.hpp"
#include "src/model/ifc_import/step_file.hpp"

namespace dorvek {

// Past this many triangles, or item visits, in one file, further elements
// keep no geometry: a file cannot make the import take unbounded memory or
// time, however many elements share an expensive representation. The visit
// budget grows with the file: a real file visits each item about once per
// element placing it, so a few visits per entity leave every real file whole
// while a small hostile one stays small.
inline constexpr std::size_t kMaxIfcFileTriangles = 16'000'000;
inline constexpr std::uint64_t kIfcFileItemVisitsBase = 250'000;
inline constexpr std::uint64_t kIfcFileItemVisitsPerEntity = 8;
// The work all cuts of one file (Boolean differences and openings) may
// spend together, growing with the file as the visits do: many times what
// the real files spend, far below what a small file that cuts every one of
// many elements by an expensive shared solid would ask.
inline constexpr std::uint64_t kIfcFileDifferenceWorkBase = 100'000'000;
inline constexpr std::uint64_t kIfcFileDifferenceWorkPerEntity = 2'000;

struct IfcNativeWall {
  IfcVec3 start{};
  IfcVec3 end{};
  double height_feet = 0;
  friend bool operator==(const IfcNativeWall&, const IfcNativeWall&) = default;
};

struct IfcImportElement {
  std::uint32_t entity_id = 0;
  std::optional<IfcNativeWall> wall;
  std::string class_name;  // as in the file, upper case: "IFCWALLSTANDARDCASE"
  std::string name;
  std::vector<IfcTriangle> triangles;  // empty only for a native wall
  std::string tag;                     // the mark
  std::string description;  // "IFC GUID: …; Хост-стена IFC #…; name=value; …"
  std::optional<std::uint32_t> container;
  std::uint64_t property_count = 0;
  std::uint32_t colour = 0;  // red in the lowest byte, alpha in the highest
};

struct IfcImportResult {
  // The first schema name of the header's FILE_SCHEMA, shown to the user
  // only: the reader reads every schema alike.
  std::string schema;
  bool shifted = false;
  std::array<double, 2> shift_xy_m{};
  double shift_z_m = 0;
  std::vector<IfcImportStorey> storeys;  // ascending elevation
  std::vector<IfcImportGridLine> grid_lines;
  std::vector<IfcImportElement> elements;  // ascending entity id, never empty
  // Entities of any class that gave neither triangles nor a native wall.
  std::uint64_t without_geometry = 0;
  // Elements whose items nested too deep (those items were dropped) or asked
  // for more work than the bounds allow (their geometry was dropped).
  std::uint64_t geometry_too_deep = 0;
  std::uint64_t geometry_over_budget = 0;
  // Cuts by solids left undone (bodies kept whole): the cutter was not a
  // closed solid or the cut asked for more work than allowed.
  std::uint64_t cuts_left_whole = 0;
  // The work the cuts spent, against kIfcFileDifferenceWorkBase and its
  // share per entity.
  std::uint64_t difference_work = 0;
  // Openings cut out of their hosts' bodies (they are no elements then).
  std::uint64_t openings_cut = 0;
  // The kinds of representation item the reader has no geometry for, by
  // class name in ascending order, each with the number of elements that
  // held one: what the import could not read.
  std::vector<std::pair<std::string, std::uint64_t>> unread_items;
};

// The tables the element conversion looks things up in.
struct IfcElementContext {
  const StepFile& file;
  double length_factor = 1;
  const std::unordered_map<std::uint32_t, std::uint32_t>& item_colours;
  const std::unordered_map<std::uint32_t, std::vector<IfcPropertyPair>>& object_properties;
  const IfcSpatialRelations& relations;
  // What is left of the file's item visits (at most the per-element cap).
  std::uint64_t item_visit_limit = 0;
  // What is left of the file's cutting work (at most the per-element cap).
  std::uint64_t difference_work_limit = kMaxIfcDifferenceWork;
};

// What converting one entity gave: the element (none when it has no
// geometry) and whether its geometry hit a bound.
struct IfcElementConversion {
  std::optional<IfcImportElement> element;
  bool too_deep = false;
  bool over_budget = false;
  std::uint64_t visits = 0;
  std::uint64_t difference_work = 0;  // spent on cuts
  std::uint64_t cuts_left_whole = 0;
  std::vector<std::uint32_t> openings_cut;  // of those voiding it
  // Item classes with no geometry reader, each with its count of items.
  std::vector<std::pair<std::string_view, std::uint64_t>> unread;
};

IfcElementConversion convert_ifc_element(const IfcElementContext& context, std::uint32_t id);

// The import as a whole, or the (translated) reason the file cannot be read.
[[nodiscard]] std::expected<IfcImportResult, std::string> read_ifc_step(
    std::span<const std::uint8_t> bytes);

// What an import into the model made of the result (the model fills it).
struct IfcImportSummary {
  std::optional<std::array<double, 3>> shift;  // metres
  std::string schema;
  std::uint64_t elements_total = 0;
  std::uint64_t native_walls = 0;
  std::uint64_t geometry_elements = 0;
  std::uint64_t levels_created = 0;
  std::uint64_t grids_added = 0;
  std::uint64_t properties_total = 0;
  std::uint64_t without_geometry = 0;
  std::uint64_t geometry_dropped = 0;  // too deep or over the work bounds
  std::uint64_t cuts_left_whole = 0;
  std::uint64_t openings_cut = 0;
  std::vector<std::pair<std::string, std::uint64_t>> unread_items;
};

// "IFCADVANCEDBREP 3, IFCSECTIONEDSPINE 1": the kinds the import could not
// read, with their element counts.
std::string ifc_unread_items_text(std::span<const std::pair<std::string, std::uint64_t>> items);

// The one-line report shown after an import, translated.
std::string ifc_import_summary_text(const IfcImportSummary& summary, std::string_view file_name);

}  // namespace dorvek
