#pragma once

// Fingerprints of a linked document's elements: SHA-256 over a fixed
// MessagePack record of what the link comparison looks at (name, class,
// level, type, insertion point, wall line, category, pinned state and the
// parameters). Two loads of an unchanged link give equal fingerprints, so
// the comparison can tell changed elements without keeping the old ones.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "src/model/model_records.hpp"

namespace dorvek {

struct Model;

using ElementFingerprint = std::array<std::uint8_t, 32>;

// The record: an array of nine values — name, ifc, level, type_id, insert,
// wall_line, category id, pinned, and the parameters sorted by id (a stable
// sort, so equal ids keep their order). Absent values are nil.
std::vector<std::uint8_t> linked_element_record(const Element& element,
                                                std::optional<std::int64_t> category_id,
                                                bool pinned);

ElementFingerprint linked_element_fingerprint(const Element& element,
                                              std::optional<std::int64_t> category_id, bool pinned);

// The fingerprint of an element of the linked `model` as its reading takes
// it: the category the document's catalog records for the element (none when
// the catalog has no entry; no guess from its class, so a recategorised
// element shows as changed) and whether the linked model pins it.
ElementFingerprint linked_element_fingerprint(const Model& model, const Element& element);

// The SHA-256 of `bytes` (OpenSSL's digest).
ElementFingerprint sha256_of(std::span<const std::uint8_t> bytes);

// A parameter value as the snapshot writes it: a map of one entry, the
// variant name ("Double", "Int", "Text", "Id") and the value.
void write_param_value(const ParamValue& value, std::vector<std::uint8_t>& out);

}  // namespace dorvek
