#pragma once

// Small lists other parts of the editor build over the model: the family
// symbols an element's record points at, and display rows of a map keyed by
// element id.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "src/model/model.hpp"

namespace dorvek {

// The record's "m_symbolId" and "m_masterSymbolId", each absent when the
// record does not hold it (or there is no record).
struct SymbolPair {
  std::optional<ElementId> symbol;
  std::optional<ElementId> master_symbol;
  friend bool operator==(const SymbolPair&, const SymbolPair&) = default;
};

// One pair per id, in the order of the ids.
std::vector<SymbolPair> element_symbol_pairs(const Model& model, std::span<const ElementId> ids);

struct LabelledEntry {
  std::string label;
  ElementId id = 0;
  std::int64_t value = 0;
  friend bool operator==(const LabelledEntry&, const LabelledEntry&) = default;
};

// A row per entry, in the entries' order, labelled with the element's name or
// the numbered wall label when it has none; sorting is the caller's.
std::vector<LabelledEntry> labelled_element_entries(
    const Model& model, std::span<const std::pair<ElementId, std::int64_t>> entries);

}  // namespace dorvek
