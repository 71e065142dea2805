#pragma once

// The review store of the open document: where its review history lives
// (one file per model key in the review directory), the identity an agent
// must name before it changes the model on the document's behalf (model key
// and document token), and the last copy of the history read from disk.
// The issue life cycle writes through it (issue_lifecycle.hpp).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "src/review_issues/review_history.hpp"

namespace dorvek {

struct Model;

// DORVEK_REVIEW_DIR when set and not empty (used as it is), else the
// per-user data folder's "reviews"; "Cannot locate the review data
// directory." when there is neither.
std::expected<std::filesystem::path, std::string> review_data_dir();

// 64 lower-case hex digits: SHA-256 of "DORVEK review path v1", a zero byte
// and the normalised path's UTF-8 bytes.
std::string review_file_key(std::string_view normalised_path);

// The absolute path with "." and ".." resolved and links followed as far as
// the path exists, so every spelling of one file names one history.
std::expected<std::string, std::string> normalize_review_path(const std::filesystem::path& path);

// "<pid>-<ns since 1970>-<sequence>": one open document in this process.
std::string new_document_token();

// Held while the model file is written again under its path, so that no
// other editor process changes the history meanwhile; released when it goes
// out of scope (its lock file is closed; the file stays).
class ReviewSaveLock {
 public:
  ReviewSaveLock(std::filesystem::path review_file, int fd)
      : path_(std::move(review_file)), fd_(fd) {}
  ReviewSaveLock(ReviewSaveLock&& other) noexcept;
  ReviewSaveLock& operator=(ReviewSaveLock&& other) noexcept;
  ReviewSaveLock(const ReviewSaveLock&) = delete;
  ~ReviewSaveLock();
  const std::filesystem::path& review_file() const { return path_; }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

struct ReviewStore {
  std::filesystem::path path;  // <review dir>/<model key>.json
  std::string document_token;
  // The content the open document's issues are drawn against (set by the
  // window: a digest of the model's file); queueing, claiming and applying
  // ask an issue to carry it.
  std::string source_id;
  Database database;

  const std::string& model_id() const { return database.model_id; }

  // The store of a document with that file (none: untitled, keyed by
  // "unsaved-" and its token); a missing review file is an empty history.
  static std::expected<ReviewStore, std::string> open(
      const std::optional<std::filesystem::path>& document_path, std::string document_token);
  // Reads the history afresh; on failure the old copy stays.
  std::expected<void, std::string> reload();

  // The lock over the review file's lock file (its path with the extension
  // "lock"), created with its folder when missing. "Review history is busy:
  // lock acquisition failed because the operation would block" while
  // another process holds it.
  std::expected<ReviewSaveLock, std::string> lock() const;

  // ---- Across saves (review_saves.cpp). Issues follow the content they
  // were drawn on, the store follows the model's path.

  // The store of the open document: filed under its path (or untitled), with
  // the document's token and source id. Issues a history holds in the form
  // earlier versions stored for this very file are moved to the digest
  // once, under the lock, so they stay queueable.
  static std::expected<ReviewStore, std::string> open_for_document(const Model& model);

  // Before the model is written again under its own path: opens that path's
  // history into `slot` when none is open and one exists, then takes the open
  // store's lock. No lock when there is no history.
  static std::expected<std::optional<ReviewSaveLock>, std::string> lock_for_save(
      std::optional<ReviewStore>& slot, const Model& model);

  // After the model was written under the store's own path with bytes whose
  // digest is `revision_digest`: the issues of the old source follow the
  // new one where their anchors still resolve in `model` (processing ones
  // go back to queued), and the document's source becomes the digest. The
  // lock is released when this returns.
  std::expected<void, std::string> record_saved_revision(const Model& model,
                                                         const std::string& revision_digest,
                                                         ReviewSaveLock lock);

  // Moves the issues of `old_source_id` to `new_source_id` as above, under a
  // lock the caller holds.
  std::expected<void, std::string> rebase_issue_sources(const std::string& old_source_id,
                                                        const Model& model,
                                                        const std::string& new_source_id);

  // The first save of an untitled document: its history moves under the new
  // path (marked `adopted_from`, ids going on from its `next_id`) and the
  // saved path's store is returned. The untitled file stays as it was.
  std::expected<ReviewStore, std::string> adopt_unsaved_history(const Model& model) const;
};

}  // namespace dorvek
