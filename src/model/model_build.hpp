#pragma once

// Building a `Model` from a Revit document's bytes, with what a background
// caller needs beyond `Model::from_rvt_source`: a stop request checked
// between the stages (a superseded load gives up instead of holding on to
// its memory), and the time of each stage.

#include <cstdint>
#include <expected>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quelmar/ifc/partition_conversion.hpp"
#include "src/model/model.hpp"

namespace quelmar {
struct LiveCopies;
class RvtFile;
}  // namespace quelmar

namespace dorvek {

// Milliseconds of each stage of one build.
struct BuildStageTimes {
  std::uint64_t open_ms = 0;       // the compound file, version, class and element tables
  std::uint64_t geometry_ms = 0;   // the one walk over the partitions (geometry, box proxies)
  std::uint64_t building_ms = 0;   // finishing the geometry and the building model
  std::uint64_t catalogue_ms = 0;  // groups, project information, sections, annotations
  std::uint64_t elements_ms = 0;   // element records, levels, template walls, assembly
};

struct BuildControl {
  std::stop_token stop;               // a stop request ends the build at the next stage
  BuildStageTimes* stages = nullptr;  // filled when given
  // A save's read-back of the partitions it rewrote: only these partition
  // streams are walked, and the groups, project information, plan
  // annotations and grids, which would scan the other partitions, are not
  // read. Null: the whole document.
  const std::vector<std::string>* only_partitions = nullptr;
  // With `only_partitions`: every stored copy of a record is read (see
  // IfcConversionOptions), for a read that only asks which elements the
  // partitions hold.
  bool every_stored_copy = false;
  // With `only_partitions`: the catalogue of a read of the whole document,
  // so that an element of the walked partitions is typed as in a read of
  // every partition (a type's record often lies in another partition).
  const quelmar::ModelGeometry* types_elsewhere = nullptr;
  // With `only_partitions`: the records stored more than once, as the file
  // this one was written from has them (IfcConversionOptions).
  std::shared_ptr<const quelmar::LiveCopies> known_copies = nullptr;
  // With `only_partitions`, when given: only the records of these elements
  // are decoded; the model holds them, and may hold others found by their
  // boxes alone.
  const std::unordered_set<std::int64_t>* only_elements = nullptr;
  // With `only_elements`, when given: of the partition streams it names,
  // only the frames it lists are walked (the conversion's FramesWalked).
  const quelmar::FramesWalked* frames_walked = nullptr;
  // With `only_partitions`, when given: the file open over the bytes read,
  // whose caches the read uses (and fills).
  const quelmar::RvtFile* opened = nullptr;
};

// The text of a build or load given up on request.
std::string cancelled_load_text();

[[nodiscard]] std::expected<std::pair<Model, ReadStats>, std::string> build_model_from_rvt(
    const quelmar::SharedBytes& source, std::string_view name, bool allow_blank_template,
    const BuildControl& control);

}  // namespace dorvek
