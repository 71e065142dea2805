// Every real project, template and family converts into a building model or
// gives a clear error, never a crash, and what it holds is consistent: one
// storey per project level with the level's elevation, no element id twice,
// walls, floors, roofs, doors and windows typed by their category, property
// sets carrying what the readers read, units recognised where the file names
// them. One pass per file, files in parallel; a table of per-file statistics
// goes to standard output.

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <unistd.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/ifc/build_ifc_model.hpp"
#include "quelmar/ifc/export_geometry.hpp"
#include "quelmar/ifc/ifc_model_codec.hpp"
#include "quelmar/ifc/model_export_source.hpp"
#include "quelmar/ifc/project_record.hpp"
#include "quelmar/native_records/native_levels.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

// Distances of element locations from the origin, by decade of feet.
constexpr std::array<double, 6> kDistanceBounds = {10, 100, 1000, 10000, 100000, 1e300};

struct FileResult {
  std::string name;
  std::string error;
  std::vector<std::string> faults;  // checks that failed
  std::map<std::string, std::size_t> by_class;
  std::size_t exported = 0, marked = 0, latest_floors = 0, oriented = 0;
  std::size_t refined = 0, header_categories = 0, record_boxes = 0, unlisted = 0;
  std::size_t elements = 0, proxies = 0, storeys = 0, levels = 0, units = 0, report = 0;
  std::uint32_t version = 0;
  std::size_t digest = 0;  // of the model's stored form, to compare runs
  std::array<std::size_t, kDistanceBounds.size()> distances{};
  double seconds = 0;
};

// Where two models first differ, for a readable failure.
std::string first_difference(const IfcModel& a, const IfcModel& b) {
  if (a.entities.size() != b.entities.size())
    return fmt::format("{} entities against {}", a.entities.size(), b.entities.size());
  for (std::size_t i = 0; i < a.entities.size(); ++i) {
    if (a.entities[i] == b.entities[i]) continue;
    const auto* x = std::get_if<BuildingElement>(&a.entities[i]);
    const auto* y = std::get_if<BuildingElement>(&b.entities[i]);
    if (!x || !y) return fmt::format("entity {}", i);
    return fmt::format("entity {}: {} {} against {} {}", i, x->name, x->ifc_type, y->name,
                       y->ifc_type);
  }
  return a.units != b.units ? "units" : "project fields";
}

const Property* find_property(const BuildingElement& e, std::string_view name) {
  if (!e.property_set) return nullptr;
  for (const Property& p : e.property_set->properties)
    if (p.name == name) return &p;
  return nullptr;
}

FileResult convert_one(const std::filesystem::path& path) {
  FileResult r;
  r.name = path.filename().string();
  const auto start = std::chrono::steady_clock::now();
  auto file = RvtFile::open_path(path.string());
  if (!file) {
    r.error = file.error().display();
    return r;
  }
  if (auto info = basic_file_info(*file)) r.version = info->version;
  IfcConversionOptions options;
  options.file_stem = file_stem(r.name);
  auto built = build_ifc_model(*file, options);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!built) {
    r.error = built.error().display();
    return r;
  }
  const IfcModel& model = built->model;
  r.report = built->report.size();
  if (const auto stored = encode_ifc_model(model, MsgpackFieldNames::On))
    r.digest = std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(stored->data()), stored->size()));
  r.units = model.units.size();
  // Written in runs of a few entities on the pool, the bytes are those of
  // one pass, in either form.
  for (const auto names : {MsgpackFieldNames::Off, MsgpackFieldNames::On}) {
    const auto one_pass = encode_ifc_model(model, names);
    for (const int threads : {2, 4, 8}) {
      constexpr std::size_t kEntitiesPerRun = 64;
      std::optional<std::vector<std::vector<std::uint8_t>>> pieces;
      tbb::task_arena arena(threads);
      arena.execute([&] { pieces = encode_ifc_model_pieces(model, names, 0, kEntitiesPerRun); });
      std::vector<std::uint8_t> joined;
      for (const auto& piece : pieces.value_or(std::vector<std::vector<std::uint8_t>>{}))
        joined.insert(joined.end(), piece.begin(), piece.end());
      if (!one_pass || !pieces || joined != *one_pass)
        r.faults.push_back(fmt::format("written in runs on {} threads: other bytes", threads));
    }
  }

  if (model.entities.empty() || !std::holds_alternative<Project>(model.entities.front()))
    r.faults.push_back("the project entity is not first");
  std::set<std::int64_t> ids;
  std::map<std::int64_t, const BuildingElement*> storeys;
  for (std::size_t i = 1; i < model.entities.size(); ++i) {
    const auto* e = std::get_if<BuildingElement>(&model.entities[i]);
    if (!e) {
      r.faults.push_back("an entity after the first is not a building element");
      continue;
    }
    ++r.elements;
    ++r.by_class[e->ifc_type];
    if (e->ifc_type == "IFCBUILDINGELEMENTPROXY") ++r.proxies;
    if (const auto id = ifc_entity_source_id(model.entities[i])) {
      if (!ids.insert(*id).second) r.faults.push_back(fmt::format("element id {} twice", *id));
      if (e->ifc_type == "IFCBUILDINGSTOREY") storeys.emplace(*id, e);
      if (!e->type_guid || *e->type_guid != std::to_string(*id))
        r.faults.push_back(fmt::format("element {}: type_guid is not its id", *id));
      if (built->geometry && built->geometry->types.contains(*id))
        r.faults.push_back(fmt::format("element {} is a family type", *id));
    }
    if (e->location_feet) {
      const auto& p = *e->location_feet;
      const double d = std::hypot(p[0], p[1], p[2]);
      if (!std::isfinite(d)) r.faults.push_back(fmt::format("{}: location not finite", e->name));
      std::size_t bucket = 0;
      while (bucket + 1 < kDistanceBounds.size() && !(d < kDistanceBounds[bucket])) ++bucket;
      ++r.distances[bucket];
    }
    if (e->rotation_radians) {
      ++r.oriented;
      if (!std::isfinite(*e->rotation_radians) || !e->extrusion)
        r.faults.push_back(fmt::format("{}: a rotation without a finite box", e->name));
    }
    if (e->extrusion && !(e->extrusion->width_feet > 0 && e->extrusion->depth_feet > 0 &&
                          e->extrusion->height_feet > 0))
      r.faults.push_back(fmt::format("{}: empty extrusion", e->name));
    if (e->links().solid_shape || e->links().storey_index || e->links().material_index)
      r.faults.push_back(fmt::format("{}: a field the conversion leaves empty is set", e->name));
  }

  // One storey per project level, as the level reader gives them.
  if (auto levels = collect_level_datum_records(*file)) {
    std::set<std::int64_t> level_ids;
    for (const LevelElevation& level : *levels) {
      if (!level_ids.insert(level.id).second) continue;
      const auto storey = storeys.find(level.id);
      if (storey == storeys.end()) {
        r.faults.push_back(fmt::format("level {} has no storey", level.id));
        continue;
      }
      const Property* elevation = find_property(*storey->second, "LevelElevationFeet");
      const auto* value = elevation ? std::get_if<RealValue>(&elevation->value) : nullptr;
      if (!value || value->value != level.elevation_ft)
        r.faults.push_back(
            fmt::format("storey {}: LevelElevationFeet is not {}", level.id, level.elevation_ft));
    }
    r.levels = level_ids.size();
    if (storeys.size() != level_ids.size())
      r.faults.push_back(fmt::format("{} storeys for {} levels", storeys.size(), level_ids.size()));
  }
  r.storeys = storeys.size();

  // Elements typed by the category the geometry model records for them.
  if (built->geometry) {
    const ModelGeometry& g = *built->geometry;
    static const std::map<std::int64_t, std::string_view> kTyped = {{-2000011, "IFCWALL"},
                                                                    {-2000032, "IFCSLAB"},
                                                                    {-2000035, "IFCROOF"},
                                                                    {-2000023, "IFCDOOR"},
                                                                    {-2000014, "IFCWINDOW"}};
    std::map<std::int64_t, std::string_view> converted;
    for (const IfcEntity& entity : model.entities)
      if (const auto id = ifc_entity_source_id(entity))
        converted.emplace(*id, std::get<BuildingElement>(entity).ifc_type);
    for (const auto& [id, instances] : g.instances) {
      const auto category = g.element_categories.find(id);
      if (category == g.element_categories.end()) continue;
      const auto want = kTyped.find(category->second);
      if (want == kTyped.end()) continue;
      const auto got = converted.find(id);
      if (got == converted.end() || got->second != want->second)
        r.faults.push_back(
            fmt::format("element {} of category {} is not {}", id, category->second, want->second));
    }
  }

  // The export's meshes: every element with placed meshes gets them, welded
  // into meshes whose corners exist.
  if (built->geometry) {
    const ModelExportSource source(*built->geometry);
    const IfcExportGeometry exported = collect_export_geometry(model, source.source());
    for (const auto& [position, instances] : exported.overrides)
      for (const ExportMeshInstance& instance : instances) {
        if (instance.mesh >= exported.meshes.size()) {
          r.faults.push_back(fmt::format("entity {}: export mesh past the list", position));
          continue;
        }
        const ExportMesh& mesh = exported.meshes[instance.mesh];
        for (const auto& t : mesh.triangles)
          if (t[0] >= mesh.vertices.size() || t[1] >= mesh.vertices.size() ||
              t[2] >= mesh.vertices.size())
            r.faults.push_back(
                fmt::format("entity {}: export triangle past its vertices", position));
      }
    r.exported = exported.overrides.size();
  }
  // A placed element the element table does not list is left out with that
  // reason, never dropped unsaid: none stays placed, each reason names an
  // element the table lacks, and the count is the conversion's own.
  if (built->geometry) {
    const ModelGeometry& g = *built->geometry;
    const auto listed = element_id_set(*file);
    for (const auto& [id, reason] : g.left_out) {
      if (reason != LeftOutReason::NotInElementTable) continue;
      ++r.unlisted;
      if (g.instances.contains(id))
        r.faults.push_back(fmt::format("element {} is left out and placed", id));
      if (listed && (*listed)->contains(id))
        r.faults.push_back(fmt::format("element {} is listed, yet left out as unlisted", id));
    }
    if (listed && (*listed)->size() > 0)
      for (const auto& [id, placements] : g.instances)
        if (!(*listed)->contains(id))
          r.faults.push_back(fmt::format("element {} is placed but not listed", id));
    if (r.unlisted != built->stats.left_out_outside_table)
      r.faults.push_back(fmt::format("{} unlisted reasons, {} counted", r.unlisted,
                                     built->stats.left_out_outside_table));
  }
  r.marked = built->stats.marked_boxes;
  r.latest_floors = built->stats.latest_floors;
  r.refined = built->stats.refined_footprints;
  r.header_categories = built->stats.header_categories;
  r.record_boxes = built->stats.record_boxes;

  // Units wherever the file names them (Revit keeps unit identifiers from 2021 on).
  if (r.version >= 2021 && model.units.empty()) r.faults.push_back("no project units recognised");
  return r;
}

TEST(IfcConversionCorpus, EveryFileConvertsConsistently) {
  const auto paths = corpus::corpus_paths();
  std::vector<FileResult> results(paths.size());
  const auto start = std::chrono::steady_clock::now();
  tbb::parallel_for(std::size_t{0}, paths.size(),
                    [&](std::size_t i) { results[i] = convert_one(paths[i]); });
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::array<std::size_t, kDistanceBounds.size()> distances{};
  std::map<std::string, std::size_t> by_class;
  std::size_t failed = 0, marked = 0, exported = 0, oriented = 0, refined = 0, headers = 0,
              record_boxes = 0, unlisted = 0, unlisted_files = 0;
  std::printf("%-48s %5s %7s %6s %5s %5s %4s %4s %7s %16s  %s\n", "file", "rev", "elems", "proxy",
              "store", "level", "unit", "rep", "sec", "digest", "classes");
  for (const FileResult& r : results) {
    std::string classes;
    for (const auto& [cls, n] : r.by_class) {
      by_class[cls] += n;
      if (cls != "IFCBUILDINGELEMENTPROXY") classes += fmt::format("{}={} ", cls.substr(3), n);
    }
    for (std::size_t b = 0; b < distances.size(); ++b) distances[b] += r.distances[b];
    std::printf("%-48s %5u %7zu %6zu %5zu %5zu %4zu %4zu %7.3f %016zx  %s%s\n", r.name.c_str(),
                r.version, r.elements, r.proxies, r.storeys, r.levels, r.units, r.report, r.seconds,
                r.digest, classes.c_str(), r.error.empty() ? "" : ("error: " + r.error).c_str());
    if (!r.error.empty()) ++failed;
    marked += r.marked;
    oriented += r.oriented;
    refined += r.refined;
    headers += r.header_categories;
    record_boxes += r.record_boxes;
    unlisted += r.unlisted;
    if (r.unlisted) {
      ++unlisted_files;
      std::printf("  %s: %zu placed elements not in the element table\n", r.name.c_str(),
                  r.unlisted);
    }
    if (r.latest_floors)
      std::printf("  %s: %zu floors of the last save\n", r.name.c_str(), r.latest_floors);
    exported += r.exported;
    for (const std::string& fault : r.faults) ADD_FAILURE() << r.name << ": " << fault;
  }
  std::printf("element locations from the origin:");
  double lower = 0;
  for (std::size_t b = 0; b < distances.size(); ++b) {
    std::printf(" [%g, %g) ft: %zu;", lower, kDistanceBounds[b], distances[b]);
    lower = kDistanceBounds[b];
  }
  std::printf("\nby class:");
  for (const auto& [cls, n] : by_class) std::printf(" %s=%zu", cls.c_str(), n);
  std::printf(
      "\n%zu elements with export meshes, %zu from marked boxes, %zu walls along their line, %zu "
      "box footprints turned, %zu categories from property headers alone, %zu elements known only "
      "by "
      "their header record's box\n",
      exported, marked, oriented, refined, headers, record_boxes);
  std::printf("%zu placed elements of %zu files left out as not in the element table\n", unlisted,
              unlisted_files);
  std::printf("%zu files, %zu not converted, %.2f s\n", results.size(), failed, seconds);
}

// The run-by-run path (every partition read frame kind by frame kind) and
// the whole-stream path give the same model and geometry, and so do one and many
// threads and pieces of any size. The run-by-run path leaves the appearance
// assets undecoded and reads those the materials need again at its finish;
// the whole-stream path decodes them as it meets them: the colours agree. A few files of different
// releases, with walls, curtain walls, floors and families.
TEST(IfcConversionCorpus, BatchedPathAndThreadCountChangeNothing) {
  const std::vector<std::string> names = {
      "2019_LittleHouse.rvt",        "2020_revit-curtainwalls_v20.rvt", "2021_Floor.rvt",
      "2023_02-03_OfficeLayout.rvt", "2024_02-03_OfficeLayout.rvt",     "2025_Actions_Sample.rvt",
      "2026_02-03_OfficeLayout.rvt"};
  for (const std::string& name : names) {
    const auto path = corpus::corpus_file(name);
    if (!std::filesystem::exists(path)) continue;
    auto file = RvtFile::open_path(path.string());
    ASSERT_TRUE(file) << name;
    // The element-record visitor sees the same records on both paths.
    struct Seen {
      std::uint64_t records = 0, bytes = 0;
    };
    Seen seen_whole, seen_batched;
    const auto counting = [](Seen& seen) {
      return [&seen](std::span<const std::uint8_t> run, std::span<const RecordSpan> records) {
        seen.bytes += run.size();
        seen.records += records.size();
      };
    };
    IfcConversionOptions whole_options;
    whole_options.whole_up_to_bytes = file->limits().max_stream_bytes;
    whole_options.element_visitor = counting(seen_whole);
    const auto whole = build_ifc_model(*file, whole_options);
    ASSERT_TRUE(whole) << name;
    EXPECT_EQ(whole->stats.batched_partitions, 0u) << name;
    IfcConversionOptions batched_options;
    batched_options.element_visitor = counting(seen_batched);
    const auto batched = build_ifc_model(*file, batched_options);
    EXPECT_GT(seen_whole.records, 0u) << name;
    EXPECT_EQ(seen_batched.records, seen_whole.records) << name;
    EXPECT_EQ(seen_batched.bytes, seen_whole.bytes) << name;
    ASSERT_TRUE(batched) << name;
    EXPECT_GT(batched->stats.batched_partitions, 0u) << name;
    EXPECT_TRUE(batched->model == whole->model)
        << name << ": " << first_difference(batched->model, whole->model);
    EXPECT_EQ(batched->geometry, whole->geometry) << name;
    EXPECT_EQ(batched->report, whole->report) << name;

    tbb::task_arena one(1);
    const auto single = one.execute([&] { return build_ifc_model(*file); });
    ASSERT_TRUE(single) << name;
    EXPECT_TRUE(single->model == whole->model)
        << name << ": " << first_difference(single->model, whole->model);
    EXPECT_EQ(single->geometry, whole->geometry) << name;

    // Pieces of a few records each: many of them decode and merge on the
    // pool at once, and they must still merge in the order of the records.
    IfcConversionOptions small_pieces;
    small_pieces.piece_bytes = 8 << 10;
    tbb::task_arena eight(8);
    const auto pieces = eight.execute([&] { return build_ifc_model(*file, small_pieces); });
    ASSERT_TRUE(pieces) << name;
    EXPECT_TRUE(pieces->model == whole->model)
        << name << ": " << first_difference(pieces->model, whole->model);
    EXPECT_EQ(pieces->geometry, whole->geometry) << name;
    EXPECT_EQ(pieces->report, whole->report) << name;

    // A caller that reads no class tag has them let go, on the calling
    // thread or on the pool, and nothing else of the model changes.
    ASSERT_TRUE(whole->geometry) << name;
    EXPECT_FALSE(whole->geometry->class_tags.empty()) << name;
    std::optional<ModelGeometry> untagged = whole->geometry;
    untagged->class_tags = {};
    IfcConversionOptions without_tags;
    without_tags.keep_class_tags = false;
    for (const int threads : {1, 8}) {
      const auto lean =
          tbb::task_arena(threads).execute([&] { return build_ifc_model(*file, without_tags); });
      ASSERT_TRUE(lean) << name << " at " << threads;
      EXPECT_TRUE(lean->model == whole->model)
          << name << " at " << threads << ": " << first_difference(lean->model, whole->model);
      EXPECT_EQ(lean->geometry, untagged) << name << " at " << threads;
    }
  }
}

// The frames the search for the current copies keeps for the walk change
// nothing of what any project with more than one partition converts to,
// whether every frame it inflated is kept or none, at one thread or eight;
// the richest of them keep some by default.
TEST(IfcConversionCorpus, FramesKeptFromTheSearchForCopiesChangeNothing) {
  std::vector<std::filesystem::path> paths;
  for (const auto& path : corpus::corpus_paths()) {
    auto file = RvtFile::open_path(path.string());
    if (file && partition_stream_names(*file).size() >= 2) paths.push_back(path);
  }
  if (paths.empty()) GTEST_SKIP() << "no corpus";
  std::size_t kept_somewhere = 0;
  for (const auto& path : paths) {
    const std::string name = path.filename().string();
    for (const int threads : {1, 8}) {
      // Each build on a file of its own: the copies are cached in the file,
      // and a file that has them searches for nothing and keeps nothing.
      const auto build = [&](std::optional<std::uint64_t> held) {
        auto file = RvtFile::open_path(path.string());
        EXPECT_TRUE(file) << name;
        IfcConversionOptions options;
        options.held_frame_bytes = held;
        return tbb::task_arena(threads).execute([&] { return build_ifc_model(*file, options); });
      };
      const auto none = build(0);
      const auto every = build(std::numeric_limits<std::uint64_t>::max());
      const auto some = build(std::nullopt);
      ASSERT_TRUE(none && every && some) << name;
      EXPECT_EQ(none->stats.held_frame_bytes, 0u) << name;
      EXPECT_GE(every->stats.held_frame_bytes, some->stats.held_frame_bytes) << name;
      if (some->stats.held_frame_bytes != 0) ++kept_somewhere;
      for (const auto* kept : {&*every, &*some}) {
        SCOPED_TRACE(::testing::Message() << name << " at " << threads << " threads, "
                                          << kept->stats.held_frame_bytes << " bytes kept");
        EXPECT_TRUE(kept->model == none->model) << first_difference(kept->model, none->model);
        EXPECT_EQ(kept->geometry, none->geometry);
        EXPECT_EQ(kept->report, none->report);
        EXPECT_EQ(kept->damage, none->damage);
      }
    }
  }
  EXPECT_GT(kept_somewhere, 0u);
}

// The walk holds no more pieces in flight than its bound lets in beside one
// another (a piece larger than the bound goes alone), at one thread and at
// eight, and the bound changes nothing of the model: a bound smaller than
// any piece walks one piece at a time and still reads every record.
TEST(IfcConversionCorpus, WalkKeepsItsPiecesInFlightWithinItsBound) {
  for (const std::string name : {"2020_revit-curtainwalls_v20.rvt", "2021_Floor.rvt"}) {
    const auto path = corpus::corpus_file(name);
    if (!std::filesystem::exists(path)) continue;
    auto file = RvtFile::open_path(path.string());
    ASSERT_TRUE(file) << name;
    const auto reference = build_ifc_model(*file);
    ASSERT_TRUE(reference) << name;
    const std::uint64_t file_bytes = file->bytes().size();
    struct Case {
      const char* name;
      std::optional<std::uint64_t> limit;
    };
    const Case cases[] = {{"smaller than any piece", 1},
                          {"a few pieces", std::uint64_t{96} << 10},
                          {"an eighth of the file", std::nullopt}};
    for (const Case& c : cases) {
      for (const int threads : {1, 8}) {
        SCOPED_TRACE(::testing::Message()
                     << name << ": " << c.name << ", " << threads << " threads");
        IfcConversionOptions options;
        options.in_flight_bytes = c.limit;
        tbb::task_arena arena(threads);
        const auto walked = arena.execute([&] { return build_ifc_model(*file, options); });
        ASSERT_TRUE(walked);
        EXPECT_TRUE(walked->model == reference->model)
            << first_difference(walked->model, reference->model);
        EXPECT_EQ(walked->geometry, reference->geometry);
        EXPECT_EQ(walked->report, reference->report);
        const std::uint64_t limit = c.limit.value_or(file_bytes / 8);
        const std::uint64_t largest = walked->stats.largest_piece_bytes;
        EXPECT_GT(largest, 0u);
        EXPECT_LE(walked->stats.most_in_flight_bytes, std::max(limit, largest));
        if (limit < largest / 2) {
          EXPECT_EQ(walked->stats.most_in_flight_bytes, largest);
        }
      }
    }
  }
}

// The stored form of every converted project, read back by our reader and by
// python3-msgpack, which nobody here wrote: our reader gives the model back,
// and python finds the project first, building elements typed in upper case
// with their ids, and unit identifiers with their readings.
TEST(IfcConversionCorpus, StoredFormOfEveryModelReadsBack) {
  const auto paths = corpus::corpus_paths();
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("ifc_conversion_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::vector<std::string> faults(paths.size());
  tbb::parallel_for(std::size_t{0}, paths.size(), [&](std::size_t i) {
    auto file = RvtFile::open_path(paths[i].string());
    if (!file) return;
    auto built = build_ifc_model(*file);
    if (!built) return;
    std::vector<std::uint8_t> bytes;
    if (!encode_ifc_model(built->model, bytes, MsgpackFieldNames::On)) {
      faults[i] = "does not encode";
      return;
    }
    const auto back = decode_ifc_model(bytes);
    if (!back || !(*back == built->model)) faults[i] = "does not read back";
    std::ofstream(dir / (std::to_string(i) + ".bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  });
  for (std::size_t i = 0; i < paths.size(); ++i)
    if (!faults[i].empty()) ADD_FAILURE() << paths[i].filename() << ": " << faults[i];

  const std::filesystem::path script = dir / "check.py";
  std::ofstream(script) << R"(import glob, math, re, sys
import msgpack
bad = 0
files = sorted(glob.glob(sys.argv[1] + "/*.bin"))
for path in files:
    model = msgpack.unpackb(open(path, "rb").read(), raw=False, strict_map_key=False)
    entities = model["entities"]
    if not entities or entities[0]["kind"] != "Project":
        print("no project first:", path); bad += 1
    for e in entities[1:]:
        if e["kind"] != "BuildingElement" or not re.fullmatch("IFC[A-Z]+", e["ifc_type"]):
            print("element:", path, e["kind"], e.get("ifc_type")); bad += 1; continue
        pset = e["property_set"]
        if pset is None:
            continue
        ids = [p["value"] for p in pset["properties"] if p["name"] == "ElementId"]
        if not ids or ids[0]["kind"] != "Integer" or str(ids[0]["value"]) != e["type_guid"]:
            print("element id:", path, e["name"]); bad += 1
    for u in model["units"]:
        m = re.fullmatch("([A-Z]+UNIT):([A-Z_]+)(?::([A-Z_]+))?(?::factor_to_([A-Z_]+)=([0-9.]+))?",
                         u["ifc_mapping"] or "")
        if not u["forge_identifier"].startswith("autodesk.unit.") or not m:
            print("unit:", path, u); bad += 1; continue
        if m.group(5) is not None:
            # Conversion factors checked against the units' definitions.
            si = {"INCH": 0.0254, "FOOT": 0.3048, "YARD": 0.9144, "MILE": 1609.344,
                  "SQUARE_FOOT": 0.3048 ** 2, "SQUARE_INCH": 0.0254 ** 2, "SQUARE_YARD": 0.9144 ** 2,
                  "ACRE": 4046.8564224, "HECTARE": 1e4, "CUBIC_FOOT": 0.3048 ** 3,
                  "CUBIC_INCH": 0.0254 ** 3, "CUBIC_YARD": 0.9144 ** 3, "LITRE": 1e-3,
                  "US_GALLON": 231 * 0.0254 ** 3, "DEGREE": math.pi / 180, "GRAD": math.pi / 200,
                  "POUND": 453.59237, "MINUTE": 60.0, "HOUR": 3600.0}
            want = si.get(m.group(2))
            if want is None or not math.isclose(float(m.group(5)), want, rel_tol=1e-12):
                print("factor:", path, u); bad += 1
print("checked", len(files))
sys.exit(1 if bad else 0)
)";
  const std::string command = "/usr/bin/python3 " + script.string() + " " + dir.string() + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buf[512];
  while (std::fgets(buf, sizeof buf, pipe)) output += buf;
  const int status = ::pclose(pipe);
  std::filesystem::remove_all(dir);
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("checked "), std::string::npos) << output;
}

}  // namespace
}  // namespace quelmar
