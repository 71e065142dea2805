// New projects from the two empty projects the program ships as templates,
// and the templates that must be refused: another release than asked, a
// family, a damaged file.

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/project_info/project_from_template.hpp"
#include "quelmar/project_info/project_info.hpp"

namespace quelmar {
namespace {

std::vector<std::uint8_t> corpus_bytes(const char* name) {
  return corpus::read_file_bytes(corpus::corpus_file(name));
}

// The name, number and client land in ProjectInfo and read back; besides the
// one partition that holds ProjectInfo only the Global streams (the element
// table, history) differ from the template, and every other stream is the
// template's byte for byte.
TEST(ProjectFromTemplateCorpus, WritesTheProjectIdentityAndChangesNothingElse) {
  for (const auto& [file, year] :
       {std::pair{"2023_empty_doc_2023.rvt", 2023u}, std::pair{"2026_empty_doc_2026.rvt", 2026u}}) {
    SCOPED_TRACE(file);
    const std::vector<std::uint8_t> bytes = corpus_bytes(file);
    ASSERT_FALSE(bytes.empty());
    const NewProjectSettings settings{"Жилой дом «Берёзка»", "П-42", "ООО «Заказчик»", year};
    auto made = create_project_from_template(bytes, settings);
    ASSERT_TRUE(made) << made.error().display();

    auto before = RvtFile::open_shared(SharedBytes(bytes), ReadLimits{});
    auto after = RvtFile::open_shared(SharedBytes(*made), ReadLimits{});
    ASSERT_TRUE(before && after);
    auto info = lookup_project_info(*after);
    ASSERT_TRUE(info && *info);
    EXPECT_EQ((**info).name, settings.name);
    EXPECT_EQ((**info).number, settings.number);
    EXPECT_EQ((**info).client, settings.client_name);

    ASSERT_EQ(before->list_streams(), after->list_streams());
    std::set<std::string> changed_partitions;
    for (const std::string& stream : before->list_streams()) {
      auto a = before->read_stream(stream, 1u << 30);
      auto b = after->read_stream(stream, 1u << 30);
      ASSERT_TRUE(a && b) << stream;
      if (*a == *b) continue;
      if (stream.starts_with("Partitions/")) {
        changed_partitions.insert(stream);
      } else {
        EXPECT_TRUE(stream.starts_with("Global/")) << stream << " changed";
      }
    }
    EXPECT_EQ(changed_partitions.size(), 1u) << "only the ProjectInfo partition may change";
  }
}

TEST(ProjectFromTemplateCorpus, RefusesATemplateThatCannotBeTheProject) {
  const std::vector<std::uint8_t> project = corpus_bytes("2026_empty_doc_2026.rvt");
  std::vector<std::uint8_t> damaged(project.begin(), project.begin() + 4096);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::uint32_t year;
    std::string error;  // a part of the display text
  };
  for (const Case& c :
       {Case{"another release", project, 2023, "the template is Revit 2026, requested Revit 2023"},
        Case{"a family", corpus_bytes("2019_empty.rfa"), 2019,
             "no project-owned ProjectInfo element was found"},
        Case{"a damaged file", damaged, 2026, ""},
        Case{"not a Revit file", std::vector<std::uint8_t>(9000, 0x41), 2026, ""}}) {
    SCOPED_TRACE(c.name);
    auto made = create_project_from_template(c.bytes, {"Имя", "", "", c.year});
    ASSERT_FALSE(made);
    EXPECT_NE(made.error().display().find(c.error), std::string::npos) << made.error().display();
  }
}

}  // namespace
}  // namespace quelmar
