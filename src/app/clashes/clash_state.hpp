#pragma once

// What the clash window keeps between frames: the settings of the next run,
// the last run, the imported Navisworks tests, the review records of the
// open model and the list's choices. The application holds one while the
// window has been opened on the current model and drops it when another
// model is loaded.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quelmar/clash/clash_detector.hpp"
#include "src/clash_review/clash_key.hpp"
#include "src/clash_review/clash_list_order.hpp"
#include "src/clash_review/navis_xml_import.hpp"

namespace dorvek {

enum class ClashPreset : std::uint8_t {
  WholeModel = 0,  // "Вся модель / Свой": the custom sets, or everything
  ArchStruct = 1,
  HvacStruct = 2,
  PlumbingStruct = 3,
  HvacPlumbing = 4,
  Duplicates = 5,
};

// The translated label ("АР ↔ КР", ...).
std::string_view clash_preset_label(ClashPreset preset);

struct ClashSettings {
  std::optional<std::string> custom_set_a;  // a category label; none: the whole model
  std::optional<std::string> custom_set_b;
  double tolerance_mm = 2.0;
  double clearance_mm = 0.0;
  ClashPreset preset = ClashPreset::WholeModel;
  bool find_duplicates = false;

  friend bool operator==(const ClashSettings&, const ClashSettings&) = default;
};

enum class ClashResultSource : std::uint8_t { Run = 0, ImportedTest = 1 };

enum class ClashGroupMode : std::uint8_t {
  Flat = 0,
  ByCategoryPair = 1,
  ByLevel = 2,
  ByElementA = 3,
  ByXmlGroup = 4,
};

std::string_view clash_group_mode_label(ClashGroupMode mode);
std::string_view clash_sort_key_label(ClashSortKey key);

struct ClashRunResult {
  quelmar::ClashRun run;
  ClashSettings settings;  // as they were, a preset's forced flags not applied
  std::uint64_t model_revision = 0;
};

struct ClashReviewState {
  ClashResultSource source = ClashResultSource::Run;
  std::size_t imported_test = 0;  // read only while `source` is ImportedTest
  std::optional<ClashRunResult> last_run;
  ClashReviewMap reviews;
  std::optional<std::string> review_key;  // "name|path" of the model the reviews belong to
  std::optional<std::pair<std::int64_t, std::int64_t>> isolated_pair;
  std::vector<ImportedClashTest> imported_tests;
  std::string comment_draft;
  ClashSettings settings;
  std::optional<ClashKey> selected;
  std::uint64_t page = 0;
  float box_margin_m = 1.2f;
  bool open = false;
  bool floating = true;
  bool settings_open = false;
  bool auto_box = false;
  bool highlight_pair = true;
  ClashListFilter filter;  // search text, kind and status filters, show-done, status toggles
  ClashGroupMode group_mode = ClashGroupMode::Flat;
  ClashSortKey sort_key_1 = ClashSortKey::ElementA;
  ClashSortKey sort_key_2 = ClashSortKey::ElementB;
  bool sort_ascending = true;
};

// The imported test shown, when the source is a test that exists; an index
// past the list counts as the own run.
const ImportedClashTest* shown_imported_test(const ClashReviewState& state);

}  // namespace dorvek
