#pragma once

// The model from a cache body: the model-state section (its pair and, when
// present, its extras trailer), the engine state behind it, and what the
// build would have left beside them from the source file itself. The plan
// edges at the end of the body are the plan view's, read by the cache's
// front end.
//
// The restored model is the one the build gives: the stored fields, the
// geometry, the source bytes and the open source file, the project data as
// the file gave them (the baseline a save compares with), the trailer's
// extras (else the file's sections, read as the build reads them), the
// element map and the wall records derived again. Models that read with
// problems are never stored (cache_front.hpp), so a restored model has none.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/model/model.hpp"

namespace dorvek::snapshot {

struct RestoredModel {
  Model model;
  ReadStats stats;  // as stored
};

// Errors: the translated "Неподдерживаемый формат снимка модели." for a
// section that does not begin with the magic, else the decoder's or the
// engine state's text. `source` is taken over only on success.
[[nodiscard]] std::expected<RestoredModel, std::string> read_model_snapshot(
    std::span<const std::uint8_t> model_state, std::span<const std::uint8_t> rest,
    std::vector<std::uint8_t>& source, std::string_view name);

}  // namespace dorvek::snapshot
