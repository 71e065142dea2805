#pragma once

// The working state of one geometry extraction: created from the file's
// class table, fed the records of every partition by the three record
// passes (graphics, element, plain), then finished into a ModelGeometry.
// One thread writes it at a time; the per-record jobs of a pass only read
// it, so the passes need no lock and their results do not depend on the
// thread count.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quelmar/access/alike_param_lists.hpp"
#include "quelmar/archive/wanted_fields.hpp"
#include "quelmar/base/element_id_words.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/grep_mesh/alike_refs.hpp"
#include "quelmar/grep_mesh/build_table.hpp"
#include "quelmar/grep_mesh/grep_build.hpp"
#include "quelmar/grep_mesh/grep_classes.hpp"
#include "quelmar/grep_mesh/held_appearances.hpp"
#include "quelmar/grep_mesh/held_type_facts.hpp"
#include "quelmar/grep_mesh/material_colours.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/grep_mesh/wall_object_classes.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/schema/class_list.hpp"
#include "quelmar/visitors/element_root_reader.hpp"

namespace quelmar {

class FactObjectClasses;
class FieldNameLayouts;
class PlainRootLayouts;
class ValueSetLayouts;
struct HeldTypeClasses;

// What a family document (.rfa, .rft) shows in 3D. In a project the forms,
// sweeps and joins of a family exist only to build the family's types and
// are never drawn; in the family's own document they are what its user
// works on, and its default 3D view shows them with the nested families
// placed among them. Only the family of the document owns them: loaded
// families keep their plan content in the document as well, and a family
// saved from another one may keep the old owner family's elements, which
// the element table no longer lists.
struct FamilyDocument {
  // The element table's ids; none when it did not read, and then only the
  // owner family's lack of a name tells it apart.
  std::shared_ptr<const ElementIdSet> listed;
};

struct GeometryScan {
  // Copied, moved and destroyed out of line: made inline, with every list and
  // map of the scan inlined, they were compiled again in each unit that
  // scans.
  GeometryScan() = default;
  GeometryScan(const GeometryScan& other);
  GeometryScan(GeometryScan&& other) noexcept;
  GeometryScan& operator=(const GeometryScan& other);
  GeometryScan& operator=(GeometryScan&& other) noexcept;
  ~GeometryScan();

  GrepClasses grep;
  // What the graphics pass keeps of its records' objects: the fields the
  // geometry readers take (graphics_reader_fields.hpp). None: all of them.
  std::shared_ptr<const WantedFields> graphics_fields;
  // Set by the caller before the first partition is fed.
  std::optional<FamilyDocument> family_document;
  // One flag per class, indexed by class tag − 12.
  std::vector<bool> element_classes;   // is or derives from "Element"
  std::vector<bool> graphics_classes;  // is or derives from "GRep"
  std::vector<bool> info_classes;      // levels, types, parameters, phases, views, direct shapes
  std::vector<bool> type_classes;      // is or derives from "Symbol"
  // Whose records the element pass reads whole, walls aside: their readers
  // go further into the record than the fields `fact_objects` knows of.
  std::vector<bool> whole_fact_classes;
  // The objects below an element record's root that its facts are read
  // from, a wall's own readers' among them.
  std::shared_ptr<const FactObjectClasses> fact_objects;
  // Where the plain records' roots keep the ids the plain pass reads
  // (plain_root_layout.hpp). None: every root is decoded.
  std::shared_ptr<const PlainRootLayouts> plain_roots;
  // Where the element information's names lie in each class's roots
  // (`element_info_root_names()`), over the same table: kept for the whole
  // scan, as its batches ask them of the same classes; made per batch, a
  // small project's pass made more layouts than it read roots by.
  std::shared_ptr<const FieldNameLayouts> info_root_layouts;
  // The value sets the element pass reads from a record's bytes
  // (value_set_layout.hpp), over the same table. None: every set is decoded.
  std::shared_ptr<const ValueSetLayouts> value_set_layouts;
  std::optional<std::uint16_t> material_tag;
  std::optional<std::uint16_t> appearance_tag;
  std::optional<std::uint16_t> design_option_set_tag;
  // The classes the element pass treats apart, looked up once: a lookup by
  // name walks every class of the table, and the pass asked for them batch
  // by batch (1.5 % of the largest project's instructions).
  struct ElementPassTags {
    std::optional<std::uint16_t> level;
    std::optional<std::uint16_t> vwall;
    std::optional<std::uint16_t> swall;
    std::optional<std::uint16_t> phase;
    std::optional<std::uint16_t> binding;
    std::optional<std::uint16_t> host_type;  // "HostObjAttr": wall, floor and roof types
    std::optional<std::uint16_t> family;
    std::optional<std::uint16_t> view3d;           // as `ViewTags`
    std::optional<std::uint16_t> view_exclusions;  // as `ViewTags`
  };
  ElementPassTags element_pass_tags;
  // Looked up once for every wall's information, as the tags above.
  WallObjectClasses wall_object_classes;
  bool collect_demolished = false;
  // Handed the roots of the element records of its classes, in record
  // order, by the element pass (which decodes them for its own facts or,
  // for them alone, decodes their roots). Set by `set_root_reader` before
  // the first partition is fed.
  ElementRootReader* root_reader = nullptr;
  std::vector<bool> root_classes;
  // The classes of the type records a walk that can find its records again
  // holds instead of decoding (held_type_facts.hpp); none unless
  // `hold_type_records` was called. `held_reopen` opens the walked file
  // again for the model's later reads.
  std::vector<bool> held_type_classes;
  HeldTypeFacts::Reopen held_reopen;
  // Those classes in a project and in a family document, for a scan made
  // from its table alone (`create`); none: `hold_type_records` works them
  // out from the scan's flags.
  std::shared_ptr<const HeldTypeClasses> held_by_table;

  // Graphics pass. The stored bytes of the large records that decode at
  // once (decode_room.hpp), set from the file's size by its extraction; 0
  // gives the least room.
  std::uint64_t decode_room_bytes = 0;
  // The file's size, set with the room: a record of a quarter of it or more
  // is decoded without its faces, loops and edges (record_bytes.hpp); 0
  // takes every record from kReadAgainFromBytes on.
  std::uint64_t file_bytes = 0;
  BuildTable graphics;
  // The elements whose graphics only place other graphics: the element
  // pass reads a movable placement from their element records.
  ElementIdWords instance_graphics;
  std::uint64_t graphics_records = 0;
  std::uint64_t graphics_errors = 0;

  // Element pass.
  std::map<std::int64_t, Colour> appearance_colours;  // asset id → colour
  // The assets of which a copy was left undecoded, with all their copies;
  // none in `appearance_colours` until `resolve_held_appearances`.
  HeldAppearances held_appearances;
  // Every copy of each held type, in record order; none of their ids is in
  // `names`, `infos`, `type_params` or `type_family`.
  HeldTypeCopies held_types;
  std::map<std::int64_t, Colour> material_name_colours;  // material id → colour by name
  std::vector<MaterialRecord> materials;                 // in scan order
  // Made when the scan finishes (`settle_class_tags`), of the element
  // records' class tags as their batches merged, in that order: nothing
  // reads them before, and through the walk, beside its frames, a map
  // node of 48 bytes per element record held three times what the tags
  // take listed.
  std::map<std::int64_t, std::uint16_t> class_tags;
  std::vector<std::vector<std::pair<std::int64_t, std::uint16_t>>> element_tag_runs;
  // Of `class_tags`: the elements whose class is a type's, made with it.
  std::set<std::int64_t> types;
  std::unordered_set<std::int64_t> primary_options;
  std::unordered_map<std::int64_t, std::int64_t> element_options;
  // Owned or demolished elements, each with the first tie its record holds.
  std::unordered_map<std::int64_t, LeftOutReason> owned_or_demolished;
  // Of `owned_or_demolished`: the elements owned by nothing but a family
  // (their `m_famId`), id → family id.
  std::unordered_map<std::int64_t, std::int64_t> family_owned;
  // Void forms of a family: their graphics is what they cut away.
  std::unordered_set<std::int64_t> cutting_forms;
  std::unordered_set<std::int64_t> demolished;
  std::map<std::int64_t, std::string> names;
  std::map<std::int64_t, std::int64_t> type_family;
  // Family id → its category: in a family document, the category of the
  // forms, which store none of their own.
  std::unordered_map<std::int64_t, std::int64_t> family_categories;
  // Natively movable instances; an entry whose plain record never comes is
  // dropped at finish (fail closed: its category was never checked).
  std::map<std::int64_t, std::array<double, 4>> movable;
  std::map<std::int64_t, ElementInfo> infos;
  // Made with `names` when the scan finishes (`settle_element_tables`), of
  // the batches' entries as they merged, in that order: nothing reads them
  // before.
  std::vector<std::map<std::int64_t, std::string>> name_runs;
  std::vector<std::map<std::int64_t, ElementInfo>> info_runs;
  // The parameter and reference lists of `infos`, each kept once for the
  // elements alike.
  AlikeParamLists alike_params;
  AlikeRefs alike_refs;
  std::map<std::int64_t, std::vector<std::pair<std::int64_t, TypeParamRaw>>> type_params;
  std::map<std::int64_t, std::string> param_spec;
  std::map<std::int64_t, ParamDefMeta> param_defs;
  std::vector<ParamBindingMeta> param_bindings;
  std::vector<std::pair<std::int64_t, std::string>> phases;  // first name of each id
  std::unordered_set<std::int64_t> phase_ids;
  std::map<std::int64_t, CompoundTypeInfo> compound_types;
  std::map<std::int64_t, double> level_elevation;
  std::set<std::int64_t> host_level_ids;
  // The mass categories that one of the project's own 3D views shows; the
  // view may come after the masses, so the choice falls at finish.
  std::set<std::int64_t> mass_categories_shown;

  // Plain pass.
  std::unordered_set<std::int64_t> plain_seen;
  // Each element's category as its records came, the first of an id
  // counting (`SortedIdMap::first_of_each`, once the walk ends).
  std::vector<std::pair<std::int64_t, std::int64_t>> element_category;
  std::map<std::int64_t, std::int64_t> demolished_categories;
  std::unordered_set<std::int64_t> hidden;
  std::map<std::int64_t, std::int64_t> hidden_masses;  // of `hidden`: id → mass category

  // None when the class table has no class "GRep": such a file holds no
  // element graphics.
  static std::optional<GeometryScan> create(std::shared_ptr<const ClassTable> table);

  const ClassTable& classes() const { return *grep.table; }
  // The reader asked which classes it wants, once per class of the table.
  void set_root_reader(ElementRootReader* reader);
  // Holds the records of the types, views and families nothing at open
  // needs beyond their roots: of no graphics, and not wall, floor or roof
  // types (their layers are read at open). The root of a held record of a
  // class the root reader wants is decoded alone for it. After
  // `family_document` is set.
  void hold_type_records(HeldTypeFacts::Reopen reopen);

  // Consumes the scan. `done_share`, when given, is told the share of the
  // finish done (0 to 1) as its steps end: on a large project it takes
  // most of a second on one thread, too long for a progress bar to stand.
  // Without `keep_class_tags` the model holds no class tag of the element
  // records (`ModelGeometry::class_tags`): a caller that lets them go as
  // soon as the finish is over (the editor) is spared their tree, a node
  // made per element record one after another and freed again. The types
  // made of the tags are made either way.
  ModelGeometry finish(const std::function<void(double)>& done_share = {},
                       bool keep_class_tags = true) &&;
};

// Whether `flags` marks the class of `tag` (false for unknown tags).
// Inline: the element pass asks it of every record a few times, and the
// call cost as much as the answer.
inline bool class_flag(const std::vector<bool>& flags, std::uint16_t tag) {
  if (tag < kFirstClassTag) return false;
  const std::size_t index = tag - kFirstClassTag;
  return index < flags.size() && flags[index];
}

// The three record passes over one chunk of records (offsets into `chunk`).
// `run_seen` is the graphics records already taken in this run: an element
// whose graphics is stored twice is meshed once.
void graphics_record_pass(GeometryScan& scan, std::span<const std::uint8_t> chunk,
                          std::span<const RecordSpan> records, ElementIdWords& run_seen);
void extract_model_geometry(GeometryScan& scan, std::span<const std::uint8_t> chunk,
                            std::span<const RecordSpan> records);
void plain_record_pass(GeometryScan& scan, std::span<const std::uint8_t> chunk,
                       std::span<const RecordSpan> records);

}  // namespace quelmar
