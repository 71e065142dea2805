#pragma once

// The review history of one model: its review issues (what to change, what
// it is attached to, the view it was seen in, where it stands), and the
// protected claims of issues an agent is processing. One indented JSON
// document per model, ending with a line feed.
//
// A history that reads may still be refused by valid_review_history: the
// claims, the schema version, the ids and the model must agree.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/json/carried_enums.hpp"
#include "src/json/document_file.hpp"
#include "src/json/value.hpp"
#include "src/review_issues/anchor.hpp"

namespace dorvek {

// IssueStatus (draft, queued, processing, applied, rejected) comes with the JSON core
// (carried_enums.hpp); the JSON forms are in review_history_json.hpp.

struct Issue {
  std::uint64_t id = 0;
  std::uint64_t version = 0;
  IssueStatus status = IssueStatus::Draft;
  std::string text;    // the instruction handed to the agent
  std::string source;  // "text" or "voice_stt"
  Anchor anchor;
  ViewContext view;
  std::string source_id;
  std::string document_token;
  std::optional<std::string> claim_document_token;  // left out of the text when none
  std::uint64_t model_revision = 0;
  std::uint64_t created_ms = 0;
  std::uint64_t updated_ms = 0;
  std::optional<std::string> result;  // null until processing finished

  // For MCP tool results: the written members as a generic object (keys then
  // in byte order).
  json::JsonValue to_json_value() const;

  friend bool operator==(const Issue&, const Issue&) = default;
};

// Only the SHA-256 digest of a claim token is kept, never the token.
struct ProtectedClaim {
  std::uint64_t version = 0;  // the processing version the claim protects
  std::array<std::uint8_t, 32> digest{};

  friend bool operator==(const ProtectedClaim&, const ProtectedClaim&) = default;
};

struct Database {
  std::uint32_t schema_version = 1;  // 2 while any claim is kept
  std::string model_id;
  std::optional<std::string> adopted_from;  // the history whose issues this one took over
  std::uint64_t next_id = 1;
  std::vector<Issue> issues;  // ascending id
  std::map<std::uint64_t, ProtectedClaim> protected_claims;

  friend bool operator==(const Database&, const Database&) = default;
};

// The largest review file read: ten thousand issues with their element
// snapshots take about ten megabytes, so a larger file is not a history an
// editor wrote, and reading it whole would hold it all in memory.
inline constexpr std::uint64_t kMaxReviewHistoryBytes = 64ull << 20;

// A review history document's text.
json::JsonResult<Database> parse_review_database(std::string_view text);
// The history file as the store opened it, read through an 8 KiB buffer and
// closed before this returns; refused beyond kMaxReviewHistoryBytes.
json::JsonResult<Database> parse_review_database(json::DocumentFile file);

// The stored text (indented, final line feed), with schema_version set from
// the claims.
std::string write_review_database(const Database& database);

// The history a model without a file starts with.
Database new_review_database(std::string model_id);

// The store's checks after reading: schema version 1 without claims and 2
// with; every claim on a processing issue of the same version; the model id;
// next_id above 0; ids ascending, each from 1 to below next_id; versions from 1.
bool valid_review_history(const Database& database, std::string_view model_id);

// The history file at `path` for `model_id`: a new history when there is no
// file; "Cannot read review history from <path>: <message>" or "Invalid
// review history in <path>." otherwise. A failed read leaves the file as it
// is and gives no history to write over it.
std::expected<Database, std::string> load_review_history(const std::filesystem::path& path,
                                                         std::string_view model_id);

// Writes the history through the safe writer.
std::expected<void, std::string> save_review_history(const std::filesystem::path& path,
                                                     const Database& database);

}  // namespace dorvek
