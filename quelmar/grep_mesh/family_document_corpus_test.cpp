// Family documents over the real files: the contents tell a family document
// from a project exactly where the file's extension does; every form with
// triangles that the family's element table lists is placed in its 3D model
// (voids aside), each placed element lies inside the box Revit stored for
// it, and the placed union matches the stored one.

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/grep_mesh/model_report.hpp"
#include "quelmar/grep_mesh/partition_feed.hpp"
#include "quelmar/schema/document_kind.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

// The match is case-sensitive, so a file ending in ".RFA" is expected to read as a project.
bool family_extension(const std::string& name) {
  return name.ends_with(".rfa") || name.ends_with(".rft");
}

// Outcome of one file, filled by a worker and read after all workers are done. Faults are kept as
// text so that the test body can report them in file order.
struct FamilyResult {
  std::string name;
  std::vector<std::string> faults;
  bool family = false;
  std::uint64_t forms = 0, placed = 0, triangles = 0;
};

// Runs the checks in sequence and returns early once a later one has nothing to work on; faults
// found up to then stay in the result.
FamilyResult check_one(const std::string& name) {
  FamilyResult r;
  r.name = name;
  auto file = RvtFile::open_bytes(corpus::read_file_bytes(corpus::corpus_file(name)));
  if (!file) {
    r.faults.push_back(file.error().display());
    return r;
  }
  r.family = is_family_document(*file);
  // A mismatch does not end the check. The contents decide what follows, so a project that reads
  // as a family still goes through the geometry checks below.
  if (r.family != family_extension(name))
    r.faults.push_back(r.family ? "a project read as a family" : "a family read as a project");
  if (!r.family) return r;
  auto geometry = extract_file_geometry(*file);
  auto table = class_table(*file);
  auto listed = element_id_set(*file);
  if (!geometry || !table || !listed) {
    r.faults.push_back("does not extract");
    return r;
  }
  const ModelGeometry& model = geometry->model;
  // If the file's class table has no GenSweep, the loop below skips every element and `forms`
  // stays 0.
  const auto sweep = (*table)->tag_of("GenSweep");
  for (const auto& [id, tag] : model.class_tags) {
    // The test on `model.classes` also guards the `at(id)` in the fault message, which would throw
    // for an element without a class name.
    if (!sweep || !model.classes.contains(id) || !(*listed)->contains(id)) continue;
    if (tag < kFirstClassTag || !(*table)->class_def(tag) || !(*table)->derives_from(tag, *sweep))
      continue;
    ++r.forms;
    if (!model.instances.contains(id))
      r.faults.push_back("form " + std::to_string(id) + " (" + model.classes.at(id) +
                         ") is not shown");
  }
  auto boxes = stored_boxes_of_placed(*file, model);
  if (!boxes) {
    r.faults.push_back("stored boxes: " + boxes.error().display());
    return r;
  }
  const ModelFileReport report = report_model(*geometry, **table, *boxes);
  r.placed = report.placed_elements;
  r.triangles = report.triangles_placed;
  for (const auto& outlier : report.box_outliers)
    r.faults.push_back("element " + std::to_string(outlier.id) + " lies outside Revit's box");
  // A family that places nothing has no extent to compare, and that alone is no fault.
  if (report.placed_elements > 0 && !report.extents_agree)
    r.faults.push_back("placed extent differs from the stored one");
  return r;
}

TEST(FamilyDocumentCorpus, FamiliesShowTheirOwnFormsWithinRevitsBoxes) {
  const auto names = corpus::corpus_files();
  if (names.empty()) GTEST_SKIP() << "no corpus";
  // Sized before the loop so that each worker writes only its own slot: no lock is needed, and the
  // results keep the order of the names.
  std::vector<FamilyResult> results(names.size());
  tbb::parallel_for(std::size_t{0}, names.size(),
                    [&](std::size_t i) { results[i] = check_one(names[i]); });
  std::size_t families = 0, showing = 0;
  for (const FamilyResult& r : results) {
    // Faults are reported before projects are skipped, because a project can carry a read error or
    // a wrong kind.
    for (const std::string& fault : r.faults) ADD_FAILURE() << r.name << ": " << fault;
    if (!r.family) continue;
    ++families;
    if (r.placed > 0) ++showing;
    std::printf("%s: %llu listed forms, %llu elements shown, %llu triangles\n", r.name.c_str(),
                static_cast<unsigned long long>(r.forms), static_cast<unsigned long long>(r.placed),
                static_cast<unsigned long long>(r.triangles));
  }
  std::printf("family documents: %zu, %zu showing geometry\n", families, showing);
}

}  // namespace
}  // namespace quelmar
