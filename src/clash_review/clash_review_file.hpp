#pragma once

// The review map of one model on disk and in exchange files.
//
// The model's reviews live in "clashes/<16 hex>.json" under the per-user
// data folder; the 16 hex digits are the start of the SHA-256 of the model's
// name, followed, only when the model has a path, by "|" and the path as
// UTF-8 (invalid bytes as U+FFFD). The file is a review bundle
// (review_bundle.hpp); exported bundles have the same form, and importing
// one merges it into the map without ever removing anything.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/clash_review/clash_key.hpp"

namespace dorvek {

// "<16 lower-case hex>.json" of a model name and optional file path.
std::string clash_review_file_name(std::string_view model_name,
                                   const std::optional<std::filesystem::path>& model_path);

// The review file of a model in the per-user data folder; touches no disk.
std::filesystem::path clash_review_path(std::string_view model_name,
                                        const std::optional<std::filesystem::path>& model_path);

// Inserts every entry under its key, in order; a later entry of a key
// replaces the earlier record.
void index_clash_reviews(std::vector<ReviewBundleEntry> entries, ClashReviewMap& reviews);

// Every map entry as a bundle entry (a = lo, b = hi), sorted by a then b
// (stable), under the current author.
ReviewBundle build_review_bundle(std::string_view model_name, const ClashReviewMap& reviews);

// Merges an exchange bundle into the map and gives the number of its
// entries. Per key: a local New takes the imported status; an imported done
// mark fills a local record that is not done (a local mark is never
// touched); imported comments are appended unless an equal one is there,
// those without a source getting the bundle's model name or else
// `fallback_source`. Text that is not a bundle (a byte-order mark included)
// gives "Некорректный JSON отчёта коллизий: …" and leaves the map as it was.
std::expected<std::size_t, std::string> import_clash_review_json(
    ClashReviewMap& reviews, std::span<const std::uint8_t> bytes, std::string_view fallback_source);

// The map of a review file. A missing file gives an empty map; a file that
// does not read gives one too, is moved aside first and named in `damaged`.
struct ClashReviewLoad {
  ClashReviewMap reviews;
  std::optional<std::string> damaged;  // what to tell the user, when set aside
};
ClashReviewLoad load_clash_review_map(const std::filesystem::path& path);

// Writes the map as the review file (its folder created). A failure is
// returned for the status line; the map is the caller's and stays as it is.
std::expected<void, std::string> save_clash_review_map(const std::filesystem::path& path,
                                                       std::string_view model_name,
                                                       const ClashReviewMap& reviews);

}  // namespace dorvek
