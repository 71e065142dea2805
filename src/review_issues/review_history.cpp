/*
 * Reads, writes and checks the review history of one model. Loading goes from the opened file
 * through the JSON parser to valid_review_history, and a history is handed out when both steps
 * pass. Saving turns the history into text first and gives that text to the store file writer. The
 * schema version is derived from the claims when writing and compared with them when loading, so a
 * caller need not keep it right in memory.
 */
#include "src/review_issues/review_history.hpp"

#include <optional>
#include <system_error>
#include <type_traits>

#include "quelmar/base/check.hpp"
#include "src/files/store_file.hpp"
#include "src/review_issues/review_history_json.hpp"

namespace dorvek {

json::JsonValue Issue::to_json_value() const { return json::to_json_value(*this); }

json::JsonResult<Database> parse_review_database(std::string_view text) {
  return json::parse<Database>(text);
}

json::JsonResult<Database> parse_review_database(json::DocumentFile file) {
  return json::parse_file<Database>(std::move(file), json::FileReading::Buffered,
                                    kMaxReviewHistoryBytes);
}

// A history is tens of megabytes at most, and the list of its issues grows
// by moving them.
static_assert(std::is_nothrow_move_constructible_v<Issue>);

std::string write_review_database(const Database& database) {
  const std::uint32_t schema_version = database.protected_claims.empty() ? 1 : 2;
  // Copying ten thousand issues only to set one number would cost more than
  // writing them: copy only when the number is wrong.
  std::optional<Database> corrected;
  // With one claim and schema_version 1 in memory, the text says 2 while the caller's database
  // still says 1.
  if (database.schema_version != schema_version) {
    corrected = database;
    corrected->schema_version = schema_version;
  }
  std::string text;
  // A guess of 1 KiB per issue plus 1 KiB for the rest, 3072 bytes for two issues; a longer text
  // still grows as needed.
  text.reserve(1024 + database.issues.size() * 1024);
  json::JsonWriter w(text, json::JsonLayout::Indented);
  json::write_json(w, corrected ? *corrected : database);
  const auto done = w.finish();
  // Non-finite numbers in a view or parameters are the only refusal; a
  // history is built from values that were read or captured as finite.
  QUELMAR_CHECK(done.has_value(), "a review history always writes");
  text.push_back('\n');
  return text;
}

Database new_review_database(std::string model_id) {
  Database database;
  database.model_id = std::move(model_id);
  return database;
}

bool valid_review_history(const Database& database, std::string_view model_id) {
  if (database.schema_version != (database.protected_claims.empty() ? 1u : 2u)) return false;
  if (database.model_id != model_id || database.next_id == 0) return false;
  // Starting from 0 lets one comparison refuse id 0, repeated ids and falling ids. With next_id 3,
  // ids 1 and 2 pass; with next_id 2, id 2 is refused because the next new issue would get it
  // again.
  std::uint64_t previous = 0;
  for (const Issue& issue : database.issues) {
    if (issue.id <= previous || issue.id >= database.next_id || issue.version == 0) return false;
    previous = issue.id;
  }
  for (const auto& [id, claim] : database.protected_claims) {
    const Issue* claimed = nullptr;
    for (const Issue& issue : database.issues) {
      if (issue.id == id) claimed = &issue;
    }
    // A claim whose id matches no issue leaves the pointer null, so that test has to come first.
    if (!claimed || claimed->version != claim.version ||
        claimed->status != IssueStatus::Processing) {
      return false;
    }
  }
  return true;
}

std::expected<Database, std::string> load_review_history(const std::filesystem::path& path,
                                                         std::string_view model_id) {
  std::error_code ec;
  // A failed lookup is not taken for a missing file: with ec set, control goes on to the open and
  // the read, so a history that may exist is not replaced by an empty one.
  if (!std::filesystem::exists(path, ec) && !ec) return new_review_database(std::string(model_id));
  auto file = json::DocumentFile::open(path);
  auto database = file ? parse_review_database(std::move(*file))
                       : json::JsonResult<Database>(std::unexpected(std::move(file.error())));
  if (!database) {
    return std::unexpected("Cannot read review history from " + path.string() + ": " +
                           database.error().display());
  }
  if (!valid_review_history(*database, model_id)) {
    return std::unexpected("Invalid review history in " + path.string() + ".");
  }
  return std::move(*database);
}

std::expected<void, std::string> save_review_history(const std::filesystem::path& path,
                                                     const Database& database) {
  return save_store_file<Database>(path, write_review_database(database));
}

}  // namespace dorvek
