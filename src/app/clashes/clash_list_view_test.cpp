// The kept list must be made again exactly when something it shows
// changed, and kept otherwise: each case changes one input and says which
// of the three parts (source rows, shown rows, page) must be made again.

#include "src/app/clashes/clash_list_view.hpp"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "src/app/clashes/clash_state.hpp"
#include "src/clash_review/clash_review_edits.hpp"
#include "src/i18n/language.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

Model small_model() {
  Model model;
  model.name = "Office";
  // The 120 hits of the first test use ids 1 to 121, so each side has its element. Odd ids are
  // walls and even ones beams, which makes every hit a wall with a beam.
  for (ElementId id = 1; id <= 130; ++id) {
    Element element(id, {});
    element.ifc = id % 2 ? "IFCWALL" : "IFCBEAM";
    element.name = "Элемент " + std::to_string(id);
    model.elements[id] = element;
  }
  return model;
}

ClashReviewState state_with_run(std::size_t hits) {
  ClashReviewState state;
  ClashRunResult run;
  for (std::size_t i = 0; i < hits; ++i) {
    quelmar::ClashHit hit;
    // Hit i joins elements i + 1 and i + 2, so no two hits share a pair and a review set on one
    // leaves the others alone.
    hit.a = static_cast<std::int64_t>(i + 1);
    hit.b = static_cast<std::int64_t>(i + 2);
    hit.fields.depth = 0.01 * static_cast<double>(i);
    run.run.hits.push_back(hit);
  }
  state.last_run = run;
  return state;
}

void refresh_all(ClashListView& view, const ClashReviewState& state, const Model& model) {
  // The order matters: each later step folds in the digest that the step before it stored.
  refresh_clash_source(view, state, model);
  refresh_clash_shown(view, state, model);
  refresh_clash_page(view, state, model);
}

// Each case starts from a fresh view and state, fills all three layers, leaves a mark in each,
// makes one change and refreshes again. A mark that is still there shows that its layer was kept.
TEST(ClashListView, IsMadeAgainExactlyWhenWhatItShowsChanged) {
  set_current_language(Language::Russian);
  struct Case {
    const char* change;
    std::function<void(ClashReviewState&, Model&)> apply;
    bool source, shown, page;
  };
  const auto first_key = [](const ClashReviewState& s) {
    return clash_key_of(s.last_run->run.hits.front());
  };
  const Case cases[] = {
      {"nothing", [](ClashReviewState&, Model&) {}, false, false, false},
      {"a status",
       [&](ClashReviewState& s, Model&) {
         ASSERT_TRUE(set_clash_status(s.reviews, first_key(s), ClashStatus::Active));
       },
       true, true, true},
      {"a done mark",
       [&](ClashReviewState& s, Model&) {
         ASSERT_TRUE(set_clash_done(s.reviews, first_key(s), true));
       },
       true, true, true},
      {"a comment",
       [&](ClashReviewState& s, Model& m) {
         ASSERT_TRUE(add_clash_comment(s.reviews, first_key(s), m.name, "сдвинуть"));
       },
       true, true, true},
      {"a hit of the same count",
       [](ClashReviewState& s, Model&) { s.last_run->run.hits.back().fields.depth += 0.5; }, true,
       true, true},
      {"the model", [](ClashReviewState&, Model& m) { ++m.revision; }, true, true, true},
      {"another model in its place",
       [](ClashReviewState&, Model& m) {
         // Element 130 is in no hit, and the address and revision stay the same, so only the name
         // and the element count tell the two models apart.
         m.name = "Склад";
         m.elements.erase(130);
       },
       true, true, true},
      {"the language", [](ClashReviewState&, Model&) { set_current_language(Language::English); },
       true, true, true},
      {"the search", [](ClashReviewState& s, Model&) { s.filter.search_text = "Элемент"; }, false,
       true, true},
      {"a status toggle", [](ClashReviewState& s, Model&) { s.filter.status_visible[4] = false; },
       false, true, true},
      {"the sort", [](ClashReviewState& s, Model&) { s.sort_ascending = false; }, false, true,
       true},
      {"the page", [](ClashReviewState& s, Model&) { s.page = 1; }, false, false, true},
      {"the grouping",
       [](ClashReviewState& s, Model&) { s.group_mode = ClashGroupMode::ByCategoryPair; }, false,
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    // The language is global and one case switches it, so it is set back before each model and
    // view is made.
    set_current_language(Language::Russian);
    Model model = small_model();
    ClashReviewState state = state_with_run(120);
    ClashListView view;
    refresh_all(view, state, model);
    ASSERT_EQ(view.source_rows.size(), 120u);
    ASSERT_EQ(view.rows.size(), 120u);
    // Marks that only a new making removes.
    view.source_rows.front().name = "kept";
    // The digests are made from the state and the model, not from the view's rows, so these marks
    // cause no rebuild by themselves.
    view.rows.front().number = 999'999;
    view.titles = {"kept"};
    c.apply(state, model);
    refresh_all(view, state, model);
    EXPECT_EQ(view.source_rows.front().name != "kept", c.source);
    // front() below needs a row, so no change in the table may filter out the whole list.
    ASSERT_FALSE(view.rows.empty());
    EXPECT_EQ(view.rows.front().number != 999'999, c.shown);
    // Flat gives no groups to look at, so the flag and the emptied titles are what shows that the
    // page was made again.
    EXPECT_EQ(view.page_rebuilt, c.page);
    EXPECT_EQ(view.titles.empty(), c.page);
  }
  set_current_language(Language::Russian);
}

TEST(ClashListView, ThePanelKeepsTwoSourcesAndMakesAThirdAgain) {
  set_current_language(Language::Russian);
  const Model model = small_model();
  const ClashReviewState states[] = {state_with_run(10), state_with_run(20), state_with_run(30)};
  ClashListViews kept;
  // The first source lands in slot 1 and the second in slot 0, because last_ starts at 0 and moves
  // on before a slot is filled.
  kept.for_source(states[0], model).source_rows.front().name = "kept 0";
  kept.for_source(states[1], model).source_rows.front().name = "kept 1";
  for (int round = 0; round < 3; ++round) {
    // Finding a source only moves last_ to its slot and fills nothing, so the names written above
    // outlast every switch.
    EXPECT_EQ(kept.for_source(states[0], model).source_rows.front().name, "kept 0");
    EXPECT_EQ(kept.for_source(states[1], model).source_rows.front().name, "kept 1");
  }
  // A third source takes the place of the one drawn less recently (the first).
  EXPECT_EQ(kept.for_source(states[2], model).source_rows.size(), 30u);
  // This call also makes the second source the one drawn last, so the next new source takes the
  // third's slot and not this one.
  EXPECT_EQ(kept.for_source(states[1], model).source_rows.front().name, "kept 1");
  const ClashListView& again = kept.for_source(states[0], model);
  EXPECT_EQ(again.source_rows.size(), 10u);
  EXPECT_NE(again.source_rows.front().name, "kept 0");
}

TEST(ClashListView, CountsAndFiltersFollowTheReviews) {
  set_current_language(Language::Russian);
  const Model model = small_model();
  ClashReviewState state = state_with_run(60);
  ClashListView view;
  refresh_all(view, state, model);
  EXPECT_EQ(view.done, 0u);
  EXPECT_EQ(view.status_counts[0], 60u);
  // Marks hits 0 to 6; hit 9, approved below, is not among them, so the two edits count
  // separately.
  for (std::size_t i = 0; i < 7; ++i)
    ASSERT_TRUE(set_clash_done(state.reviews, clash_key_of(state.last_run->run.hits[i]), true));
  ASSERT_TRUE(set_clash_status(state.reviews, clash_key_of(state.last_run->run.hits[9]),
                               ClashStatus::Approved));
  state.filter.show_done = false;
  refresh_all(view, state, model);
  // A done mark moves a new clash on to Resolved.
  EXPECT_EQ(view.done, 7u);
  // Of 60 hits, 7 done and 1 approved leave 60 - 7 - 1 = 52 New. Hiding the done ones leaves 60 -
  // 7 = 53 rows.
  EXPECT_EQ(view.status_counts[0], 52u);
  EXPECT_EQ(view.status_counts[3], 1u);
  EXPECT_EQ(view.status_counts[4], 7u);
  EXPECT_EQ(view.rows.size(), 53u);
  // Page 2 holds the last three of the 53 shown rows.
  state.page = 1;
  // Flat would give no groups, and the sum below would be 0.
  state.group_mode = ClashGroupMode::ByCategoryPair;
  // Only the page and the grouping changed since the last refresh, so the two earlier steps can be
  // left out.
  refresh_clash_page(view, state, model);
  std::size_t grouped = 0;
  for (const ClashListGroup& group : view.groups) grouped += group.rows.size();
  EXPECT_EQ(grouped, 3u);
}

}  // namespace
}  // namespace dorvek
