#include "src/app/jobs/reap_program.hpp"

#include <cerrno>

#include <sys/wait.h>

#include "src/app/jobs/start_job.hpp"

namespace dorvek {

void reap_program(JobBoard& board, pid_t pid) {
  // A window closed before the program ends leaves the wait to finish alone.
  (void)start_job(
      board, JobOptions("program end").thread_named("dorvek-reap"),
      [pid](JobControl&) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
      },
      [](int) {}, [](std::string) { return -1; });
}

}  // namespace dorvek
