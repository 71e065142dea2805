#pragma once

// A new element's record, authored whole by the caller, asks the commit for
// two things that must agree: its body, keyed by (new id, frame kind), and an
// insert edit that places it after another element's records and copies that
// element's element-table entry. Writers add both through this one call so
// that neither is ever added without the other.

#include <cstdint>
#include <string>
#include <vector>

#include "quelmar/writeback/commit_request.hpp"

namespace quelmar {

// Adds record `record_kind` (0 header, 1 element, 2 graphics) of the new
// element `new_id` with `body`, written after the records of
// `written_after`, whose element-table entry the new one starts from.
void add_new_record(CommitRequest& request, std::uint64_t new_id, std::uint8_t record_kind,
                    std::uint64_t written_after, const std::string& label,
                    std::vector<std::uint8_t> body);

}  // namespace quelmar
