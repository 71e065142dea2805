// Every corpus file: the project information, the model groups, the
// document globals and the appended-partition check, each printed to the
// log. Projects from 2019 on must name their ProjectInfo element.

#include "quelmar/corpus/corpus.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/project_info/document_globals.hpp"
#include "quelmar/project_info/model_groups.hpp"
#include "quelmar/partitions/partition_number.hpp"
#include "quelmar/project_info/project_info.hpp"
#include "quelmar/schema/basic_file_info.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

// Quotes text that is present, so an empty value prints as a pair of quotes and a missing one as a
// bare dash.
std::string shown(const std::optional<std::string>& text) {
  return text ? "\"" + *text + "\"" : std::string("-");
}

// The parameter is a corpus file name, so each file runs as a test of its own.
class CorpusProjectInfo : public ::testing::TestWithParam<std::string> {};

// Older projects and other file kinds may fail to give a class table or project information, and
// the log then says so. Without a class table the test ends early, since the global records and
// element counts below are decoded with it.
TEST_P(CorpusProjectInfo, ReadsIdentityGroupsAndGlobals) {
  const std::string& name = GetParam();
  auto file = RvtFile::open_bytes(corpus::read_file_bytes(corpus::corpus_file(name)));
  ASSERT_TRUE(file.has_value()) << name << ": " << file.error().display();
  const auto info = quelmar::basic_file_info(*file);
  // False as well when the basic file info cannot be read. A 2019 .rvt counts as modern; a 2018
  // .rvt or a 2022 file with another extension does not.
  const bool modern_project =
      info && info->version >= 2019 && std::filesystem::path(name).extension() == ".rvt";

  auto classes = quelmar::class_table(*file);
  if (!classes) {
    std::printf("%s: class table: %s\n", name.c_str(), classes.error().display().c_str());
    EXPECT_FALSE(modern_project);
    return;
  }
  const ClassTable& table = **classes;

  // Three outcomes are told apart: the lookup failed, it worked but found no element, or it found
  // one. For a modern project only the last passes.
  const auto project = lookup_project_info(*file);
  if (!project) {
    std::printf("%s: project info: %s\n", name.c_str(), project.error().display().c_str());
    EXPECT_FALSE(modern_project) << project.error().display();
  } else if (!project->has_value()) {
    std::printf("%s: no ProjectInfo\n", name.c_str());
    EXPECT_FALSE(modern_project);
  } else {
    const ProjectInfo& p = **project;
    std::printf("%s: ProjectInfo %lld name %s number %s client %s\n", name.c_str(),
                static_cast<long long>(p.element_id), shown(p.name).c_str(),
                shown(p.number).c_str(), shown(p.client).c_str());
  }

  const auto live = quelmar::element_id_set(*file);
  if (live) {
    // The scan is given the ids of the element table, so a file whose table cannot be read skips
    // the group checks and only logs the error.
    const auto groups = scan_partitions_for_groups(*file, (*live)->members);
    ASSERT_TRUE(groups.has_value()) << name << ": " << groups.error().display();
    if (!groups->empty()) {
      std::printf("%s: %zu model group(s)\n", name.c_str(), groups->size());
      for (const ModelGroup& g : *groups) {
        std::printf("  group %lld \"%s\" type %lld members %zu%s%s\n", static_cast<long long>(g.id),
                    g.name.c_str(), static_cast<long long>(g.type_id), g.members.size(),
                    g.parent_group ? " nested" : "", g.definition ? " defining" : "");
        EXPECT_FALSE(g.members.empty());
        // A group must not list itself among its members.
        EXPECT_TRUE(std::find(g.members.begin(), g.members.end(), g.id) == g.members.end());
        // A nested group's parent has to be in the same result, so that following parent ids never
        // leads outside the list.
        if (g.parent_group) {
          EXPECT_TRUE(std::any_of(groups->begin(), groups->end(),
                                  [&](const ModelGroup& o) { return o.id == *g.parent_group; }));
        }
      }
      EXPECT_TRUE(std::is_sorted(groups->begin(), groups->end(),
                                 [](const auto& a, const auto& b) { return a.id < b.id; }));
    }
  } else {
    std::printf("%s: element table: %s\n", name.c_str(), live.error().display().c_str());
  }

  // Both global records are optional here: the log says whether they were read, and nothing is
  // expected of them.
  const auto increments =
      read_global_object(*file, table, "Global/DocumentIncrementTable", "DocumentIncrementTable");
  const auto elements = read_global_object(*file, table, "Global/ElemTable", "ElemTable");
  const std::vector<std::string> partitions = partition_stream_names(*file);
  std::string counts;
  for (const std::string& stream : partitions) {
    // A partition without a stored count prints as a dash, which keeps the counts in step with the
    // stream list.
    const auto count = partition_element_count(*file, table, stream);
    counts += " " + (count ? std::to_string(*count) : std::string("-"));
  }
  std::printf("%s: increment table %s, element table %s, element counts%s\n", name.c_str(),
              increments ? "read" : "none", elements ? "read" : "none", counts.c_str());
  // The two highest-numbered partitions, as a floor edit asks about them.
  std::vector<std::pair<std::int64_t, std::string>> numbered;
  // Streams whose name gives no partition number are left out.
  for (const std::string& stream : partitions)
    if (const auto n = partition_number_of(stream)) numbered.emplace_back(*n, stream);
  // Pairs compare by number first, so partition 10 sorts after 9; sorting the names as text would
  // put it before.
  std::sort(numbered.begin(), numbered.end());
  if (numbered.size() >= 2) {
    const std::vector<std::string> last_two{numbered[numbered.size() - 2].second,
                                            numbered.back().second};
    // No delta is an ordinary answer, for instance for any release but 2023, so it is logged and
    // not failed.
    const auto delta = appended_partition_delta(*file, table, last_two);
    if (delta) {
      std::printf("%s: appended %s, greatest %lld -> %lld, %zu element(s)\n", name.c_str(),
                  delta->partition.c_str(), static_cast<long long>(delta->greatest_before),
                  static_cast<long long>(delta->greatest_after), delta->last_modified.size());
      // The delta is only built when the greatest id grew, so this holds that rule against real
      // files.
      EXPECT_LT(delta->greatest_before, delta->greatest_after);
    } else {
      std::printf("%s: no appended partition (%s, %s)\n", name.c_str(), last_two[0].c_str(),
                  last_two[1].c_str());
    }
  }
}

// The test name is built from the index and the file name, as the framework needs a distinct name
// for each instance.
INSTANTIATE_TEST_SUITE_P(Files, CorpusProjectInfo, ::testing::ValuesIn(corpus::corpus_files()),
                         [](const auto& param) {
                           return corpus::test_name(param.index, param.param);
                         });

}  // namespace
}  // namespace quelmar
