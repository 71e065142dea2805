/*
 * Reads and writes review bundles as JSON, and keeps a model's bundle on disk through the
 * store-file helpers. Saving uses the same text as the exchange file.
 */
#include "src/clash_review/review_bundle.hpp"

#include <algorithm>

#include "quelmar/base/check.hpp"
#include "src/clash_review/review_bundle_json.hpp"
#include "src/files/store_file.hpp"

namespace dorvek {

json::JsonResult<ReviewBundle> parse_clash_review_bundle(std::string_view text) {
  return json::parse<ReviewBundle>(text);
}

std::expected<ReviewBundle, std::string> parse_clash_report_json(
    std::span<const std::uint8_t> bytes) {
  auto bundle = json::parse<ReviewBundle>(bytes);
  if (!bundle) return std::unexpected(bundle.error().display());
  return std::move(*bundle);
}

std::string write_clash_review_bundle_json(const ReviewBundle& bundle) {
  // Sorts a copy, so the caller keeps its own entry order.
  ReviewBundle sorted = bundle;
  std::ranges::stable_sort(sorted.entries,
                           [](const ReviewBundleEntry& x, const ReviewBundleEntry& y) {
                             // Entries with equal a and b, such as two clash kinds of one pair,
                             // keep their relative order.
                             return x.a != y.a ? x.a < y.a : x.b < y.b;
                           });
  // Nothing in a bundle can refuse to be written: no floats, no paths.
  auto text = json::to_json(sorted, json::JsonLayout::Indented);
  // A failure here would be a programming error, so it is not returned to the caller.
  QUELMAR_CHECK(text.has_value(), "a review bundle always writes");
  return std::move(*text);
}

StoreLoad<ReviewBundle> load_clash_reviews(const std::filesystem::path& path) {
  return load_store_file<ReviewBundle>(path);
}

std::expected<void, std::string> save_clash_reviews(const std::filesystem::path& path,
                                                    const ReviewBundle& bundle) {
  return save_store_file<ReviewBundle>(path, write_clash_review_bundle_json(bundle));
}

}  // namespace dorvek
