#pragma once

// The editor's native save as the MCP save tool takes it, and the review
// history's lock a save into the model's own file holds, as Ctrl+S does.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "src/mcp/model_tools/file_tools.hpp"
#include "src/model/save/unwritable_edits.hpp"
#include "src/review_issues/review_saves.hpp"
#include "src/review_issues/review_store.hpp"

namespace dorvek::mcp {

// `save_native` of the model (its read-back included), with `also_unwritable`
// (changes the caller holds beside the model that no save writes yet) added
// to what the save itself could not write, so that the tool refuses them.
NativeSaver model_native_saver(UnwritableEdits also_unwritable = {});

// Before a save writes `destination`: when it is the model's own file, its
// review history's lock, taken through `store` (opened into it when none is
// open and a history exists); none otherwise or when there is no history.
// An error when another process holds the history.
std::expected<std::optional<ReviewSaveLock>, std::string> review_lock_for_save(
    const Model& model, const std::filesystem::path& destination,
    std::optional<ReviewStore>& store);

// `saver` that also leaves the digest of the bytes it hands over in
// `digest`, taken where the bytes are, for the review history's after-save
// step.
NativeSaver digesting_saver(NativeSaver saver, std::shared_ptr<std::string> digest);

// Where a save into `destination` puts the model, for the review history:
// its own file, another one, or the first file of an untitled document.
SavedInto review_save_target(const Model& model, const std::filesystem::path& destination);

}  // namespace dorvek::mcp
