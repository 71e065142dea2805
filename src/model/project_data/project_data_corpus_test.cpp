// The project data section written into copies of real projects, one per
// release from 2019 on: it reads back equal and every stream of Revit's own
// stays byte for byte as an independent reader listed it.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "src/json/document.hpp"
#include "src/model/project_data/project_data_section.hpp"
#include "src/model/sections/section_test_support.hpp"

namespace dorvek {
namespace {

// Compares the first four characters of each name as text, which orders four-digit years
// correctly. The map keeps the first name met for a release and yields releases in ascending
// order: of "2021a.rvt" and "2021b.rvt", listed in that order, just "2021a.rvt" is tested. An
// empty corpus gives an empty list.
std::vector<std::string> one_file_per_release() {
  std::map<std::string, std::string> first;
  for (const std::string& name : quelmar::corpus::corpus_files()) {
    const std::string release = name.substr(0, 4);
    if (release >= "2019" && release <= "2026" && !first.contains(release)) first[release] = name;
  }
  std::vector<std::string> out;
  for (const auto& [release, name] : first) out.push_back(name);
  return out;
}

class ProjectDataCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(ProjectDataCorpus, SectionReadsBackAndEveryRevitStreamStays) {
  const std::string& name = GetParam();
  const quelmar::SharedBytes original(
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name)));
  ASSERT_FALSE(original.empty());
  ProjectDataSection data = ProjectDataSection::defaults();
  data.pro_data.project_info.name = "Корпус «А»";
  data.pro_data.custom_phases = {{-7, "Этап 2"}};
  data.project_params.defs[-50000001] = {"Огнестойкость", 1, "s", "t", "", false, true};

  // Defaults as the source stand for a file that had no section, so the edited data differ from it
  // and a section is really written.
  auto saved = write_project_data(original, data, ProjectDataSection::defaults());
  ASSERT_TRUE(saved) << saved.error();
  auto file = quelmar::RvtFile::open(saved->bytes);
  ASSERT_TRUE(file) << file.error().display();
  const ProjectDataRead read = read_project_data(*file);
  EXPECT_FALSE(read.read_error) << *read.read_error;
  EXPECT_EQ(read.data, data);

  // Both maps go from stream path to SHA-256 and are compared whole, so a lost, added or altered
  // stream fails the test.
  std::map<std::string, std::string> expected;
  for (const auto& listed : quelmar::corpus::listed_streams(name)) {
    expected[listed.path] = listed.sha256;
  }
  ASSERT_FALSE(expected.empty());
  // The expected text is built apart from the save path, so version, member values and compact
  // layout must match what plan_project_data produces, or the hashes differ.
  const std::string text =
      json::to_json(ProjectDataDocument{1, data.pro_data, data.gost, data.project_params,
                                        data.length_unit, data.materials},
                    json::JsonLayout::Compact)
          .value();
  expected[std::string(kProjectDataStream)] = quelmar::corpus::sha256_hex(
      {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  std::map<std::string, std::string> written;
  for (const auto& [path, bytes] : testing::all_streams(saved->bytes)) {
    written[path] = quelmar::corpus::sha256_hex(bytes);
  }
  EXPECT_EQ(written, expected);
}

INSTANTIATE_TEST_SUITE_P(Files, ProjectDataCorpus, ::testing::ValuesIn(one_file_per_release()),
                         [](const auto& info) {
                           // GoogleTest takes only letters, digits and underscores in these names:
                           // "2021-a.rvt" becomes "2021_a_rvt". The cast matters because
                           // std::isalnum is undefined for a negative char, which non-ASCII bytes
                           // can be.
                           std::string id;
                           for (char c : info.param)
                             id += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return id;
                         });
// With no corpus files there are no parameters, which GoogleTest would otherwise report as a
// failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ProjectDataCorpus);

}  // namespace
}  // namespace dorvek
