#include "src/app/application/file_pick_job.hpp"

#include <utility>

#include "src/app/jobs/start_job.hpp"

namespace dorvek {

JobHandle start_file_pick(JobBoard& board, std::shared_ptr<FileDialogs> dialogs,
                          FileDialogRequest request, std::function<void()> wake,
                          FilePickAnswer collect) {
  return start_job(
      board, JobOptions("file dialog", std::move(wake)).thread_named("dorvek-dialog"),
      [dialogs = std::move(dialogs), request = std::move(request)](JobControl&) {
        return dialogs->open_file(request);
      },
      // A dialog that failed is answered as one closed without a choice: the
      // dialogs log why, and the waiting side goes on.
      std::move(collect), [](std::string) { return std::optional<std::filesystem::path>(); });
}

}  // namespace dorvek
