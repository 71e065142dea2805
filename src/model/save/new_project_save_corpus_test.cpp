// A new project from each built-in template, saved and opened again: the
// typed name is the file's project name, as our reader and an independent
// decode (olefile and zlib) both see it, and the saved file differs from the
// template only in the ProjectInfo partition and the Global streams.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/direct_shape/written_file_checks.hpp"
#include "src/i18n/language.hpp"
#include "src/model/model.hpp"
#include "src/model/save/save_native.hpp"
#include "src/model/template_wall_record.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

// Every gzip member of every partition stream inflated by zlib (as olefile
// reads the streams), searched for the name in UTF-16LE or UTF-8: the
// partitions that hold it, one a line. The deflate data is inflated raw
// behind the 10-byte header: Revit's own frame trailers do not carry the
// CRC-32 of what they hold (the templates' frames do not either), so zlib's
// gzip check would refuse the very frames Revit writes.
std::vector<std::string> partitions_naming(const fs::path& file, const std::string& name) {
  const fs::path script = file.string() + ".py", out = file.string() + ".txt";
  std::ofstream(script) << R"(import sys, zlib, olefile
ole = olefile.OleFileIO(sys.argv[1])
name = sys.argv[2]
wanted = (name.encode('utf-16-le'), name.encode('utf-8'))
found = []
for entry in ole.listdir(streams=True, storages=False):
    if entry[0] != 'Partitions':
        continue
    data = ole.openstream(entry).read()
    start = data.find(b'\x1f\x8b\x08')
    inflated = bytearray()
    while start >= 0:
        d = zlib.decompressobj(-15)
        try:
            inflated += d.decompress(data[start + 10:])
        except zlib.error:
            pass
        start = data.find(b'\x1f\x8b\x08', start + 1)
    if any(w in inflated for w in wanted):
        found.append('/'.join(entry))
with open(sys.argv[3], 'w', encoding='utf-8') as f:
    f.write('\n'.join(found))
)";
  const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + file.string() +
                              "' '" + name + "' '" + out.string() + "'";
  if (std::system(command.c_str()) != 0) return {"olefile failed"};
  std::vector<std::string> lines;
  std::ifstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(NewProjectSaveCorpus, TheTypedNameIsTheSavedFilesProjectName) {
  set_current_language(Language::Russian);
  const std::string name = "Жилой дом «Берёзка»";
  for (const auto& [year, corpus_name] :
       {std::pair{2023u, "2023_empty_doc_2023.rvt"}, std::pair{2026u, "2026_empty_doc_2026.rvt"}}) {
    SCOPED_TRACE(year);
    auto made = Model::new_project(name, year);
    ASSERT_TRUE(made) << made.error();
    const Model& model = made->first;
    EXPECT_EQ(model.name, name);
    EXPECT_FALSE(model.path) << "the first save must ask for a path";
    EXPECT_EQ(model.rvt_version, year);
    // The carried templates hold no element: no sample wall to hide.
    EXPECT_TRUE(model.elements.empty());
    EXPECT_FALSE(model.blank_prototype);

    auto saved = save_native(model);
    ASSERT_TRUE(saved) << saved.error();
    const auto span = saved->bytes.piece(0, saved->bytes.size());
    const std::vector<std::uint8_t> bytes(span.begin(), span.end());
    quelmar::testing::TempFolder folder("new-project");
    const fs::path file = folder.path / "Берёзка.rvt";
    quelmar::testing::write_file(file, bytes);

    auto reopened = Model::from_rvt_bytes(quelmar::corpus::read_file_bytes(file), file.string());
    ASSERT_TRUE(reopened) << reopened.error();
    ASSERT_TRUE(reopened->first.project_info);
    EXPECT_EQ(reopened->first.project_info->name, name);
    EXPECT_TRUE(reopened->first.elements.empty());

    const std::vector<std::string> naming = partitions_naming(file, name);
    EXPECT_EQ(naming.size(), 1u) << (naming.empty() ? "none" : naming.front());

    std::string failure;
    const auto changed = quelmar::testing::changed_streams(
        quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(corpus_name)), bytes,
        "new-project-streams", failure);
    EXPECT_TRUE(failure.empty()) << failure;
    std::size_t partitions = 0;
    for (const std::string& stream : changed) {
      if (stream.starts_with("Partitions/")) {
        ++partitions;
        if (!naming.empty()) {
          EXPECT_EQ(stream, naming.front());
        }
      } else {
        EXPECT_TRUE(stream.starts_with("Global/")) << stream << " changed";
      }
    }
    EXPECT_EQ(partitions, 1u);
  }
}

// A year the program carries no template of is refused with the year
// named twice, and nothing is made.
TEST(NewProjectSaveCorpus, AYearWithoutABuiltInTemplateIsRefused) {
  set_current_language(Language::Russian);
  for (const std::uint32_t year : {2024u, 2022u, 2027u}) {
    auto made = Model::new_project("Офис", year);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), "Для Revit " + std::to_string(year) +
                                " нет встроенного пустого шаблона — выберите свой базовый файл "
                                ".rvt версии " +
                                std::to_string(year) + ".");
  }
}

// A picked template: any project renames, a family or a damaged file is
// refused with a text, never a model.
TEST(NewProjectSaveCorpus, APickedTemplateBecomesTheNamedProjectOrIsRefused) {
  auto made = Model::create_from_template(
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file("2023_empty_doc_2023.rvt")),
      "Школа №5");
  ASSERT_TRUE(made) << made.error();
  ASSERT_TRUE(made->first.project_info);
  EXPECT_EQ(made->first.project_info->name, "Школа №5");
  EXPECT_EQ(made->first.name, "Школа №5");
  std::vector<std::uint8_t> damaged =
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file("2026_empty_doc_2026.rvt"));
  damaged.resize(damaged.size() / 3);
  for (auto& bytes :
       {quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file("2019_empty.rfa")), damaged,
        std::vector<std::uint8_t>(5000, 7)}) {
    auto refused = Model::create_from_template(bytes, "x");
    ASSERT_FALSE(refused);
    EXPECT_FALSE(refused.error().empty());
  }
}

// The built-in templates hold no wall: an empty Revit 2026 document opens
// without a sample wall, and asking for the template's refuses with the
// reason; a document that is not an empty 2026 one is refused first.
TEST(NewProjectSaveCorpus, TheBuiltInTemplateGivesNoSampleWall) {
  set_current_language(Language::Russian);
  const auto open = [](const char* name) {
    auto opened = Model::from_rvt_bytes(
        quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name)), name);
    EXPECT_TRUE(opened) << name << ": " << (opened ? "" : opened.error());
    return opened ? std::move(opened->first) : Model{};
  };
  const Model empty = open("2026_empty_doc_2026.rvt");
  EXPECT_TRUE(empty.elements.empty());
  EXPECT_FALSE(empty.blank_prototype);
  struct Case {
    const char* what;
    Model model;
    std::string text;
  };
  const std::string only_empty =
      "Стена-образец шаблона добавляется только в пустой проект Revit 2026.";
  Case cases[] = {
      {"an empty 2026 document", empty,
       "Во встроенном шаблоне Revit 2026 нет стены-образца: стены проекта строятся без "
       "нативного образца."},
      {"an empty 2023 document", open("2023_empty_doc_2023.rvt"), only_empty},
      {"a 2026 project with elements", open("2026_02-03_OfficeLayout.rvt"), only_empty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto loaded = load_template_wall_record(c.model, "Пустой");
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), c.text);
  }
}

}  // namespace
}  // namespace dorvek
