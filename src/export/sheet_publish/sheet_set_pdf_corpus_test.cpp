// The numbered sheets of the real projects published as a PDF page each,
// the pages read back by readers nobody here wrote (qpdf, poppler, pypdf).

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/export/sheet_publish/sheet_records.hpp"
#include "src/export/sheet_publish/sheet_set_pdf.hpp"
#include "src/i18n/language.hpp"
#include "src/model/load_job.hpp"
#include "tests/support/command_output.hpp"

namespace dorvek::native_sheet {
namespace {

namespace fs = std::filesystem;

struct CorpusSheet {
  const char* file;
  const char* number;
  bool paper;  // the sheet carries a title block
};

// Six sheets carry an A1 title block (840 × 594 mm); the others none.
constexpr CorpusSheet kSheets[] = {
    {"2020_DocumentPurgeUnusedTest.rvt", "A100", true},
    {"2021_Opening.rvt", "A100", true},
    {"2023_02-03_OfficeLayout.rvt", "A100", true},
    {"2024_02-03_OfficeLayout.rvt", "A100", true},
    {"2025_02-03_OfficeLayout.rvt", "A100", true},
    {"2026_02-03_OfficeLayout.rvt", "A100", true},
    {"2022_Revit_2022-48e29b22.rvt", "SPLASH", false},
    {"2023_Revit_2023-7ce73910.rvt", "SPLASH", false},
    {"2023_Revit_2023.rvt", "SPLASH", false},
    {"2025_Actions_Sample.rvt", "A101", false},
};

SheetSetRequest request_of(ElementId sheet) {
  SheetSetRequest request;
  request.sheet_ids = {sheet};
  return request;
}

class SheetSetCorpus : public ::testing::TestWithParam<CorpusSheet> {};

TEST_P(SheetSetCorpus, PublishesAPageTheSizeOfTheTitleBlockOrSaysWhyNot) {
  set_current_language(Language::Russian);
  const fs::path path = quelmar::corpus::corpus_file(GetParam().file);
  if (!fs::exists(path)) GTEST_SKIP() << "no corpus";
  LoadProgress progress;
  auto loaded = load_model_file(progress, path, GetParam().file);
  ASSERT_TRUE(loaded) << loaded.error();
  const Model& model = loaded->model;
  ASSERT_EQ(model.native_sheets.size(), 1u);
  const NativeSheet& sheet = model.native_sheets.begin()->second;
  ASSERT_EQ(sheet.number, GetParam().number);

  auto published = publish_sheet_set_pdf(model, request_of(sheet.id));
  if (!GetParam().paper) {
    ASSERT_FALSE(published);
    EXPECT_EQ(published.error(),
              "Лист " + sheet.number + ": не удалось прочитать рамку и размер бумаги.");
    return;
  }
  ASSERT_TRUE(published) << published.error();
  // What is not drawn yet is named per sheet, and an agent asking for all
  // or nothing gets that list as the refusal.
  ASSERT_EQ(published->warnings.size(), 1u);
  // The labels whose parameters the model holds no value for are named,
  // never lettered with the family's sample text.
  const std::string& warning = published->warnings[0];
  const std::string heading = "A100 — Unnamed: ";
  ASSERT_TRUE(warning.starts_with(heading)) << warning;
  EXPECT_NE(warning.find("метки основной надписи без значения (параметры "), std::string::npos)
      << warning;
  // The title block's fixed texts are all read and drawn.
  EXPECT_EQ(warning.find("постоянные тексты"), std::string::npos) << warning;
  // In the Russian interface no part of the list is said in English.
  EXPECT_TRUE(std::ranges::none_of(warning.substr(heading.size()), [](char c) {
    return std::isalpha(static_cast<unsigned char>(c));
  })) << warning;
  EXPECT_EQ(published->warnings[0].find("-1007401"), std::string::npos) << published->warnings[0];
  // The revision schedule of the title block is read and drawn from its view.
  EXPECT_EQ(published->warnings[0].find("schedule"), std::string::npos) << published->warnings[0];
  const auto paper = read_sheet_paper(model, sheet.id);
  ASSERT_TRUE(paper) << paper.error();
  ASSERT_EQ(paper->schedules.size(), sheet.schedules.size());
  ASSERT_FALSE(paper->schedules.empty());
  // Its cells lie on the paper, running right and down from its origin.
  const SheetSchedule& schedule = paper->schedules[0];
  for (const ScheduleCell& cell : schedule.cells) {
    EXPECT_LT(cell.x0, cell.x1);
    EXPECT_LT(cell.y0, cell.y1);
    EXPECT_GE(schedule.origin[0] + cell.x0, paper->min[0]);
    EXPECT_LE(schedule.origin[0] + cell.x1, paper->max[0]);
    EXPECT_LE(schedule.origin[1] - cell.y0, paper->max[1]);
    EXPECT_GE(schedule.origin[1] - cell.y1, paper->min[1]);
  }
  SheetSetRequest strict = request_of(sheet.id);
  strict.allow_partial = false;
  const auto refused = publish_sheet_set_pdf(model, strict);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Неполная графика листа: " + published->warnings[0]);
  // A cancelled set gives no file.
  std::atomic<bool> cancel{true};
  SheetSetRequest cancelled = request_of(sheet.id);
  cancelled.cancel = &cancel;
  EXPECT_EQ(publish_sheet_set_pdf(model, cancelled).error(), "Экспорт отменён.");
  // So does one past its deadline.
  SheetSetRequest late = request_of(sheet.id);
  late.deadline = std::chrono::steady_clock::now();
  EXPECT_EQ(publish_sheet_set_pdf(model, late).error(), "Экспорт отменён.");

  const fs::path pdf =
      fs::temp_directory_path() /
      ("dorvek_sheet_set_" + std::to_string(::getpid()) + "_" + GetParam().file + ".pdf");
  std::ofstream(pdf, std::ios::binary)
      .write(reinterpret_cast<const char*>(published->bytes.data()),
             static_cast<std::streamsize>(published->bytes.size()));
  const std::string check = testing::command_output("qpdf --check '" + pdf.native() + "'");
  EXPECT_NE(check.find("No syntax or stream encoding errors found"), std::string::npos) << check;
  const std::string info = testing::command_output("pdfinfo '" + pdf.native() + "'");
  EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
  const std::string box = testing::command_output(
      "/usr/bin/python3 -c \"import sys, pypdf; b = "
      "pypdf.PdfReader(sys.argv[1]).pages[0].mediabox; "
      "print(f'{float(b.width):.3f} {float(b.height):.3f}')\" '" +
      pdf.native() + "'");
  double width = 0, height = 0;
  ASSERT_EQ(std::sscanf(box.c_str(), "%lf %lf", &width, &height), 2) << box;
  EXPECT_NEAR(width, 840 / 25.4 * 72, 0.01);
  EXPECT_NEAR(height, 594 / 25.4 * 72, 0.01);
  // The title block's labels of the sheet's number and name are lettered,
  // with their fonts embedded, and its line work drawn.
  const std::string text = testing::command_output("pdftotext -bbox '" + pdf.native() + "' -");
  EXPECT_NE(text.find(">A100</word>"), std::string::npos) << text;
  EXPECT_NE(text.find(">Unnamed</word>"), std::string::npos) << text;
  // So is every word of its fixed texts, as the title block writes them.
  std::size_t fixed = 0;
  for (const TitleBlockLabel& label : paper->title_blocks[0].labels) {
    if (!label.text) continue;
    ++fixed;
    std::istringstream words(*label.text);
    for (std::string word; words >> word;) {
      if (word.find_first_of("&<>\"") == std::string::npos) {
        EXPECT_NE(text.find(">" + word + "</word>"), std::string::npos) << word;
      }
    }
  }
  EXPECT_EQ(fixed, 15u);
  // And the value of every label the sheet or the project gives one, the
  // sheet's own "checked by" among them.
  const auto words_of = [](const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string word; in >> word;)
      if (word.find_first_of("&<>\"") == std::string::npos) out.push_back(word);
    return out;
  };
  EXPECT_TRUE(paper->label_values.contains(-1007405));
  for (const TitleBlockLabel& label : paper->title_blocks[0].labels)
    for (const LabelPart& part : label.parts) {
      const auto value = paper->label_values.find(part.parameter);
      if (value == paper->label_values.end()) continue;
      for (const std::string& word : words_of(part.prefix + value->second + part.suffix))
        EXPECT_NE(text.find(">" + word + "</word>"), std::string::npos)
            << part.parameter << " " << word;
    }
  const std::string fonts = testing::command_output("pdffonts '" + pdf.native() + "'");
  EXPECT_EQ(fonts.find(" no "), std::string::npos) << fonts;
  EXPECT_NE(fonts.find(" yes "), std::string::npos) << fonts;
  const std::string lines = testing::command_output(
      "/usr/bin/python3 -c \"import sys, pypdf; c = "
      "pypdf.PdfReader(sys.argv[1]).pages[0].get_contents().get_data().split(); "
      "print(c.count(b'l'))\" '" +
      pdf.native() + "'");
  EXPECT_GE(std::atoi(lines.c_str()), 20) << lines;
  fs::remove(pdf);
}

// The sheet records are read from the file once per model as it stands:
// a second set, or a worker's copy, is drawn from the kept records and gives
// the same page; an edited model, or the file opened again, reads afresh.
TEST(SheetRecordsCorpus, AreReadOncePerDocumentAndRevision) {
  const char* file = "2023_02-03_OfficeLayout.rvt";
  const fs::path path = quelmar::corpus::corpus_file(file);
  if (!fs::exists(path)) GTEST_SKIP() << "no corpus";
  LoadProgress progress;
  auto loaded = load_model_file(progress, path, file);
  ASSERT_TRUE(loaded) << loaded.error();
  const Model& model = loaded->model;
  const ElementId sheet = model.native_sheets.begin()->first;
  // The page without the file's creation time, which cairo stamps in.
  const auto page = [&](const Model& m) {
    auto published = publish_sheet_set_pdf(m, request_of(sheet));
    EXPECT_TRUE(published) << published.error();
    std::string bytes =
        published ? std::string(published->bytes.begin(), published->bytes.end()) : std::string();
    for (std::size_t at = bytes.find("/CreationDate"); at != std::string::npos;
         at = bytes.find("/CreationDate", at + 1))
      bytes.erase(at, bytes.find(')', at) - at);
    return bytes;
  };

  const std::uint64_t before = sheet_record_reads();
  const std::string first = page(model);
  EXPECT_EQ(sheet_record_reads(), before + 1);
  EXPECT_EQ(page(model), first);
  Model copy = model;
  EXPECT_EQ(page(copy), first);
  EXPECT_EQ(sheet_record_reads(), before + 1) << "a second set or a worker's copy read the file";

  ++copy.revision;
  EXPECT_EQ(page(copy), first);
  EXPECT_EQ(sheet_record_reads(), before + 2) << "an edited model was drawn from older records";
  // A sheet the edit took out of the model is no longer in its records.
  copy.native_sheets.begin()->second.family_instances.clear();
  EXPECT_FALSE(publish_sheet_set_pdf(copy, request_of(sheet)));
  EXPECT_EQ(sheet_record_reads(), before + 3);

  auto again = load_model_file(progress, path, file);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(page(again->model), first);
  EXPECT_EQ(sheet_record_reads(), before + 4) << "a file opened again was drawn from kept records";
}

INSTANTIATE_TEST_SUITE_P(Files, SheetSetCorpus, ::testing::ValuesIn(kSheets), [](const auto& info) {
  std::string name = info.param.file;
  std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
  return name;
});

}  // namespace
}  // namespace dorvek::native_sheet
