#pragma once

// The editor model: the in-memory model of the one Revit document that is
// open (a project, family or template). Every view, panel, tool, exporter and
// the MCP bridge look up elements, levels, views, sheets and annotations here,
// and every edit lands here. It is built on a background thread from the
// document's bytes (`Model::from_rvt_source`, model_build.cpp; the load job,
// load_job.hpp) and then lives on the interface thread; the fields are read
// and written directly, without an accessor layer.
//
// Element ids: 0 and above come from the document; negative ids are the
// editor's own (working levels, authored elements from `next_custom`,
// temporary ids from `next_temp`).
//
// Sharing: `source`, `catalog.geometry`, `ifc`, `mesh_boxes` and `base` are
// shared read-only handles (atomic counts), so a model built on a worker can
// be handed over whole and several models may hold one document's buffers.
// An operation that must change one copies it first and replaces the handle.
// Everything else is owned by the model.
//
// The order of the stored fields is the snapshot's (the model snapshot codec
// writes them in the order of the field tables of that codec); the member
// order here keeps the aggregate layout that older callers initialise.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quelmar/access/param_value.hpp"
#include "quelmar/base/shared_bytes.hpp"
#include "quelmar/partitions/stream_damage.hpp"
#include "quelmar/project_info/model_group.hpp"
#include "quelmar/project_info/project_info.hpp"
#include "src/model/element_type_table.hpp"
#include "src/model/grid_dimensions.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"
#include "src/model/indirect_value.hpp"
#include "src/model/model_records.hpp"
#include "src/model/plan_point_snap.hpp"
#include "src/model/project_data/editor_state.hpp"
#include "src/model/project_data/material_edits.hpp"
#include "src/model/project_data/pro_model_data.hpp"
#include "src/model/project_data/project_param_store.hpp"
#include "src/model/records/arc_wall.hpp"
#include "src/model/records/face_dimension.hpp"
#include "src/model/records/gost_annotations.hpp"
#include "src/model/records/level.hpp"
#include "src/model/records/wall_grid_lock.hpp"
#include "src/model/records/wall_layout.hpp"
#include "src/model/rectangular_extent.hpp"

namespace quelmar {
class RvtFile;
struct ModelGeometry;
struct IfcModel;
struct GeometryMesh;
}  // namespace quelmar

namespace dorvek {

struct ReadStats;
struct LinearDimensionFigure;
struct DimensionFigure;
struct IfcImportSummary;
struct IfcImportResult;
// The editor's project data as its section in the file holds it.
struct ProjectDataSection;
// A native addition made since the document was opened (its request, the
// ids it made); defined where native additions are committed.
struct NativeAdditionRecord;
struct NativeAdditionRequest;
// The doors' and windows' family lines (src/model/plan_symbol_line_set.hpp).
struct PlanSymbolLines;
struct SaveRulesDocument;
// What a native write compares of a wall (src/model/edits/saved_wall.hpp).
struct WallSnapshot;
// The undo history and its steps (src/model/edits/model_history.hpp).
struct ModelHistory;
struct UndoStep;
struct AnnotationMark;
struct Model;

// The question a floor-offset edit asks before it changes anything: could
// the session still be saved with these floor offsets in place of the
// model's own? Only the native save can answer, and the save sits above the
// model, so the layer that owns the save hands every model it opens a
// function that asks it (install_floor_offset_trial_save). A model without
// one accepts what the model alone can check: tests and tools that never
// save. A plain function: the check needs nothing but its arguments.
using FloorOffsetCheck = std::expected<void, std::string> (*)(
    const Model& model, const std::map<std::int64_t, double>& floor_offsets);

// Authored elements take ids from here downwards; an id below the next
// value is therefore authored, and -999999999999 .. -1 never is.
inline constexpr ElementId kFirstCustomElementId = -1'000'000'000'000;
inline constexpr ElementId kFirstTempElementId = -1;

constexpr bool is_authored_element_id(ElementId id) { return id <= kFirstCustomElementId; }

// A triangle mesh of the older, editor-side catalogue list (`catalog.meshes`):
// test models and readers that predate the shared geometry build it by hand.
// The document's own meshes live in `catalog.geometry`.
struct Mesh {
  std::vector<float> vertices;         // x, y, z per vertex
  std::vector<std::uint32_t> indices;  // three corners per triangle
  std::vector<float> normals;          // x, y, z per vertex where known, else empty
  friend bool operator==(const Mesh&, const Mesh&) = default;
};

// The document's geometry catalogue. `geometry` is the extraction's
// `ModelGeometry` (meshes with the historical ones appended, element facts,
// names, types, phases, parameters, levels); it is shared read-only.
struct DocumentCatalog {
  ElementTypeTable element_types;  // element id -> type id
  // Instances the family instance catalogue lists besides the typed ones.
  std::unordered_set<ElementId> catalogued_instances;
  std::vector<Mesh> meshes;
  std::shared_ptr<const quelmar::ModelGeometry> geometry;
};

// Local box of a mesh: low x, y, z, then high x, y, z (feet).
using MeshBox = std::array<float, 6>;

// What a regeneration built one drafted wall's mesh from, at its index in
// the catalogue, with a digest of the mesh's lists: the next regeneration
// takes an unchanged wall's mesh as it is when the mesh found there still
// has that digest (src/model/edits/drafted_walls.hpp).
struct DraftedMeshNote {
  std::uint64_t mesh_index = 0;
  WallLayout layout;
  std::int64_t material = 0;
  MeshBox box{};
  std::uint64_t digest = 0;
};

// An element the editor made itself (a box, a beam, an imported shape...):
// the element as it was put into `elements`, its own mesh in its own
// coordinates (feet), that mesh's box and its colour (red, green, blue,
// alpha). The regeneration lays the mesh out after the journal's.
struct CustomElementEntry {
  Element element;
  Mesh mesh;
  MeshBox box{};
  std::array<std::uint8_t, 4> colour{};
  friend bool operator==(const CustomElementEntry&, const CustomElementEntry&) = default;
};

// A group instance placed in this run and not yet written by a save, with
// the document group whose type it places again.
struct CreatedGroup {
  quelmar::ModelGroup group;
  ElementId source = 0;
  friend bool operator==(const CreatedGroup&, const CreatedGroup&) = default;
};

// A room found by one click: the new element, its area (m²) and the
// stepped length of its boundary, holes included (m).
// What an opening drawn over session slabs did: how many it cut, and the
// elements added (the pieces around the hole, or the opening volume).
struct OpeningCut {
  std::size_t cut = 0;
  std::vector<ElementId> added;
};

struct PlacedRoom {
  ElementId id = 0;
  double area_m2 = 0;
  double perimeter_m = 0;
};

// Category -> family -> type -> element ids (see Model::family_type_tree).
using FamilyTypeTree =
    std::map<std::string, std::map<std::string, std::map<std::string, std::vector<ElementId>>>>;

struct Model {
  // Copied, moved and destroyed out of line (model.cpp): inline, each of
  // these was compiled again, every field of the model inlined, in each of
  // the hundreds of units that hold a model.
  Model() = default;
  Model(const Model& other);
  Model(Model&& other) noexcept;
  Model& operator=(const Model& other);
  Model& operator=(Model&& other) noexcept;
  ~Model();

  DocumentCatalog catalog;
  // The current elements: a copy of `base` after reading, then edited;
  // authored elements join with negative ids. Ordered by id.
  std::map<ElementId, Element> elements;
  // Elements the first-known-element lookups try after `elements`.
  std::map<ElementId, Element> extra_elements;
  // Names of elements, levels, types and phases given by hand (test models
  // and readers that fill it); the document's names are in the catalogue.
  std::unordered_map<ElementId, std::string> names;
  // A copy of document bytes for readers that want owned bytes; the
  // document itself is `source` (see baseline_bytes()).
  std::vector<std::uint8_t> baseline_rvt_bytes;

  // ---- Stored fields.
  std::string name;
  std::string original_name;
  std::optional<quelmar::ProjectInfo> project_info;
  // The document's file as its native path text (POSIX bytes, so any path
  // round-trips through std::filesystem::path unchanged); none before the
  // first save of a new project. Text rather than a path so that the units
  // reading the model do not all parse <filesystem>. The stored forms still
  // refuse a path that is not UTF-8, as they refuse one as a path.
  std::optional<std::string> path;
  std::uint64_t base_meshes = 0;
  std::uint64_t historical_meshes = 0;
  std::optional<ElementId> blank_prototype;
  std::optional<SavedFile> saved_file;
  std::shared_ptr<const quelmar::IfcModel> ifc;
  std::shared_ptr<const std::vector<MeshBox>> mesh_boxes;
  std::shared_ptr<const std::map<ElementId, Element>> base;
  std::map<ElementId, Element> historical_elements;
  std::vector<Level> levels;  // native levels, then the working levels
  std::vector<View3DDef> views_3d;
  std::map<ElementId, NativeSheet> native_sheets;
  std::optional<std::uint32_t> rvt_version;
  std::vector<EditCommand> journal;
  std::vector<EditCommand> undone;
  ElementId next_temp = kFirstTempElementId;
  ElementId next_custom = kFirstCustomElementId;
  std::set<ElementId> suppressed;
  std::uint64_t saved_revision = 1;
  // Where the last save left the walls the session had moved, reshaped or
  // copied (feet), so that later saves judge those walls against the file as
  // written, not as read. It belongs with `saved_revision`: undo and redo
  // leave both as they are, and the snapshot cache does not keep the table.
  std::map<ElementId, std::array<Point3d, 2>> saved_wall_axes;
  std::uint64_t revision = 1;
  DocumentIdentity document_identity;
  std::optional<ElementId> wall_template;
  std::map<ElementId, ElementId> draft_wall_templates;  // wall type -> sample wall
  std::unordered_map<ElementId, std::string> renamed;
  std::unordered_set<ElementId> pinned;
  LengthUnit unit = LengthUnit::Mm;
  std::vector<DimAnnotation> dims;
  std::vector<MeasuredDimension> measured_dims;
  std::vector<NativePlanDimension> native_dims;
  std::vector<DetailLine> detail_lines;  // the document's first
  std::uint64_t native_detail_line_count = 0;
  std::set<std::uint64_t> session_detail_line_indices;
  std::vector<TextNote> text_notes;  // the document's first
  std::uint64_t native_note_count = 0;
  // The element ids of the document's notes, by their place in
  // `text_notes`; empty where a model was not read from its file (a
  // retyped note without one is not written).
  std::vector<ElementId> native_note_ids;
  std::vector<GridLine> grids;
  std::uint64_t native_grid_count = 0;
  bool show_workplane = false;
  std::vector<quelmar::ModelGroup> groups;
  std::set<ElementId> ungrouped_ids;
  std::vector<DimensionFloorPlan> dimension_plans;
  // Revit's own room separation lines, as the file keeps them (mm): they
  // bound rooms beside the walls, yet they are the document's, not edits
  // of the session, so a save never writes them (the editor's own
  // separators are `gost.room_separators`).
  std::vector<DetailLine> native_room_separators;

  // ---- Run-time fields (not stored).
  quelmar::SharedBytes source;
  // The file the model was read from, open over `source`: what it found
  // once (the class table, the element table, where every record lies)
  // serves every save's commit and read-back instead of being found again.
  std::shared_ptr<const quelmar::RvtFile> source_file;
  std::optional<std::string> document_kind;  // "rvt", "rfa", "rte" or "rft"
  std::vector<CustomElementEntry> custom_elements;
  ProModelData pro_data = ProModelData::defaults();
  ProjectParamStore project_params;
  // Materials recoloured or created in the materials dialog, laid over the
  // catalogue's (src/model/edits/material_store.hpp).
  MaterialEdits material_edits;
  // The project data (with `unit`) as the file gave them when the model was
  // read: a save writes the project data section only when they differ.
  // None for a model not read from a file: the defaults.
  std::shared_ptr<const ProjectDataSection> project_data_source;
  std::vector<Level> source_editor_levels;
  std::vector<FaceDimension> face_dims;
  std::vector<FaceDimension> face_dims_base;
  // The document's notes whose text the session retyped: position -> the
  // text as the document holds it (src/model/edits/note_texts.hpp). The
  // snapshot holds a model as read, with none.
  std::map<std::uint64_t, std::string> note_texts_as_read;
  WallGridState wall_grid;
  GostAnnotations gost;
  std::optional<quelmar::SharedBytes> pre_addition_source;
  // The baseline opened for the save rules (src/model/edits/save_rules.hpp),
  // on the first edit that asks them; copies of the model share it.
  std::shared_ptr<const SaveRulesDocument> save_rules_document;
  std::uint64_t source_generation = 0;
  std::map<ElementId, double> floor_offsets;
  std::map<ElementId, WallLayoutRecord> wall_bases;
  std::map<ElementId, PlacedArcWall> arc_walls;
  std::map<std::pair<ElementId, std::int64_t>, quelmar::ParamValue> param_overrides;
  ElementId lowest_level_id = 0;
  std::optional<quelmar::SharedBytes> blank_source;
  // Plan edges of every catalogue mesh (pairs of vertex indices), built on
  // demand; dropped whenever the meshes change.
  std::shared_ptr<const std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>>>
      plan_edges;
  // The doors' and windows' family lines of `source`, read beside the build
  // on the load job's thread, and why they could not be (the plans then draw
  // the meshes alone); none for a model made otherwise, whose plans read
  // them when first shown.
  std::shared_ptr<const PlanSymbolLines> plan_symbol_lines;
  std::string plan_symbol_lines_error;
  std::vector<std::shared_ptr<const NativeAdditionRecord>> native_additions;  // newest last
  std::map<ElementId, Element> saved_index;
  std::map<ElementId, CreatedGroup> group_index;  // groups placed in this run, by id
  // Why optional parts of the document could not be read (a damaged editor
  // section, a reader that failed): the model opened without them. Shown
  // to the user once the model is adopted.
  std::vector<std::string> read_problems;
  // Partition frames of the file that did not read as written (a gzip
  // member whose CRC-32 or length fails, deflate data that does not
  // decode), by stream: their records are missing from the model. A model
  // with any is open for reading only; its save is refused (see
  // src/model/save/damaged_reading.hpp). Not stored.
  std::vector<quelmar::StreamDamage> damaged_frames;
  // The undo history (src/model/edits/model_history.hpp). Not stored: a
  // model restored from the snapshot starts empty.
  IndirectValue<ModelHistory> history;
  // Positions in `journal` of commands the last regeneration could not
  // apply any more: they stay for the one-step-per-command pairing of the
  // history but are inert, and a save leaves them out. Never stored: a
  // model read back from its stored fields derives them again
  // (derive_restored_state).
  std::set<std::size_t> inert_journal;
  // Writable aliases of `catalog.geometry` and `mesh_boxes` once an edit has
  // made them this model's own: changed in place only while nobody else
  // holds them, else copied first (src/model/edits/catalog_meshes.hpp).
  std::shared_ptr<quelmar::ModelGeometry> own_geometry;
  std::shared_ptr<std::vector<MeshBox>> own_mesh_boxes;
  // The drafted wall meshes the last regeneration appended, by ascending
  // index. Not stored.
  std::vector<DraftedMeshNote> drafted_mesh_notes;
  // Asked by `set_floor_level_offset` whether the session could be saved
  // with the new offsets, before anything changes; set by the layer that
  // owns the save when it opens the document. Not stored.
  FloorOffsetCheck floor_offset_check = nullptr;

  // ---- Building (model_build.cpp).

  // The whole road from a Revit document's bytes into a model: the bytes
  // stay shared in `source`. `name` is the file name or path as the caller
  // knows it (it gives `document_kind` and the fallback display name).
  // `allow_blank_template` is false for internal re-reads of rebuilt bytes.
  // Errors are texts for the user.
  [[nodiscard]] static std::expected<std::pair<Model, ReadStats>, std::string> from_rvt_source(
      const quelmar::SharedBytes& source, std::string_view name, bool allow_blank_template);
  [[nodiscard]] static std::expected<std::pair<Model, ReadStats>, std::string> from_rvt_bytes(
      std::vector<std::uint8_t> bytes, std::string_view name);
  // A new project of Revit `year` from the empty project the program
  // carries for it (model_templates.cpp): named `name` in the model and in
  // the file's project information, with no path (its first save asks for
  // one). A year without a built-in template is refused with the reason.
  [[nodiscard]] static std::expected<std::pair<Model, ReadStats>, std::string> new_project(
      std::string_view name, std::uint32_t year);
  // A new project from any template project's bytes: PROJECT_NAME becomes
  // `name`, everything else of the template stays. Errors are texts for the
  // user (a family, a damaged file).
  [[nodiscard]] static std::expected<std::pair<Model, ReadStats>, std::string> create_from_template(
      std::vector<std::uint8_t> template_bytes, std::string_view name);
  // For a model whose stored fields were read back (the snapshot cache)
  // rather than built from its document: derives again what a build or an
  // edit would have left beside them. Needs `base` and `catalog` in place.
  // The arc walls and drafted-opening layouts come from the catalogue's
  // application data; `elements`, the pins, the inert journal commands and
  // the copy ids from the regeneration of `base` and the journal, so that a
  // save of the restored model leaves out what the edited one would. The
  // change counters stay as stored: unsaved changes stay unsaved.
  // `base_copy`, when given, is a copy of `base` a reader made ahead, on the
  // pool while it decoded other parts; the regeneration starts from it
  // instead of copying `base` on this thread.
  void derive_restored_state(std::optional<std::map<ElementId, Element>> base_copy = std::nullopt);

  // ---- Small services (model.cpp).

  // The document's mesh `index` (historical meshes included), or null.
  const quelmar::GeometryMesh* mesh(std::uint64_t index) const;
  // The bytes the model is based on: the blank-project file while its sample
  // wall is untouched, else `source`.
  const quelmar::SharedBytes& baseline_bytes() const;
  bool has_unsaved_changes() const { return revision != saved_revision; }
  bool native_additions_empty() const { return native_additions.empty(); }

  // ---- Lookups and labels (model_lookups.cpp). Read-only, owned results.

  // The current element of that id, or null.
  const Element* element(ElementId id) const;
  // The current element, else the historical one, or null.
  const Element* element_or_historical(ElementId id) const;
  // The name of anything that has an id: editor renames, working levels,
  // project parameters and duplicated types, the document's names, phases.
  std::optional<std::string> name_of(ElementId id) const;
  // The family name of a type (for an element id that a hand-made catalogue
  // types, the name of that element's type).
  std::optional<std::string> type_name_of(ElementId type_id) const;
  // Every element under its category label (not translated), its type's
  // family name ("Системное семейство", translated, when there is none) and
  // its type's name ("—" when there is none); each level in ascending byte
  // order of its key, the ids of a type ascending. Built anew on each call.
  FamilyTypeTree family_type_tree() const;
  // "category : family : type", "category : type" or "category : name";
  // empty for an id no element map holds. The category is not translated.
  std::string element_label(ElementId id) const;
  // Family and type when both are known, else the element's own name unless
  // it is a generated "Element-" name, else its category label.
  std::string element_display_name(const Element& element) const;
  // The element's level, else the native level of its base, else the first.
  const Level* level_of_element(const Element& element) const;
  // Category label -> family -> type -> ids, texts in byte order.
  using BrowserTree =
      std::map<std::string, std::map<std::string, std::map<std::string, std::vector<ElementId>>>>;
  BrowserTree browser_tree() const;
  struct Box {
    Point3d min{};
    Point3d max{};
    friend bool operator==(const Box&, const Box&) = default;
  };
  // The box of the building proper (walls, floors, roofs, ...), else of all
  // but topography, else of everything; (0,0,0)-(1,1,1) when empty. Feet.
  Box building_bounds() const;
  // A placed view of a native sheet where the journal's moves put it.
  std::optional<PlacedView> placed_view_position(ElementId sheet, ElementId view) const;
  struct DraftWallTemplate {
    std::string name;
    ElementId wall_type = 0;
    ElementId sample_wall = 0;
    friend bool operator==(const DraftWallTemplate&, const DraftWallTemplate&) = default;
  };
  // The wall templates by display name (stable over the type order).
  std::vector<DraftWallTemplate> draft_wall_template_list() const;
  // A wall type the walls of the read document use: its name, id and the
  // wall of the smallest id of that type.
  using WallTypeEntry = DraftWallTemplate;
  // One entry per type among the walls of `base` (IFC class "IFCWALL...",
  // with a type), its first wall the one of the smallest id; named as the
  // document names the type, else "Стена #<id>"; sorted by name bytes,
  // equal names in type id order. Empty without walls.
  std::vector<WallTypeEntry> base_wall_types() const;

  // ---- Levels (model_levels.cpp).

  // Every level with its index, by elevation (total order) then name bytes.
  std::vector<std::pair<std::size_t, const Level*>> sorted_level_indices() const;
  // A new working level (checks first, changes nothing on refusal); the
  // index of the new entry of `levels` or the refusal text.
  [[nodiscard]] std::expected<std::size_t, std::string> add_working_level(std::string_view name,
                                                                          double elevation);
  // Appends without checks, raising the change counter; the new index.
  std::size_t add_level(Level level);

  // ---- Edits and their history (src/model/edits, library dorvek_model_edits).
  // Every change goes through these on the interface thread; a refusal is
  // one user text (already translated) and leaves the model, the journal
  // and the history exactly as they were.

  // Checks and applies one journal command; on success it is journalled as
  // one undo step (an edit that changes nothing succeeds unjournalled).
  [[nodiscard]] std::expected<void, std::string> apply_edit(EditCommand command);
  // Undo or redo the top step; nothing when its stack is empty. Callers see
  // whether it worked by the stack heights: a step that cannot replay stays.
  void undo();
  void redo();
  // Reverts (`redo` false) or re-applies one step taken off its stack;
  // false, with the model as it was, when it cannot.
  [[nodiscard]] bool replay_undo_step(const UndoStep& step, bool redo);
  // Journals a command `apply_edit` has just applied; pushes a step that is
  // no journal entry. Both empty the redo side and raise `revision`.
  void record_edit(EditCommand command);
  void push_undo_step(UndoStep step);
  // Folds the steps pushed since `height` into one group (not when one of
  // them is a native addition, for the first; always, for the second).
  void group_addition_steps_since(std::uint64_t height);
  void group_steps_since(std::uint64_t height);
  // Merges the top single-element addition steps of one operation (their
  // ids in order) into one, hiding `removed` when given; with
  // `first_stands_in`, the first id takes over what named `removed`.
  void coalesce_addition_steps(const std::vector<ElementId>& ids, std::optional<ElementId> removed,
                               bool first_stands_in = false);
  // Points what names each pair's first element (live tags) at its second,
  // or back with `forward` false: an edit that puts a new element in an
  // old one's place calls it, and undo and redo of its step.
  void follow_renewed(const std::vector<std::pair<ElementId, ElementId>>& renewed, bool forward);
  // Annotation operations: take a mark first, append to the annotation
  // lists, then commit: what was appended becomes one step, folded with the
  // steps pushed since the mark (nothing when nothing was appended).
  AnnotationMark annotation_mark() const;
  void commit_annotation_step(const AnnotationMark& mark);
  // Writes a native addition into the document (src/model/edits/
  // native_addition.hpp) and continues on the re-read document: the new
  // element ids, or why not, with the model unchanged.
  [[nodiscard]] std::expected<std::vector<ElementId>, std::string> commit_native_addition(
      NativeAdditionRequest request);
  // Takes the document-derived parts of a re-read model and regenerates.
  void adopt_reread_document(Model reread);
  // A batch of straight-wall commands as one all-or-nothing change and one
  // undo step (the second skips the wall-to-grid lock check).
  [[nodiscard]] std::expected<void, std::string> apply_straight_wall_commands(
      std::vector<EditCommand> commands);
  [[nodiscard]] std::expected<void, std::string> execute_straight_wall_commands(
      std::vector<EditCommand> commands);
  // New native walls along a polyline (plan millimetres) as copies of a
  // plain sample wall of the chosen type; the new ids.
  [[nodiscard]] std::expected<std::vector<ElementId>, std::string> create_wall_from_template(
      ElementId sample, ElementId level, const std::vector<PlanPoint>& points_mm, double height_mm,
      bool use_top_level, ElementId top_level);
  // The properties palette's wall height and base offset (feet).
  [[nodiscard]] std::expected<void, std::string> set_wall_height(ElementId wall, double height);
  [[nodiscard]] std::expected<void, std::string> set_wall_base_offset(ElementId wall,
                                                                      double offset);
  // A native floor's height above its level (feet), Revit 2023 projects.
  [[nodiscard]] std::expected<double, std::string> floor_level_offset(ElementId floor) const;
  [[nodiscard]] std::expected<void, std::string> set_floor_level_offset(ElementId floor,
                                                                        double offset);
  // The element id a native element's record names under `field`.
  std::optional<ElementId> record_field_value(ElementId id, std::string_view field) const;
  // The native walls (of `scope` alone when given) as a write compares them
  // with the re-read file's, sorted; the first wall that cannot be read ends it.
  [[nodiscard]] std::expected<std::vector<WallSnapshot>, std::string> wall_snapshots(
      const std::set<ElementId>* scope = nullptr) const;
  // For each id: every element hosted by it or nested in it, at any depth.
  std::map<ElementId, std::set<ElementId>> dependent_elements(
      const std::vector<ElementId>& ids) const;
  // Elements showing a material; a detail line drawn in this session.
  std::set<ElementId> element_ids_with_material(std::int64_t material) const;
  void push_detail_line(DetailLine line);
  // Model groups: dissolve one, place another instance of a group's type
  // from free instances filling its slots, the elements a group stands for.
  [[nodiscard]] std::expected<void, std::string> ungroup(ElementId group);
  [[nodiscard]] std::expected<ElementId, std::string> create_group_instance(
      ElementId source, std::vector<ElementId> selection);
  std::set<ElementId> group_member_ids(ElementId group) const;
  bool group_in_force(ElementId group) const;
  bool is_group_member(ElementId element) const;
  // Rebuilds `elements` and the state derived from the journal from `base`
  // (or from `start`, a copy of it made ahead).
  void regenerate_wall_geometry(std::optional<std::map<ElementId, Element>> start = std::nullopt);

  // ---- Authored elements (src/model/edits/authored_elements.cpp). Each
  // addition is one undo step; ids come from `next_custom` downwards and are
  // never reused. A level index past `levels` means no level.

  // Adds an element with its mesh (own coordinates, feet) and colour; the
  // new id.
  ElementId add_custom_element(std::string_view ifc, std::string_view name, std::size_t level_index,
                               Mesh mesh, const MeshBox& box,
                               const std::array<std::uint8_t, 4>& colour,
                               std::optional<std::array<double, 4>> insertion);
  // Hides an authored element (undo brings it back); false for a pinned
  // one, one that is not shown and any element of the document.
  [[nodiscard]] bool remove_session_element(ElementId id);
  // A box between two plan corners, and a beam (or a flat truss) along a
  // plan segment; millimetres, the base offset above the level. Sizes below
  // a minimum are raised to it; a point or size that is no finite number or
  // lies beyond the reach of a mesh is refused with the reason, the model
  // unchanged.
  [[nodiscard]] std::expected<ElementId, std::string> add_box_element(
      std::string_view ifc, std::string_view name, std::size_t level_index, const PlanPoint& a,
      const PlanPoint& b, double base_offset_mm, double height_mm,
      const std::array<std::uint8_t, 4>& colour);
  [[nodiscard]] std::expected<ElementId, std::string> add_linear_element(
      std::string_view ifc, std::string_view name, std::size_t level_index, const PlanPoint& start,
      const PlanPoint& end, double base_offset_mm, double width_mm, double height_mm, bool truss,
      const std::array<std::uint8_t, 4>& colour);

  // ---- Parametric building objects (parametric_objects.cpp): boxes laid
  // along plan segments (millimetres) as one authored element, each one undo
  // step. Sizes below a minimum are raised to it and counts clamped; points
  // or sizes that are no finite numbers, a wall of fewer than two points, an
  // object that would need more than `kMaxParametricSpans` posts or mullions
  // and one beyond the coordinates a mesh holds are refused with the reason.
  static constexpr double kMaxParametricSpans = 10000;
  [[nodiscard]] std::expected<ElementId, std::string> add_railing(std::size_t level_index,
                                                                  const PlanPoint& start,
                                                                  const PlanPoint& end);
  [[nodiscard]] std::expected<ElementId, std::string> add_polyline_wall(
      std::size_t level_index, std::span<const PlanPoint> points, double height_mm,
      double thickness_mm);
  [[nodiscard]] std::expected<ElementId, std::string> add_stair_flight(
      std::size_t level_index, const PlanPoint& start, const PlanPoint& end, unsigned steps,
      double width_mm, double rise_mm);
  [[nodiscard]] std::expected<ElementId, std::string> add_roof(std::size_t level_index,
                                                               const PlanPoint& a,
                                                               const PlanPoint& b, double rise_mm,
                                                               double base_offset_mm, bool flat);
  [[nodiscard]] std::expected<ElementId, std::string> add_curtain_wall(std::size_t level_index,
                                                                       const PlanPoint& start,
                                                                       const PlanPoint& end,
                                                                       double height_mm,
                                                                       double mullion_spacing_mm);
  // A wall along the arc through `start`, `through` and `end` (plan mm),
  // `height_mm` high and `width_mm` thick from the level's elevation, kept
  // with its arc wall record; refused with the reason, the model unchanged.
  [[nodiscard]] std::expected<ElementId, std::string> add_arc_wall(
      std::size_t level_index, const PlanPoint& start, const PlanPoint& through,
      const PlanPoint& end, double height_mm, double width_mm);
  // A ramp 1200 mm wide and 200 mm thick rising 1200 mm from `start` to
  // `end`, from the level's elevation.
  [[nodiscard]] std::expected<ElementId, std::string> add_ramp(std::size_t level_index,
                                                               const PlanPoint& start,
                                                               const PlanPoint& end);

  // ---- Rooms (edits/room_at_point.cpp). The walls and room separation
  // lines around a plan point (mm) on a level enclose a room: a body of
  // `height_mm` (kept within 1.5–12 m), its area parameter and a label note,
  // the element and the note one undo step each; refused with the reason
  // (too few walls, a point on a wall, an open contour), the model unchanged.
  [[nodiscard]] std::expected<PlacedRoom, std::string> place_room_at_point(std::size_t level_index,
                                                                           const PlanPoint& point,
                                                                           std::string_view name,
                                                                           double height_mm);

  // ---- Placed building objects (edits/building_objects.cpp): one authored
  // element and one undo step each, built in millimetres from fixed
  // proportions at a plan point turned by `angle` (radians), or along A → B.
  // Sizes below an object's minimum are raised to it; a point, angle or size
  // that is no finite number (and a beam without length) is refused with the
  // reason, the model unchanged. Section kinds: 0 steel I-section, 1
  // concrete, any other round.
  [[nodiscard]] std::expected<ElementId, std::string> place_column(std::size_t level,
                                                                   const PlanPoint& p, double angle,
                                                                   double width_mm, double depth_mm,
                                                                   double height_mm, int kind);
  [[nodiscard]] std::expected<ElementId, std::string> place_arch_column(
      std::size_t level, const PlanPoint& p, double angle, double diameter_mm, double height_mm);
  [[nodiscard]] std::expected<ElementId, std::string> place_stepped_footing(std::size_t level,
                                                                            const PlanPoint& p,
                                                                            double angle);
  [[nodiscard]] std::expected<ElementId, std::string> place_beam(
      std::size_t level, const PlanPoint& a, const PlanPoint& b, double base_offset_mm,
      double width_mm, double height_mm, int kind);
  [[nodiscard]] std::expected<ElementId, std::string> place_desk(std::size_t level,
                                                                 const PlanPoint& p, double angle);
  [[nodiscard]] std::expected<ElementId, std::string> place_air_terminal(std::size_t level,
                                                                         const PlanPoint& p,
                                                                         double angle,
                                                                         double mounting_offset_mm);
  [[nodiscard]] std::expected<ElementId, std::string> place_light_fixture(
      std::size_t level, const PlanPoint& p, double angle, double mounting_offset_mm);
  [[nodiscard]] std::expected<ElementId, std::string> place_washbasin(std::size_t level,
                                                                      const PlanPoint& p,
                                                                      double angle);
  // Curtain-wall members along A → B: a mullion frame (a bar at the base
  // offset kept within the height, and two posts at least 600 mm high), or
  // a transom at the offset (above 50 mm) or else at half the height.
  [[nodiscard]] std::expected<ElementId, std::string> place_curtain_mullions(
      std::size_t level, const PlanPoint& a, const PlanPoint& b, double base_offset_mm,
      double height_mm, bool mullions);
  // A terrain patch over the rectangle C1–C2 with a relief of up to 15 m,
  // and its contour lines (relief of 400 mm or more) as one annotation step
  // before the patch's own (edits/toposurface.cpp).
  [[nodiscard]] std::expected<ElementId, std::string> place_toposurface(std::size_t level,
                                                                        const PlanPoint& c1,
                                                                        const PlanPoint& c2,
                                                                        double relief_mm);

  // ---- Structural objects (edits/structural_objects.cpp, edits/mep_runs.cpp):
  // one authored element and one undo step each (a beam system: one beam
  // element each, one step for all), millimetres, z = the level's elevation
  // + the base offset. Counted objects refuse a spacing that is no positive
  // number, no length or more than 1024 intervals; every refusal comes with
  // its reason and leaves the model unchanged.
  [[nodiscard]] std::expected<ElementId, std::string> place_bolt_array(std::size_t level,
                                                                       const PlanPoint& a,
                                                                       const PlanPoint& b,
                                                                       double base_offset_mm,
                                                                       double spacing_mm);
  // A straight run of kind 0 duct, 1 flexible duct, 2 pipe, 3 cable tray,
  // 4 conduit, `width_mm` wide (the diameter of a round one) and
  // `height_mm` high, centred on z; with an elbow fitting (its own undo
  // step) where an end meets an earlier run of the same class. Only runs
  // refuse a level past the list.
  [[nodiscard]] std::expected<ElementId, std::string> place_trace_run(
      int kind, std::size_t level, const PlanPoint& a, const PlanPoint& b, double base_offset_mm,
      double width_mm, double height_mm);
  [[nodiscard]] std::expected<std::vector<ElementId>, std::string> place_beam_system(
      std::size_t level, const PlanPoint& c1, const PlanPoint& c2, double base_offset_mm,
      double width_mm, double height_mm, double spacing_mm);
  [[nodiscard]] std::expected<ElementId, std::string> place_area_reinforcement(
      std::size_t level, const PlanPoint& c1, const PlanPoint& c2, double base_offset_mm,
      double spacing_mm);
  [[nodiscard]] std::expected<ElementId, std::string> place_path_reinforcement(
      std::size_t level, const PlanPoint& a, const PlanPoint& b, double base_offset_mm,
      double spacing_mm, double cross_bar_mm);
  [[nodiscard]] std::expected<ElementId, std::string> place_fillet_weld(std::size_t level,
                                                                        const PlanPoint& a,
                                                                        const PlanPoint& b,
                                                                        double base_offset_mm,
                                                                        double leg_mm);
  [[nodiscard]] std::expected<ElementId, std::string> place_rebar(std::size_t level,
                                                                  const PlanPoint& a,
                                                                  const PlanPoint& b,
                                                                  double base_offset_mm);
  // An opening over the plan rectangle C1–C2 (edits/opening_volume.cpp):
  // the session's slabs, roofs and coverings it reaches more than 10 mm
  // into on every side (of its level, or of every level for a shaft) are
  // replaced by the pieces around the hole, at least 15 mm each; where
  // nothing is cut it stands as a translucent frame (260 mm up) or shaft
  // (3 m up); its outline, diagonals and area note are drawn on the level.
  // One undo step; refused only for corners that are no finite numbers.
  [[nodiscard]] std::expected<OpeningCut, std::string> place_opening_volume(std::size_t level,
                                                                            const PlanPoint& c1,
                                                                            const PlanPoint& c2,
                                                                            bool shaft);
  // A tree standing on the level, 4.4 m high.
  [[nodiscard]] std::expected<ElementId, std::string> place_tree(std::size_t level,
                                                                 const PlanPoint& p);

  // ---- Beams and columns (rectangular_extent.cpp, edits/bolted_joints.cpp).
  // The upright box around an element's meshes (none without a usable
  // mesh). A bolted joint: a splice plate from `start` to `end` (plan mm)
  // `width_mm` wide, centred `height_mm` above the level, refused below
  // 100 x 100 mm or for input that is no finite number. The joints of one
  // level: one at every beam end meeting another beam or a column where
  // none is within 50 mm yet, all of them one undo step.
  std::optional<RectangularExtent> rectangular_extent(const Element& element) const;
  [[nodiscard]] std::expected<ElementId, std::string> place_bolted_joint(std::size_t level_index,
                                                                         const PlanPoint& start,
                                                                         const PlanPoint& end,
                                                                         double height_mm,
                                                                         double width_mm);
  std::vector<ElementId> add_beam_column_joints(std::size_t level_index);

  // ---- Precast panels (edits/precast_panels.cpp). A straight wall or a
  // rectangular slab cut along its length into panels of at most
  // `panel_length_mm` with 10 mm joints (one undo step that also hides the
  // element), and a Ø16 two-way mesh 40 mm inside a panel's faces; both
  // refuse with the reason, the model unchanged.
  [[nodiscard]] std::expected<std::vector<ElementId>, std::string> segment_into_panels(
      ElementId element, double panel_length_mm);
  [[nodiscard]] std::expected<ElementId, std::string> add_panel_rebar_mesh(ElementId panel,
                                                                           double bar_spacing_mm);

  // ---- Small services (model_services.cpp).
  // A wall a new one can be copied from: a straight basic wall with a box
  // solid, no openings, pin, group, family or design option; alone, or
  // joined only at its ends (the copy drops those joins).
  bool is_template_wall_candidate(const Element& element) const;
  // Every such wall of the model: `wall_template` first, the walls without
  // joins next, then the joined ones, each in id order.
  std::vector<ElementId> template_wall_candidates() const;
  // Length and CRC-32 of the bytes the model stands on.
  std::pair<std::uint64_t, std::uint32_t> baseline_file_stamp() const;

  // ---- IFC import into this model (ifc_model_import.cpp): storeys become
  // levels (a level within 0.05 ft is reused; new ones take -5001 and
  // below), grid axes grid lines (one annotation step), straight walls
  // native copies of `wall_template` when permitted, the rest authored 3D
  // elements folded into one undo step. A file that cannot be read changes
  // nothing.
  [[nodiscard]] std::expected<IfcImportSummary, std::string> import_ifc(
      std::span<const std::uint8_t> bytes, bool native_walls_permitted);
  // The same for a file already read by `read_ifc_step` (the window reads
  // it on a worker; only this part needs the model).
  [[nodiscard]] std::expected<IfcImportSummary, std::string> import_ifc(
      IfcImportResult data, bool native_walls_permitted);

  // ---- Triangle geometry of another Revit file's model (rvt_geometry_
  // import.cpp): every element of `source` with triangles becomes an
  // authored mesh element with its class, name, mark, comments, colour and
  // world position, on this model's level of the same elevation (within
  // 0.001 ft), all of them one undo step; the number added. Refused, with
  // this model unchanged, for a damaged source mesh ("Повреждена сетка
  // элемента {0}.", "Некорректные координаты элемента {0}." or the mesh
  // gathering's own texts) and a source without triangles ("В выбранном RVT
  // нет треугольной геометрии.").
  [[nodiscard]] std::expected<std::size_t, std::string> import_rvt_geometry(const Model& source);

  // ---- Face dimensions (face_dimension_edits.cpp). A record between two
  // witnesses on a level's plan (the first native plan of the level unless
  // a view is given; view 0 for none), checked before anything changes; its
  // label once added; each addition and removal one undo step.
  [[nodiscard]] std::expected<FaceDimension, std::string> build_face_dimension(
      std::size_t level_index, bool view_given, ElementId view,
      const std::array<Witness, 2>& witnesses, PlanPoint placement, bool axis_aligned) const;
  [[nodiscard]] std::expected<std::string, std::string> add_face_dimension(
      std::size_t level_index, bool view_given, ElementId view,
      const std::array<Witness, 2>& witnesses, PlanPoint placement, bool axis_aligned);
  [[nodiscard]] bool remove_face_dimension(ElementId id);

  // ---- Model audit (model_audit.cpp). The later element of every pair of
  // elements of one type and category with the same placed triangles within
  // 5 mm, in id order; and the energy passport of the building as a text.
  std::vector<ElementId> find_duplicate_elements() const;
  std::string energy_passport() const;

  // ---- Plan point snapping (plan_point_snap.cpp) and dimensions between
  // grid axes (grid_dimensions.cpp). Plan millimetres; `level_index` into
  // `levels`; `excluded` are elements that must not attract the point.
  Witness snap_to_wall_faces(std::size_t level_index, PlanPoint p, double tolerance,
                             const std::set<ElementId>& excluded) const;
  PlanSnapResult snap_plan_point(std::size_t level_index, PlanPoint p, PlanPoint fallback,
                                 double tolerance, const std::set<ElementId>& excluded) const;
  [[nodiscard]] static std::expected<GridSnap, std::string> snap_to_grid_lines(
      std::span<const GridLine> grids, std::size_t level_index, PlanPoint p, double tolerance);
  // The pending dimension between the axes nearest the two picks, or why
  // not (translated); the figure a tool draws while the user picks; and the
  // dimension appended to `native_dims` with a new id, giving the distance.
  // None of them pushes an undo step.
  [[nodiscard]] std::expected<PendingGridDimension, std::string> build_grid_dimension(
      std::size_t level_index, PlanPoint first, PlanPoint second, PlanPoint placement,
      double tolerance, bool axis_parallel_only) const;
  [[nodiscard]] std::expected<std::optional<LinearDimensionFigure>, std::string>
  preview_grid_dimension(std::size_t level_index, PlanPoint first, PlanPoint second,
                         PlanPoint placement, double tolerance, bool axis_parallel_only) const;
  [[nodiscard]] std::expected<double, std::string> add_grid_dimension(
      std::size_t level_index, std::uint8_t owner_view_kind, ElementId owner_view, PlanPoint first,
      PlanPoint second, PlanPoint placement, double tolerance, bool axis_parallel_only);

  // ---- Dimension figures (dimension_figures.cpp). The dimensions of level
  // `level_index` as figures in plan millimetres: drafted ones, then
  // measurements, the document's plan dimensions and the face dimensions.
  // `plan` is the floor plan shown when `use_plan` is set; otherwise the
  // level's first floor plan that carries dimensions.
  std::vector<DimensionFigure> plan_dimensions(std::size_t level_index, bool use_plan,
                                               ElementId plan) const;
};

// How long reading took, beside the model it built (milliseconds).
struct ReadStats {
  std::uint64_t millis = 0;       // the whole call
  std::uint64_t geometry_ms = 0;  // geometry and the building model
  std::uint64_t catalogs_ms = 0;  // groups, project information, annotations, grids
  bool from_cache = false;        // served by the snapshot cache
  friend bool operator==(const ReadStats&, const ReadStats&) = default;
};

// A random temporary id from -(2^63) + 1 .. -(2^62): draws from the
// operating system's random source; its failure text otherwise.
[[nodiscard]] std::expected<ElementId, std::string> random_temp_element_id();

// The kind of a document from its file name's extension, compared without
// regard to ASCII case: "rvt", "rfa", "rte" or "rft"; none for anything else.
std::optional<std::string> document_kind_of(std::string_view name);

}  // namespace dorvek
