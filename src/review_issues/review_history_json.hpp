/*
 * Describes how issues, claims and whole histories map to JSON members, as constexpr records that
 * the JSON core finds by their tag type. The order of the fields is the order in which members are
 * written. Optional parts are left out when they hold nothing and take their default when a text
 * lacks them.
 */
#pragma once

// The JSON forms of the review history's records (review_history.hpp), for the
// units that read or write them.

#include <cstdint>
#include <map>

#include "src/json/document.hpp"
#include "src/review_issues/anchor_json.hpp"
#include "src/review_issues/review_history.hpp"

namespace dorvek {

constexpr auto json_record(json::Tag<Issue>) {
  using json::field;
  using I = Issue;
  return json::record(
      "Issue", field("id", &I::id), field("version", &I::version), field("status", &I::status),
      field("text", &I::text), field("source", &I::source), field("anchor", &I::anchor),
      field("view", &I::view), field("source_id", &I::source_id),
      field("document_token", &I::document_token),
      field("claim_document_token", &I::claim_document_token).or_default().omit_if_absent(),
      field("model_revision", &I::model_revision), field("created_ms", &I::created_ms),
      field("updated_ms", &I::updated_ms), field("result", &I::result));
}

constexpr auto json_record(json::Tag<ProtectedClaim>) {
  using json::field;
  return json::record("ProtectedClaim", field("version", &ProtectedClaim::version),
                      field("digest", &ProtectedClaim::digest));
}

namespace detail {
inline bool no_claims(const std::map<std::uint64_t, ProtectedClaim>& claims) {
  return claims.empty();
}
}  // namespace detail

// A history without claims or an adopted source is written without those two members, and
// or_default lets such a text read back. Omitting a member without or_default would break that
// round trip.
constexpr auto json_record(json::Tag<Database>) {
  using json::field;
  using D = Database;
  return json::record(
      "Database", field("schema_version", &D::schema_version), field("model_id", &D::model_id),
      field("adopted_from", &D::adopted_from).or_default().omit_if_absent(),
      field("next_id", &D::next_id), field("issues", &D::issues),
      field("protected_claims", &D::protected_claims).or_default().omit_if(&detail::no_claims));
}

}  // namespace dorvek
