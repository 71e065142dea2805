/*
 * Keeps a clash list in three layers (source rows, shown rows, page groups) and rebuilds a layer
 * only when a 64-bit digest of its inputs differs from the stored one. Each layer's digest is
 * folded into the next, so a change in the source also reaches the shown rows and the page. The
 * refresh functions must therefore run in that order on one view, the first of them directly or
 * through ClashListViews. Equal digests are taken as equal inputs; nothing is compared field by
 * field.
 */
#include "src/app/clashes/clash_list_view.hpp"

#include <bit>
#include <string_view>

#include "src/app/clashes/clash_check.hpp"
#include "src/clash_review/clash_list_order.hpp"
#include "src/i18n/language.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

// A 64-bit running digest: each word mixed in through a multiply and a
// rotate, so that order and value both count.
struct Digest {
  std::uint64_t value = 0x9E3779B97F4A7C15ull;
  void add(std::uint64_t word) {
    value = std::rotl((value ^ word) * 0xFF51AFD7ED558CCDull, 29) + 0xC4CEB9FE1A85EC53ull;
  }
  // Goes by the bits: a NaN with the same bits counts as unchanged, while 0.0 and -0.0 count as
  // different.
  void add(double number) { add(std::bit_cast<std::uint64_t>(number)); }
  void add(std::string_view text) {
    // The length goes in first, so that "ab" then "c" differs from "a" then "bc". Ten bytes add
    // the length, a full word of eight and a last word of two.
    add(static_cast<std::uint64_t>(text.size()));
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      word = (word << 8) | static_cast<unsigned char>(text[i]);
      if (i % 8 == 7) {
        add(word);
        word = 0;
      }
    }
    add(word);
  }
  void add(const quelmar::ClashHit& hit) {
    add(static_cast<std::uint64_t>(hit.a));
    add(static_cast<std::uint64_t>(hit.b));
    add(static_cast<std::uint64_t>(hit.fields.kind));
    add(hit.fields.depth);
    add(hit.fields.distance);
    for (int k = 0; k < 3; ++k) {
      add(hit.fields.point[k]);
      add(hit.fields.zone_min[k]);
      add(hit.fields.zone_max[k]);
    }
  }
};

// What the reviews say that a list shows, independent of the map's order:
// each record's digest added up.
std::uint64_t reviews_digest(const ClashReviewMap& reviews) {
  std::uint64_t sum = reviews.size();
  for (const auto& [key, record] : reviews) {
    Digest d;
    d.add(static_cast<std::uint64_t>(key.lo));
    d.add(static_cast<std::uint64_t>(key.hi));
    d.add(static_cast<std::uint64_t>(key.kind));
    d.add(static_cast<std::uint64_t>(record.status));
    d.add(static_cast<std::uint64_t>(record.done));
    d.add(record.done_by);
    d.add(static_cast<std::uint64_t>(record.comments.size()));
    // The number of comments and the last text count; a change to an earlier text alone leaves the
    // digest as it was.
    if (!record.comments.empty()) d.add(record.comments.back().text);
    // Addition gives the same sum in whatever order the map is walked, and unsigned wrapping does
    // no harm. The key is part of each digest, so two records that swap their values still change
    // the sum.
    sum += d.value;
  }
  return sum;
}

std::uint64_t source_digest(const ClashReviewState& state, const Model& model) {
  Digest d;
  // Another model may come to the same address at the same revision: its
  // name and size tell it apart as well.
  d.add(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&model)));
  d.add(model.revision);
  d.add(model.name);
  d.add(static_cast<std::uint64_t>(model.elements.size()));
  d.add(static_cast<std::uint64_t>(current_language()));
  d.add(reviews_digest(state.reviews));
  if (const ImportedClashTest* test = shown_imported_test(state)) {
    // The leading 1 here and 2 below keep a test and a run with the same hits apart; with neither,
    // no hits are added.
    d.add(std::uint64_t{1});
    d.add(static_cast<std::uint64_t>(state.imported_test));
    d.add(test->name);
    d.add(static_cast<std::uint64_t>(test->results.size()));
    for (const ImportedClashResult& result : test->results) {
      d.add(result.hit);
      d.add(result.name);
      d.add(result.group);
    }
  } else if (state.last_run) {
    d.add(std::uint64_t{2});
    d.add(state.last_run->model_revision);
    d.add(state.last_run->run.pairs_checked);
    d.add(static_cast<std::uint64_t>(state.last_run->run.hits.size()));
    for (const quelmar::ClashHit& hit : state.last_run->run.hits) d.add(hit);
  }
  return d.value;
}

}  // namespace

// The reference leads into views_: the view just handed out survives one new source, but a second
// one is built over it.
ClashListView& ClashListViews::for_source(const ClashReviewState& state, const Model& model) {
  const std::uint64_t digest = source_digest(state, model);
  for (std::size_t i = 0; i < views_.size(); ++i) {
    if (views_[i].source_digest == digest) {
      last_ = i;
      return views_[i];
    }
  }
  // The view drawn less recently gives way.
  last_ = (last_ + 1) % views_.size();
  refresh_clash_source(views_[last_], state, model);
  return views_[last_];
}

void refresh_clash_source(ClashListView& view, const ClashReviewState& state, const Model& model) {
  const std::uint64_t digest = source_digest(state, model);
  if (view.source_digest == digest) return;
  view.source_rows = clash_source_rows(state);
  view.done = 0;
  view.status_counts = {};
  for (const ClashListRow& row : view.source_rows) {
    const ClashReviewRecord* record = find_clash_review(state.reviews, clash_key_of(row));
    if (record && record->done) ++view.done;
    // A row without a record counts as New, so the counts add up to the number of source rows.
    ++view.status_counts[static_cast<std::size_t>(record ? record->status : ClashStatus::New)];
  }
  view.source_digest = digest;
  view.shown_digest.reset();
  view.page_digest.reset();
}

void refresh_clash_shown(ClashListView& view, const ClashReviewState& state, const Model& model) {
  Digest d;
  d.add(view.source_digest.value_or(0));
  const ClashListFilter& filter = state.filter;
  for (const bool visible : filter.status_visible) d.add(static_cast<std::uint64_t>(visible));
  // 255 stands for no filter, so that clearing a filter differs from choosing the kind or status
  // numbered 0.
  d.add(filter.kind_filter ? static_cast<std::uint64_t>(*filter.kind_filter) : 255);
  d.add(filter.status_filter ? static_cast<std::uint64_t>(*filter.status_filter) : 255);
  d.add(static_cast<std::uint64_t>(filter.show_done));
  d.add(filter.search_text);
  d.add(static_cast<std::uint64_t>(state.sort_key_1));
  d.add(static_cast<std::uint64_t>(state.sort_key_2));
  d.add(static_cast<std::uint64_t>(state.sort_ascending));
  if (view.shown_digest == d.value) return;
  view.rows = filter_clash_rows(model, state.reviews, view.source_rows, filter);
  sort_clash_rows(model, state.reviews, view.rows, state.sort_key_1, state.sort_key_2,
                  state.sort_ascending);
  view.shown_digest = d.value;
  view.page_digest.reset();
}

void refresh_clash_page(ClashListView& view, const ClashReviewState& state, const Model& model) {
  Digest d;
  d.add(view.shown_digest.value_or(0));
  d.add(state.page);
  d.add(static_cast<std::uint64_t>(state.group_mode));
  // Set on every call, so it holds true only until the next one: a second call with nothing
  // changed turns it off again.
  view.page_rebuilt = view.page_digest != d.value;
  if (!view.page_rebuilt) return;
  view.groups = clash_page_groups(model, state.reviews, clash_page_rows(view.rows, state.page),
                                  state.group_mode);
  view.titles.clear();
  view.page_digest = d.value;
}

}  // namespace dorvek
