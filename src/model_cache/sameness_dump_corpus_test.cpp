// What every corpus project opens as, written out so that two builds can be
// compared: a change that is meant to read the same model with less work
// (the open, the partition walk, the decoders) must leave every file alike.
//
// Off unless asked for (the test is skipped, at no cost). To compare a
// change with the build before it:
//
//   export DORVEK_CORPUS_DIR=/work/shared/corpus DORVEK_SAMENESS_DUMP=/tmp/before
//   build/release/src/model_cache/dorvek_model_cache_test --gtest_filter='SamenessDump*'
//   then the same with the change built and DORVEK_SAMENESS_DUMP=/tmp/after, and
//   diff -r /tmp/before /tmp/after
//
// One file per corpus project, at 1 and at 8 threads: the model digest, the
// stored model state, the engine state and the converted model (their
// SHA-256), the element count, the sheets as the model, the file report and
// the sheet register read them, and the file report's levels, grids, views
// and walls. A project that does not open writes its error.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/engine_state.hpp"
#include "quelmar/ifc/ifc_model_codec.hpp"
#include "quelmar/native_sheets/sheet_register.hpp"
#include "quelmar/native_views/file_report.hpp"
#include "src/model/load_job.hpp"
#include "src/model_cache/model_cache_test_support.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

template <class T>
std::string optional_text(const std::optional<T>& value) {
  return value ? fmt::format("{}", *value) : std::string("-");
}

// The title blocks, family instances and schedules a sheet carries.
std::string placed_text(const std::vector<std::int64_t>& title_blocks,
                        const std::vector<quelmar::SheetFamilyInstance>& instances,
                        const std::vector<quelmar::SheetPlacedSchedule>& schedules) {
  std::string out = fmt::format("  title blocks {}\n", title_blocks);
  for (const quelmar::SheetFamilyInstance& i : instances)
    out += fmt::format("  instance {} type {} family {} category {}\n", i.id, i.type, i.family,
                       i.category);
  for (const quelmar::SheetPlacedSchedule& s : schedules)
    out += fmt::format("  schedule {} view {} at {} rotation {} revisions of {}\n", s.placement,
                       s.view, optional_text(s.origin), s.rotation,
                       optional_text(s.revision_title_block));
  return out;
}

std::string layout_text(const quelmar::SheetLayout& l) {
  std::string out = fmt::format("  drawing {} viewport {} resolved {}\n", l.drawing,
                                l.sheet_viewport, l.resolved);
  for (const quelmar::SheetPlacedView& v : l.viewports)
    out += fmt::format(
        "  view {} in {} \"{}\" detail \"{}\" at {} label {} level {} notes {} move {}\n", v.view,
        v.viewport, v.name, v.detail_number, v.offset, optional_text(v.label_origin),
        optional_text(v.level), v.generic_annotations, v.move_supported);
  out += placed_text(l.title_blocks, l.family_instances, l.schedules);
  for (const std::string& line : l.unresolved) out += "  unresolved " + line + "\n";
  return out;
}

std::string sheet_text(const quelmar::ReportedSheet& s) {
  return fmt::format("sheet {} \"{}\" \"{}\" drawn by \"{}\" collection {}\n", s.id, s.number,
                     s.name, s.drawn_by, optional_text(s.collection));
}

std::string model_sheet_text(const NativeSheet& s) {
  std::string out =
      fmt::format("sheet {} \"{}\" \"{}\" drawn by \"{}\" collection {} resolved {}\n", s.id,
                  s.number, s.name, s.drawn_by, optional_text(s.collection), s.layout_resolved);
  for (const PlacedView& v : s.views)
    out += fmt::format("  view {} in {} \"{}\" label {} level {} notes {}\n", v.view, v.viewport,
                       v.name, optional_text(v.label_position), optional_text(v.level),
                       v.generic_annotations);
  out += placed_text(s.title_blocks, s.family_instances, s.schedules);
  return out;
}

std::string model_text(const fs::path& path, const std::string& name, int threads) {
  std::string out = fmt::format("threads {}\n", threads);
  LoadProgress progress;
  LoadResult loaded = std::unexpected(std::string());
  tbb::task_arena(threads).execute([&] { loaded = load_model_file(progress, path, name); });
  if (!loaded) return out + "error " + loaded.error() + "\n";
  const Model& m = loaded->model;
  out += "model digest " + test::model_digest(m) + "\n";
  out += "stored state " + quelmar::corpus::sha256_hex(test::stored_state(m)) + "\n";
  out += "engine state " +
         (m.catalog.geometry
              ? quelmar::corpus::sha256_hex(quelmar::encode_engine_state(*m.catalog.geometry))
              : std::string("-")) +
         "\n";
  // The converted model the element properties and the exports read: the
  // digest covers none of it.
  const auto ifc = m.ifc ? quelmar::encode_ifc_model(*m.ifc) : std::nullopt;
  out += "ifc model " + (ifc ? quelmar::corpus::sha256_hex(*ifc) : std::string("-")) + "\n";
  out += fmt::format("elements {}\n", m.elements.size());
  for (const auto& [id, sheet] : m.native_sheets) out += model_sheet_text(sheet);
  return out;
}

// What the report's other readers found, beside its sheets.
std::string report_text(const quelmar::FileReport& r) {
  std::string out;
  for (const quelmar::LevelElevation& l : r.levels)
    out += fmt::format("level {} at {}\n", l.id, l.elevation_ft);
  out += fmt::format("grids {} incomplete {}\n", r.grid_names, r.incomplete_grids);
  for (const quelmar::ReportedView& v : r.views)
    out += fmt::format("view {} \"{}\" plan {}\n", v.id, v.name, v.plan);
  out += fmt::format("views in several partitions {}\n", r.views_in_several_partitions);
  out += fmt::format("walls {}\n", r.walls);
  return out;
}

// The readers of the file itself, outside the open.
std::string reader_text(const fs::path& path) {
  auto file = quelmar::RvtFile::open_path(path.string());
  if (!file) return "file error " + file.error().display() + "\n";
  std::string out;
  if (const auto report = quelmar::read_file_report(*file); !report) {
    out += "report error " + report.error().display() + "\n";
  } else {
    out += "report\n";
    for (std::size_t i = 0; i < report->sheets.size(); ++i)
      out += sheet_text(report->sheets[i]) + layout_text(report->sheet_layouts[i]);
    out += report_text(*report);
  }
  if (const auto sheets = quelmar::read_native_sheets(*file); !sheets) {
    out += "register error " + sheets.error().display() + "\n";
  } else {
    out += "register\n";
    for (const auto& [id, sheet] : *sheets)
      out += sheet_text(sheet.sheet) + layout_text(sheet.layout);
  }
  return out;
}

TEST(SamenessDumpCorpus, WritesWhatEveryProjectOpensAs) {
  const char* dir = std::getenv("DORVEK_SAMENESS_DUMP");
  if (dir == nullptr || *dir == '\0') GTEST_SKIP() << "DORVEK_SAMENESS_DUMP names no folder";
  const std::vector<std::string> names = quelmar::corpus::corpus_files();
  if (names.empty()) GTEST_SKIP() << "no corpus";
  const fs::path out_dir(dir);
  fs::create_directories(out_dir);
  // One file after another: each open takes the pool it is given.
  for (const std::string& name : names) {
    const fs::path path = quelmar::corpus::corpus_file(name);
    std::ofstream out(out_dir / (name + ".txt"), std::ios::binary | std::ios::trunc);
    for (const int threads : {1, 8}) out << model_text(path, name, threads);
    out << reader_text(path);
    EXPECT_TRUE(out.good()) << name;
  }
  std::printf("%zu files written to %s\n", names.size(), dir);
}

}  // namespace
}  // namespace dorvek
