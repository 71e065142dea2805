#pragma once

// Reading a project's partitions once for the building model. Each partition
// feeds the geometry scan (when there is one) and the conversion's own jobs:
// box proxies from the bytes of graphics runs, marked boxes, property
// headers and the boxes decoded from plain records, classified boxes from partitions stored
// without frames, the directions after the ids of box elements in element
// records, the project's unit identifiers, and the caller's element-record
// visitor.
//
// A partition is read frame kind by frame kind through its frame index, one
// pass per kind, each run inflated once and used for every job of its kind
// before it is released, so that no whole inflated partition is ever held
// (it can be ten times the file). Only a partition whose frames do not index
// (stored without frames, or a damaged index) is inflated whole, and only
// when it is within the stream limit. The passes run graphics (103), element (102), then plain
// (101) records: the order in which the geometry scan needs them (an element's graphics before its
// record, its record before its plain header record). Both paths hand the same runs to the same
// jobs, so a partition converts alike whichever path reads it.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quelmar/base/element_id_words.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/grep_mesh/geometry_scan.hpp"
#include "quelmar/grep_mesh/partition_feed.hpp"
#include "quelmar/ifc/arc_wall_chord.hpp"
#include "quelmar/ifc/footprint_refinement.hpp"
#include "quelmar/ifc/ifc_model.hpp"
#include "quelmar/ifc/ordered_id_set.hpp"
#include "quelmar/ifc/project_units.hpp"
#include "quelmar/ifc/record_boxes.hpp"
#include "quelmar/partitions/held_frames.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/partitions/stream_damage.hpp"

namespace quelmar {

class RvtFile;
class RecordCapture;

// The frames a read walks of some partition streams (PartitionConversion).
using FramesWalked = std::map<std::string, std::vector<std::uint64_t>, std::less<>>;

// Called with every run of element (kind-102) records and the records found
// in it; it cannot change the conversion.
using ElementRecordVisitor =
    std::function<void(std::span<const std::uint8_t> run, std::span<const RecordSpan> records)>;

struct PartitionConversion {
  GeometryScan* geometry = nullptr;     // none: no class table, no graphics classes
  const ClassTable* classes = nullptr;  // none: plain records are not decoded
  // The elements that may stay in the model; none: every element may.
  const ElementIdSet* listed = nullptr;
  unsigned id_width = 4;
  const ElementRecordVisitor* visitor = nullptr;
  // Handed the roots of the element records it wants where no geometry scan
  // does (see IfcConversionOptions::element_roots).
  ElementRootReader* root_reader = nullptr;
  // Partitions no larger than this are inflated whole (tests compare both
  // paths); none: every partition whose frames index is read run by run.
  std::optional<std::uint64_t> whole_up_to_bytes;
  std::uint64_t piece_bytes = std::uint64_t{256} << 10;  // as IfcConversionOptions says
  std::optional<std::uint64_t> in_flight_limit;          // as IfcConversionOptions says
  // Records the geometry scan leaves out of every partition but the filter's
  // own (the floors of a 2023 project's last save); none: nothing left out.
  const RecordFilter* record_filter = nullptr;
  // Frames an earlier read of the open inflated and kept (the scan for the
  // current copies): a walk run by run takes them instead of inflating them
  // again. None: every frame is inflated.
  HeldFrames* held_frames = nullptr;
  // Copies of the element records of the captured classes, per partition:
  // later scans for those classes read them instead of the partitions. A
  // partition is kept only when everything of it read; none: no copies.
  RecordCapture* capture = nullptr;
  // Per partition stream, the member offsets (ascending) of the only frames
  // walked; a stream not named is walked whole. A frame left out ends the
  // run before it, so the caller names whole record segments and each
  // stretch walked begins on a record. None: every frame.
  const FramesWalked* frames_walked = nullptr;

  std::vector<BuildingElement> elements;  // proxies in the order found
  // The box elements whose footprint may be refined, and the directions
  // found after their ids in element records.
  FootprintCandidates footprint_candidates;
  DirectionMap directions;
  // The category of every element with a property header in its plain
  // records; the first header of an id wins.
  std::map<std::int64_t, std::int32_t> header_categories;
  // The boxes and categories decoded from the plain records of elements
  // that had no box when their record came, in the order found (the first
  // record of an id), and the ids decoded (in a table of words: a node
  // for each id was most of the heap blocks a small project's walk made
  // for its plain records).
  std::vector<RecordBox> record_boxes;
  ElementIdWords record_box_ids;
  // Ids that became an element, but for those placed on their meshes after
  // the walk, which the list of their boxes holds: whoever asks after the
  // walk asks both (`became_element`).
  OrderedIdSet seen;
  UnitCounts units;
  // Of the partition being read: the unit identifiers of its graphics runs,
  // counted by the jobs in order (beside the box entries they are found
  // with) while the other runs' counts go to `units`; added to it once the
  // partition is read.
  UnitCounts graphics_units;
  std::vector<std::string> report;  // what did not read, one line each
  // The frames left out because they did not read as written, by stream.
  std::vector<StreamDamage> damage;
  std::uint64_t batched_partitions = 0;
  std::uint64_t marked_boxes = 0;  // proxies from marked boxes in plain records
  // Of the run-by-run walks: the most inflated bytes of pieces in flight at
  // once, and the largest piece.
  std::uint64_t most_in_flight = 0;
  std::uint64_t largest_piece = 0;

  // Revit 2023 projects only: the tag arc-wall records start with (the wall
  // class's); none: no search.
  std::optional<std::uint16_t> arc_wall_tag;
  // The chord walls of the arc-wall records found, stream by stream, each
  // stream's in the order of the records' positions in its inflated data
  // (frames in stream order), which also name them.
  std::vector<BuildingElement> chord_walls;
  // Of the stream being read: the records found so far, where they lie.
  struct ArcWallFind {
    std::uint64_t run_origin = 0;  // the run's first frame (see `run_positions`)
    std::uint64_t in_run = 0;
    ArcWallChord chord;
  };
  std::vector<ArcWallFind> arc_wall_finds;
  // Of the stream being read, run by run: its origin and its inflated length.
  std::map<std::uint64_t, std::uint64_t> run_lengths;
};

// Progress over all partitions: 12 + 70 × the finished share of their bytes.
struct PartitionProgress {
  std::uint64_t done = 0;
  std::uint64_t total = 1;
};

// One partition stream by either path. Nothing fails: what cannot be read is
// reported and the conversion goes on with the next partition.
void convert_partition(const RvtFile& file, const std::string& stream, PartitionConversion& state,
                       PartitionProgress& progress);

}  // namespace quelmar
