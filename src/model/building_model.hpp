#pragma once

// The building model (`IfcModel`) of a read document and its geometry model,
// from one walk over the partitions: the conversion feeds the geometry scan
// and its own jobs with each run of records as it is inflated, so the
// element graphics are decoded once for the views and the building model.
// The same walk hands every element run to the readers the model build
// needs besides (sheets, level records, 3D views, text notes) and keeps copies of the records of
// the captured classes, from which the groups, the project information and
// the annotation readers read afterwards instead of inflating every
// partition again.

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/ifc/ifc_model.hpp"
#include "quelmar/ifc/partition_conversion.hpp"
#include "quelmar/native_records/native_levels.hpp"
#include "quelmar/native_views/sheet_census.hpp"
#include "quelmar/partitions/record_capture.hpp"
#include "src/model/document_annotations.hpp"
#include "src/model/model_records.hpp"

namespace quelmar {
class RvtFile;
struct LiveCopies;
}  // namespace quelmar

namespace dorvek {

struct BuildingModelRead {
  quelmar::IfcModel ifc;
  // None when the document can hold no element graphics (its class table
  // does not read or has no graphics class).
  std::optional<quelmar::ModelGeometry> geometry;
  // The boxes of the geometry's meshes the conversion took, same index
  // (`BuildIfcResult::mesh_boxes`): none for a mesh it took none of.
  std::vector<std::optional<std::array<float, 6>>> mesh_boxes;
  // Every entry of the geometry's placements, in order, as the conversion
  // listed them (`BuildIfcResult::placements`): for the elements' build.
  std::vector<const quelmar::InstanceMap::value_type*> placements;
  // What did not read or convert, one line each; the rest converted.
  std::vector<std::string> problems;
  // Partition frames that did not read as written, by stream.
  std::vector<quelmar::StreamDamage> damage;
  std::map<std::int64_t, NativeSheet> sheets;          // the native sheets by id, with their layout
  std::vector<quelmar::LevelElevation> level_records;  // the project's level records
  std::vector<View3DDef> views;                        // the saved 3D views
  std::vector<DocumentNote> notes;                     // the text notes of level plans
  // The captured records of every partition that read whole; none without
  // a class table, or in a read of some partitions.
  std::unique_ptr<quelmar::RecordCapture> capture;
  std::uint64_t scan_ms = 0;        // the walk over the partitions
  std::uint64_t conversion_ms = 0;  // typing, storeys and properties after it
};

// A sheet as the census named it, with what the document places on it.
NativeSheet native_sheet_of(const quelmar::ReportedSheet& sheet,
                            const quelmar::SheetLayout& layout);

// `name` is the file name or path as the caller knows it: its stem names
// the project when the document has no title. Fails only when the file's
// compound structure cannot be read. `only_partitions`,
// `every_stored_copy`, `known_copies`, `only_elements` and `frames_walked`:
// as the conversion takes them (null: every partition; copies found here;
// every element; every frame).
[[nodiscard]] quelmar::RvtResult<BuildingModelRead> build_building_model(
    const quelmar::RvtFile& file, std::string_view name,
    const std::vector<std::string>* only_partitions = nullptr, bool every_stored_copy = false,
    std::shared_ptr<const quelmar::LiveCopies> known_copies = nullptr,
    const std::unordered_set<std::int64_t>* only_elements = nullptr,
    const quelmar::FramesWalked* frames_walked = nullptr);

}  // namespace dorvek
