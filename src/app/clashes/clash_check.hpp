#pragma once

// Filling the clash state: the check run with the chosen preset, whether
// the kept run still fits the settings and the model, the review records
// following the open model, and the two report imports.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/app/clashes/clash_state.hpp"
#include "src/clash_review/clash_list_row.hpp"
#include "src/model/clash_request.hpp"

namespace dorvek {

struct Model;

// "name|path": the path part empty without a path or when it is not UTF-8.
std::string clash_review_key(const Model& model);

// Loads the model's reviews when the model key changed since the last call
// (each frame while the window is open: a comparison of texts otherwise).
// What to tell the user when the review file was unreadable and set aside.
std::optional<std::string> sync_with_model(ClashReviewState& state, const Model& model);

// What a preset hands to the detector: the two category sets and the
// duplicate flag ("Дубликаты" always looks for duplicates).
ClashRequest clash_request_for(const ClashSettings& settings);

// Runs the check with the current settings and keeps it as the shown
// source. Hits come sorted by element A, then B (stable); the selection
// stays only while the run still holds that pair and kind.
void run_clash_check(ClashReviewState& state, const Model& model);

// The same check in three steps, for a run on a worker while the window
// goes on drawing: prepared from the model on its own thread, run anywhere
// (it reads no model), and kept back on the model's thread.
struct ClashCheckTicket {
  PreparedClashRun prepared;
  ClashSettings settings;  // as they were at the click
  std::uint64_t model_revision = 0;
  std::string review_key;  // the model the run belongs to
};
ClashCheckTicket prepare_clash_check(ClashReviewState& state, const Model& model);
// The run with its hits in the list's order (A, then B); a stopped run
// comes back stopped and empty.
quelmar::ClashRun run_clash_ticket(const ClashCheckTicket& ticket,
                                   const quelmar::ClashRunControl& control = {});
// Keeps the run as the shown source. A stopped run, or one made for
// another model than the state now follows, is dropped: false.
bool adopt_clash_check(ClashReviewState& state, const ClashCheckTicket& ticket,
                       quelmar::ClashRun run);

// The kept run was made with these settings on this revision of the model.
bool run_is_current(const ClashReviewState& state, const Model& model);

struct ClashImport {
  std::size_t count = 0;                  // results, or bundle entries
  std::optional<std::string> save_error;  // the review file could not be written
};

// A Navisworks report: statuses move up from New, comments are added once,
// the tests join the imported ones and the first of them is shown grouped
// by its XML groups. A file without tests leaves the state as it was.
std::expected<ClashImport, std::string> import_clash_report(ClashReviewState& state,
                                                            const Model& model,
                                                            std::span<const std::uint8_t> bytes);

// A colleague's review bundle merged into the reviews; the shown source
// and list settings are untouched.
std::expected<ClashImport, std::string> import_clash_reviews(ClashReviewState& state,
                                                             const Model& model,
                                                             std::span<const std::uint8_t> bytes,
                                                             std::string_view file_name);

// Saves the review map of the model, for the frame in which it changed.
std::expected<void, std::string> save_clash_state_reviews(const ClashReviewState& state,
                                                          const Model& model);

// The rows of the shown source in the source's own order: the run's hits
// or the imported test's results.
std::vector<ClashListRow> clash_source_rows(const ClashReviewState& state);

}  // namespace dorvek
