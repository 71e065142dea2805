#pragma once

// For the corpus sweeps of placed views: a project opened as the editor
// loads it, and its views of one class with the records a view on a sheet
// is read from, placed through a viewport of our own at the sheet's origin.

#include <cctype>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/archive/class_queries.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/native_views/sheet_scan.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/visit_steps.hpp"
#include "quelmar/visitors/wanted_records.hpp"
#include "src/app/native_sheet/secondary/secondary_view.hpp"
#include "src/model/load_job.hpp"

namespace dorvek::native_sheet::testing {

inline constexpr std::int64_t kOurViewport = -7;

// A test's name for the project: its place and its name's letters and
// digits (two files differ only in a dash and an underscore).
inline std::string corpus_test_name(std::size_t index, const std::string& project) {
  std::string name = std::to_string(index) + "_";
  for (const char c : project) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

inline std::vector<std::string> corpus_projects() {
  std::vector<std::string> out;
  for (const std::string& name : quelmar::corpus::corpus_files())
    if (name.ends_with(".rvt")) out.push_back(name);
  return out;
}

// The project as the editor loads it, and its file.
struct OpenProject {
  LoadedModel loaded;
  quelmar::RvtFile file;
};

inline std::expected<OpenProject, std::string> open_project(const std::string& name) {
  LoadProgress progress;
  auto loaded = load_model_file(progress, quelmar::corpus::corpus_file(name), name);
  if (!loaded) return std::unexpected(loaded.error());
  auto file = quelmar::RvtFile::open(loaded->model.source);
  if (!file) return std::unexpected(std::string("the file does not open again"));
  return OpenProject{std::move(*loaded), std::move(*file)};
}

// The project's views of the class (and, with `derived`, of the classes
// derived from it) by id, with the records of their viewers, suns and our
// viewport; none when the project has none.
struct PlacedViews {
  std::set<std::int64_t> views;
  std::map<std::int64_t, quelmar::DecodedRecord> records;
};

inline std::optional<PlacedViews> views_of_class(
    const quelmar::RvtFile& file, const char* name, bool derived,
    std::shared_ptr<const quelmar::ClassTable>& classes) {
  // The views are found by their records' class: the model keeps no list
  // of them, and the geometry's class list holds only what has graphics.
  const auto scan = quelmar::native_sheet::prepare_sheet_scan(file);
  if (!scan) return std::nullopt;
  classes = scan->classes;
  const auto tag = classes->tag_of(name);
  if (!tag) return std::nullopt;
  const std::vector<bool> mask = quelmar::subclass_mask(*classes, *tag);
  PlacedViews out;
  quelmar::native_sheet::scan_sheet_partitions(file, *scan, [&](quelmar::RunBytes batch) {
    for (const quelmar::RecordSpan& span : quelmar::batch_records(batch, scan->id_width)) {
      const auto found = quelmar::span_class_tag(batch, span);
      if (!found) continue;
      const std::size_t index = *found - quelmar::kFirstClassTag;
      if (*found == *tag ||
          (derived && *found >= quelmar::kFirstClassTag && index < mask.size() && mask[index]))
        out.views.insert(quelmar::span_id(span));
    }
    return false;
  });
  if (out.views.empty()) return std::nullopt;
  auto records = quelmar::collect_wanted_records(file, *classes, out.views);
  EXPECT_TRUE(records);
  if (!records) return std::nullopt;
  std::set<std::int64_t> more;
  for (const std::int64_t view : out.views) {
    if (const auto viewer = section_viewer_of(*records, view)) more.insert(*viewer);
    if (const auto sun = section_sun_settings_of(*records, *classes, view)) more.insert(*sun);
  }
  auto found = quelmar::collect_wanted_records(file, *classes, more);
  EXPECT_TRUE(found);
  if (!found) return std::nullopt;
  records->merge(*found);
  quelmar::DecodedRecord viewport;
  viewport.objects.push_back(
      {std::nullopt,
       quelmar::Object{0,
                       {quelmar::testing::named(
                           "m_offset", quelmar::av::List{{quelmar::av::F64{0}, quelmar::av::F64{0},
                                                          quelmar::av::F64{0}}})}}});
  viewport.pointer_targets.resize(1);
  (*records)[kOurViewport] = std::move(viewport);
  out.records = std::move(*records);
  return out;
}

}  // namespace dorvek::native_sheet::testing
