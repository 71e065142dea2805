#include "src/app/jobs/job_board.hpp"

#include <cstdlib>
#include <utility>

#include "src/app/jobs/job_core.hpp"

namespace dorvek {
namespace {

const std::string& no_text() {
  static const std::string empty;
  return empty;
}

}  // namespace

bool JobHandle::active() const { return core_ && core_->active(); }
const std::string& JobHandle::name() const { return core_ ? core_->name() : no_text(); }
std::uint8_t JobHandle::progress() const { return core_ ? core_->progress() : 0; }
bool JobHandle::ended() const { return !core_ || core_->ended(); }
void JobHandle::wait() const {
  if (core_) core_->wait();
}
bool JobHandle::wait_for(std::chrono::milliseconds timeout) const {
  return !core_ || core_->wait_for(timeout);
}
void JobHandle::cancel() {
  if (core_) core_->cancel();
}
const std::string& JobHandle::start_error() const {
  return core_ ? core_->start_error() : no_text();
}

JobBoard::JobBoard(JobBoard&& other) noexcept {
  if (!other.jobs_.empty()) std::abort();
}

JobBoard& JobBoard::operator=(JobBoard&& other) noexcept {
  if (!jobs_.empty() || !other.jobs_.empty()) std::abort();
  return *this;
}

JobBoard::~JobBoard() {
  // Each core drops its job as its options say; those kept are waited for.
  jobs_.clear();
}

JobHandle JobBoard::add(std::shared_ptr<JobCore> core) {
  jobs_.push_back(core);
  return JobHandle(std::move(core));
}

void JobBoard::poll() {
  // By index: a collector may start jobs, which land at the end and are
  // looked at in the same pass.
  std::vector<std::shared_ptr<JobCore>> kept;
  for (std::size_t i = 0; i < jobs_.size(); ++i) {
    const std::shared_ptr<JobCore> core = jobs_[i];
    if (!core->collect()) kept.push_back(core);
  }
  jobs_ = std::move(kept);
}

void JobBoard::wait_for_kept() {
  for (const std::shared_ptr<JobCore>& core : jobs_)
    if (core->kept()) core->join();
}

}  // namespace dorvek
