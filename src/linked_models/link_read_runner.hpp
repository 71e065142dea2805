#pragma once

// Where the readings of a project's links run and how their results come
// back: on the window's job board (collected by the frame's one poll of
// jobs), or on threads of their own whose results are taken when asked
// (the command line, the MCP server without a window, tests).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "src/model/load_job.hpp"

namespace dorvek::links {

// One reading under way. Dropping it stops the reading and drops its
// result: its collector never runs.
class LinkReadTicket {
 public:
  virtual ~LinkReadTicket() = default;
  virtual std::uint8_t progress() const = 0;
};

using LinkReadCollect = std::move_only_function<void(LoadResult)>;

class LinkReadRunner {
 public:
  virtual ~LinkReadRunner() = default;
  // Reads and builds the model at `path` with `hooks` (as `run_model_load`)
  // off the calling thread; `collect` takes the one result later on the
  // calling thread, unless the ticket went first. Never calls `collect`
  // before it returns.
  virtual std::unique_ptr<LinkReadTicket> start(std::filesystem::path path, LoadHooks hooks,
                                                LinkReadCollect collect) = 0;
  // Runs the collectors of the readings that ended (a runner whose owner
  // polls its jobs anyway does nothing here).
  virtual void collect_ended() = 0;
  // Blocks until every reading started was collected, or `limit` passed.
  virtual void wait_all(std::chrono::milliseconds limit) = 0;
};

// The readings on threads of their own, collected by `collect_ended` and
// `wait_all`.
std::shared_ptr<LinkReadRunner> thread_link_reads();

}  // namespace dorvek::links
