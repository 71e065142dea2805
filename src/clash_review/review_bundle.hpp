#pragma once

// Clash reviews as JSON: one ReviewBundle per model in the per-user data
// folder, written again whenever reviews change, and the same document as the
// exchange file colleagues save and load. Every field of every record is
// required (null included is refused); the writer writes them all, in field
// order, indented by two spaces, with the entries sorted by (a, b).
//
// Times are texts as the clash window writes them ("07.03 14:05", no year);
// the reader takes any string.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/files/store_load.hpp"
#include "src/json/carried_enums.hpp"
#include "src/json/error.hpp"

namespace dorvek {

// ClashKind ("hard", "inside", "clearance", "duplicate") and ClashStatus
// ("New", "Active", "Reviewed", "Approved", "Resolved") come with the JSON core.

struct ClashComment {
  std::string source_file;  // the model name under which the comment was written
  std::string author;
  bool done = false;  // the review's done flag when the comment was added
  std::string text;
  std::string at;

  friend bool operator==(const ClashComment&, const ClashComment&) = default;
};

struct ClashReviewRecord {
  ClashStatus status = ClashStatus::New;
  bool done = false;
  std::string done_by;  // empty until done
  std::string done_at;  // empty until done
  std::vector<ClashComment> comments;

  friend bool operator==(const ClashReviewRecord&, const ClashReviewRecord&) = default;
};

struct ReviewBundleEntry {
  std::int64_t a = 0;  // element ids of the pair; the clash window puts the smaller first
  std::int64_t b = 0;
  ClashKind kind = ClashKind::Hard;
  ClashReviewRecord record;

  friend bool operator==(const ReviewBundleEntry&, const ReviewBundleEntry&) = default;
};

struct ReviewBundle {
  std::string model_name;
  std::string author;
  std::vector<ReviewBundleEntry> entries;

  friend bool operator==(const ReviewBundle&, const ReviewBundle&) = default;
};

// The model's review file, from its text.
json::JsonResult<ReviewBundle> parse_clash_review_bundle(std::string_view text);

// An imported exchange file, from its bytes: the bundle, or the reader's
// message with its position (for "Некорректный JSON отчёта коллизий: {0}").
std::expected<ReviewBundle, std::string> parse_clash_report_json(
    std::span<const std::uint8_t> bytes);

// The stored text, entries sorted by a and then b (stable otherwise).
std::string write_clash_review_bundle_json(const ReviewBundle& bundle);

// The model's review file at `path`. A missing file gives an empty bundle; a
// file that does not read gives one too, but is first moved aside and
// reported in `damaged`, so the next save cannot write over the reviews.
StoreLoad<ReviewBundle> load_clash_reviews(const std::filesystem::path& path);

// Writes the review file through the safe writer, creating its folder.
std::expected<void, std::string> save_clash_reviews(const std::filesystem::path& path,
                                                    const ReviewBundle& bundle);

}  // namespace dorvek
