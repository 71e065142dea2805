#include "src/linked_models/link_read_runner.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace dorvek::links {
namespace {

struct ThreadRead {
  std::unique_ptr<ModelLoadJob> job;
  LinkReadCollect collect;
};

class ThreadTicket final : public LinkReadTicket {
 public:
  explicit ThreadTicket(std::shared_ptr<ThreadRead> read) : read_(std::move(read)) {}
  // The job is stopped and its result dropped on its own thread.
  ~ThreadTicket() override { read_->job.reset(); }
  std::uint8_t progress() const override { return read_->job ? read_->job->progress() : 0; }

 private:
  std::shared_ptr<ThreadRead> read_;
};

class ThreadLinkReads final : public LinkReadRunner {
 public:
  std::unique_ptr<LinkReadTicket> start(std::filesystem::path path, LoadHooks hooks,
                                        LinkReadCollect collect) override {
    auto read = std::make_shared<ThreadRead>(
        ThreadRead{ModelLoadJob::start(std::move(path), std::move(hooks)), std::move(collect)});
    started_.push_back(read);
    return std::make_unique<ThreadTicket>(std::move(read));
  }

  void collect_ended() override { take(std::nullopt); }

  void wait_all(std::chrono::milliseconds limit) override {
    take(std::chrono::steady_clock::now() + limit);
  }

 private:
  // Collects what ended (by `until`, waiting for it): a collector may drop
  // tickets and start readings, which land in a fresh list.
  void take(std::optional<std::chrono::steady_clock::time_point> until) {
    std::vector<std::weak_ptr<ThreadRead>> looked_at = std::exchange(started_, {});
    std::vector<std::weak_ptr<ThreadRead>> kept;
    for (const std::weak_ptr<ThreadRead>& weak : looked_at) {
      const std::shared_ptr<ThreadRead> read = weak.lock();
      if (!read || !read->job) continue;  // its ticket went
      std::optional<LoadResult> message;
      if (until) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            *until - std::chrono::steady_clock::now());
        message = read->job->wait_for(std::max(left, std::chrono::milliseconds(0)));
      } else {
        message = read->job->poll();
      }
      if (!message) {
        kept.push_back(weak);
        continue;
      }
      LinkReadCollect collect = std::move(read->collect);
      collect(std::move(*message));
    }
    started_.insert(started_.begin(), kept.begin(), kept.end());
  }

  // The tickets own the readings: one dropped is forgotten here.
  std::vector<std::weak_ptr<ThreadRead>> started_;
};

}  // namespace

std::shared_ptr<LinkReadRunner> thread_link_reads() { return std::make_shared<ThreadLinkReads>(); }

}  // namespace dorvek::links
