#pragma once

// The one road from the bytes of a Revit file to its model that goes past
// the snapshot cache (src/model/snapshot/cache_file.hpp). Sources below the
// threshold are decoded directly. Larger ones are keyed; a valid entry
// restores the model (progress 11, then 99) with `from_cache` set, anything
// else decodes the file and stores a new entry for the next open. Cache
// trouble never reaches the user: only the decode's own error does.
//
// Models that read with problems or damaged frames are not stored: the
// problems are shown on every open, and the damage keeps a model read-only,
// neither of which a snapshot could carry over.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/model/model.hpp"
#include "src/model/snapshot/cache_file.hpp"

namespace dorvek {

struct ModelCacheOptions {
  std::uint64_t min_source_bytes = snapshot::kCachedSourceMinBytes;
  // None: the user's own cache file, or no cache when there is none.
  std::optional<std::filesystem::path> path;
};

using CachedOpen = std::expected<std::pair<Model, ReadStats>, std::string>;

// Stores `model` (built from its source, with `stats`) under `key`: derives
// its plan edges first (the model keeps them), then writes the model state,
// the engine state and the edges. False when nothing was stored: a model
// with read problems or damaged frames, one past the size limit, a failed
// write (the old entry is then kept). Each part is written into the file as
// it is made, and a body that passes `body_limit` (at most the stored
// format's 512 MiB) is given up at the part that passes it.
bool store_model_snapshot(const std::filesystem::path& path, const snapshot::CacheKey& key,
                          Model& model, const ReadStats& stats,
                          std::uint64_t body_limit = snapshot::kCacheMaxBodyBytes);

// A stop request ends hashing and decoding with the cancelled text.
CachedOpen open_model_cached(std::vector<std::uint8_t> source, std::string_view name,
                             const ModelCacheOptions& options = {}, std::stop_token stop = {});
// The same for a file read on demand: a source below the threshold (or
// without a cache) is decoded as it is read, holding no copy of the file;
// a larger one is keyed by all its bytes and so is read whole first.
CachedOpen open_model_cached(quelmar::SharedBytes source, std::string_view name,
                             const ModelCacheOptions& options = {}, std::stop_token stop = {});

}  // namespace dorvek
