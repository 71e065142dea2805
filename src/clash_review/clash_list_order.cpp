/*
 * Narrows the clash rows to those the filter lets through and sorts them by two keys. Both steps
 * look up a row's review under the key made from its hit, and neither changes the model or the
 * reviews. Filtering keeps the given order, so the two steps do not depend on each other. One
 * comparison function serves both sort keys, and the clash number settles what they leave equal.
 */
#include "src/clash_review/clash_list_order.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "src/clash_review/clash_element_context.hpp"
#include "src/i18n/unicode_text.hpp"

namespace dorvek {
namespace {

// Lower-cases the whole text, then cuts it at Unicode white space. A blank text gives no words,
// and then the search hides nothing.
std::vector<std::string> search_words(std::string_view text) {
  const std::string lower = to_lower_unicode(text);
  std::vector<std::string> words;
  std::string word;
  for (std::size_t pos = 0; pos < lower.size();) {
    std::size_t next = pos;
    const auto c = decode_utf8(lower, next);
    if (!c) {
      // A byte that does not decode stays in the word as it is; stepping by one byte guarantees
      // that the loop moves on.
      word += lower[pos++];
      continue;
    }
    if (is_unicode_whitespace(*c)) {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it is cleared before the next word.
      word.clear();
    } else {
      word.append(lower, pos, next - pos);
    }
    pos = next;
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// A clearance clash is measured by its gap, every other kind by its depth; feet become
// millimetres, 0.5 to 152.4.
double depth_or_gap_mm(const quelmar::ClashHit& hit) {
  const auto& f = hit.fields;
  return (f.kind == quelmar::ClashKind::Clearance ? f.distance : f.depth) * 304.8;
}

// Byte order of UTF-8 is code point order, not the alphabet: "Ё" sorts before "А".
std::weak_ordering bytes_order(const std::string& a, const std::string& b) {
  const int c = a.compare(b);
  return c < 0   ? std::weak_ordering::less
         : c > 0 ? std::weak_ordering::greater
                 : std::weak_ordering::equivalent;
}

}  // namespace

std::vector<ClashListRow> filter_clash_rows(const Model& model, const ClashReviewMap& reviews,
                                            std::vector<ClashListRow> rows,
                                            const ClashListFilter& filter) {
  const std::vector<std::string> words = search_words(filter.search_text);
  std::erase_if(rows, [&](const ClashListRow& row) {
    const ClashReviewRecord* record = find_clash_review(reviews, clash_key_of(row));
    const ClashStatus status = record ? record->status : ClashStatus::New;
    if (record && record->done && !filter.show_done) return true;
    // The status value is the index into the five toggles, so a new status needs a longer array.
    if (!filter.status_visible[static_cast<std::size_t>(status)]) return true;
    if (filter.kind_filter && *filter.kind_filter != review_kind(row.hit.fields.kind)) return true;
    if (filter.status_filter && *filter.status_filter != status) return true;
    for (const std::string& word : words) {
      if (!clash_row_matches_word(model, reviews, row, word)) return true;
    }
    return false;
  });
  return rows;
}

std::weak_ordering compare_clash_rows(const Model& model, const ClashReviewMap& reviews,
                                      ClashSortKey key, const ClashListRow& a,
                                      const ClashListRow& b) {
  // The return type is a plain value, so the category is copied and outlives the info it was taken
  // from.
  auto info = [&](const ClashListRow& row, bool first) {
    const std::int64_t id = first ? row.hit.a : row.hit.b;
    const auto& report = first ? row.report_a : row.report_b;
    return clash_element_info(model, id, report ? &*report : nullptr).category;
  };
  switch (key) {
    case ClashSortKey::ElementA: return a.hit.a <=> b.hit.a;
    case ClashSortKey::ElementB: return a.hit.b <=> b.hit.b;
    case ClashSortKey::Status:
      return clash_status_of(reviews, clash_key_of(a)) <=>
             clash_status_of(reviews, clash_key_of(b));
    case ClashSortKey::DepthOrGap:
      // The built-in comparison of doubles is only partial and does not convert to a weak
      // ordering; the total order also gives a NaN a fixed place, which sorting needs.
      return std::strong_order(depth_or_gap_mm(a.hit), depth_or_gap_mm(b.hit));
    case ClashSortKey::CategoryA: return bytes_order(info(a, true), info(b, true));
    case ClashSortKey::CategoryB: return bytes_order(info(a, false), info(b, false));
    case ClashSortKey::Level:
      // Labels are compared as text, so "Этаж 10" comes before "Этаж 2".
      return bytes_order(level_label_at_elevation(model, a.hit.fields.point[2]),
                         level_label_at_elevation(model, b.hit.fields.point[2]));
  }
  return std::weak_ordering::equivalent;
}

void sort_clash_rows(const Model& model, const ClashReviewMap& reviews,
                     std::vector<ClashListRow>& rows, ClashSortKey first, ClashSortKey second,
                     bool ascending) {
  std::ranges::stable_sort(rows, [&](const ClashListRow& a, const ClashListRow& b) {
    std::weak_ordering order = compare_clash_rows(model, reviews, first, a, b);
    if (order == 0) order = compare_clash_rows(model, reviews, second, a, b);
    if (order == 0) order = a.number <=> b.number;
    // Descending tests for "greater" and does not negate "less", so equal rows never count as
    // before each other, as the sort requires. With equal keys, number 5 then precedes number 3.
    return ascending ? order < 0 : order > 0;
  });
}

}  // namespace dorvek
