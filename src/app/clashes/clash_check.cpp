/*
 * Carries a clash check from the settings to the rows of the list. A run passes through a ticket:
 * preparing it reads the model and copies the settings and the review key, running it needs the
 * ticket alone, and adopting it compares that key with the state's before replacing the shown run.
 * Both imports first bring the reviews in line with the model, then merge into them and save. The
 * review key ties these paths together, so it must change only along with the reviews.
 */
#include "src/app/clashes/clash_check.hpp"

#include <algorithm>

#include "src/clash_review/clash_element_context.hpp"
#include "src/clash_review/clash_review_file.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

using Labels = std::vector<std::string>;

// "Стены" and "Перекрытия" stand both here and in kStructure, so the ArchStruct preset has walls
// and slabs on both sides.
const Labels kArchitecture = {"Стены", "Перекрытия", "Крыши",    "Потолки",
                              "Двери", "Окна",       "Лестницы", "Ограждения"};
const Labels kStructure = {"Колонны",    "Несущие колонны", "Несущий каркас", "Балки",
                           "Фундаменты", "Фундамент",       "Перекрытия",     "Стены"};
const Labels kDucts = {"Воздуховоды", "Соединительные детали воздуховодов", "Арматура воздуховодов",
                       "Воздухораспределители", "Оборудование"};
const Labels kPipes = {"Трубы", "Трубопроводы", "Соединительные детали трубопроводов",
                       "Арматура трубопроводов", "Сантехнические приборы"};

// An unset label stays nullopt, which means the whole model; an empty list would be a different
// request.
std::optional<Labels> custom(const std::optional<std::string>& label) {
  if (!label) return std::nullopt;
  return Labels{*label};
}

std::filesystem::path review_path(const Model& model) {
  return clash_review_path(model.name, model.path);
}

}  // namespace

// The separator is there even without a path: a model named "Office" gives "Office|".
std::string clash_review_key(const Model& model) {
  std::string key = model.name + "|";
  if (model.path) {
    if (is_valid_utf8(*model.path)) key += *model.path;
  }
  return key;
}

std::optional<std::string> sync_with_model(ClashReviewState& state, const Model& model) {
  std::string key = clash_review_key(model);
  // An unset key equals no text, so the first call loads the reviews even for a model without a
  // name or path.
  if (state.review_key == key) return std::nullopt;
  ClashReviewLoad loaded = load_clash_review_map(review_path(model));
  // The loaded map replaces the one in memory, without merging, so changes to the last model's
  // reviews must be saved before this.
  state.reviews = std::move(loaded.reviews);
  state.review_key = std::move(key);
  return std::move(loaded.damaged);
}

ClashRequest clash_request_for(const ClashSettings& settings) {
  ClashRequest request;
  request.tolerance_mm = settings.tolerance_mm;
  request.clearance_mm = settings.clearance_mm;
  request.check_duplicates = settings.find_duplicates;
  switch (settings.preset) {
    case ClashPreset::WholeModel:
      // The two sides are independent: with only set B at "Балки", A stays the whole model and B
      // holds that one label.
      request.categories_a = custom(settings.custom_set_a);
      request.categories_b = custom(settings.custom_set_b);
      break;
    case ClashPreset::ArchStruct:
      request.categories_a = kArchitecture;
      request.categories_b = kStructure;
      break;
    case ClashPreset::HvacStruct:
      request.categories_a = kDucts;
      request.categories_b = kStructure;
      break;
    case ClashPreset::PlumbingStruct:
      request.categories_a = kPipes;
      request.categories_b = kStructure;
      break;
    case ClashPreset::HvacPlumbing:
      request.categories_a = kDucts;
      request.categories_b = kPipes;
      break;
    // The flag is raised in the request only. The settings keep the user's own choice, which
    // run_is_current compares later.
    case ClashPreset::Duplicates: request.check_duplicates = true; break;
  }
  return request;
}

ClashCheckTicket prepare_clash_check(ClashReviewState& state, const Model& model) {
  (void)sync_with_model(state, model);
  // The key is read after the sync, so it names this model. Settings and revision are copied now,
  // as both may change before the run comes back.
  return {prepare_clash_run(model, clash_request_for(state.settings)), state.settings,
          model.revision, state.review_key.value_or(std::string())};
}

quelmar::ClashRun run_clash_ticket(const ClashCheckTicket& ticket,
                                   const quelmar::ClashRunControl& control) {
  quelmar::ClashRun run = run_prepared_clashes(ticket.prepared, control);
  // Hits (2, 3), (1, 2) come out as (1, 2), (2, 3). Several hits of one pair keep the detector's
  // order.
  std::ranges::stable_sort(run.hits, [](const quelmar::ClashHit& x, const quelmar::ClashHit& y) {
    return x.a != y.a ? x.a < y.a : x.b < y.b;
  });
  return run;
}

bool adopt_clash_check(ClashReviewState& state, const ClashCheckTicket& ticket,
                       quelmar::ClashRun run) {
  // The revision is not compared here: a run overtaken by an edit is still kept, and
  // run_is_current then reports it as outdated.
  if (run.stopped || state.review_key != ticket.review_key) return false;
  if (state.selected) {
    const ClashKey selected = *state.selected;
    // The key includes the kind, so a pair that now clashes in another way loses the selection.
    const bool still = std::ranges::any_of(
        run.hits, [&](const quelmar::ClashHit& hit) { return clash_key_of(hit) == selected; });
    if (!still) state.selected.reset();
  }
  state.source = ClashResultSource::Run;
  // The settings come from the ticket, not from the state, where they may have been edited since
  // the click.
  state.last_run = ClashRunResult{std::move(run), ticket.settings, ticket.model_revision};
  state.page = 0;
  state.settings_open = false;
  return true;
}

void run_clash_check(ClashReviewState& state, const Model& model) {
  const ClashCheckTicket ticket = prepare_clash_check(state, model);
  (void)adopt_clash_check(state, ticket, run_clash_ticket(ticket));
}

bool run_is_current(const ClashReviewState& state, const Model& model) {
  if (!state.last_run) return false;
  const ClashSettings& ran = state.last_run->settings;
  const ClashSettings& now = state.settings;
  // Exact comparison on purpose: any change of a length makes a new run,
  // and a length that is not a number never matches.
  return ran.tolerance_mm == now.tolerance_mm && ran.clearance_mm == now.clearance_mm &&
         ran.preset == now.preset && ran.find_duplicates == now.find_duplicates &&
         ran.custom_set_a == now.custom_set_a && ran.custom_set_b == now.custom_set_b &&
         state.last_run->model_revision == model.revision;
}

std::expected<void, std::string> save_clash_state_reviews(const ClashReviewState& state,
                                                          const Model& model) {
  return save_clash_review_map(review_path(model), model.name, state.reviews);
}

std::expected<ClashImport, std::string> import_clash_report(ClashReviewState& state,
                                                            const Model& model,
                                                            std::span<const std::uint8_t> bytes) {
  (void)sync_with_model(state, model);
  // Parsed in full before the tests and records are touched, so a file that fails leaves them
  // unchanged.
  auto tests = import_navisworks_clash_xml(bytes);
  if (!tests) return std::unexpected(std::move(tests.error()));
  // Index of the first test this import will add: with two tests already there it is 2.
  const std::size_t first = state.imported_tests.size();
  ClashImport result;
  for (ImportedClashTest& test : *tests) {
    for (const ImportedClashResult& r : test.results) {
      ++result.count;
      ClashReviewRecord& record = state.reviews[clash_key_of(r.hit)];
      // Only a New record takes the report's status, so a decision made here is never overwritten.
      // When one report names a pair twice, the first status other than New wins.
      if (record.status == ClashStatus::New && r.status != ClashStatus::New)
        record.status = r.status;
      for (const ClashComment& comment : r.comments) {
        // Comments are compared as a whole, so importing the same report again adds none.
        if (std::ranges::find(record.comments, comment) == record.comments.end()) {
          record.comments.push_back(comment);
        }
      }
    }
    // Moved only after its results were read by the loop above.
    state.imported_tests.push_back(std::move(test));
  }
  state.source = ClashResultSource::ImportedTest;
  state.imported_test = first;
  state.group_mode = ClashGroupMode::ByXmlGroup;
  state.page = 0;
  // A failed save does not undo the import: the records stay in memory and the caller gets the
  // error beside the count.
  if (auto saved = save_clash_state_reviews(state, model); !saved)
    result.save_error = saved.error();
  return result;
}

std::expected<ClashImport, std::string> import_clash_reviews(ClashReviewState& state,
                                                             const Model& model,
                                                             std::span<const std::uint8_t> bytes,
                                                             std::string_view file_name) {
  (void)sync_with_model(state, model);
  auto count = import_clash_review_json(state.reviews, bytes, file_name);
  if (!count) return std::unexpected(std::move(count.error()));
  ClashImport result{*count, std::nullopt};
  if (auto saved = save_clash_state_reviews(state, model); !saved)
    result.save_error = saved.error();
  return result;
}

std::vector<ClashListRow> clash_source_rows(const ClashReviewState& state) {
  // Null when no imported test is to be shown, also when the index lies past the list; the rows
  // then come from the own run.
  if (const ImportedClashTest* test = shown_imported_test(state)) {
    std::vector<ClashListRow> rows;
    rows.reserve(test->results.size());
    for (std::size_t i = 0; i < test->results.size(); ++i) {
      const ImportedClashResult& r = test->results[i];
      // Numbers count from 1 in the report's order and stay with the row when the list is filtered
      // or grouped later.
      rows.push_back({r.name, r.group, r.element_a, r.element_b, r.hit, i + 1});
    }
    return rows;
  }
  if (!state.last_run) return {};
  return clash_rows_from_hits(state.last_run->run.hits);
}

}  // namespace dorvek
