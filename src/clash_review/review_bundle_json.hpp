/*
 * Ties each review record to a list of JSON fields, which the JSON core picks by the json::Tag
 * type. The records nest: a bundle holds entries, an entry a review record, and that its comments.
 * Field order is part of the format, since it sets the written order and the positions in the
 * array form.
 */
#pragma once

// The JSON forms of the clash review bundle's records (review_bundle.hpp), for
// the units that read or write them.

#include "src/clash_review/review_bundle.hpp"
#include "src/json/document.hpp"

namespace dorvek {

constexpr auto json_record(json::Tag<ClashComment>) {
  using json::field;
  using C = ClashComment;
  return json::record("ClashComment", field("source_file", &C::source_file),
                      field("author", &C::author), field("done", &C::done), field("text", &C::text),
                      field("at", &C::at));
}

constexpr auto json_record(json::Tag<ClashReviewRecord>) {
  using json::field;
  using R = ClashReviewRecord;
  return json::record("ClashReviewRecord", field("status", &R::status), field("done", &R::done),
                      field("done_by", &R::done_by), field("done_at", &R::done_at),
                      field("comments", &R::comments));
}

// The name and field count reach users in messages such as "expected struct ReviewBundleEntry with
// 4 elements".
constexpr auto json_record(json::Tag<ReviewBundleEntry>) {
  using json::field;
  using E = ReviewBundleEntry;
  return json::record("ReviewBundleEntry", field("a", &E::a), field("b", &E::b),
                      field("kind", &E::kind), field("record", &E::record));
}

constexpr auto json_record(json::Tag<ReviewBundle>) {
  using json::field;
  using B = ReviewBundle;
  return json::record("ReviewBundle", field("model_name", &B::model_name),
                      field("author", &B::author), field("entries", &B::entries));
}

}  // namespace dorvek
