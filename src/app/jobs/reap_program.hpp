#pragma once

// A program the window starts and does not wait for (a browser, Explorer):
// a job of the window's board waits for its end, so that it leaves no
// zombie behind, and collects nothing.

#include <sys/types.h>

#include "src/app/jobs/job_board.hpp"

namespace dorvek {

void reap_program(JobBoard& board, pid_t pid);

}  // namespace dorvek
