#pragma once

// Which partition streams a save rewrote, told from the bytes themselves
// rather than from the commit's own account: a read-back that trusts the
// writer's list would not see a stream the writer changed by mistake.

#include <optional>
#include <string>
#include <vector>

namespace quelmar {
class RvtFile;
}

namespace dorvek {

// The partition streams of `written` ("Partitions/N", listing order) whose
// bytes are not those of the same stream in `before` (a stream `before`
// lacks counts as rewritten); nothing when a stream of either file cannot
// be read to its end.
std::optional<std::vector<std::string>> rewritten_partition_streams(const quelmar::RvtFile& written,
                                                                    const quelmar::RvtFile& before);

}  // namespace dorvek
