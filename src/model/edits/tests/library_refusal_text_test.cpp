// The writer library's English refusals as the user reads them: each reason
// the library gives (with its field detail) shown in the interface
// language, and on real projects every refusal of a wall drawn from a
// candidate template wall free of the other language.

#include "src/model/edits/library_refusal_text.hpp"

#include <algorithm>
#include <cmath>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/base/units.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "src/i18n/language.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

using quelmar::kMillimetresPerFoot;

// An English word of the library's (the interface's own names, "Revit",
// "RVT", "PN" and the like, are capitalised).
bool has_english_word(const std::string& text) {
  static const std::regex word("(^|[^A-Za-z_])[a-z]{3,}([^A-Za-z_]|$)");
  return std::regex_search(text, word);
}

bool has_cyrillic(const std::string& text) {
  // Cyrillic letters are the two-byte UTF-8 sequences led by D0..D4.
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0xD0 && b <= 0xD4;
  });
}

TEST(LibraryRefusalText, EachLibraryReasonInTheInterfaceLanguage) {
  struct Case {
    const char* library;  // as the library writes it
    const char* russian;
  };
  const Case cases[] = {
      {"the copied wall is joined along its length (m_sideJoins)",
       "стена-образец соединена с другими стенами по длине. Выберите другой тип стены или "
       "стену-образец без таких соединений."},
      {"the copied wall is joined along its length (m_midParams)",
       "стена-образец соединена с другими стенами по длине. Выберите другой тип стены или "
       "стену-образец без таких соединений."},
      {"the copied wall is tied to other elements (m_embeddedTo)",
       "стена-образец связана с другими элементами. Выберите другую стену-образец."},
      {"the copied wall would still be joined to wall 316",
       "копия стены-образца осталась бы соединённой с другой стеной. Выберите другую "
       "стену-образец."},
      {"missing wall curve driver", "запись стены в файле неполна."},
      {"record body too large", "запись элемента стала бы слишком большой."},
      {"not applied: an earlier edit of this journal was rejected",
       "не выполнено, потому что отклонено более раннее изменение."},
  };
  for (const Case& c : cases) {
    set_current_language(Language::Russian);
    EXPECT_EQ(library_refusal_text(c.library), c.russian) << c.library;
    set_current_language(Language::English);
    const std::string english = library_refusal_text(c.library);
    EXPECT_FALSE(has_cyrillic(english)) << english;
    // The field names are the library's, not the user's.
    EXPECT_EQ(english.find("m_"), std::string::npos) << english;
  }
  set_current_language(Language::Russian);
}

// A reason the table does not know keeps what it names: the element and the
// cause are what the user acts on.
TEST(LibraryRefusalText, AnUnknownReasonIsShownAsTheLibraryGivesIt) {
  for (const Language language : {Language::Russian, Language::English}) {
    set_current_language(language);
    EXPECT_EQ(library_refusal_text("element 6320 is stored in more than one partition and the "
                                   "file does not show which copy is current"),
              "element 6320 is stored in more than one partition and the file does not show "
              "which copy is current.");
    EXPECT_EQ(library_refusal_text("SWallRectOpening 4703 depends on it."),
              "SWallRectOpening 4703 depends on it.");
  }
  set_current_language(Language::Russian);
}

// On each project, a wall drawn from each candidate template wall (the first
// few of the model's list), 2 m beside it on its level: a refusal reads in
// Russian without an English word and in English without a Russian one, and
// leaves the model as it was.
TEST(LibraryRefusalTextCorpus, TemplateWallRefusalsSpeakOneLanguage) {
  int tried = 0, refused = 0;
  for (const std::string& name : quelmar::corpus::corpus_files()) {
    if (!name.ends_with(".rvt")) continue;
    auto opened = Model::from_rvt_bytes(
        quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name)), name);
    if (!opened) continue;  // the readers' own sweeps cover files that do not open
    Model& m = opened->first;
    std::vector<ElementId> candidates = m.template_wall_candidates();
    if (candidates.size() > 4) candidates.resize(4);
    for (const ElementId id : candidates) {
      const Element* wall = m.element(id);
      if (!wall || !wall->wall_line || !wall->level) continue;
      const WallLine line = *wall->wall_line;
      const double dx = line.end[0] - line.start[0], dy = line.end[1] - line.start[1];
      const double length = std::hypot(dx, dy);
      if (length < 1e-3) continue;
      const double nx = -dy / length * 2000, ny = dx / length * 2000;
      const std::vector<PlanPoint> points{
          {line.start[0] * kMillimetresPerFoot + nx, line.start[1] * kMillimetresPerFoot + ny},
          {line.end[0] * kMillimetresPerFoot + nx, line.end[1] * kMillimetresPerFoot + ny}};
      const std::uint64_t revision = m.revision;
      ++tried;
      for (const Language language : {Language::Russian, Language::English}) {
        set_current_language(language);
        const auto made = m.create_wall_from_template(id, *wall->level, points, 3000, false, 0);
        if (made) {
          m.undo();
          break;
        }
        refused += language == Language::Russian;
        EXPECT_EQ(m.revision, revision) << name << " wall " << id;
        if (language == Language::Russian)
          EXPECT_FALSE(has_english_word(made.error()))
              << name << " wall " << id << ": " << made.error();
        else
          EXPECT_FALSE(has_cyrillic(made.error()))
              << name << " wall " << id << ": " << made.error();
      }
    }
  }
  set_current_language(Language::Russian);
  std::printf("template walls tried %d, refused %d\n", tried, refused);
}

}  // namespace
}  // namespace dorvek
