#pragma once

// The graphics and element record passes in three steps, for a caller that
// decodes the records of later chunks on the pool while it merges earlier
// ones (the streamed partition feed):
//   select  in record order, on the feeding thread; reads only what no merge
//           of the same kind writes;
//   decode  on any thread, alongside the merges of earlier chunks; reads the
//           scan's class flags and tables only;
//   merge   in record order; the only step that writes the scan.
// The one-call passes of geometry_scan.hpp are the three steps in a row, so
// both give the same scan.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "quelmar/archive/nested_field_read.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/element_id_words.hpp"
#include "quelmar/grep_mesh/compound_structure.hpp"
#include "quelmar/grep_mesh/element_placement.hpp"
#include "quelmar/grep_mesh/geometry_scan.hpp"
#include "quelmar/grep_mesh/left_value_sets.hpp"
#include "quelmar/grep_mesh/parameter_records.hpp"

namespace quelmar {

struct GraphicsRecordResult {
  bool instance_only = false;
  GrepBuild build;
};

struct GraphicsBatch {
  std::vector<const RecordSpan*> candidates;  // into the caller's records
  std::vector<std::optional<GraphicsRecordResult>> results;
};

// The graphics records of the chunk not yet taken in this run (`run_taken`
// gains them). With `skip_known` the records whose element already has its
// graphics are left out as well; that reads `scan.graphics`, which the merges
// write, so a caller that merges alongside passes false and the merge drops
// them instead: the scan comes out the same.
GraphicsBatch select_graphics_records(const GeometryScan& scan, std::span<const std::uint8_t> chunk,
                                      std::span<const RecordSpan> records,
                                      ElementIdWords& run_taken, bool skip_known);
void decode_graphics_records(const GeometryScan& scan, std::span<const std::uint8_t> chunk,
                             GraphicsBatch& batch);
void merge_graphics_records(GeometryScan& scan, GraphicsBatch&& batch);

struct ElementCandidate {
  const RecordSpan* span = nullptr;  // into the caller's records
  std::uint16_t tag = 0;
  bool info_class = false;
  bool has_graphics = false;
  // Its root goes to the scan's root reader; with `facts` false, that is
  // all it is decoded for.
  bool root_wanted = false;
  bool facts = true;
};

// The batch's table of element information, whose entries the decode
// makes one node at a time (`ElementFacts::info`).
using ElementInfoEntries = std::map<std::int64_t, ElementInfo>;

// What a record of an information class (a type, a level, a parameter, a
// view, a phase, a binding) or a design option set gives besides its name
// and its information. Boxed in its facts: most records of a large project
// are placed elements, which give none of it, and every candidate's facts
// are made anew in the batch's results, where these took more than half of
// each one's 456 bytes.
struct RecordClassFacts {
  std::optional<std::int64_t> main_design_option;
  std::optional<std::int64_t> family;
  std::optional<std::vector<std::pair<std::int64_t, TypeParamRaw>>> type_params;
  std::unique_ptr<ParamDefinition> param_def;
  std::optional<ParamBindingMeta> binding;
  std::optional<std::string> phase_name;
  std::unique_ptr<CompoundTypeInfo> compound_type;
  std::optional<DatumElevation> elevation;
  std::optional<std::set<std::int64_t>> masses_shown;
  std::optional<std::int64_t> family_category;  // of a family: the category of its forms
};

// What the element pass takes of one record.
// A batch holds one for each of its candidates while they decode: the large
// facts that few records give are boxed, so that a candidate that gives none
// of them costs some 220 bytes instead of 1,200 (an old project's element
// batches held a megabyte of empty facts at its peak).
struct ElementFacts {
  std::int64_t id = 0;
  // An appearance asset gives its colour (when it has one) and nothing else;
  // one left undecoded gives where it lies instead (held_appearances.hpp).
  bool appearance_asset = false;
  std::optional<Colour> appearance_colour;
  std::unique_ptr<StreamRecordPlace> held_appearance;
  // A held type's copy: where it lies, or (decoded at once) its facts,
  // kept out of the batch's tables and merged among its held copies.
  std::unique_ptr<StreamRecordPlace> held_type;
  bool held_type_class = false;
  std::unique_ptr<MaterialFacts> material;
  std::optional<std::int64_t> design_option;
  std::optional<LeftOutReason> not_placed_tie;  // owned or demolished: never placed itself
  std::optional<std::int64_t> owner_family;     // the only owner: a family
  bool cutting = false;                         // a void form: it cuts, it is not drawn
  bool demolished = false;
  std::optional<std::string> name;
  std::unique_ptr<RecordClassFacts> class_facts;
  std::optional<std::array<double, 4>> placement;
  // Made as the node of the batch's table it is linked into, where a box
  // made for it was dropped as its information moved into a node of its
  // own: one allocation of the information for each element, not two.
  ElementInfoEntries::node_type info;
  std::unique_ptr<RootFacts> root_facts;  // taken by the scan's root reader
};

struct ElementBatch {
  // Where the chunk lies in its stream, when the walk that handed it on
  // can find it again: its records that only a later step needs are noted
  // there instead of decoded.
  std::shared_ptr<const PiecePlace> place;
  // Every element record's class tag, in record order.
  std::vector<std::pair<std::int64_t, std::uint16_t>> element_tags;
  std::vector<ElementCandidate> candidates;
  std::vector<std::optional<ElementFacts>> results;
  // The batch's entries of the scan's tables, made by the decode step so
  // that the in-order merge only links them in, allocating and moving
  // nothing: names and element information (the last of an id; their
  // facts give them up).
  std::map<std::int64_t, std::string> name_entries;
  ElementInfoEntries info_entries;
};

// An element's information as a node of a batch's table, on its own until
// the batch links it in (`ElementFacts::info`).
ElementInfoEntries::node_type element_info_entry(std::int64_t id, ElementInfo info);
// Moves the names and information of the batch's results into its tables,
// a later result of an id in the place of an earlier one's; an appearance
// asset's and a held type's stay with their facts for the in-order merge.
void hand_over_element_tables(ElementBatch& batch);

// What the element pass's readers read below a record's root, each list
// the reader's own (`FactObjectClasses`).
std::span<const std::span<const NestedFieldRead>> element_fact_reads();

// The name the element pass gives a record: the first of the name sources
// that exists decides, even when it holds no usable text (the symbol info's
// name, the shape data's name, the element's own name, its view name, its
// text).
std::optional<std::string> element_record_name(const DecodedRecord& record);

// An element's, an information class's or a wall's record, decoded into
// `decoded` for the element pass's facts. Below the root, only the objects
// the facts are read from keep their values (`FactObjectClasses`): the rest,
// a placed element's geometry above all, is read over and checked as a
// whole decode reads it. A wall keeps those its own readers take (its
// driver and line), not the faces, planes and geometry steps that are most
// of its record. The other classes whose readers go further
// (`whole_fact_classes`, the appearance assets decoded strictly), and a
// shape the editor marked, are decoded whole. The value sets of numbers
// keep no values either where the record decodes without fault: the
// information reads them from `chunk`, as `left` notes them (none where the
// record kept them all). A set whose bytes do not read as its layout's has
// the record decoded again with their values.
const DecodedRecord& decode_record_for_facts(const GeometryScan& scan,
                                             std::span<const std::uint8_t> chunk,
                                             const RecordSpan& span, std::uint16_t tag,
                                             std::optional<ArenaDecodedRecord>& decoded,
                                             LeftValueSets& left);

// Reads `scan.graphics` and `scan.instance_graphics`, which only the graphics
// merges write: all graphics of a partition is merged before its element
// records are selected.
ElementBatch select_element_records(const GeometryScan& scan, std::span<const std::uint8_t> chunk,
                                    std::span<const RecordSpan> records);
void decode_element_records(const GeometryScan& scan, std::span<const std::uint8_t> chunk,
                            ElementBatch& batch);
void merge_element_records(GeometryScan& scan, ElementBatch&& batch);
// The merge in two parts that write different parts of the scan: the
// tables (class tags, names, element information), which no select,
// decode or merge of the walk reads, and the facts, everything else. A
// caller may merge the tables of one batch beside the facts of the next;
// each part still takes the batches in record order.
void merge_element_facts(GeometryScan& scan, ElementBatch& batch);
void merge_element_tables(GeometryScan& scan, ElementBatch& batch);
// The scan's class tags and types made of the class tags the batches
// handed over (`GeometryScan::element_tag_runs`), as though each batch's
// had been linked in as it merged: the first record of an id decides.
void settle_class_tags(GeometryScan& scan);
// Its two halves. The tags settled, ascending by id: those the scan's
// table holds, and of the runs (then taken) the first record of every id
// the table does not hold; put in order on the pool. Then the table and
// the types made of them (one node each, one after another), which a caller
// may leave to run beside what reads the tags alone. A tag is a type's
// when its class is (`GeometryScan::type_classes`).
std::vector<std::pair<std::int64_t, std::uint16_t>> settled_class_tags(GeometryScan& scan);
void link_class_tags(GeometryScan& scan,
                     std::span<const std::pair<std::int64_t, std::uint16_t>> settled);
// The scan's names and element information made of the batches' entries
// handed over (`GeometryScan::name_runs`, `info_runs`), as though each
// batch's had been linked in as it merged: the last record of an id wins.
void settle_element_tables(GeometryScan& scan);
// Its two halves, each of one table alone: the two may run side by side.
void settle_element_names(GeometryScan& scan);
void settle_element_infos(GeometryScan& scan);

// The plain pass in the same three steps. What makes a plain record wanted
// (an instance whose plain record has not yet decided whether it may move;
// an element with graphics not yet hidden) only narrows as plain records
// merge, so a selection made against a snapshot taken before the plain
// records of a partition picks every record a merge will want, and perhaps
// a few more. The merge decides each batch with the scan as it stands
// before the batch, as the one-call pass does, so both give the same scan.
struct PlainSelection {
  ElementIdWords open_movable;  // movable, no plain record seen yet
  ElementIdWords hidden;
};
// Taken once the element records of a partition are merged: the element
// merges write `movable`.
PlainSelection plain_selection(const GeometryScan& scan);

struct PlainResult {
  std::optional<std::int64_t> category;
  bool has_family = false;
};

// What the selection found of a candidate that no merge of the pass
// changes: whether it was a movable instance without a plain record when the
// pass began (a merge only takes instances away), and whether it has
// graphics (the graphics pass is over). The merge reads these instead of
// asking the scan again: asked there, the movable instances' tree and the
// graphics' index were nearly all of a merge, one after another on one
// thread, while the selection asks both anyway on the pool.
struct PlainStanding {
  bool movable = false;
  bool graphics = false;
};

struct PlainBatch {
  std::vector<const RecordSpan*> candidates;  // into the caller's records
  std::vector<PlainStanding> standing;        // per candidate
  std::vector<PlainResult> results;
};

// Without a selection the scan itself is read (nothing may merge meanwhile).
PlainBatch select_plain_records(const GeometryScan& scan, const PlainSelection* selection,
                                std::span<const RecordSpan> records);
void decode_plain_records(const GeometryScan& scan, std::span<const std::uint8_t> chunk,
                          PlainBatch& batch);
void merge_plain_records(GeometryScan& scan, PlainBatch&& batch);

}  // namespace quelmar
