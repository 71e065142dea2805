#pragma once

// A set of native sheets published as one PDF file, a page per sheet in the
// order asked, each page the size of the sheet's title blocks. What a page
// cannot show yet is not a failure: the page is drawn with what can be
// drawn and the rest is listed per sheet, unless the caller asks for all or
// nothing. Nothing of the model or the file is changed.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "src/model/model.hpp"

namespace dorvek::native_sheet {

struct SheetSetRequest {
  std::vector<ElementId> sheet_ids;  // page order
  // False: a sheet with parts that cannot be drawn fails the whole set.
  bool allow_partial = true;
  const std::atomic<bool>* cancel = nullptr;     // checked before each sheet
  std::atomic<std::size_t>* progress = nullptr;  // the sheets begun before the current one
};

struct SheetSetPdf {
  std::vector<std::uint8_t> bytes;
  // One line per sheet with parts left out: "number — name: part, part".
  std::vector<std::string> warnings;
};

// The failure is one translated text; no bytes are given then.
std::expected<SheetSetPdf, std::string> publish_sheet_set_pdf(const Model& model,
                                                              const SheetSetRequest& request);

// The page size of title blocks spanning that many sheet feet, in points;
// none past 200 inches, at zero or below, or not finite.
std::optional<std::array<double, 2>> sheet_page_points(double width_ft, double height_ft);

}  // namespace dorvek::native_sheet
