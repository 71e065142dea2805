// Every graphics record of every real file meshes without error, and the
// meshes pass the checks that catch real faults: finite vertices, indices
// in range, few zero-area triangles, boxes that agree with the ones Revit
// stored, planar faces whose area is the area of their loops, and closed
// face sets that give closed meshes. One pass per file, files in parallel.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "quelmar/access/record_values.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/graphics_reader_fields.hpp"
#include "quelmar/grep_mesh/graphics_records.hpp"
#include "quelmar/grep_mesh/graphics_walk.hpp"
#include "quelmar/grep_mesh/mesh_report.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

struct FileResult {
  std::string name;
  std::string error;
  MeshFileReport report;
};

std::vector<FileResult> report_corpus() {
  const auto names = corpus::corpus_files();
  std::vector<FileResult> results(names.size());
  tbb::parallel_for(std::size_t{0}, names.size(), [&](std::size_t i) {
    results[i].name = names[i];
    auto file = RvtFile::open_bytes(corpus::read_file_bytes(corpus::corpus_file(names[i])));
    if (!file) {
      results[i].error = file.error().display();
      return;
    }
    auto report = mesh_file_report(*file);
    if (!report) {
      results[i].error = report.error().display();
      return;
    }
    results[i].report = std::move(*report);
  });
  return results;
}

TEST(MeshCorpus, EveryGraphicsRecordMeshesAndPassesTheChecks) {
  const auto start = std::chrono::steady_clock::now();
  const auto results = report_corpus();
  if (results.empty()) GTEST_SKIP() << "no corpus";
  std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> boxes_by_release;
  std::uint64_t triangles = 0, zero = 0, faces = 0, mismatches = 0, closed = 0, watertight = 0;
  for (const FileResult& r : results) {
    // A file that does not open is a clear error of another layer, never a crash here.
    if (!r.error.empty()) {
      std::printf("%s: %s\n", r.name.c_str(), r.error.c_str());
      continue;
    }
    const MeshFileReport& m = r.report;
    std::fputs(format_mesh_report(r.name, m).c_str(), stdout);
    EXPECT_EQ(m.decode_errors, 0u) << r.name;
    EXPECT_EQ(m.non_finite_vertices, 0u) << r.name;
    EXPECT_EQ(m.indices_out_of_range, 0u) << r.name;
    EXPECT_EQ(m.diagnostics.nodes_over_budget, 0u) << r.name;
    auto& release = boxes_by_release[r.name.substr(0, 4)];
    release.first += m.boxes_agreeing;
    release.second += m.boxes_compared;
    triangles += m.triangles;
    zero += m.zero_area_triangles;
    faces += m.planar_faces_checked;
    mismatches += m.planar_face_mismatches;
    closed += m.closed_face_sets;
    watertight += m.watertight_face_sets;
  }
  std::uint64_t agree = 0, compared = 0;
  for (const auto& [release, counts] : boxes_by_release) {
    std::printf("boxes %s: %llu/%llu agree\n", release.c_str(),
                static_cast<unsigned long long>(counts.first),
                static_cast<unsigned long long>(counts.second));
    agree += counts.first;
    compared += counts.second;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "corpus: %llu triangles, %llu zero-area; planar faces %llu/%llu match; %llu/%llu closed face "
      "sets watertight; boxes %llu/%llu agree; %.1f s\n",
      static_cast<unsigned long long>(triangles), static_cast<unsigned long long>(zero),
      static_cast<unsigned long long>(faces - mismatches), static_cast<unsigned long long>(faces),
      static_cast<unsigned long long>(watertight), static_cast<unsigned long long>(closed),
      static_cast<unsigned long long>(agree), static_cast<unsigned long long>(compared), seconds);
  // The stated shares: measured on the corpus (0.11 % zero-area triangles,
  // 0.18 % planar faces off, 99.1 % watertight, 94.8 % boxes), with room
  // for files we do not have but not for a broken triangulation.
  EXPECT_LE(zero, triangles / 100);
  EXPECT_LE(mismatches, faces / 100);
  EXPECT_GE(watertight * 100, closed * 95);
  EXPECT_GE(agree * 100, compared * 85);
}

// Hands `visit` each graphics record of the named corpus file (its body's
// bytes and where it lies in them), with the file's class table and graphics
// classes: nothing for a file that does not open or holds no graphics.
template <class Visit>
void for_each_graphics_record_of(const std::string& name, Visit visit) {
  auto file = RvtFile::open_bytes(corpus::read_file_bytes(corpus::corpus_file(name)));
  if (!file) return;
  auto table = class_table(*file);
  if (!table) return;
  const auto grep_tag = (*table)->tag_of("GRep");
  if (!grep_tag) return;
  const GrepClasses grep = GrepClasses::from_class_table(*table);
  (void)for_each_graphics_batch(
      *file, element_id_width(**table),
      [&](std::span<const std::uint8_t> bytes, std::span<const RecordSpan> spans) {
        for (const RecordSpan& span : spans) {
          if (span.len < 2) continue;
          const std::uint16_t tag = load_u16le(bytes.data() + span.offset);
          if ((*table)->derives_from(tag, *grep_tag)) visit(*table, grep, bytes, span, tag);
        }
      });
}

// A node's faces split across threads mesh exactly as they do one after
// another, on every graphics record of every real file.
TEST(MeshCorpus, SplitFacesMeshLikeFacesInOrder) {
  const auto names = corpus::corpus_files();
  if (names.empty()) GTEST_SKIP() << "no corpus";
  std::vector<std::string> differences(names.size());
  std::atomic<std::uint64_t> compared{0};
  tbb::parallel_for(std::size_t{0}, names.size(), [&](std::size_t i) {
    const OverrideLengths none;
    for_each_graphics_record_of(
        names[i],
        [&](const std::shared_ptr<const ClassTable>& table, const GrepClasses& grep,
            std::span<const std::uint8_t> bytes, const RecordSpan& span, std::uint16_t tag) {
          const DecodedRecord record = decode_record(
              *table, none, bytes.subspan(span.offset, span.len), 2, tag, kElementRootIndex);
          if (record.objects.empty()) return;
          const auto walk = [&](std::size_t split_from) {
            GrepBuild build;
            GraphicsWalkState state(record);
            state.split_faces_from = split_from;
            state.split_planar_faces_from = split_from;
            walk_gnode_tree(grep, record, 0, Transform::identity(), build, 0, state);
            return build;
          };
          ++compared;
          if (walk(std::numeric_limits<std::size_t>::max()) != walk(1) && differences[i].empty())
            differences[i] = fmt::format("record at {} differs", span.offset);
        });
  });
  for (std::size_t i = 0; i < names.size(); ++i)
    EXPECT_TRUE(differences[i].empty()) << names[i] << ": " << differences[i];
  EXPECT_GT(compared.load(), 1000u);
}

// The graphics pass decodes each record keeping only the fields the mesh
// walk takes (a face part met as a node read again whole from the record's
// bytes), and a large one's faces, loops and edges without values, read
// again from those bytes where the walk takes them: on every graphics
// record of every real file both are decoded as strictly, tell a bare
// instance alike, and mesh (curved faces held, then drawn, as the open
// does) to the same build as the record decoded whole. So do both with
// what the walk's hidden nodes own decoded without values, and the record
// decoded as the open decodes it meshes on one thread as on the pool.
TEST(MeshCorpus, RecordsDecodedForTheWalkMeshAsDecodedWhole) {
  const auto names = corpus::corpus_files();
  if (names.empty()) GTEST_SKIP() << "no corpus";
  std::vector<std::string> differences(names.size());
  std::atomic<std::uint64_t> compared{0}, fields_whole{0}, fields_kept{0}, quiet_records{0};
  tbb::parallel_for(std::size_t{0}, names.size(), [&](std::size_t i) {
    std::shared_ptr<const WantedFields> wanted;
    const OverrideLengths none;
    const auto differ = [&](const RecordSpan& span, std::string_view what) {
      if (differences[i].empty())
        differences[i] = fmt::format("record {} at {}: {}", span.id, span.offset, what);
    };
    const auto mesh = [&](const GrepClasses& grep, const DecodedRecord& record,
                          const RecordBytes* bytes = nullptr,
                          const RecordBytes* node_bytes = nullptr) {
      GrepBuild build = mesh_record_graphics(grep, record, CurvedFaces::Held, bytes, node_bytes);
      draw_held_faces(grep, build);
      return build;
    };
    const auto count_fields = [](const DecodedRecord& record) {
      std::uint64_t n = 0;
      for (const ObjectEntry& entry : record.objects) n += entry.object.fields.size();
      return n;
    };
    for_each_graphics_record_of(names[i], [&](const std::shared_ptr<const ClassTable>& table,
                                              const GrepClasses& grep,
                                              std::span<const std::uint8_t> bytes,
                                              const RecordSpan& span, std::uint16_t) {
      if (!wanted) wanted = graphics_reader_fields(table);
      const ArenaDecodedRecord whole(*table, none, bytes, span, LongByteLists::Kept,
                                     NumberLists::Packed);
      const ValuedButBare valued(grep, /*face_parts_too=*/true);
      const ArenaDecodedRecord some(*table, none, bytes, span, LongByteLists::Kept,
                                    NumberLists::Packed, RecordReach::Whole, wanted.get(), &valued);
      const ArenaDecodedRecord fields_only(*table, none, bytes, span, LongByteLists::Kept,
                                           NumberLists::Packed, RecordReach::Whole, wanted.get());
      const HiddenNodesQuiet quiet(grep);
      const ArenaDecodedRecord some_quiet(*table, none, bytes, span, LongByteLists::Kept,
                                          NumberLists::Packed, RecordReach::Whole, wanted.get(),
                                          &valued, &quiet);
      const ArenaDecodedRecord fields_quiet(*table, none, bytes, span, LongByteLists::Kept,
                                            NumberLists::Packed, RecordReach::Whole, wanted.get(),
                                            nullptr, &quiet);
      const DecodedRecord& a = whole.record();
      const DecodedRecord& b = some.record();
      const DecodedRecord& c = fields_only.record();
      const DecodedRecord& d = some_quiet.record();
      const DecodedRecord& e = fields_quiet.record();
      if (e.values == ObjectValues::QuietSubtrees) ++quiet_records;
      const RecordBytes read_again{
          table.get(), bytes.first(static_cast<std::size_t>(span.clamped_end(bytes.size())))};
      ++compared;
      fields_whole += count_fields(a);
      fields_kept += count_fields(b);
      if (a.error != b.error || a.objects.size() != b.objects.size() || a.spans != b.spans)
        differ(span, "decoded otherwise");
      else if (is_bare_instance_graphics(*table, a) != is_bare_instance_graphics(*table, b))
        differ(span, "a bare instance in one only");
      else if (!a.objects.empty() && mesh(grep, a) != mesh(grep, b, &read_again, &read_again))
        differ(span, "meshed otherwise");
      else if (c.error != a.error || c.spans != a.spans ||
               is_bare_instance_graphics(*table, c) != is_bare_instance_graphics(*table, a))
        differ(span, "decoded otherwise without the face parts read again");
      else if (!a.objects.empty() && mesh(grep, a) != mesh(grep, c, nullptr, &read_again))
        differ(span, "meshed otherwise without the face parts read again");
      else if (d.error != a.error || d.spans != a.spans || e.error != a.error ||
               e.spans != a.spans || a.children != e.children ||
               a.pointer_targets != e.pointer_targets ||
               is_bare_instance_graphics(*table, d) != is_bare_instance_graphics(*table, a) ||
               is_bare_instance_graphics(*table, e) != is_bare_instance_graphics(*table, a))
        differ(span, "decoded otherwise with quiet subtrees");
      else if (!a.objects.empty() && mesh(grep, a) != mesh(grep, d, &read_again, &read_again))
        differ(span, "meshed otherwise with quiet subtrees and the face parts read again");
      else if (!a.objects.empty() && mesh(grep, a) != mesh(grep, e, nullptr, &read_again))
        differ(span, "meshed otherwise with quiet subtrees");
      else if (!a.objects.empty() && mesh(grep, d, &read_again, &read_again) != [&] {
                 // On one thread, no curved body split: run in order.
                 GrepClasses one_thread = grep;
                 one_thread.split_curved_faces = false;
                 GrepBuild build;
                 tbb::task_arena(1).execute(
                     [&] { build = mesh(one_thread, d, &read_again, &read_again); });
                 return build;
               }())
        differ(span, "meshed otherwise on one thread");
    });
  });
  for (std::size_t i = 0; i < names.size(); ++i)
    EXPECT_TRUE(differences[i].empty()) << names[i] << ": " << differences[i];
  EXPECT_GT(compared.load(), 1000u);
  // Something was left out, or the test compares a decode with itself.
  EXPECT_LT(fields_kept.load(), fields_whole.load());
  EXPECT_GT(quiet_records.load(), 0u);
}

}  // namespace
}  // namespace quelmar
