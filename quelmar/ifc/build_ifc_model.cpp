#include "quelmar/ifc/build_ifc_model.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include <fmt/format.h>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/task_group.h>

#include "quelmar/arc_wall_record/arc_wall_record.hpp"
#include "quelmar/base/ascending_lookup.hpp"
#include "quelmar/base/block_arena.hpp"
#include "quelmar/base/check.hpp"
#include "quelmar/base/fault_in_on_pool.hpp"
#include "quelmar/base/pool_threads.hpp"
#include "quelmar/container/progress.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/answers_without_table.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/grep_mesh/decode_room.hpp"
#include "quelmar/grep_mesh/element_facts_lookup.hpp"
#include "quelmar/grep_mesh/held_appearances.hpp"
#include "quelmar/grep_mesh/refinement_seats.hpp"
#include "quelmar/ifc/bbox_proxies.hpp"
#include "quelmar/ifc/element_annotation.hpp"
#include "quelmar/ifc/element_boxes.hpp"
#include "quelmar/ifc/element_info_list.hpp"
#include "quelmar/ifc/element_join.hpp"
#include "quelmar/ifc/element_properties.hpp"
#include "quelmar/ifc/export_geometry.hpp"
#include "quelmar/ifc/global_objects.hpp"
#include "quelmar/ifc/hosted_walls.hpp"
#include "quelmar/ifc/latest_increment_floors.hpp"
#include "quelmar/ifc/listed_geometry.hpp"
#include "quelmar/ifc/project_record.hpp"
#include "quelmar/ifc/project_storeys.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/held_frames.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/partitions/records_on_demand.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

constexpr std::uint32_t kFirstRelease64BitIds = 2024;
// The release whose last save's floors replace their older copies.
constexpr std::uint32_t kLatestFloorsRelease = 2023;
// The inflated frames the scan for the current copies keeps for the walk:
// a half of the file's bytes.
constexpr std::uint64_t kHeldFramesFileShare = 2;

std::optional<PartAtom> read_part_atom(const RvtFile& file) {
  auto bytes = file.read_stream_payload("PartAtom", file.limits().max_stream_bytes);
  if (!bytes) return std::nullopt;
  auto parsed = parse_part_atom(*bytes);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

using Clock = std::chrono::steady_clock;

std::uint64_t millis_since(Clock::time_point start) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

using AlongLines = std::vector<std::pair<std::int64_t, OrientedBox>>;

// A wall whose location line is known stands along it: its box is taken in
// the line's frame and turned by the line's angle, so that a wall at an
// angle keeps its own length and thickness instead of the plan box around it.
// `infos` is the range's own walk over the geometry's element facts, `along`
// over the boxes the mesh boxes took along the lines those facts give.
// `id` is the element's own, as its `type_guid` reads.
void orient_wall_of(const ModelGeometry& geometry, AscendingLookup<ElementInfoList>& infos,
                    AscendingLookup<AlongLines>& along, std::int64_t id, BuildingElement& e) {
  if (!e.extrusion) return;
  std::optional<OrientedBox> box;
  if (infos.contains(id)) {
    if (const OrientedBox* taken = along.find(id)) box = *taken;
  } else if (const ElementInfo* info = find_info(geometry, id); info && info->wall_axis) {
    // Not among the element records: perhaps a held type's.
    const auto& [from, to] = *info->wall_axis;
    box = element_mesh_box_along(geometry, id, from, to);
  }
  if (!box) return;
  e.location_feet = box->location_feet;
  e.rotation_radians = box->rotation_radians;
  e.extrusion = Extrusion{box->width_feet, box->depth_feet, box->height_feet, std::nullopt};
}

void orient_wall(const ModelGeometry& geometry, AscendingLookup<ElementInfoList>& infos,
                 AscendingLookup<AlongLines>& along, BuildingElement& e) {
  if (const auto id = e.type_guid ? parse_element_id(*e.type_guid) : std::nullopt)
    orient_wall_of(geometry, infos, along, *id, e);
}

// Each wall reads only the geometry and writes only itself: on the pool.
// The elements come mostly ascending by id, so each range steps along the
// facts' list instead of searching it for every element.
void orient_walls(const ModelGeometry& geometry, const ElementInfoList& list,
                  const AlongLines& along_lines, std::vector<BuildingElement>& elements) {
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, elements.size(), 256),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      AscendingLookup infos(list);
                      AscendingLookup along(along_lines);
                      for (std::size_t k = range.begin(); k != range.end(); ++k)
                        orient_wall(geometry, infos, along, elements[k]);
                    });
}

}  // namespace

std::size_t keep_project_elements(std::vector<IfcEntity>& entities,
                                  const std::function<bool(std::int64_t)>& keep) {
  // Compacted in place: a second list beside the first held every entity
  // of a large project twice at the open's peak.
  // Which stay, asked on the pool (a search of every element's properties
  // and of the table, which took a tenth of a second on one thread on a
  // large project while the others waited); the moves stay in order.
  // Whether each has a host is noted in the same walk: the conversion
  // gives none, and a walk over every entity for the hosts of none was a
  // pass of its own over a large project's hundreds of megabytes of them.
  std::vector<std::uint8_t> stays(entities.size());
  std::atomic<bool> any_hosted = false;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, entities.size(), 256),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t i = range.begin(); i != range.end(); ++i) {
                        const auto* e = std::get_if<BuildingElement>(&entities[i]);
                        const auto id = e ? building_element_source_id(*e) : std::nullopt;
                        stays[i] = !id || keep(*id);
                        if (e && e->links().host_element_index)
                          any_hosted.store(true, std::memory_order_relaxed);
                      }
                    });
  // The entities before the first one left out stay where they are, and
  // a host among them keeps its place: only those from there on are given
  // a new place (`moved`, from `first_out`). A project whose entities all
  // stay, as a rule, gave each of hundreds of thousands its own place again
  // in a list of fresh memory.
  const std::size_t size = entities.size();
  const auto first_out = static_cast<std::size_t>(std::ranges::find(stays, 0) - stays.begin());
  // The kept ones' new places are noted only when some entity has a host
  // to renumber: the conversion gives none, and the list, as long as the
  // entities from `first_out` on, was made and written and never read.
  const bool hosted = any_hosted.load(std::memory_order_relaxed);
  std::vector<std::optional<std::uint64_t>> moved;
  if (hosted) resize_backed_on_pool(moved, size - first_out);
  std::size_t kept = first_out;
  for (std::size_t i = first_out; i < size; ++i) {
    if (!stays[i]) continue;
    if (hosted) moved[i - first_out] = kept;
    if (kept != i) entities[kept] = std::move(entities[i]);
    ++kept;
  }
  const std::size_t dropped = size - kept;
  entities.erase(entities.begin() + static_cast<std::ptrdiff_t>(kept), entities.end());
  if (!hosted) return dropped;
  // The hosts renumbered on the pool: each entity writes only itself, and
  // one after another they were a walk over every entity on one thread.
  // A host past the list is none.
  const auto host_after = [&](std::uint64_t host) -> std::optional<std::uint64_t> {
    if (host < first_out) return host;
    return host < size ? moved[host - first_out] : std::nullopt;
  };
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, entities.size(), 1024),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t i = range.begin(); i != range.end(); ++i) {
                        auto* e = std::get_if<BuildingElement>(&entities[i]);
                        if (!e || !e->links().host_element_index) continue;
                        const std::uint64_t host = *e->links().host_element_index;
                        if (const auto after = host_after(host); after != host)
                          e->edit_links().host_element_index = after;
                      }
                    });
  return dropped;
}

RvtResult<BuildIfcResult> build_ifc_model(const RvtFile& file,
                                          const IfcConversionOptions& options) {
  // The record passes keep the blocks of arenas gone for the next arenas,
  // idle once the records are read: for this open a sixty-fourth of the
  // file at most, so that a small file's peak rises by no more than that
  // (an empty project's peak is near the bound of four times its file).
  const BlockArena::KeptBlocksBound kept_blocks(file.bytes().size() / 64);
  BuildIfcResult out;
  IfcModel& model = out.model;

  // The global stream's objects are read beside the project, the class
  // table and the element table, none of which waits on the others and each
  // of which would keep the pool idle. On more threads than one they may go
  // on beside the start of the walk too (see below). (On one thread the pool
  // would run it whenever the walk waits, and what it holds while it reads
  // would add to the walk's peak.)
  // A read of some partitions only leaves them out: they are the rest of
  // the document, which its caller knows.
  const bool with_global_objects = options.only_partitions == nullptr;
  std::optional<GlobalScan> global;
  tbb::task_group global_reading;
  if (with_global_objects)
    global_reading.run([&] {
      // Only the confident candidates become elements: the scan decodes
      // no other (it used to decode the low-confidence ones, which the
      // elements' own score test then dropped, every one of them).
      global.emplace(walk_global_objects(
          file, options.limits, {kMinGlobalObjectScore, std::numeric_limits<std::int64_t>::max()}));
    });
  const bool one_thread = pool_threads() == 1;
  // Its elements follow the project's entity.
  const auto take_global_objects = [&] {
    global_reading.wait();
    if (!global) return;
    for (BuildingElement& e : global_object_elements(global->records)) {
      model.entities.push_back(std::move(e));
      ++out.stats.global_objects;
    }
  };

  // The project.
  const std::optional<PartAtom> part_atom = read_part_atom(file);
  std::optional<BasicFileInfo> info;
  if (auto read = basic_file_info(file)) info = std::move(*read);
  ProjectRecord project = make_project_record(part_atom, info, options.file_stem);
  model.project_name = project.project_name;
  model.description = project.description;
  model.classifications = std::move(project.classifications);
  model.entities.push_back(std::move(project.project));

  // The class table with the geometry scan made from it, and the element
  // table: neither waits on the other, and each would keep the pool idle.
  std::shared_ptr<const ClassTable> classes;
  std::optional<GeometryScan> scan;
  std::shared_ptr<const ElementIdSet> listed;
  tbb::parallel_invoke(
      [&] {
        // Every class table that reads is used. (Revit 2026 files all
        // give "ElementHeader" the tag 1509; their records read with the
        // table as well as any other release's.)
        if (auto table = class_table(file)) classes = std::move(*table);
        if (!classes || !options.with_geometry) return;
        std::optional<FamilyDocument> family = family_document_of(file);
        scan = GeometryScan::create(classes);
        if (!scan) return;
        scan->family_document = std::move(family);
        // The large graphics records decoding at once share the room the
        // file's size gives, as in the extraction: in the least room a large
        // project's graphics pass kept a quarter of eight threads waiting
        // for their turn, a few records of tens of kilobytes at a time.
        scan->decode_room_bytes = decode_room_for_file(file.bytes().size());
        scan->file_bytes = file.bytes().size();
        scan->grep.refinement_seats = refinement_seats_for_file(file.bytes().size());
        scan->grep.refinement_gate = refinement_gate_for_file(file.bytes().size());
        scan->grep.keep_face_buffers = keeps_face_buffers_for_file(file.bytes().size());
        scan->grep.mode =
            static_cast<std::uint64_t>(std::clamp<std::int64_t>(options.detail_mode, 1, 3));
        // A tolerance that is not a number keeps the usual one rather than
        // reaching the triangulation.
        scan->grep.tolerance =
            std::isnan(options.tolerance) ? 0.01 : std::clamp(options.tolerance, 0.001, 0.5);
        scan->set_root_reader(options.element_roots);
        // Taken once the table is read: by then the file has judged its
        // framing, which the reopened file then need not judge again.
        scan->hold_type_records(file.reopener());
      },
      [&] {
        // The project's element table: in the end only its elements stay
        // (when there is a geometry model), so the walk decodes no record
        // box of others. Read whether or not the geometry model comes: the
        // file keeps the set for later readers (not the table it is read
        // from, which only an edit needs).
        if (!options.with_geometry) return;
        if (auto table = element_id_set_leaving_table(file); table && (*table)->size() > 0)
          listed = *table;
      });
  if (!scan) listed.reset();
  if (one_thread) take_global_objects();

  PartitionConversion state;
  state.geometry = scan ? &*scan : nullptr;
  state.classes = classes.get();
  state.listed = listed.get();
  state.id_width = classes                                         ? element_id_width(*classes)
                   : info && info->version < kFirstRelease64BitIds ? 4u
                                                                   : 8u;
  state.visitor = &options.element_visitor;
  if (!scan && classes) state.root_reader = options.element_roots;
  state.whole_up_to_bytes = options.whole_up_to_bytes;
  state.piece_bytes = std::max<std::uint64_t>(options.piece_bytes, 1);
  state.in_flight_limit = options.in_flight_bytes;
  state.capture = options.capture;
  if (options.only_partitions && options.only_elements) state.frames_walked = options.frames_walked;
  // Only Revit 2023 stores its arc walls in these records.
  if (classes && info && info->version == kArcWallRecordRelease)
    state.arc_wall_tag = arc_wall_record_tag(*classes);

  const std::vector<std::string> partitions = partition_stream_names(file);
  std::vector<std::string> walked;
  for (const std::string& stream : partitions)
    if (!options.only_partitions ||
        std::ranges::find(*options.only_partitions, stream) != options.only_partitions->end())
      walked.push_back(stream);
  PartitionProgress progress;
  std::uint64_t walked_bytes = 0;
  for (const std::string& stream : walked) walked_bytes += file.stream_size(stream).value_or(0);
  // Nothing of the walks over the partitions (the current copies' scan
  // and the conversion's own) reads the global objects, and waited for
  // before them they kept the walks some 5 ms from starting on eight
  // threads. But while it reads, the scan holds its stream inflated (some
  // sixteen times its stored size) and what it decodes there: beside walks
  // of less than that, as on a nearly empty project, it raised the open's
  // peak by two to four times the file, and the walks it would overlap take
  // only milliseconds.
  const std::uint64_t global_bytes = file.stream_size("Global/Latest").value_or(0);
  const bool global_beside_walk = !one_thread && global_bytes * 16 < walked_bytes;
  if (!one_thread && !global_beside_walk) take_global_objects();
  std::optional<RecordFilter> latest_floors;
  if (scan && info && info->version == kLatestFloorsRelease)
    latest_floors = find_latest_increment_floors(file, *classes, partitions);
  // Elements stored in more than one partition are read from their current
  // copy, the one edits write: by the geometry scan and the caller's visitor.
  std::shared_ptr<const LiveCopies> copies;
  // The search for them inflates every partition but the oldest, which the
  // walk then inflates again: frames it inflated are kept for the walk,
  // which takes them in place of inflating them, within a budget of half
  // the file's size, which also counts the stored bytes each inflated
  // from (the walk takes a frame only where it read those very bytes).
  // They are held beside the walk of the partitions before them, which is
  // where the open's heap then peaks: all of them (1.4 times the file)
  // took curtainwalls' peak from 3.4 to 4.5 times its file, the file's
  // size to 4.05, half of it to 3.6. They go as the walk takes them. A
  // walk of some partitions keeps none.
  std::optional<HeldFrames> held_frames;
  if (!options.only_partitions && !options.every_stored_copy && !options.known_copies)
    held_frames.emplace(
        options.held_frame_bytes.value_or(file.bytes().size() / kHeldFramesFileShare));
  if (!options.every_stored_copy) {
    if (options.known_copies)
      copies = options.known_copies;
    else if (auto found = current_copies_leaving_table(file, held_frames ? &*held_frames : nullptr))
      copies = *found;
    if (copies && copies->records.empty()) copies.reset();
  }
  if (copies) {
    if (!latest_floors) latest_floors.emplace();
    latest_floors->copies = copies.get();
  }
  if (options.only_partitions && options.only_elements) {
    if (!latest_floors) latest_floors.emplace();
    latest_floors->only = options.only_elements;
  }
  state.record_filter = latest_floors ? &*latest_floors : nullptr;
  out.stats.latest_floors = latest_floors ? latest_floors->ids.size() : 0;
  // The stages after the walk (the geometry's finish, placing, typing and
  // the properties of every element) take seconds on a large project: they
  // have a share of the band after the walk's, so that the bar moves
  // through them too. Each reports the share of those stages done at its
  // end, as they took on a project grown to 300 MB by copies on one thread.
  // There they took a seventh of the time the walk did (a quarter on eight
  // threads): the bar moves by whole percents, and a band of a tenth of the
  // walk's left the finish's last steps and the placing after them, most of
  // a second on one thread, within one percent.
  const std::uint64_t finishing_weight = std::max<std::uint64_t>(walked_bytes / 5, 1);
  progress.total = walked_bytes + finishing_weight;
  auto stage_start = Clock::now();
  out.stats.held_frame_bytes = held_frames ? held_frames->held_bytes() : 0;
  state.held_frames = out.stats.held_frame_bytes != 0 ? &*held_frames : nullptr;
  for (const std::string& stream : walked) convert_partition(file, stream, state, progress);
  state.held_frames = nullptr;
  held_frames.reset();
  progress.done = walked_bytes;
  const StageProgress finishing = stage_progress(progress.done, finishing_weight, progress.total);
  out.stats.walk_ms = millis_since(stage_start);
  if (global_beside_walk) take_global_objects();
  out.stats.partitions = walked.size();
  out.stats.batched_partitions = state.batched_partitions;
  out.stats.scanned_proxies = state.elements.size();
  out.stats.marked_boxes = state.marked_boxes;
  out.stats.most_in_flight_bytes = state.most_in_flight;
  out.stats.largest_piece_bytes = state.largest_piece;
  out.report = std::move(state.report);
  out.damage = std::move(state.damage);

  if (scan) {
    stage_start = Clock::now();
    // The assets the walk noted, read now for the materials that take their colour.
    RecordsOnDemand held(file);
    resolve_held_appearances(*scan, held);
    out.geometry = std::move(*scan).finish([&](double share) { finishing(0.4 * share); },
                                           options.keep_class_tags);
    out.stats.geometry_finish_ms = millis_since(stage_start);
  }
  finishing(0.4);
  // What the finish left of the scan is read no more: released before the
  // conversion's own stages add their lists (after the bar has moved: on a
  // large project the release takes a good part of a second). With more
  // than one thread it is released on the pool beside those stages (which
  // read none of it) up to the properties' attachment: one node after
  // another, the emptied build of every element with graphics kept seven
  // threads idle for a tenth of a second.
  state.geometry = nullptr;
  tbb::task_group releasing;
  // The elements' list once they are moved to the entities (see below).
  std::vector<BuildingElement> emptied_elements;
  if (one_thread)
    scan.reset();
  else
    releasing.run([&scan] { scan.reset(); });
  stage_start = Clock::now();
  // Taken once for the elements and the walls their panels place, with
  // the boxes along the walls' lines.
  std::vector<ElementMeshBox> mesh_boxes;
  AlongLines along_lines;
  // Every entry of the geometry's placements, as the mesh boxes listed them.
  std::vector<const InstanceMap::value_type*> placements;
  // The geometry's element categories as a list, read by the walls'
  // placement and the elements' fates (the few a header adds are looked up
  // beside it, in `unrecorded`).
  ElementCategoryList category_list;
  // The element facts' list, read by the walls' orientation and placement
  // and the properties' attachment (the facts stay unchanged through all
  // three), freed by the last.
  ElementInfoList info_list;
  // The facts of the walls and what stands in them, for the walls' own
  // placement below.
  WallPlacementFacts wall_facts;
  // The elements found so far placed on their meshes, and the meshes' boxes
  // of the elements known by them alone: those are made where they stay
  // among the entities, below.
  MeshPlacing mesh_placing;
  if (out.geometry) {
    if (out.geometry->decode_errors)
      out.report.push_back(
          fmt::format("{} graphics records did not decode; their elements keep "
                      "the box found for them",
                      out.geometry->decode_errors));
    if (out.geometry->instance_steps_cut)
      out.report.push_back(
          fmt::format("{} symbol placements left out: the placement budget ran out",
                      out.geometry->instance_steps_cut));
    // The walls' facts, and the mesh boxes with the elements placed on
    // them, read nothing of each other: side by side, once the facts' list
    // both read is made. Each is work on the pool between stretches on one
    // thread (the lists' joins, the seen ids), which the other fills.
    info_list = element_info_list(*out.geometry);
    tbb::parallel_invoke(
        [&] {
          category_list = out.geometry->element_categories.entries();
          wall_facts = wall_placement_facts(*out.geometry, info_list, category_list);
        },
        [&] {
          MeshBoxes boxes = element_mesh_boxes(*out.geometry, info_list, options.keep_mesh_boxes);
          mesh_boxes = std::move(boxes.boxes);
          placements = std::move(boxes.placements);
          along_lines = std::move(boxes.along_lines);
          if (options.keep_mesh_boxes) out.mesh_boxes = std::move(boxes.meshes);
          mesh_placing = place_found_on_meshes(mesh_boxes, state.elements, state.seen);
          out.stats.mesh_boxes = mesh_placing.placed + mesh_placing.unseen.size();
        });
    finishing(0.52);
  }
  // Elements known only by the box their header record keeps, typed by the
  // header's own category where nothing else gave one. An element whose
  // graphics decoded is the geometry model's to place or to leave out.
  // The elements placed from here on are gathered apart, as the walls found
  // so far are turned beside their placing (below), and are moved straight
  // onto the entities with the found ones, after those known only by their
  // meshes (`join_elements`).
  std::vector<BuildingElement> more;
  ElementCategoryMap record_categories;
  const auto place_unseen = [&] {
    out.stats.record_boxes =
        place_on_record_boxes(state.record_boxes, out.geometry ? &out.geometry->classes : nullptr,
                              mesh_boxes, state.seen, more, record_categories);
    // Curtain walls whose own graphics hold no mesh (their panels and
    // mullions hold it) and whose header keeps no box: placed on the box of
    // what they host, as the walls of the releases whose headers keep one.
    // Stacked walls, whose member walls hold the meshes: on their members'
    // box. Both read every element's facts, walked once for the two.
    if (!out.geometry) return;
    out.stats.hosted_walls =
        place_hosted_walls(*out.geometry, wall_facts, mesh_boxes, more, state.seen);
    out.stats.stacked_walls =
        place_stacked_walls(*out.geometry, wall_facts, mesh_boxes, more, state.seen);
  };
  // The walls found so far turned along their lines, beside the elements
  // placed from here on: the turning writes only the elements found so far,
  // which the others neither read nor add to (they gather theirs apart).
  // Those known only by their meshes are turned as they are made.
  if (out.geometry)
    tbb::parallel_invoke(
        [&] { orient_walls(*out.geometry, info_list, along_lines, state.elements); }, place_unseen);
  else
    place_unseen();
  wall_facts = {};
  finishing(0.65);

  // Typing by category: the plain records' categories (their list), and
  // the property headers' for elements the plain records leave without one,
  // kept apart: the few of them were added to a copy of the whole map.
  const auto is_recorded = [&](std::int64_t id) {
    return std::ranges::binary_search(category_list, id, {},
                                      &ElementCategoryList::value_type::first);
  };
  ElementCategoryMap unrecorded;
  for (const auto& [id, category] : state.header_categories)
    if (!is_recorded(id)) {
      unrecorded.emplace(id, category);
      ++out.stats.header_categories;
    }
  // A decoded header's category is its own, where a property-header search
  // may have met another element's bytes.
  for (const auto& [id, category] : record_categories)
    if (!is_recorded(id)) unrecorded.insert_or_assign(id, category);
  // The storeys join the entities below: the list is made as long as it
  // gets once, where growing it by doubling held the old and new lists at
  // once and kept up to half again as much room.
  const std::vector<ProjectLevel> levels =
      project_levels(file, out.geometry ? &*out.geometry : nullptr);
  const std::vector<const ElementMeshBox*>& unseen = mesh_placing.unseen;
  const ElementsToJoin joining{state.elements, unseen.size(), more};
  model.entities.reserve(model.entities.size() + joining.size() + state.chord_walls.size() +
                         levels.size());
  // Whether each element stays, and its annotation, decided on the pool
  // (each reads the maps and writes only itself); one known only by its
  // meshes by its id, and made, turned along its line and annotated where
  // it stays.
  // A family type's own graphics carry a box too, but a type is nothing
  // placed in the building. The types are looked up stepping along them, as
  // the elements mostly come ascending by id: a search down their tree from
  // the root for each of a large project's elements (where the next type is
  // as a rule the one the element before was below) was about half of the
  // deciding.
  const std::set<std::int64_t> no_types;
  const std::set<std::int64_t>& types = out.geometry ? out.geometry->types : no_types;
  const auto deciders = [&] {
    return [&, category_of = ElementCategoryLookup(category_list, unrecorded),
            type_ids = AscendingLookup(types)](BuildingElement* e, std::size_t made) mutable {
      const auto is_type = [&](std::int64_t id) { return type_ids.contains(id); };
      if (e == nullptr) {
        const std::int64_t id = unseen[made]->first;
        if (is_type(id)) return ElementFate::IsType;
        return keeps_element_of(category_of, id) ? ElementFate::Kept : ElementFate::CategoryDropped;
      }
      if (e->type_guid)
        if (const auto id = parse_element_id(*e->type_guid); id && is_type(*id))
          return ElementFate::IsType;
      return annotate_revit_building_element(category_of, *e) ? ElementFate::Kept
                                                              : ElementFate::CategoryDropped;
    };
  };
  const auto makers = [&] {
    return [&, category_of = ElementCategoryLookup(category_list, unrecorded),
            infos = AscendingLookup(info_list),
            along = AscendingLookup(along_lines)](std::size_t k, BuildingElement& e) mutable {
      make_mesh_proxy(*unseen[k], e);
#ifndef NDEBUG
      // Its fate was decided by the box's id, a found element's by its
      // `type_guid`: the same while the proxy's `type_guid` reads back as it.
      QUELMAR_CHECK(parse_element_id(*e.type_guid) == unseen[k]->first,
                    "an element made by its id does not carry it");
#endif
      // Turned by the box's id, which its text was just written from: read
      // back from the text, its digits were more than half of the turning
      // of each of a large project's elements known by their meshes alone.
      orient_wall_of(*out.geometry, infos, along, unseen[k]->first, e);
      const bool kept = annotate_proxy_of(category_of, unseen[k]->first, e);
      QUELMAR_CHECK(kept, "an element kept by its id was dropped once made");
    };
  };
  const JoinedElements joined = join_elements(model.entities, joining, deciders, makers);
  out.stats.removed_types += joined.removed_types;
  out.stats.removed_by_category += joined.removed_by_category;
  category_list = ElementCategoryList();
  along_lines = {};
  mesh_placing = {};
  mesh_boxes = {};
  more = {};

  for (BuildingElement& wall : state.chord_walls) model.entities.push_back(std::move(wall));
  finishing(0.8);
  out.stats.chord_walls = state.chord_walls.size();
  // What the entities were moved out of is no longer read: on a project
  // whose walk found many, a list of hundreds of thousands of emptied elements,
  // held otherwise through the properties' attachment, the open's peak.
  // Freed beside the next stages, with the scan, by the properties'
  // attachment: one emptied element after another, on this thread they
  // kept the others idle for a fiftieth of a second.
  emptied_elements = std::move(state.elements);
  state.elements = std::vector<BuildingElement>();
  state.chord_walls = std::vector<BuildingElement>();
  if (one_thread)
    emptied_elements = std::vector<BuildingElement>();
  else
    releasing.run([&emptied_elements] { emptied_elements = std::vector<BuildingElement>(); });

  out.stats.refined_footprints = refine_box_footprints(state.directions, model.entities);

  // Storeys.
  out.stats.storeys = add_storey_elements(levels, model.entities);

  // Only the elements of the project's element table.
  if (out.geometry) {
    // The entities and the geometry are kept apart from each other: side
    // by side.
    if (listed)
      tbb::parallel_invoke(
          [&] {
            out.stats.removed_outside_table = keep_project_elements(
                model.entities, [&](std::int64_t id) { return listed->contains(id); });
          },
          [&] {
            out.stats.left_out_outside_table =
                keep_listed_geometry(*out.geometry, *listed, placements);
          });
    if (options.keep_placement_list)
      out.placements = std::move(placements);
    else
      placements = {};
    finishing(0.82);
    // The properties read the held type records again, a frame inflated at
    // a time: beside a scan whose release had not yet come to a pool thread
    // (a matter of scheduling), that was the open's peak on eight threads,
    // some third of a small project's size over one thread's, from one run
    // to the next. By now the release is as a rule done or under way.
    releasing.wait();
    attach_all_element_properties(*out.geometry, std::move(info_list), model.entities);
  }
  finish_storey_properties(levels, model.entities);
  releasing.wait();
  finishing(1.0);

  model.units = assign_project_units(state.units);
  out.stats.conversion_ms = millis_since(stage_start);
  return out;
}

RvtResult<BuildIfcResult> build_ifc_model_for_editor(const RvtFile& file,
                                                     IfcConversionOptions options) {
  options.with_geometry = true;
  return build_ifc_model(file, options);
}

}  // namespace quelmar
