// ProjectInfo edits on real projects of every release from 2019, kept to two
// files a release so that the commits stay quick: the smallest project of
// the release, and the smallest one whose ProjectInfo already holds texts.
// The edit commits and the new bytes read back with the new texts, also
// where the ProjectInfo needs a new parameter set next to extensible storage
// (the 2024 and 2025 empty documents).

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/base/refusable.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/project_info/project_info.hpp"
#include "quelmar/project_info/project_info_edit.hpp"
#include "quelmar/writeback/param_value_writer.hpp"

namespace quelmar {
namespace {

std::vector<std::string> smallest_project_per_release() {
  std::map<std::string, std::pair<std::uintmax_t, std::string>> by_year;
  for (const std::string& name : corpus::corpus_files()) {
    if (std::filesystem::path(name).extension() != ".rvt" || name.size() < 5) continue;
    const std::string year = name.substr(0, 4);
    if (year < "2019") continue;
    const auto size = std::filesystem::file_size(corpus::corpus_file(name));
    auto [it, inserted] = by_year.try_emplace(year, size, name);
    if (!inserted && size < it->second.first) it->second = {size, name};
  }
  std::vector<std::string> out;
  for (const auto& [year, entry] : by_year) out.push_back(entry.second);
  return out;
}

// Measured on the corpus: the smallest project per release whose
// ProjectInfo carries a name, number and client.
const char* const kNamedProjects[] = {
    "2019_ModelCreation.rvt",          "2020_DocumentPurgeUnusedTest.rvt",
    "2021_ProjectGroupDetail2021.rvt", "2022_Revit_2022-48e29b22.rvt",
    "2023_Revit_2023-7ce73910.rvt",    "2024_02-03_OfficeLayout.rvt",
    "2025_DesignOption_Sample.rvt",    "2026_02-03_OfficeLayout.rvt",
};

std::vector<std::string> edited_projects() {
  std::vector<std::string> out = smallest_project_per_release();
  for (const char* name : kNamedProjects)
    if (std::filesystem::exists(corpus::corpus_file(name))) out.push_back(name);
  return out;
}

std::optional<ProjectInfo> read_back(const std::vector<std::uint8_t>& bytes) {
  auto file = RvtFile::open_shared(SharedBytes(bytes), ReadLimits{});
  if (!file) return std::nullopt;
  auto info = lookup_project_info(*file);
  return info && *info ? **info : std::optional<ProjectInfo>{};
}

class CorpusProjectInfoEdit : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusProjectInfoEdit, CommitsAndReadsBack) {
  const std::vector<std::uint8_t> bytes = corpus::read_file_bytes(corpus::corpus_file(GetParam()));
  const auto before = read_back(bytes);
  ASSERT_TRUE(before.has_value());

  // A longer name (the record grows), a number, the client left alone.
  const std::string name = "Жилой комплекс «Северный» — корпус 2";
  auto report = set_project_information(bytes, name, std::string("A-17"), std::nullopt);
  ASSERT_TRUE(report.has_value()) << GetParam() << ": " << report.error().display();
  EXPECT_EQ(report->applied.size(), 2u);
  EXPECT_TRUE(report->rejected.empty());
  const auto after = read_back(report->bytes);
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(*after, (ProjectInfo{before->element_id, name, "A-17", before->client}));
  std::printf("%s: ProjectInfo %lld now %s / %s, %zu stream(s) rewritten\n", GetParam().c_str(),
              static_cast<long long>(after->element_id), after->name->c_str(),
              after->number->c_str(), report->streams.size());
}

INSTANTIATE_TEST_SUITE_P(Releases, CorpusProjectInfoEdit, ::testing::ValuesIn(edited_projects()),
                         [](const auto& param) {
                           return corpus::test_name(param.index, param.param);
                         });

TEST(ProjectInfoEdit, NothingToWriteReturnsTheBytesUnopened) {
  const std::vector<std::uint8_t> not_a_file(64, 0x5A);
  auto report = set_project_information(not_a_file, std::nullopt, std::nullopt, std::nullopt);
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->bytes, not_a_file);
  EXPECT_TRUE(report->applied.empty());
}

TEST(ProjectInfoEdit, AFamilyHasNoProjectInformationToWrite) {
  const auto bytes = corpus::read_file_bytes(corpus::corpus_file("2019_empty.rfa"));
  ASSERT_FALSE(bytes.empty());
  auto report = set_project_information(bytes, std::string("x"), std::nullopt, std::nullopt);
  ASSERT_FALSE(report.has_value());
  EXPECT_EQ(report.error(), RvtError::malformed("no project-owned ProjectInfo element was found"));
}

// A ProjectInfo whose name entry is listed twice: readers take the later
// entry, the parameter-set writer changes the first. The commit goes
// through, but the file would still show the old name, so the edit fails.
TEST(ProjectInfoEdit, AnEditThatDoesNotReadBackIsAFailure) {
  const auto bytes = corpus::read_file_bytes(corpus::corpus_file("2019_empty.rvt"));
  ASSERT_FALSE(bytes.empty());
  const auto before = read_back(bytes);
  ASSERT_TRUE(before.has_value());
  RecordEdit twice;
  twice.label = "list the project name twice";
  twice.element_id = static_cast<std::uint64_t>(before->element_id);
  twice.edit_fn = [](const ClassTable&, DecodedRecord& record) -> NumbersOrRefusal {
    for (const std::uint64_t position :
         record.field_pointer_targets(0, "m_pParamValueSetAString")) {
      ArchiveValue* set = record.objects[position].object.field("m_paramSet");
      auto* list = set ? set->get_if<av::List>() : nullptr;
      if (!list) continue;
      for (const ArchiveValue& entry : list->items) {
        if (parameter_entry_param_id(entry) != kProjectNameParam) continue;
        const ArchiveValue copy = entry;
        list->items.push_back(copy);
        return std::vector<std::uint64_t>{position};
      }
    }
    return std::unexpected(std::string("no name entry"));
  };
  std::vector<RecordEdit> edits;
  edits.push_back(std::move(twice));
  auto doubled = apply_record_edits_with_ids(bytes, std::move(edits), {});
  ASSERT_TRUE(doubled.has_value()) << doubled.error().display();
  ASSERT_TRUE(doubled->rejected.empty()) << doubled->rejected.front().second;
  ASSERT_EQ(read_back(doubled->bytes), before);

  auto report =
      set_project_information(doubled->bytes, std::string("New name"), std::nullopt, std::nullopt);
  ASSERT_FALSE(report.has_value());
  EXPECT_EQ(report.error().kind(), RvtErrorKind::MalformedData);
  EXPECT_NE(report.error().text().find("reads back"), std::string::npos) << report.error().text();
}

}  // namespace
}  // namespace quelmar
