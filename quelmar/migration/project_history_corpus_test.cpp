// The history header on every real project of 2015 to 2026: release builds
// pass, copies of one project share the id across releases, different
// projects do not.

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/migration/project_history.hpp"

namespace quelmar {
namespace {

std::expected<ProjectHistory, std::string> history_of(const std::string& name) {
  auto file = RvtFile::open_shared(SharedBytes(corpus::read_file_bytes(corpus::corpus_file(name))),
                                   ReadLimits{});
  if (!file) return std::unexpected(file.error().display());
  return read_project_history(*file);
}

TEST(ProjectHistoryCorpus, ReleaseBuildsPassAndCopiesShareTheirHistory) {
  std::size_t accepted = 0;
  std::vector<std::string> refused;
  for (const std::string& name : corpus::corpus_files()) {
    if (!name.ends_with(".rvt") || name.substr(0, 4) < "2015" || name.substr(0, 4) > "2026")
      continue;
    auto history = history_of(name);
    if (history) {
      ++accepted;
      EXPECT_EQ(std::to_string(history->revit_year), name.substr(0, 4)) << name;
    } else {
      refused.push_back(name + ": " + history.error());
    }
  }
  // Two files of the corpus were saved by development builds (header 1156
  // in a 2022 file, 1304 in a 2025 one); every other file passes.
  EXPECT_LE(refused.size(), 2u);
  for (const std::string& r : refused)
    EXPECT_NE(r.find("Неизвестная версия заголовка или история проекта."), std::string::npos) << r;
  for (const std::string& r : refused)
    EXPECT_TRUE(r.starts_with("2022_") || r.starts_with("2025_")) << r;
  EXPECT_GT(accepted, 0u);
  std::printf("%zu accepted, %zu refused\n", accepted, refused.size());
  for (const std::string& r : refused) std::printf("  %s\n", r.c_str());

  struct Pair {
    const char* a;
    const char* b;
    bool shared;
  };
  for (const Pair& p : {Pair{"2023_02-03_OfficeLayout.rvt", "2026_02-03_OfficeLayout.rvt", true},
                        Pair{"2023_02-03_OfficeLayout.rvt", "2024_02-03_OfficeLayout.rvt", true},
                        Pair{"2023_empty_doc_2023.rvt", "2026_empty_doc_2026.rvt", true},
                        Pair{"2022_empty_doc_2022.rvt", "2023_empty_doc_2023.rvt", false},
                        Pair{"2023_Revit_2023.rvt", "2023_Revit_2023-7ce73910.rvt", true},
                        Pair{"2019_LittleHouse.rvt", "2023_Revit_2023.rvt", false}}) {
    SCOPED_TRACE(std::string(p.a) + " / " + p.b);
    auto a = history_of(p.a);
    auto b = history_of(p.b);
    ASSERT_TRUE(a) << a.error();
    ASSERT_TRUE(b) << b.error();
    EXPECT_EQ(a->history_id == b->history_id, p.shared);
  }
}

}  // namespace
}  // namespace quelmar
