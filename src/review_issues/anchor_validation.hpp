#pragma once

// The shape an anchor and its view must have before an issue is stored or
// anchored again: finite boxes with min not above max, no element twice, a
// polygon that is empty or a real polygon, a view with a kind. What the
// anchor names is checked against the document elsewhere (the scope check).

#include <expected>
#include <string>

#include "src/review_issues/anchor.hpp"

namespace dorvek {

// The first failure, as the texts agents and the panel show:
// "Invalid review view context.", "Invalid linked-document anchor.",
// "Select at least one element or mark an area.", "Invalid element bounds
// or duplicate element ID.", "Invalid review area coordinates or duplicate
// element ID.".
std::expected<void, std::string> validate_issue_anchor(const Anchor& anchor,
                                                       const ViewContext& view);

}  // namespace dorvek
