// The classes an edit's check looks up in the file are the ones the open's
// scan gave the element records, which the model no longer keeps: on every
// real file, each element record the geometry extraction tagged has the same
// class, and an id the file has no element record of has none.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/partition_feed.hpp"
#include "src/model/edits/file_record_classes.hpp"

namespace dorvek {
namespace {

struct FileFaults {
  std::string name;
  std::vector<std::string> faults;
  std::size_t tagged = 0;
};

FileFaults check_file(const std::string& name) {
  FileFaults r{name, {}, 0};
  auto file = quelmar::RvtFile::open_path(quelmar::corpus::corpus_file(name).string());
  if (!file) return r;  // a file that does not open has no model to edit
  Model model;
  model.source_file = std::make_shared<const quelmar::RvtFile>(std::move(*file));
  auto extracted = quelmar::extract_file_geometry(*model.source_file);
  // The lookup answers (or finds nothing) where the extraction fails too.
  if (!extracted) {
    const std::vector<ElementId> some = {1, 2, 3};
    (void)file_record_classes(model, some);
    return r;
  }
  const auto& tagged = extracted->model.class_tags;
  r.tagged = tagged.size();
  std::vector<ElementId> ids;
  ids.reserve(tagged.size() + 2);
  for (const auto& [id, tag] : tagged) ids.push_back(id);
  const ElementId past = tagged.empty() ? 1 : tagged.rbegin()->first + 1;
  ids.push_back(past);
  ids.push_back(-7);
  const auto found = file_record_classes(model, ids);
  for (const auto& [id, tag] : tagged) {
    const auto it = found.find(id);
    if (it == found.end())
      r.faults.push_back("record " + std::to_string(id) + " has no class");
    else if (it->second != tag)
      r.faults.push_back("record " + std::to_string(id) + " has class " +
                         std::to_string(it->second) + ", the scan's " + std::to_string(tag));
    if (r.faults.size() > 5) break;
  }
  if (found.size() > tagged.size())
    r.faults.push_back(std::to_string(found.size() - tagged.size()) +
                       " ids have a class the scan gave none");
  return r;
}

TEST(FileRecordClassesCorpus, AreTheClassesTheOpensScanGave) {
  const std::vector<std::string> names = quelmar::corpus::corpus_files();
  ASSERT_FALSE(names.empty());
  std::vector<FileFaults> results(names.size());
  tbb::parallel_for(std::size_t{0}, names.size(),
                    [&](std::size_t i) { results[i] = check_file(names[i]); });
  std::size_t tagged = 0;
  for (const FileFaults& r : results) {
    tagged += r.tagged;
    for (const std::string& fault : r.faults) ADD_FAILURE() << r.name << ": " << fault;
  }
  EXPECT_GT(tagged, 0u) << "no file of the corpus had element records";
}

}  // namespace
}  // namespace dorvek
