#pragma once

// Runs the board's poll until `done()` holds or `limit` passed (tests and
// the command line, which have no frame loop). True when `done()` held.

#include <chrono>
#include <thread>

#include "src/app/jobs/job_board.hpp"

namespace dorvek {

template <class Done>
bool poll_until_collected(JobBoard& board, Done done,
                          std::chrono::milliseconds limit = std::chrono::minutes(2)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (true) {
    board.poll();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace dorvek
