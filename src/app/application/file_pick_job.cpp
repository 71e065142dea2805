#include "src/app/application/file_pick_job.hpp"

#include <mutex>
#include <thread>
#include <utility>

#include "src/app/jobs/start_job.hpp"

namespace dorvek {

JobHandle start_file_pick(JobBoard& board, std::shared_ptr<FileDialogs> dialogs,
                          FileDialogRequest request, std::function<void()> wake,
                          FilePickCollect collect) {
  return start_job(
      board, JobOptions("file dialog", std::move(wake)).thread_named("dorvek-dialog"),
      [dialogs = std::move(dialogs), request = std::move(request)](JobControl&) {
        return dialogs->open_file(request);
      },
      std::move(collect));
}

struct FilePickJob::State {
  std::mutex mutex;
  std::optional<std::optional<std::filesystem::path>> answer;
};

std::unique_ptr<FilePickJob> FilePickJob::open(std::shared_ptr<FileDialogs> dialogs,
                                               FileDialogRequest request,
                                               std::function<void()> done) {
  auto state = std::make_shared<State>();
  std::thread([state, dialogs = std::move(dialogs), request = std::move(request),
               done = std::move(done)] {
    std::optional<std::filesystem::path> chosen = dialogs->open_file(request);
    {
      std::lock_guard lock(state->mutex);
      state->answer = std::move(chosen);
    }
    if (done) done();
  }).detach();
  return std::unique_ptr<FilePickJob>(new FilePickJob(std::move(state)));
}

std::optional<std::optional<std::filesystem::path>> FilePickJob::poll() {
  std::lock_guard lock(state_->mutex);
  return std::exchange(state_->answer, std::nullopt);
}

}  // namespace dorvek
