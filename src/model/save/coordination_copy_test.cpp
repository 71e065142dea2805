// What a coordination copy refuses, each with its own text and before
// anything is written: no base for the year, a base of another release, a
// family or damaged file as template, a template holding more than sample
// walls, a model with no triangles; and the targets it will not write to.

#include "src/model/save/coordination_copy.hpp"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/i18n/language.hpp"
#include "src/model/builtin_templates/builtin_templates.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> corpus_bytes(const char* name) {
  return quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name));
}

TEST(CoordinationCopy, RefusesWhatItCannotBaseACopyOn) {
  set_current_language(Language::Russian);
  auto empty = Model::new_project("Пусто", 2026);
  ASSERT_TRUE(empty) << empty.error();
  const Model& model = empty->first;
  auto builtin = gunzip_template(*builtin_template_member(2026));
  ASSERT_TRUE(builtin);
  std::vector<std::uint8_t> cut = *builtin;
  cut.resize(cut.size() / 3);
  struct Case {
    const char* what;
    std::optional<std::vector<std::uint8_t>> base;
    std::uint32_t year;
    std::string text;  // a part of the refusal; empty: any refusal
  };
  const Case cases[] = {
      {"no template for 2023", std::nullopt, 2023, "Выберите RVT-шаблон целевого года."},
      {"a 2026 template for 2023", *builtin, 2023,
       "Для координационной копии требуется шаблон Revit 2023."},
      {"a family", corpus_bytes("2026_BubbleDiagram-Tag-5c79e6ae.rfa"), 2026, ""},
      {"a damaged template", cut, 2026, ""},
      {"a template with doors and rooms", corpus_bytes("2026_02-03_OfficeLayout.rvt"), 2026,
       "В качестве основы выберите пустой RVT или шаблон со стенами-образцами."},
      {"a model without triangles", std::nullopt, 2026,
       "В исходном проекте нет треугольной геометрии."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto copy = write_coordination_copy(model, c.base, c.year);
    ASSERT_FALSE(copy);
    EXPECT_FALSE(copy.error().empty());
    if (!c.text.empty()) {
      EXPECT_NE(copy.error().find(c.text), std::string::npos) << copy.error();
    }
  }
}

TEST(CoordinationCopy, RefusesTargetsThatAreNotANewFileOfItsOwn) {
  set_current_language(Language::Russian);
  const fs::path dir =
      fs::temp_directory_path() / ("coordination_copy_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path own = dir / "project.rvt", link = dir / "link.rvt", locked = dir / "locked.rvt";
  std::ofstream(own) << "x";
  std::ofstream(locked) << "x";
  fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read);
  fs::create_symlink(dir / "elsewhere.rvt", link);
  Model model;
  model.path = own;
  struct Case {
    const char* what;
    fs::path target;
    bool refused;
  };
  const Case cases[] = {
      {"the open project's file", own, true},
      {"the same file by another spelling", dir / "." / "project.rvt", true},
      {"a link", link, true},
      {"a read-only file", locked, true},
      {"a new file beside it", dir / "copy.rvt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto refusal = coordination_copy_target_refusal(model, c.target);
    EXPECT_EQ(refusal.has_value(), c.refused) << refusal.value_or("");
  }
  EXPECT_NE(coordination_copy_target_refusal(model, own)
                .value_or("")
                .find("Выберите отдельный файл для координационной копии."),
            std::string::npos);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace dorvek
