#pragma once

// The "PartAtom" stream: a small Atom-style XML document describing a model
// or family (title, id, update time, taxonomies and categories, one of which
// may be a numeric classification code). Elements are recognised by their
// local names; namespaces are not resolved.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quelmar/base/error.hpp"

namespace quelmar {

struct PartAtomTaxonomy {
  std::string term;   // empty when the taxonomy had none
  std::string label;  // empty when the taxonomy had none

  friend bool operator==(const PartAtomTaxonomy&, const PartAtomTaxonomy&) = default;
};

struct PartAtomCategory {
  std::string term;
  std::optional<std::string> scheme;  // the "scheme" attribute as written

  friend bool operator==(const PartAtomCategory&, const PartAtomCategory&) = default;
};

struct PartAtom {
  std::vector<PartAtomTaxonomy> taxonomies;
  std::vector<PartAtomCategory> categories;
  std::string xml;                   // the whole document
  std::optional<std::string> title;  // the last title text of the document
  std::optional<std::string> id;
  std::optional<std::string> updated;
  std::optional<std::string> classification;  // first term like "23.30.10.00"

  friend bool operator==(const PartAtom&, const PartAtom&) = default;
};

// The bytes must be valid UTF-8 whatever the XML declaration says. Fails with
// MalformedPartAtom: "invalid UTF-8: ..." or the XML reader's description.
RvtResult<PartAtom> parse_part_atom(std::span<const std::uint8_t> bytes);

}  // namespace quelmar
