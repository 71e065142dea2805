#pragma once

// Lenient attribute access for the IFC readers: attribute i of an entity
// (counting from 0), read through the `StepValue` accessors. An attribute
// that is absent because the list is shorter, or of the wrong kind, reads as
// none, so every reader treats a malformed file like one that left the
// attribute out.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "src/model/ifc_import/step_file.hpp"

namespace dorvek::ifc {

inline const StepValue* attribute(const StepEntity& e, std::size_t i) {
  return i < e.attributes.size() ? &e.attributes[i] : nullptr;
}

inline std::optional<std::uint32_t> ref_at(const StepEntity& e, std::size_t i) {
  const StepValue* v = attribute(e, i);
  return v ? v->as_ref() : std::nullopt;
}

inline std::optional<std::string_view> text_at(const StepEntity& e, std::size_t i) {
  const StepValue* v = attribute(e, i);
  return v ? v->as_str() : std::nullopt;
}

inline std::optional<double> number_at(const StepEntity& e, std::size_t i) {
  const StepValue* v = attribute(e, i);
  return v ? v->as_f64() : std::nullopt;
}

inline const std::vector<StepValue>* list_at(const StepEntity& e, std::size_t i) {
  const StepValue* v = attribute(e, i);
  return v ? v->as_list() : nullptr;
}

// The entity a reference attribute names, when it is in the table.
inline const StepEntity* entity_at(const StepFile& file, const StepEntity& e, std::size_t i) {
  const auto id = ref_at(e, i);
  return id ? file.entity(*id) : nullptr;
}

// An enumeration .F. or .FALSE., looked at through typed wrappers.
inline bool is_false_flag(const StepEntity& e, std::size_t i) {
  const StepValue* v = attribute(e, i);
  return v && v->as_logical() == false;
}

}  // namespace dorvek::ifc
