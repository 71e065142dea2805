#pragma once

// The type line of the palette's header as a drop-down of the types the
// selected instances may switch to. Which types those are is asked of the
// model once per selection, model revision, language and document, not
// every frame.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/i18n/language.hpp"
#include "src/model/model.hpp"

namespace dorvek {

using CompatibleTypes = std::expected<std::vector<std::pair<ElementId, std::string>>, std::string>;

struct CompatibleTypesCache {
  std::vector<ElementId> ids;
  std::uint64_t revision = 0;
  Language language{};
  const void* geometry = nullptr;  // the document's geometry model
  std::optional<CompatibleTypes> answer;
};
const CompatibleTypes& compatible_types_cached(CompatibleTypesCache& cache, const Model& model,
                                               std::span<const ElementId> ids);

// The one type every id of `working` has (ids the model does not hold break
// it), or none.
std::optional<ElementId> same_type_of(const Model& model, std::span<const ElementId> working);

// What the type line offers: the entries of the list, or, when it is a
// plain label, its hover text (empty with nothing selected).
struct TypeLineOffer {
  bool drop_down = false;
  std::vector<std::pair<ElementId, std::string>> entries;
  std::optional<ElementId> current;
  std::string hover;
};
TypeLineOffer type_line_offer(const CompatibleTypes& answer, std::optional<ElementId> current,
                              bool selection_empty);

// Draws the type line; the type picked this frame, or none.
std::optional<ElementId> type_line_ui(const TypeLineOffer& offer, std::string_view shown);

}  // namespace dorvek
