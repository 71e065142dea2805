/*
 * Keeps a model's review issues attached to the right content when the model is saved. Before a
 * save, lock_for_save opens the history if there is one and takes its lock. After it,
 * update_review_after_save either moves the issues to the new revision under that lock, carries an
 * untitled document's history over to the saved path, or drops the store. History changes go
 * through the mutation protocol, which works on a copy freshly read from disk.
 */
#include "src/review_issues/review_saves.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "src/model/model.hpp"
#include "src/review_issues/issue_lifecycle.hpp"
#include "src/review_issues/review_mutation.hpp"

namespace dorvek {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMissingPath = "Missing saved model path.";
constexpr std::string_view kUntitledPrefix = "unsaved-";

// Whether the anchor still names what it named in the saved model: a linked
// element always (it lives in another model); elements and listed area
// elements only when they are saved (positive ids) and still there, an
// element context also with the IFC class it was captured with.
bool anchor_resolves(const Anchor& anchor, const Model& model) {
  if (const auto* area = std::get_if<AreaAnchor>(&anchor)) {
    // An area without listed elements resolves too, since all_of is true for an empty list. An id
    // such as -8 fails before the model is asked.
    return std::ranges::all_of(
        area->element_ids, [&](std::int64_t id) { return id > 0 && model.element(id) != nullptr; });
  }
  if (const auto* elements = std::get_if<ElementsAnchor>(&anchor)) {
    return std::ranges::all_of(elements->elements, [&](const ElementContext& context) {
      if (context.id <= 0) return false;
      const Element* element = model.element(context.id);
      return element && element->ifc == context.ifc;
    });
  }
  return true;
}

}  // namespace

std::expected<ReviewStore, std::string> ReviewStore::open_for_document(const Model& model) {
  std::optional<std::string> normal;
  if (model.path) {
    auto made = normalize_review_path(*model.path);
    if (!made) return std::unexpected(std::move(made.error()));
    normal = std::move(*made);
  }
  auto scope = build_review_source(model, normal);
  if (!scope) return std::unexpected(std::move(scope.error()));
  // A model without a path opens its store by the document token alone.
  auto store = ReviewStore::open(normal ? std::optional<fs::path>(*normal) : std::nullopt,
                                 scope->document_token);
  if (!store) return std::unexpected(std::move(store.error()));
  store->source_id = scope->source_id;
  const std::string stamped = stamp_review_source_id(model);
  const auto carries_stamp = [&](const Database& db) {
    return std::ranges::any_of(db.issues,
                               [&](const Issue& issue) { return issue.source_id == stamped; });
  };
  // Looking at the loaded copy first spares the lock and a rewrite of the file when no issue
  // carries the stamped id. The change itself then runs over the fresh copy.
  if (stamped != store->source_id && carries_stamp(store->database)) {
    auto moved =
        mutate_review_history(*store, [&](Database& db) -> std::expected<void, std::string> {
          for (Issue& issue : db.issues)
            if (issue.source_id == stamped) issue.source_id = store->source_id;
          return {};
        });
    if (!moved) return std::unexpected(std::move(moved.error()));
  }
  return store;
}

// Has three outcomes: an error, a held lock, or an empty optional when there is no history to
// guard. The slot may be filled on the way, so that the store that was locked is the one used
// after the save.
std::expected<std::optional<ReviewSaveLock>, std::string> ReviewStore::lock_for_save(
    std::optional<ReviewStore>& slot, const Model& model) {
  if (!slot && model.path) {
    auto normal = normalize_review_path(*model.path);
    if (!normal) return std::unexpected(std::move(normal.error()));
    auto dir = review_data_dir();
    if (!dir) return std::unexpected(std::move(dir.error()));
    std::error_code ec;
    const bool exists = fs::exists(*dir / (review_file_key(*normal) + ".json"), ec);
    // A failed lookup stops here; taking it for "no history" would let the save go on without the
    // lock.
    if (ec) return std::unexpected(ec.message());
    if (!exists) return std::optional<ReviewSaveLock>();
    auto store = open_for_document(model);
    if (!store) return std::unexpected(std::move(store.error()));
    slot = std::move(*store);
  }
  if (!slot) return std::optional<ReviewSaveLock>();
  auto held = slot->lock();
  if (!held) return std::unexpected(std::move(held.error()));
  return std::optional<ReviewSaveLock>(std::move(*held));
}

// The caller must already hold the history's lock, as this uses the variant that does not take it.
// Issues of other sources stay untouched. A requeued issue loses its protected claim when the
// mutation prunes the claims before writing.
std::expected<void, std::string> ReviewStore::rebase_issue_sources(
    const std::string& old_source_id, const Model& model, const std::string& new_source_id) {
  return mutate_review_history_locked(*this, [&](Database& db) -> std::expected<void, std::string> {
    for (Issue& issue : db.issues) {
      if (issue.source_id != old_source_id) continue;
      // The claim was made on content that is gone: whoever takes the issue
      // again works on the saved model.
      if (issue.status == IssueStatus::Processing)
        if (auto moved = set_issue_status(issue, IssueStatus::Queued, std::nullopt); !moved)
          return std::unexpected(std::move(moved.error()));
      // An issue whose anchor no longer resolves keeps the old source id, so it is not presented
      // as belonging to the saved content. It has still been requeued above if it was processing.
      if (anchor_resolves(issue.anchor, model)) issue.source_id = new_source_id;
    }
    return {};
  });
}

std::expected<void, std::string> ReviewStore::record_saved_revision(
    const Model& model, const std::string& revision_digest, ReviewSaveLock lock) {
  const ReviewSaveLock held = std::move(lock);  // released on every way out
  if (!model.path) return std::unexpected(std::string(kMissingPath));
  auto normal = normalize_review_path(*model.path);
  if (!normal) return std::unexpected(std::move(normal.error()));
  auto scope = build_review_source(model, *normal);
  if (!scope) return std::unexpected(std::move(scope.error()));
  std::error_code ec;
  // Equal paths settle it without touching the disk; otherwise equivalent also accepts two names
  // of one file. If that lookup fails it gives false, and the save is refused.
  const bool same_file = held.review_file() == path || fs::equivalent(held.review_file(), path, ec);
  if (review_file_key(*normal) != model_id() || scope->document_token != document_token ||
      !same_file)
    return std::unexpected(std::string("The review document changed before its save completed."));
  // The content is the one already recorded, so neither the issues nor their claims need to
  // change.
  if (revision_digest == source_id) return {};
  if (auto moved = rebase_issue_sources(source_id, model, revision_digest); !moved)
    return std::unexpected(std::move(moved.error()));
  if (auto known = build_review_source(model, *normal, revision_digest); !known)
    return std::unexpected(std::move(known.error()));
  // Set last: rebase_issue_sources receives this member by reference as the old id, so changing it
  // earlier would make it look for the new id. A failure above also leaves the store with its
  // former source.
  source_id = revision_digest;
  return {};
}

std::expected<void, std::string> register_saved_revision(const Model& model,
                                                         const std::string& revision_digest) {
  if (!model.path) return std::unexpected(std::string(kMissingPath));
  auto normal = normalize_review_path(*model.path);
  if (!normal) return std::unexpected(std::move(normal.error()));
  // The returned scope is not needed here; the call is made with the digest, and just its failure
  // is passed on.
  auto scope = build_review_source(model, *normal, revision_digest);
  if (!scope) return std::unexpected(std::move(scope.error()));
  return {};
}

std::expected<ReviewStore, std::string> ReviewStore::adopt_unsaved_history(
    const Model& model) const {
  const std::string& untitled_key = model_id();
  // Something must follow the prefix: "unsaved-" alone is refused, "unsaved-7" is accepted. The
  // model must have a path by now, as the history moves to it.
  if (untitled_key.size() <= kUntitledPrefix.size() || !untitled_key.starts_with(kUntitledPrefix) ||
      !model.path)
    return std::unexpected(std::string("Expected the first save of an untitled document."));
  auto saved = open_for_document(model);
  if (!saved) return std::unexpected(std::move(saved.error()));
  if (saved->document_token != document_token)
    return std::unexpected(
        std::string("The active document changed before its reviews could be saved."));

  auto untitled_lock = lock();
  if (!untitled_lock) return std::unexpected(std::move(untitled_lock.error()));
  // Read again under the lock, since another process may have added issues after this store was
  // loaded.
  auto untitled = load_review_history(path, untitled_key);
  if (!untitled) return std::unexpected(std::move(untitled.error()));
  // Nothing to move, so the saved store is returned without marking it as having adopted anything.
  if (untitled->issues.empty()) return saved;

  auto saved_lock = saved->lock();
  if (!saved_lock) return std::unexpected(std::move(saved_lock.error()));
  auto moved =
      mutate_review_history_locked(*saved, [&](Database& db) -> std::expected<void, std::string> {
        if (db.adopted_from == untitled_key) return {};  // moved before: written back as it is
        // A next_id above 1 shows that numbers were already given out, even if the list is empty
        // now. Merging could make ids collide, so both conditions must hold.
        if (!db.issues.empty() || db.next_id != 1)
          return std::unexpected(std::string("The saved path already has review history."));
        db.adopted_from = untitled_key;
        // The issues keep their ids, so the counter has to come along: with issues 1 and 2 and
        // next_id 3, leaving it at 1 would make the history invalid.
        db.next_id = untitled->next_id;
        // Works on copies, and the claims are not carried over. A processing issue therefore goes
        // back to the queue, where it can be taken again.
        for (Issue issue : untitled->issues) {
          if (issue.status == IssueStatus::Processing)
            if (auto back = set_issue_status(issue, IssueStatus::Queued, std::nullopt); !back)
              return std::unexpected(std::move(back.error()));
          issue.source_id = saved->source_id;
          db.issues.push_back(std::move(issue));
        }
        return {};
      });
  if (!moved) return std::unexpected(std::move(moved.error()));
  return saved;
}

std::expected<void, std::string> update_review_after_save(std::optional<ReviewStore>& slot,
                                                          const Model& model, SavedInto into,
                                                          std::optional<ReviewSaveLock> lock,
                                                          const std::string& revision_digest) {
  if (into == SavedInto::OwnFile) {
    // No store means there are no issues to move, but the revision is still registered.
    if (!slot) return register_saved_revision(model, revision_digest);
    if (!lock) return std::unexpected(std::string("Review save lock unavailable."));
    return slot->record_saved_revision(model, revision_digest, std::move(*lock));
  }
  // Released before the adoption below, which takes the untitled history's lock itself.
  lock.reset();
  if (auto registered = register_saved_revision(model, revision_digest); !registered) {
    slot.reset();
    return registered;
  }
  // A history never follows a save under another name.
  if (into == SavedInto::OtherFile || !slot) {
    slot.reset();
    return {};
  }
  auto adopted = slot->adopt_unsaved_history(model);
  if (!adopted) {
    // On failure the slot is emptied, so the untitled store is not used further for a document
    // that now has a path.
    slot.reset();
    return std::unexpected(std::move(adopted.error()));
  }
  slot = std::move(*adopted);
  return {};
}

}  // namespace dorvek
