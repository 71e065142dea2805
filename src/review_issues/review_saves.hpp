#pragma once

// The review history around a save of the model. A save into the model's
// own file runs, in this order:
//   ReviewStore::lock_for_save          before the file is written;
//   ReviewStore::record_saved_revision  afterwards, when a store is open
//                                       (else register_saved_revision).
// A save under a new path, or the first save of an untitled document, runs
// register_saved_revision and then, for an untitled document with a store,
// ReviewStore::adopt_unsaved_history; after a save under another name the
// store is dropped and the new path's history opens on next use.

#include <expected>
#include <optional>
#include <string>

#include "src/review_issues/review_source.hpp"
#include "src/review_issues/review_store.hpp"

namespace dorvek {

// After a save while no store is open, or under a new path: the saved path's
// source becomes the digest of the bytes written, so the issues created
// there from now on carry it. "Missing saved model path." without a path.
std::expected<void, std::string> register_saved_revision(const Model& model,
                                                         const std::string& revision_digest);

// Where a save wrote the model, as the review history sees it.
enum class SavedInto {
  OwnFile,    // the path the document already had
  OtherFile,  // a save under another name
  FirstFile,  // the first save of an untitled document
};

// Every save's after-step, the window's and the agents' alike: records the
// revision into the open store (with the lock taken before the write),
// registers it when none is open, drops the store after a save under
// another name, and adopts an untitled history at the first save (a refused
// adoption drops the store: the saved path's own history opens on next
// use). The text is what to report; the model file is written either way.
std::expected<void, std::string> update_review_after_save(std::optional<ReviewStore>& slot,
                                                          const Model& model, SavedInto into,
                                                          std::optional<ReviewSaveLock> lock,
                                                          const std::string& revision_digest);

}  // namespace dorvek
