/*
 * Moves the reviews of one model between a map in memory and bundles in JSON. A load turns a
 * bundle's entry list into a map, and a save turns the map back into a sorted list, so both
 * directions meet in ReviewBundle. An import starts from the same form but merges record by record
 * instead of replacing. Load and import both build their keys with make_clash_key, so a pair of
 * elements is one review whichever id comes first.
 */
#include "src/clash_review/clash_review_file.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "src/clash_review/clash_review_edits.hpp"
#include "src/i18n/app_data_dir.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/json/sink.hpp"

namespace dorvek {
namespace {

bool is_blank(std::string_view text) { return trim_unicode_whitespace(text).empty(); }

}  // namespace

std::string clash_review_file_name(std::string_view model_name,
                                   const std::optional<std::filesystem::path>& model_path) {
  json::Sha256Sink digest;
  std::string identity(model_name);
  if (model_path) {
    identity += '|';
    identity += to_valid_utf8_lossy(model_path->string());
  }
  // Hashing into memory cannot fail.
  (void)digest.write(identity);
  const auto bytes = digest.finish();
  std::string name;
  // Two digits per byte give the 16 characters; the zero padding writes a byte of 5 as "05", so
  // the length never varies.
  for (std::size_t i = 0; i < 8; ++i) name += fmt::format("{:02x}", bytes[i]);
  return name + ".json";
}

std::filesystem::path clash_review_path(std::string_view model_name,
                                        const std::optional<std::filesystem::path>& model_path) {
  return app_data_dir() / "clashes" / clash_review_file_name(model_name, model_path);
}

void index_clash_reviews(std::vector<ReviewBundleEntry> entries, ClashReviewMap& reviews) {
  for (ReviewBundleEntry& entry : entries) {
    reviews.insert_or_assign(make_clash_key(entry.a, entry.b, entry.kind), std::move(entry.record));
  }
}

ReviewBundle build_review_bundle(std::string_view model_name, const ClashReviewMap& reviews) {
  ReviewBundle bundle{std::string(model_name), default_clash_author(), {}};
  bundle.entries.reserve(reviews.size());
  for (const auto& [key, record] : reviews)
    bundle.entries.push_back({key.lo, key.hi, key.kind, record});
  // The kind is not compared, so entries of one pair that differ only in kind keep the map's
  // order.
  std::ranges::stable_sort(bundle.entries,
                           [](const ReviewBundleEntry& x, const ReviewBundleEntry& y) {
                             return x.a != y.a ? x.a < y.a : x.b < y.b;
                           });
  return bundle;
}

std::expected<std::size_t, std::string> import_clash_review_json(
    ClashReviewMap& reviews, std::span<const std::uint8_t> bytes,
    std::string_view fallback_source) {
  auto bundle = parse_clash_report_json(bytes);
  // Parsing finishes before the map is touched, which is why a failed import changes nothing.
  if (!bundle)
    return std::unexpected(tr_format("Некорректный JSON отчёта коллизий: {0}", bundle.error()));
  const std::string source =
      is_blank(bundle->model_name) ? std::string(fallback_source) : bundle->model_name;
  for (ReviewBundleEntry& entry : bundle->entries) {
    // A key not yet in the map gets a default record here, New and not done, so the rules below
    // copy the imported status and mark into it.
    ClashReviewRecord& local = reviews[make_clash_key(entry.a, entry.b, entry.kind)];
    const ClashReviewRecord& imported = entry.record;
    if (local.status == ClashStatus::New) local.status = imported.status;
    if (imported.done && !local.done) {
      local.done = true;
      local.done_by = imported.done_by;
      local.done_at = imported.done_at;
    }
    for (ClashComment comment : imported.comments) {
      // The source is filled in before the search because equality covers it: a comment still
      // blank would not match its stored copy, and a repeated import would add it again.
      if (is_blank(comment.source_file)) comment.source_file = source;
      if (std::ranges::find(local.comments, comment) == local.comments.end()) {
        local.comments.push_back(std::move(comment));
      }
    }
  }
  return bundle->entries.size();
}

ClashReviewLoad load_clash_review_map(const std::filesystem::path& path) {
  auto loaded = load_clash_reviews(path);
  ClashReviewLoad out;
  index_clash_reviews(std::move(loaded.value.entries), out.reviews);
  if (loaded.damaged) out.damaged = loaded.damaged->display();
  return out;
}

std::expected<void, std::string> save_clash_review_map(const std::filesystem::path& path,
                                                       std::string_view model_name,
                                                       const ClashReviewMap& reviews) {
  return save_clash_reviews(path, build_review_bundle(model_name, reviews));
}

}  // namespace dorvek
