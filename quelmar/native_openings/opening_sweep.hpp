#pragma once

// Every door and window of a project through the readers that need no
// gate, in one pass over each frame kind of each partition: the element
// records (kind 102) name the family instances whose specification is a
// door's or a window's and their host walls, and only those records, their
// headers (101) and graphics (103) and their walls' are decoded whole. Per
// opening: its component table, the hosted-opening check and its position
// on the host's axis, each an answer or a refusal text. Read-only.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/native_openings/hosted_opening.hpp"
#include "quelmar/native_openings/nested_components.hpp"
#include "quelmar/native_openings/opening_position.hpp"

namespace quelmar {

struct OpeningReading {
  std::int64_t instance_id = 0;
  std::int64_t wall_id = 0;  // `m_hostId`; 0 when the instance names no host
  bool is_window = false;
  std::expected<std::optional<ComponentPair>, std::string> components;
  std::expected<HostedOpening, std::string> hosted;
  std::expected<OpeningPosition, std::string> position;
};

// In instance id order. Of a record stored in several partitions the copy
// in the highest-numbered one counts, the current one every reader shows.
// Errors of the class table and of frames that do not inflate pass through.
RvtResult<std::vector<OpeningReading>> read_native_openings(const RvtFile& file);

}  // namespace quelmar
