#pragma once

// The enumerations whose JSON names are fixed together with the reading rules
// (variant_names.hpp, which gives each its name table). They are carried by
// records of other modules, whose headers take them from here and so stay
// clear of the JSON reading and writing.

#include <cstdint>

namespace dorvek {

// Kind of a clash (review bundles and imported clash reports).
enum class ClashKind : std::uint8_t { Hard, Inside, Clearance, Duplicate };

// Review status of a clash.
enum class ClashStatus : std::uint8_t { New, Active, Reviewed, Approved, Resolved };

// Life-cycle status of a review issue.
enum class IssueStatus : std::uint8_t { Draft, Queued, Processing, Applied, Rejected };

// Change of a linked element between revisions.
enum class LinkChangeKind : std::uint8_t { Added, Changed, Missing, Ambiguous };

// What a recent-files entry opens.
enum class RecentFileKind : std::uint8_t { Model, Family };

}  // namespace dorvek
