/*
 * Translates the window's presets, groupings and sort keys into labels and looks up the imported
 * test to show, where nullptr sends a caller such as source_digest on to the last run.
 */
#include "src/app/clashes/clash_state.hpp"

#include "src/i18n/tr.hpp"

namespace dorvek {

std::string_view clash_preset_label(ClashPreset preset) {
  switch (preset) {
    case ClashPreset::WholeModel: return tr("Вся модель / Свой");
    case ClashPreset::ArchStruct: return tr("АР ↔ КР");
    case ClashPreset::HvacStruct: return tr("ОВ ↔ КР");
    case ClashPreset::PlumbingStruct: return tr("ВК ↔ КР");
    case ClashPreset::HvacPlumbing: return tr("ОВ ↔ ВК");
    case ClashPreset::Duplicates: return tr("Дубликаты");
  }
  // Reached only by a number outside the enum, such as one cast from an integer; it gets the same
  // label as WholeModel.
  return tr("Вся модель / Свой");
}

std::string_view clash_group_mode_label(ClashGroupMode mode) {
  switch (mode) {
    case ClashGroupMode::Flat: return tr("Без группировки");
    case ClashGroupMode::ByCategoryPair: return tr("По категориям");
    case ClashGroupMode::ByLevel: return tr("По этажам");
    case ClashGroupMode::ByElementA: return tr("По элементу 1");
    case ClashGroupMode::ByXmlGroup: return tr("По группам XML");
  }
  return tr("Без группировки");
}

std::string_view clash_sort_key_label(ClashSortKey key) {
  switch (key) {
    case ClashSortKey::ElementA: return tr("ID элемента 1");
    case ClashSortKey::ElementB: return tr("ID элемента 2");
    case ClashSortKey::Status: return tr("Статус");
    case ClashSortKey::DepthOrGap: return tr("Глубина / Зазор");
    case ClashSortKey::CategoryA: return tr("Категория 1");
    case ClashSortKey::CategoryB: return tr("Категория 2");
    case ClashSortKey::Level: return tr("Уровень");
  }
  return tr("ID элемента 1");
}

// The pointer leads into state.imported_tests, so it must not be kept across a change to that
// list.
const ImportedClashTest* shown_imported_test(const ClashReviewState& state) {
  if (state.source != ClashResultSource::ImportedTest) return nullptr;
  // Covers an empty list as well, where index 0 is already past the end.
  if (state.imported_test >= state.imported_tests.size()) return nullptr;
  return &state.imported_tests[state.imported_test];
}

}  // namespace dorvek
