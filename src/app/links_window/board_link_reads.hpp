#pragma once

// The links' readings as jobs of the window's board: each is collected by
// the frame's one poll of jobs, like every other background result.

#include <memory>

#include "src/linked_models/link_read_runner.hpp"

namespace dorvek {

class JobBoard;

// The runner keeps `board` by reference: the board outlives the links.
std::shared_ptr<links::LinkReadRunner> board_link_reads(JobBoard& board);

}  // namespace dorvek
