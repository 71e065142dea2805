/*
 * Builds the functions that turn a model into native file bytes, and the checks on a save's
 * destination. A saver reports edits it cannot write instead of giving bytes, and digesting_saver
 * wraps another saver to record a digest of complete results only.
 */
#include "src/mcp/headless/native_saver.hpp"

#include <utility>

#include "src/mcp/model_tools/path_checks.hpp"
#include "src/model/save/save_native.hpp"
#include "src/model/save/wall_join_hint.hpp"

namespace dorvek::mcp {

NativeSaver model_native_saver(UnwritableEdits also_unwritable) {
  return [also = std::move(also_unwritable)](
             const Model& model) -> std::expected<NativeSaveResult, std::string> {
    auto saved = save_native(model);
    if (!saved) return std::unexpected(std::move(saved.error()));
    NativeSaveResult result;
    // These entries belong to this save and can be moved; those in also are copied because the
    // saver may be called again.
    for (UnwritableEdit& edit : saved->unwritable)
      result.unwritten.emplace_back(std::move(edit.label), std::move(edit.reason));
    for (const UnwritableEdit& edit : also) result.unwritten.emplace_back(edit.label, edit.reason);
    // One unwritable edit is enough to withhold the bytes, so callers must look at unwritten
    // before using them.
    if (!result.unwritten.empty()) return result;
    // A model read from its file on demand with nothing to write is read
    // whole here; bytes of the save's own are taken without a copy.
    auto bytes = saved->bytes.take_or_copy();
    if (!bytes) return std::unexpected(bytes.error().display());
    result.bytes = std::move(*bytes);
    result.wall_join_notice = wall_join_hint(model);
    return result;
  };
}

std::expected<std::optional<ReviewSaveLock>, std::string> review_lock_for_save(
    const Model& model, const std::filesystem::path& destination,
    std::optional<ReviewStore>& store) {
  // For another destination, success with an empty optional means no lock was taken, which differs
  // from an error.
  if (!is_open_model_path(model, destination)) return std::optional<ReviewSaveLock>();
  return ReviewStore::lock_for_save(store, model);
}

NativeSaver digesting_saver(NativeSaver saver, std::shared_ptr<std::string> digest) {
  return [saver = std::move(saver), digest = std::move(digest)](
             const Model& model) -> std::expected<NativeSaveResult, std::string> {
    auto saved = saver(model);
    // After a failed or incomplete save the shared string keeps its earlier value.
    if (saved && saved->unwritten.empty()) *digest = revision_digest(saved->bytes);
    return saved;
  };
}

SavedInto review_save_target(const Model& model, const std::filesystem::path& destination) {
  if (!model.path) return SavedInto::FirstFile;
  return is_open_model_path(model, destination) ? SavedInto::OwnFile : SavedInto::OtherFile;
}

}  // namespace dorvek::mcp
