#pragma once

// A Revit project converted into its building model, and the geometry model
// the conversion extracts on the way (the same walk over the partitions
// feeds both). What does not convert is reported, one line each, and the
// rest converts; only a file without a readable compound structure fails.
//
// This is the one entry for a caller that wants both: take `geometry` from
// the result rather than extracting it again, and hand further readers of
// the element records to the same walk through `element_visitor` and
// `capture` (the editor's document read does all three). The building
// model cannot be made from a geometry model alone: the box proxies, units,
// header categories and arc walls come from partition bytes the geometry
// model does not keep.
//
// Steps, in order: the project entity (name, notes, OmniClass items); the
// element-like objects of "Global/Latest"; every partition once (box
// proxies, units, geometry; the floors a 2023 project's last save rewrote are
// taken from its newest partition only); each element with meshes takes its box from
// them and elements known only by their meshes are added, then those without
// graphics of their own known only by the box their header record keeps; the elements are
// typed by their Revit category (from the plain records, else from the
// elements' property headers) and those whose category is no building
// element's are removed; box elements are turned to the footprint the
// directions stored after their ids give; every project level becomes one storey element
// with its elevation; elements outside the project's element table are
// removed (also from the geometry model); every element gets its properties
// on the pool; the project's units are chosen.
//
// Element ids are 64-bit throughout (8-byte ids from 2024 on). The result
// is the same at any thread count.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/ifc/ifc_model.hpp"
#include "quelmar/ifc/partition_conversion.hpp"
#include "quelmar/schema/schema_walker.hpp"

namespace quelmar {

class RvtFile;
struct LiveCopies;

struct IfcConversionOptions {
  // Names the project when PartAtom has no title: the file's name without
  // folder and extension (see project_record.hpp).
  std::optional<std::string> file_stem;
  WalkerLimits limits;  // the walk over "Global/Latest"
  bool with_geometry = true;
  // What the geometry model is made under: the detail mode its graphics'
  // conditions compare against (1 coarse to 3 fine, clamped to that) and the
  // chord tolerance of curved faces in feet (clamped to 0.001..0.5, so a
  // caller's slip can neither explode a mesh nor flatten it). Without a
  // geometry model they change nothing.
  std::int64_t detail_mode = 3;
  double tolerance = 0.01;
  ElementRecordVisitor element_visitor;
  // Handed the roots of the element records of its classes, the current
  // copy of each element, in record order: by the geometry scan's element
  // pass, which decodes most of them anyway, else decoded alone.
  ElementRootReader* element_roots = nullptr;
  // Partitions no larger than this (and within the stream limit) are
  // inflated whole instead of run by run; the two give the same model, and
  // tests compare them. None: run by run wherever the frames index.
  std::optional<std::uint64_t> whole_up_to_bytes;
  // Run by run, the complete records of a run go to be decoded in pieces of
  // this many bytes (fewer in a partition of less than 16 times as many
  // stored bytes), or the little more that the frame completing a piece
  // brings. The bound on the bytes waiting to decode does not depend on it:
  // smaller pieces keep more of them decoding and merging on the pool
  // beside the walk within that bound. The model does not depend on it
  // either, and tests vary it.
  std::uint64_t piece_bytes = std::uint64_t{256} << 10;
  // The inflated bytes of pieces (and of frames inflated ahead of them) a
  // run-by-run walk holds in flight at once: one piece goes alone when it
  // is larger. None: an eighth of the file, or one piece. The model does
  // not depend on it; tests vary it.
  std::optional<std::uint64_t> in_flight_bytes;
  // The inflated frames the search for the current copies keeps for the
  // walk, which takes them instead of inflating those frames again (see
  // HeldFrames). None: half the file's size. The model does not depend on
  // it; tests vary it.
  std::optional<std::uint64_t> held_frame_bytes;
  // Filled with copies of the element records of the captured classes
  // (record_capture.hpp) of every partition that read whole, so that the
  // caller's later scans for them need not inflate the partitions again.
  RecordCapture* capture = nullptr;
  // When given, only these partition streams are walked: a caller that
  // knows the rest of the document (a read-back after a save that rewrote
  // a few partitions) converts what changed alone, and the global stream's
  // objects are not read. Null: every partition.
  const std::vector<std::string>* only_partitions = nullptr;
  // Every stored copy of a record is read, not the current one alone: a
  // read that only asks which elements some partitions hold is spared the
  // search for the copies over every partition (it may then name an
  // element whose current copy lies elsewhere, never miss one).
  bool every_stored_copy = false;
  // When given, the records stored more than once as the caller found them
  // in the file this one was written from, where they are the same (the
  // read-back of a save that edited records in place): finding them again
  // reads where every record of every partition lies. None: found here.
  std::shared_ptr<const LiveCopies> known_copies;
  // With `only_partitions`, when given: only the records of these elements
  // are decoded (a read-back that knows every other record kept its bytes
  // reads the changed ones alone). Scans of the bytes that find boxes
  // without decoding records may still add other elements.
  const std::unordered_set<std::int64_t>* only_elements = nullptr;
  // With `only_elements`, when given: of the partition streams it names,
  // only the frames it lists are walked (PartitionConversion). A read-back
  // that knows where the records it reads lie inflates those alone.
  const FramesWalked* frames_walked = nullptr;
  // The geometry model's class tags (`ModelGeometry::class_tags`), a map
  // node per element record, are kept for the caller. One that reads none
  // of them (the editor, once the geometry's finish has used them) gets
  // none: the finish does not make them (GeometryScan::finish).
  // Held through the conversion's stages, they were a tenth of a small
  // project's peak heap while its held types were read again; made and
  // freed at once, a node per element record each way.
  bool keep_class_tags = true;
  // The geometry's meshes' own boxes, taken for the elements' boxes, are
  // handed on (`BuildIfcResult::mesh_boxes`) to a caller that needs every
  // mesh's box (the editor): on a large project a walk over every vertex
  // again, a tenth of the editor's own build on one thread.
  bool keep_mesh_boxes = false;
  // The conversion's list of every entry of the geometry's placements, in
  // their order, is handed on (`BuildIfcResult::placements`) to a caller
  // that walks them all (the editor's element build): on a large project a
  // walk of their tree again, a wait on the memory at every node.
  bool keep_placement_list = false;
};

struct IfcConversionStats {
  std::uint64_t partitions = 0;
  std::uint64_t batched_partitions = 0;
  std::uint64_t global_objects = 0;
  std::uint64_t scanned_proxies = 0;  // from partition bytes
  std::uint64_t marked_boxes = 0;     // of them, from marked boxes in plain records
  std::uint64_t chord_walls = 0;      // from Revit 2023 arc-wall records
  std::uint64_t mesh_boxes = 0;       // elements placed on their mesh box
  std::uint64_t record_boxes = 0;     // known only by their header record's box (before typing)
  std::uint64_t hosted_walls = 0;     // curtain walls placed on the box of their panels
  std::uint64_t stacked_walls = 0;    // stacked walls placed on the box of their members
  std::uint64_t removed_by_category = 0;
  std::uint64_t removed_types = 0;  // family types, whose graphics have boxes too
  std::uint64_t removed_outside_table = 0;
  // Placed elements of the geometry model the table does not list, left out
  // as `LeftOutReason::NotInElementTable`.
  std::uint64_t left_out_outside_table = 0;
  std::uint64_t storeys = 0;
  std::uint64_t latest_floors = 0;  // floors of a 2023 project's last save
  // Categories known from property headers alone (the plain records gave
  // none), and box elements turned to the footprint their directions give.
  std::uint64_t header_categories = 0;
  std::uint64_t refined_footprints = 0;
  // Milliseconds of the walk over the partitions (the geometry scan and the
  // conversion's own jobs share it), of finishing the geometry model, and of
  // the conversion steps after it (placing, typing, storeys, properties).
  std::uint64_t walk_ms = 0, geometry_finish_ms = 0, conversion_ms = 0;
  // Of the run-by-run walks: the most inflated bytes of pieces in flight at
  // once, and the largest piece.
  std::uint64_t most_in_flight_bytes = 0;
  std::uint64_t largest_piece_bytes = 0;
  // The inflated frames the search for the current copies kept for the walk.
  std::uint64_t held_frame_bytes = 0;
};

struct BuildIfcResult {
  IfcModel model;
  std::optional<ModelGeometry> geometry;  // present when a geometry scan could be made
  // What did not convert: partitions or frames that did not read, graphics
  // records that did not decode (their elements keep the box they have).
  std::vector<std::string> report;
  // Partition frames that did not read as written (damage), by stream: the
  // model lacks their records.
  std::vector<StreamDamage> damage;
  IfcConversionStats stats;
  // With `keep_mesh_boxes`: the box of each of the geometry's meshes, same
  // index, where `MeshBoxes::meshes` gives one (a mesh some element places,
  // its every coordinate finite); empty otherwise.
  std::vector<std::optional<std::array<float, 6>>> mesh_boxes;
  // With `keep_placement_list`: every entry of `geometry->instances`, in its
  // order; empty without a geometry model. Valid while no placement is
  // added or taken out, as the geometry moves (its nodes stay where they
  // are); a copy's list points into the original's geometry: moved, never
  // copied.
  std::vector<const InstanceMap::value_type*> placements;
};

[[nodiscard]] RvtResult<BuildIfcResult> build_ifc_model(const RvtFile& file,
                                                        const IfcConversionOptions& options = {});

// The editor's read of a project: `build_ifc_model` always with the
// geometry model, which the editor's views draw; everything else is the
// caller's.
[[nodiscard]] RvtResult<BuildIfcResult> build_ifc_model_for_editor(const RvtFile& file,
                                                                   IfcConversionOptions options);

// Drops the entities whose "ElementId" is not in `keep` and renumbers host
// references (a host that was dropped, or an index past the list, becomes
// none). Entities without an Integer "ElementId" are kept. Returns how many
// were dropped. `keep` is asked on the pool, from several threads at once.
std::size_t keep_project_elements(std::vector<IfcEntity>& entities,
                                  const std::function<bool(std::int64_t)>& keep);

}  // namespace quelmar
