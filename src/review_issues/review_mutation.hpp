#pragma once

// The one way the review history changes: take the lock over its file, read
// it afresh from disk, change that copy, drop claims that no longer hold,
// write it through a temporary file and only then replace the store's copy.
// A change another editor process wrote in between is therefore kept, and a
// refused change writes nothing.

#include <expected>
#include <string>
#include <utility>

#include "src/review_issues/review_store.hpp"

namespace dorvek {

// Claims live only while their issue is processing at the claimed version;
// `schema_version` follows whether any is left.
void prune_review_claims(Database& database);

// The protocol without taking the lock: the caller holds it (a save holds
// it from before the model file is written until its revision is recorded).
// `change` works on the fresh copy and returns what the operation answers.
template <class Change>
auto mutate_review_history_locked(ReviewStore& store, Change&& change)
    -> decltype(change(std::declval<Database&>())) {
  auto fresh = load_review_history(store.path, store.database.model_id);
  if (!fresh) return std::unexpected(std::move(fresh.error()));
  auto answer = change(*fresh);
  if (!answer) return answer;
  prune_review_claims(*fresh);
  if (auto written = save_review_history(store.path, *fresh); !written)
    return std::unexpected(std::move(written.error()));
  store.database = std::move(*fresh);
  return answer;
}

template <class Change>
auto mutate_review_history(ReviewStore& store, Change&& change)
    -> decltype(change(std::declval<Database&>())) {
  auto held = store.lock();
  if (!held) return std::unexpected(std::move(held.error()));
  return mutate_review_history_locked(store, std::forward<Change>(change));
}

}  // namespace dorvek
