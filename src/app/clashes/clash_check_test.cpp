// The clash state as the window drives it: runs with presets, whether the
// kept run still fits, reviews following the model, the two imports, and
// the pages and groups of the list.

#include "src/app/clashes/clash_check.hpp"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stop_token>

#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/clash/clash_test_support.hpp"
#include "src/app/clashes/clash_list_pages.hpp"
#include "src/clash_review/clash_review_file.hpp"
#include "src/i18n/language.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

// A view of the caller's characters, not a copy: the text must outlive the call that reads the
// bytes.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Walls 1 and 2 cross, beam 3 crosses wall 2, slab 4 lies apart.
Model box_model() {
  quelmar::clash_test::BoxModel document;
  Model model;
  model.name = "Office";
  // Adds the box to the geometry and an element under the same id to the model. The element's part
  // refers to the instance just placed, which is the last one under that id.
  const auto box = [&](ElementId id, const char* ifc, quelmar::Vec3 lo, quelmar::Vec3 hi) {
    document.box(id, lo, hi);
    const auto& instance = document.geometry.instances[id].back();
    Element element(id, {{instance.mesh_index, instance.transform.to_array()}});
    element.ifc = ifc;
    element.lo = {lo[0], lo[1], lo[2]};
    element.hi = {hi[0], hi[1], hi[2]};
    model.elements[id] = element;
  };
  // Along x, wall 1 spans 0 to 1 and wall 2 spans 0.5 to 1.5, so they share 0.5. The beam starts
  // at 1.2: it reaches 0.3 into wall 2 and misses wall 1 by 0.2. That leaves the pairs (1, 2) and
  // (2, 3).
  box(1, "IFCWALL", {0, 0, 0}, {1, 1, 1});
  box(2, "IFCWALL", {0.5, 0, 0}, {1.5, 1, 1});
  box(3, "IFCBEAM", {1.2, 0.2, 0.2}, {3, 0.8, 0.8});
  box(4, "IFCSLAB", {10, 10, 10}, {11, 11, 11});
  // Copied once the four boxes are in, as the model shares the geometry as const and the builder
  // ends with this function.
  model.catalog.geometry = std::make_shared<const quelmar::ModelGeometry>(document.geometry);
  return model;
}

// Gives each test a fresh model, an empty state and a folder of its own for files. The folder's
// name holds the process id, so test processes running side by side do not share one. The language
// is fixed because the tests compare Russian labels and messages.
class ClashCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_current_language(Language::Russian);
    ::setenv("USERNAME", "ivanov", 1);
    dir = fs::temp_directory_path() / ("dorvek_clash_state_" + std::to_string(::getpid()));
    // A folder left by an earlier process with the same id would bring its files into this test.
    fs::remove_all(dir);
    ::setenv("LOCALAPPDATA", dir.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("LOCALAPPDATA");
    fs::remove_all(dir);
  }
  fs::path dir;
  Model model = box_model();
  ClashReviewState state;
};

// The kept run is dereferenced unchecked, so a test calls this only after a run was kept.
std::vector<std::pair<std::int64_t, std::int64_t>> pairs(const ClashReviewState& state) {
  std::vector<std::pair<std::int64_t, std::int64_t>> out;
  for (const auto& hit : state.last_run->run.hits) out.emplace_back(hit.a, hit.b);
  return out;
}

TEST_F(ClashCheckTest, RunsStayCurrentUntilSettingsOrModelChange) {
  // The page, the open settings box and the source start away from what a run leaves behind, so
  // the checks below show that the run reset them.
  state.page = 3;
  state.settings_open = true;
  state.source = ClashResultSource::ImportedTest;
  run_clash_check(state, model);
  ASSERT_TRUE(state.last_run);
  EXPECT_EQ(pairs(state), (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 2}, {2, 3}}));
  EXPECT_EQ(state.source, ClashResultSource::Run);
  EXPECT_EQ(state.page, 0u);
  EXPECT_FALSE(state.settings_open);
  EXPECT_TRUE(run_is_current(state, model));

  state.settings.tolerance_mm = 2.5;
  EXPECT_FALSE(run_is_current(state, model));
  // 2.0 is the value the run was made with. Currency is decided by comparing values, not by noting
  // that something was edited.
  state.settings.tolerance_mm = 2.0;
  EXPECT_TRUE(run_is_current(state, model)) << "set back without a new run";
  state.settings.custom_set_a = "Стены";
  EXPECT_FALSE(run_is_current(state, model));
  state.settings.custom_set_a.reset();
  ++model.revision;
  EXPECT_FALSE(run_is_current(state, model)) << "an edit of the model outdates the run for good";

  // Preset Duplicates always looks for duplicates, yet keeps the user's own
  // (off) flag, so the run stays current while nothing changes.
  state.settings.preset = ClashPreset::Duplicates;
  EXPECT_TRUE(clash_request_for(state.settings).check_duplicates);
  run_clash_check(state, model);
  EXPECT_FALSE(state.last_run->settings.find_duplicates);
  EXPECT_TRUE(run_is_current(state, model));
  // NaN is not equal even to itself, so the run is outdated the moment it is kept.
  state.settings.tolerance_mm = std::nan("");
  run_clash_check(state, model);
  EXPECT_FALSE(run_is_current(state, model)) << "a length that is not a number never matches";
}

// Walks the three steps by hand, changing the model or stopping the run between prepare and adopt,
// as can happen while a worker is busy.
TEST_F(ClashCheckTest, ARunOnAWorkerIsKeptOnlyForItsOwnModelAndWhole) {
  // The window prepares at the click and keeps the answer frames later:
  // by then the model may have been edited or replaced, or the run stopped.
  struct Case {
    const char* behaviour;
    bool edit_meanwhile;  // the model is edited while the run goes on
    bool other_model;     // another model is open when the run comes back
    bool stop;            // the user stopped the run
    bool kept;
  };
  const Case cases[] = {
      {"a whole run of the same model", false, false, false, true},
      {"an edit meanwhile keeps the run, marked as not current", true, false, false, true},
      {"a run of the last model is dropped", false, true, false, false},
      {"a stopped run is dropped", false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    Model open = box_model();
    ClashReviewState window;
    run_clash_check(window, open);  // an earlier run the list shows
    // The earlier run has 2.0 and the ticket 2.5, so the tolerance of the kept run tells which of
    // the two the state holds.
    window.settings.tolerance_mm = 2.5;
    const ClashCheckTicket ticket = prepare_clash_check(window, open);
    if (c.edit_meanwhile) {
      // The ticket is already prepared, so this move must not reach the run: the pair (2, 3) is
      // still expected below.
      open.elements.at(2).parts.edit()[0].transform[9] += 10;  // wall 2 moved away
      ++open.revision;
    }
    if (c.other_model) {
      // The new name changes the review key from "Office|" to "Другой|". The sync moves the state
      // to it, while the ticket still carries the old one.
      open.name = "Другой";
      (void)sync_with_model(window, open);
    }
    std::stop_source stop;
    // Stopped before the run starts, so the result does not depend on timing.
    if (c.stop) stop.request_stop();
    quelmar::ClashRunControl control;
    control.stop = stop.get_token();
    const quelmar::ClashRun run = run_clash_ticket(ticket, control);
    EXPECT_EQ(run.stopped, c.stop);
    EXPECT_EQ(adopt_clash_check(window, ticket, run), c.kept);
    ASSERT_TRUE(window.last_run);
    EXPECT_EQ(window.last_run->settings.tolerance_mm, c.kept ? 2.5 : 2.0)
        << "a dropped run leaves the earlier one in place";
    if (!c.kept) continue;
    EXPECT_EQ(pairs(window), (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 2}, {2, 3}}))
        << "the run answers for the model as it was at the click";
    // A kept run that was overtaken by an edit carries the old revision and so is not current.
    EXPECT_EQ(run_is_current(window, open), !c.edit_meanwhile);
  }
}

// Samples one label from each side of a preset instead of repeating the whole lists, so a list can
// grow without changing this test.
TEST_F(ClashCheckTest, PresetsPickTheirCategorySets) {
  struct Case {
    ClashPreset preset;
    const char* in_a;  // null: the whole model
    const char* in_b;
    const char* label;
  };
  const Case cases[] = {
      {ClashPreset::WholeModel, nullptr, nullptr, "Вся модель / Свой"},
      {ClashPreset::ArchStruct, "Окна", "Балки", "АР ↔ КР"},
      {ClashPreset::HvacStruct, "Воздуховоды", "Фундаменты", "ОВ ↔ КР"},
      {ClashPreset::PlumbingStruct, "Сантехнические приборы", "Колонны", "ВК ↔ КР"},
      {ClashPreset::HvacPlumbing, "Оборудование", "Трубы", "ОВ ↔ ВК"},
      {ClashPreset::Duplicates, nullptr, nullptr, "Дубликаты"},
  };
  for (const Case& c : cases) {
    ClashSettings settings;
    settings.preset = c.preset;
    const ClashRequest request = clash_request_for(settings);
    // A null in the table also expects the set to be absent, not merely empty.
    EXPECT_EQ(request.categories_a.has_value(), c.in_a != nullptr) << c.label;
    if (c.in_a) {
      EXPECT_NE(std::ranges::find(*request.categories_a, c.in_a), request.categories_a->end());
    }
    if (c.in_b) {
      EXPECT_NE(std::ranges::find(*request.categories_b, c.in_b), request.categories_b->end());
    }
    EXPECT_EQ(clash_preset_label(c.preset), c.label);
  }
  // The default preset with one custom set: the side left unset must stay the whole model.
  ClashSettings custom;
  custom.custom_set_b = "Балки";
  const ClashRequest request = clash_request_for(custom);
  EXPECT_FALSE(request.categories_a);
  EXPECT_EQ(request.categories_b, (std::vector<std::string>{"Балки"}));
}

TEST_F(ClashCheckTest, SelectionSurvivesOnlyTheSamePairAndKind) {
  // Given as (2, 1) while the run reports (1, 2): the key puts the pair in one order, so both name
  // the same clash.
  state.selected = make_clash_key(2, 1, ClashKind::Hard);
  run_clash_check(state, model);
  EXPECT_TRUE(state.selected) << "the run still holds (1, 2) as a hard clash";
  // The run finds this pair as a hard clash only, so a selection of the clearance kind has nothing
  // left to point at.
  state.selected = make_clash_key(1, 2, ClashKind::Clearance);
  run_clash_check(state, model);
  EXPECT_FALSE(state.selected) << "same pair, other kind";
}

TEST_F(ClashCheckTest, ReviewsFollowTheModel) {
  ClashReviewMap stored;
  stored[make_clash_key(1, 2, ClashKind::Hard)].status = ClashStatus::Reviewed;
  // Written to disk before the first sync, whose unset key makes it load the file.
  ASSERT_TRUE(save_clash_review_map(clash_review_path(model.name, model.path), model.name, stored));
  EXPECT_EQ(clash_review_key(model), "Office|");
  // No message comes back, as the file was readable.
  EXPECT_FALSE(sync_with_model(state, model));
  EXPECT_EQ(state.reviews, stored);
  // Same key: the map in memory stays as it is.
  state.reviews[make_clash_key(5, 6, ClashKind::Hard)].status = ClashStatus::Active;
  sync_with_model(state, model);
  // One record came from the file and one was added in memory. Loading again would have dropped
  // the second and left one.
  EXPECT_EQ(state.reviews.size(), 2u);
  // Saved under a path: another model's reviews (none yet).
  model.path = dir / "Office.rvt";
  // The path becomes part of the key, so the same name under a path counts as another model.
  EXPECT_EQ(clash_review_key(model), "Office|" + (dir / "Office.rvt").string());
  sync_with_model(state, model);
  EXPECT_TRUE(state.reviews.empty());
  // The byte 0xFF occurs nowhere in valid UTF-8, so the path is left out and the key falls back to
  // the name and separator.
  model.path = fs::path("/tmp/\xff.rvt");
  EXPECT_EQ(clash_review_key(model), "Office|");
}

// T1 holds two results: R1 inside a group, with its elements listed as 2 then 1, an approved
// status and a comment, and R2 outside the group, with layers. T2 has no results but still counts
// as a test, so one import adds two tests and reports two results.
constexpr std::string_view kReport = R"(<exchange units="m"><clashtests>
<clashtest name="T1" test_type="hard"><clashresults>
  <clashgroup name="Этаж 1"><clashresults>
  <clashresult name="R1" status="approved"><comments><comment><user>kim</user><body>ok</body></comment></comments>
    <clashobjects><clashobject><objectattribute><name>Element ID</name><value>2</value></objectattribute></clashobject>
    <clashobject><objectattribute><name>Element ID</name><value>1</value></objectattribute></clashobject></clashobjects>
  </clashresult></clashresults></clashgroup>
  <clashresult name="R2" status="active">
    <clashobjects><clashobject><objectattribute><name>Element ID</name><value>3</value></objectattribute><layer>Балки</layer></clashobject>
    <clashobject><objectattribute><name>Element ID</name><value>99</value></objectattribute><layer>Трубы</layer></clashobject></clashobjects>
  </clashresult>
</clashresults></clashtest>
<clashtest name="T2"></clashtest>
</clashtests></exchange>)";

TEST_F(ClashCheckTest, NavisworksReportImport) {
  // The report calls this pair active, so the test can tell whether a status already decided
  // survives the import.
  state.reviews[make_clash_key(3, 99, ClashKind::Hard)].status = ClashStatus::Resolved;
  // With the key already set, the sync inside the import finds nothing to load and leaves the
  // record above in place.
  state.review_key = clash_review_key(model);
  auto first = import_clash_report(state, model, bytes_of(kReport));
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->count, 2u);
  EXPECT_FALSE(first->save_error);
  // The report lists R1 as elements 2 and 1; its record is found under (1, 2).
  EXPECT_EQ(state.reviews[make_clash_key(1, 2, ClashKind::Hard)].status, ClashStatus::Approved);
  EXPECT_EQ(state.reviews[make_clash_key(3, 99, ClashKind::Hard)].status, ClashStatus::Resolved)
      << "a status other than New is kept";
  EXPECT_EQ(state.source, ClashResultSource::ImportedTest);
  EXPECT_EQ(state.imported_test, 0u);
  EXPECT_EQ(state.group_mode, ClashGroupMode::ByXmlGroup);
  EXPECT_EQ(load_clash_review_map(clash_review_path(model.name, model.path)).reviews, state.reviews)
      << "saved right after the import";

  const std::vector<ClashListRow> rows = clash_source_rows(state);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].group, "Этаж 1");
  ASSERT_TRUE(rows[1].report_b);
  // Element 99 is not in the model, so its category can only come from the layer written in the
  // report.
  EXPECT_EQ(rows[1].report_b->category, "Трубы");
  EXPECT_EQ(rows[1].number, 2u);

  auto second = import_clash_report(state, model, bytes_of(kReport));
  ASSERT_TRUE(second);
  EXPECT_EQ(state.imported_tests.size(), 4u) << "tests are appended again";
  // The first import took the indexes 0 and 1, so the second starts at 2.
  EXPECT_EQ(state.imported_test, 2u) << "the first test of this import is shown";
  EXPECT_EQ(state.reviews[make_clash_key(1, 2, ClashKind::Hard)].comments.size(), 1u)
      << "but no comment twice";

  const ClashReviewMap before = state.reviews;
  // Well-formed XML, but without a clashtest element: the import fails with a message and changes
  // neither tests nor reviews.
  auto bad = import_clash_report(state, model, bytes_of("<clashresult/>"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "В XML-файле не найдены проверки Navisworks (<clashtest>).");
  EXPECT_EQ(state.imported_tests.size(), 4u);
  EXPECT_EQ(state.reviews, before);

  // Four tests are there, so index 99 shows none of them. No check was run in this test, so the
  // own run gives no rows either.
  state.imported_test = 99;  // past the list: the own run (none yet)
  EXPECT_TRUE(clash_source_rows(state).empty());
}

TEST_F(ClashCheckTest, ReviewBundleImport) {
  // The entry names the pair as (2, 1) and must end up under the key (1, 2).
  ReviewBundle bundle{
      "Colleague", "kim", {{2, 1, ClashKind::Hard, {ClashStatus::Active, false, "", "", {}}}}};
  const std::string text = write_clash_review_bundle_json(bundle);
  // A report import would switch the grouping to the XML groups; a review bundle must leave this
  // choice alone.
  state.group_mode = ClashGroupMode::ByLevel;
  auto merged = import_clash_reviews(state, model, bytes_of(text), "kim.json");
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->count, 1u);
  EXPECT_EQ(state.reviews[make_clash_key(1, 2, ClashKind::Hard)].status, ClashStatus::Active);
  EXPECT_EQ(state.group_mode, ClashGroupMode::ByLevel) << "list settings untouched";
  const ClashReviewMap before = state.reviews;
  // The three bytes in front are a UTF-8 byte order mark. The import refuses the text with it, and
  // the reviews must stay as they were.
  auto bad = import_clash_reviews(state, model, bytes_of("\xEF\xBB\xBF" + text), "kim.json");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("Некорректный JSON отчёта коллизий: "));
  EXPECT_EQ(state.reviews, before);

  // A review folder that cannot be written is reported; the merge stays.
  const fs::path folder = clash_review_path(model.name, model.path).parent_path();
  fs::remove_all(folder);
  // A plain file in place of the folder makes the save fail whatever rights the user has, which
  // taking away write permission would not do for root.
  std::ofstream(folder) << "a file where the folder should be";
  bundle.entries[0].record.status = ClashStatus::Approved;
  // The entry becomes the pair (7, 1), new to the map, so finding it under (1, 7) proves that the
  // merge happened although the save failed.
  bundle.entries[0].a = 7;
  auto unsaved =
      import_clash_reviews(state, model, bytes_of(write_clash_review_bundle_json(bundle)), "f");
  ASSERT_TRUE(unsaved);
  EXPECT_TRUE(unsaved->save_error);
  EXPECT_EQ(state.reviews[make_clash_key(1, 7, ClashKind::Hard)].status, ClashStatus::Approved);
}

TEST(ClashListPagesTest, PagesOfFifty) {
  struct Case {
    std::size_t rows;
    std::uint64_t page;
    bool filters_changed;
    std::size_t pages;
    std::uint64_t settled;
    std::size_t shown;
  };
  // Pages count from 0 and hold 50 rows. With 51 rows, page 1 shows the one left over. With 120
  // rows there are three pages: page 9 is pulled back to page 2, which shows rows 100 to 119, 20
  // in all. Changed filters return to page 0 even when the wanted page exists. Without rows there
  // are no pages, and the page settles at 0.
  const Case cases[] = {
      {0, 4, false, 0, 0, 0},  {1, 0, false, 1, 0, 1},    {50, 1, false, 1, 0, 50},
      {51, 1, false, 2, 1, 1}, {120, 9, false, 3, 2, 20}, {120, 2, true, 3, 0, 50},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clash_page_count(c.rows), c.pages) << c.rows;
    const std::uint64_t page = settle_clash_page(c.page, c.rows, c.filters_changed);
    EXPECT_EQ(page, c.settled) << c.rows;
    // Default rows are enough, as only their number matters here.
    const std::vector<ClashListRow> rows(c.rows);
    EXPECT_EQ(clash_page_rows(rows, page).size(), c.shown) << c.rows;
  }
}

TEST(ClashListPagesTest, GroupsOfThePage) {
  set_current_language(Language::Russian);
  Model model = box_model();
  // The levels lie at heights 0 and 10, which the points of the hits are sorted into below.
  model.levels = {{0, "Этаж 1", 0.0}, {1, "Этаж 2", 10.0}};
  model.elements[1].name = "Стена А";
  std::vector<ClashListRow> rows(4);
  rows[0].hit = {1, 2, {}};
  rows[1].hit = {3, 1, {}};
  // A height of 10 puts this hit on "Этаж 2"; the other three rows keep the default point and fall
  // on "Этаж 1".
  rows[1].hit.fields.point = {0, 0, 10};
  // Element 99 is not in the model, so its side of the category pair reads "Элемент".
  rows[2].hit = {1, 99, {}};
  rows[2].group = "Группа Б";
  rows[3].hit = {3, 2, {}};
  rows[3].group = "Группа А";
  ClashReviewMap reviews;
  // Only the first row's pair is done, so one group in each mode below counts 1 and the rest 0.
  reviews[make_clash_key(1, 2, ClashKind::Hard)].done = true;

  // Writes a group as its key, its number of rows and how many are done, so "Этаж 1 3/1" means
  // three rows with one done.
  const auto keys = [&](ClashGroupMode mode) {
    std::vector<std::string> out;
    for (const ClashListGroup& g : clash_page_groups(model, reviews, rows, mode)) {
      out.push_back(g.key + " " + std::to_string(g.rows.size()) + "/" + std::to_string(g.done));
    }
    return out;
  };
  EXPECT_TRUE(keys(ClashGroupMode::Flat).empty());
  EXPECT_EQ(
      keys(ClashGroupMode::ByCategoryPair),
      (std::vector<std::string>{"Балки ↔ Стены 2/0", "Стены ↔ Стены 1/1", "Стены ↔ Элемент 1/0"}));
  EXPECT_EQ(keys(ClashGroupMode::ByLevel), (std::vector<std::string>{"Этаж 1 3/1", "Этаж 2 1/0"}));
  // Rows 1 and 3 have beam 3 as element A, rows 0 and 2 have wall 1. The beam has no name, so its
  // id stands in the brackets instead.
  EXPECT_EQ(keys(ClashGroupMode::ByElementA),
            (std::vector<std::string>{"Балки #3 (ID 3) 2/0", "Стены #1 (Стена А) 2/1"}));
  // Rows 0 and 1 carry no XML group and fall back to their category pair, so both sorts of key
  // appear in one sorted list.
  EXPECT_EQ(keys(ClashGroupMode::ByXmlGroup),
            (std::vector<std::string>{"Балки ↔ Стены 1/0", "Группа А 1/0", "Группа Б 1/0",
                                      "Стены ↔ Стены 1/1"}));
}

}  // namespace
}  // namespace dorvek
