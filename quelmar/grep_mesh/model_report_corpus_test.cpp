// The model report over the real projects: on the three richest projects
// of each release 2019 to 2022 and of 2023/2026 (by elements placed),
// every wall, floor, roof, door and window the records list has geometry,
// placed family instances reach into their level's band, the union of the
// placed meshes' boxes matches the union of Revit's stored boxes, and one
// thread gives the same model digest as all of them. On every project each
// placed element lies within Revit's stored box of it. Every project's
// report is printed.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/model_report.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

constexpr std::size_t kRichestPerRelease = 3;

struct Project {
  std::string name;
  std::string error;
  std::string group;  // "2019" … "2022", "2023/2026", or empty
  ModelFileReport report;
};

std::string release_group(const std::string& name) {
  const std::string year = name.substr(0, 4);
  if (year >= "2019" && year <= "2022") return year;
  if (year == "2023" || year == "2026") return "2023/2026";
  return {};
}

std::optional<ModelFileReport> report_at(const RvtFile& file, std::string& error) {
  auto report = model_file_report(file);
  if (!report) {
    error = report.error().display();
    return std::nullopt;
  }
  return std::move(*report);
}

TEST(ModelReportCorpus, RichProjectsHaveTheirBuildingElementsInPlace) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> names;
  for (const auto& name : corpus::corpus_files())
    if (name.ends_with(".rvt")) names.push_back(name);
  if (names.empty()) GTEST_SKIP() << "no corpus";
  std::vector<Project> projects(names.size());
  tbb::parallel_for(std::size_t{0}, names.size(), [&](std::size_t i) {
    Project& p = projects[i];
    p.name = names[i];
    p.group = release_group(p.name);
    auto file = RvtFile::open_bytes(corpus::read_file_bytes(corpus::corpus_file(p.name)));
    if (!file) {
      p.error = file.error().display();
      return;
    }
    if (auto report = report_at(*file, p.error)) p.report = std::move(*report);
  });
  std::map<std::string, std::vector<const Project*>> groups;
  for (const Project& p : projects) {
    if (!p.error.empty()) {
      std::printf("%s: %s\n", p.name.c_str(), p.error.c_str());
      continue;
    }
    std::fputs(format_model_report(p.name, p.report).c_str(), stdout);
    // Every placed element of every project, whatever its release, lies
    // where Revit's own box of it says: no mesh left in its symbol's space,
    // no transform missed or applied twice.
    EXPECT_EQ(p.report.box_outlier_count, 0u)
        << p.name << ": " << p.report.box_outlier_count << " of " << p.report.boxes_checked
        << " placed elements outside Revit's box of them, first "
        << (p.report.box_outliers.empty() ? -1 : p.report.box_outliers[0].id);
    if (!p.group.empty() && p.report.placed_elements > 0) groups[p.group].push_back(&p);
  }
  EXPECT_EQ(groups.size(), 5u) << "a release group has no project with a model";
  std::vector<const Project*> richest;
  for (auto& [group, members] : groups) {
    std::ranges::sort(members, [](const Project* a, const Project* b) {
      return a->report.placed_elements > b->report.placed_elements;
    });
    members.resize(std::min(members.size(), kRichestPerRelease));
    for (const Project* p : members) {
      richest.push_back(p);
      const ModelFileReport& r = p->report;
      for (const CensusCheck& c : r.census)
        EXPECT_EQ(c.with_geometry, c.listed)
            << p->name << ": " << c.what << " without geometry, first "
            << (c.without_geometry.empty() ? -1 : c.without_geometry[0]);
      EXPECT_EQ(r.band_outlier_count, 0u) << p->name << ": instances outside their level band";
      EXPECT_TRUE(r.extents_agree)
          << p->name << ": placed meshes and stored boxes span differently";
      EXPECT_EQ(r.instance_steps_cut, 0u) << p->name;
    }
  }
  // One thread and many: the same model, byte for byte in snapshot order.
  for (const Project* p : richest) {
    auto file = RvtFile::open_bytes(corpus::read_file_bytes(corpus::corpus_file(p->name)));
    ASSERT_TRUE(file);
    std::string error;
    std::optional<ModelFileReport> single;
    tbb::task_arena one(1);
    one.execute([&] { single = report_at(*file, error); });
    ASSERT_TRUE(single) << p->name << ": " << error;
    EXPECT_EQ(single->digest, p->report.digest) << p->name << ": one thread gives another model";
    std::printf(
        "%s (%s): %llu elements placed, digest %016llx at 1 and %d threads\n", p->name.c_str(),
        p->group.c_str(), static_cast<unsigned long long>(p->report.placed_elements),
        static_cast<unsigned long long>(p->report.digest), tbb::this_task_arena::max_concurrency());
  }
  std::printf("model report corpus: %zu projects, %zu checked closely, %.1f s\n", projects.size(),
              richest.size(),
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace
}  // namespace quelmar
