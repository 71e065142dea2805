#include "src/app/links_window/board_link_reads.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "src/app/jobs/poll_until_collected.hpp"
#include "src/app/jobs/start_job.hpp"

namespace dorvek {
namespace {

class BoardTicket final : public links::LinkReadTicket {
 public:
  explicit BoardTicket(JobHandle job) : job_(std::move(job)) {}
  ~BoardTicket() override { job_.cancel(); }
  std::uint8_t progress() const override { return job_.progress(); }

 private:
  JobHandle job_;
};

class BoardLinkReads final : public links::LinkReadRunner {
 public:
  explicit BoardLinkReads(JobBoard& board) : board_(board) {}

  std::unique_ptr<links::LinkReadTicket> start(std::filesystem::path path, LoadHooks hooks,
                                               links::LinkReadCollect collect) override {
    std::string name = load_display_name(path);
    std::function<void()> wake = hooks.wake;
    // On the pool: a project with many links reads as many at once as there
    // are cores, and no thread start can fail. A link dropped (detached,
    // another host bound, the window closed) stops at its next chunk.
    JobHandle job = start_job(
        board_,
        JobOptions("link " + name, std::move(wake)).on(JobRunner::Pool).when_dropped(JobDrop::Stop),
        [path = std::move(path), name, hooks = std::move(hooks)](JobControl& control) {
          LoadProgress progress;
          const std::function<void()> on_progress = [&control, &progress] {
            control.report_progress(progress.get());
          };
          return run_model_load(progress, path, name, control.stop_token(), on_progress,
                                hooks.finish, hooks.open_revit);
        },
        std::move(collect));
    std::erase_if(started_, [](const JobHandle& started) { return !started.active(); });
    started_.push_back(job);
    return std::make_unique<BoardTicket>(std::move(job));
  }

  // The frame's poll of jobs collects them.
  void collect_ended() override {}

  void wait_all(std::chrono::milliseconds limit) override {
    (void)poll_until_collected(
        board_,
        [this] {
          return std::ranges::none_of(started_, [](const JobHandle& job) { return job.active(); });
        },
        limit);
  }

 private:
  JobBoard& board_;
  std::vector<JobHandle> started_;  // to wait for; those collected are pruned
};

}  // namespace

std::shared_ptr<links::LinkReadRunner> board_link_reads(JobBoard& board) {
  return std::make_shared<BoardLinkReads>(board);
}

}  // namespace dorvek
