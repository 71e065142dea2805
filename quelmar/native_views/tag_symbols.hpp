#pragma once

// What the tag passes read from the symbols and elements that tags refer to:
// a tag symbol's family and drawing data, an element's master symbol and its
// text parameter values. The drawing data is interpreted by the sheet
// drawing code; it is kept here as stored.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quelmar/native_views/visit_imports.hpp"

namespace quelmar::native_sheet {

// Text parameter values by parameter id.
using TextParameters = std::map<std::int64_t, std::string>;

struct TagSymbolRecord {
  std::optional<std::int64_t> family_id;  // "m_familyId"
  // "m_tagNoteData", "m_paramDataFormattingArr", "m_outline", "m_minmax", as stored.
  quelmar::FieldList drawing;
};

struct ElementTexts {
  std::optional<std::int64_t> master_symbol_id;  // positive "m_masterSymbolId"
  TextParameters texts;
};

// The outline extent of a family symbol ("m_outline", "m_minmax"), as stored.
struct SymbolOutline {
  quelmar::FieldList fields;
};

TagSymbolRecord read_tag_symbol(const DecodedRecord& record, const Object& root,
                                const ClassTable& classes);
ElementTexts read_element_texts(const DecodedRecord& record, const Object& root);
std::optional<SymbolOutline> read_symbol_outline(const Object& root);
// Copies of the objects at the positions; positions outside the record are left out.
std::vector<Object> collect_tag_notes(const DecodedRecord& record,
                                      std::span<const std::uint64_t> positions);

}  // namespace quelmar::native_sheet
