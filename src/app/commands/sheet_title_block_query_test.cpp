// The new-sheet window's question to the sheet writer: a model read from no
// file is told so, and a project without the verified sheet template gets
// the writer's own refusal, whether asked through the file the model was
// read from or through the bytes it holds.

#include "src/app/commands/sheet_title_block_query.hpp"

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/i18n/language.hpp"

namespace dorvek::commands {
namespace {

TEST(SheetTitleBlockQuery, GivesTheSheetWritersRefusal) {
  set_current_language(Language::Russian);
  EXPECT_EQ(native_sheet_refusal(Model{}).value_or(""),
            "Модель не прочитана из файла Revit: записывать её изменения не во что.");
  const char* name = "2023_empty_doc_2023.rvt";
  const auto bytes = quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name));
  auto opened = Model::from_rvt_bytes(bytes, name);
  ASSERT_TRUE(opened) << opened.error();
  Model& model = opened->first;
  EXPECT_EQ(native_sheet_refusal(model).value_or(""),
            "Создание листа требует совместимой схемы RVT 2023.");
  model.source_file.reset();
  EXPECT_EQ(native_sheet_refusal(model).value_or(""),
            "Создание листа требует совместимой схемы RVT 2023.");
}

}  // namespace
}  // namespace dorvek::commands
