#pragma once

// The only bridge from connection threads to the window's interface thread.
// A connection thread packs the work into an EditorRequest with a new
// single-use reply channel, queues it, wakes the window and waits a bounded
// time; the interface thread drains the queue once per frame and answers each
// request at most once.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "src/json/value.hpp"
#include "src/mcp/http/gui_context.hpp"
#include "src/mcp/rpc/backend.hpp"

namespace dorvek::mcp {

namespace detail {
template <class T>
struct ReplyState {
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<T> value;
  bool sender_gone = false;
};
}  // namespace detail

// The answering end of one request's reply channel. Dropping it without
// sending is seen by the waiter like a time-out.
template <class T>
class ReplySender {
 public:
  explicit ReplySender(std::shared_ptr<detail::ReplyState<T>> state) : state_(std::move(state)) {}
  ReplySender(ReplySender&&) noexcept = default;
  ReplySender& operator=(ReplySender&& other) noexcept {
    close();
    state_ = std::move(other.state_);
    return *this;
  }
  ~ReplySender() { close(); }

  // The first value only; later ones are dropped.
  void send(T value) {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->value && !state_->sender_gone) state_->value = std::move(value);
      state_->sender_gone = true;
    }
    state_->ready.notify_all();
    state_.reset();
  }

 private:
  void close() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      state_->sender_gone = true;
    }
    state_->ready.notify_all();
    state_.reset();
  }
  std::shared_ptr<detail::ReplyState<T>> state_;
};

template <class T>
class ReplyReceiver {
 public:
  explicit ReplyReceiver(std::shared_ptr<detail::ReplyState<T>> state) : state_(std::move(state)) {}
  // The value, or none when `timeout` passed or the sender went away.
  std::optional<T> wait_for(std::chrono::steady_clock::duration timeout) {
    std::unique_lock lock(state_->mutex);
    state_->ready.wait_for(lock, timeout, [&] { return state_->value || state_->sender_gone; });
    return std::move(state_->value);
  }
  // Without waiting, for a frame that polls a worker: the value once sent;
  // `closed` tells apart a sender that went away without one.
  std::optional<T> try_receive(bool& closed) {
    std::lock_guard lock(state_->mutex);
    closed = state_->sender_gone && !state_->value;
    return std::exchange(state_->value, std::nullopt);
  }

 private:
  std::shared_ptr<detail::ReplyState<T>> state_;
};

template <class T>
std::pair<ReplySender<T>, ReplyReceiver<T>> make_reply_channel() {
  auto state = std::make_shared<detail::ReplyState<T>>();
  return {ReplySender<T>(state), ReplyReceiver<T>(state)};
}

// A resource text or an error text; a tool's JSON value or an error text.
using ResourceReply = std::expected<std::string, std::string>;
using ToolReply = std::expected<json::JsonValue, std::string>;

struct ReadResourceRequest {
  std::string uri;
  ReplySender<ResourceReply> reply;
};
struct CallToolRequest {
  std::string name;
  json::JsonValue arguments;
  // Taken just before queuing: the window refuses calls that waited too long.
  std::chrono::steady_clock::time_point enqueued_at;
  ReplySender<ToolReply> reply;
  // The call's JSON-RPC id (null when unknown), for a later cancellation.
  json::JsonValue request_id;
};
// The client stopped waiting for the call with this id: never answered.
// The window matches it against the calls its workers still run; ids are
// the client's own, so the window holds one agent's calls at a time.
struct CancelCallRequest {
  json::JsonValue request_id;
};
using EditorRequest = std::variant<ReadResourceRequest, CallToolRequest, CancelCallRequest>;

namespace detail {
struct RequestQueue {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<EditorRequest> requests;
  bool receiver_gone = false;
};
}  // namespace detail

// The producer end, one copy per connection thread.
class EditorRequestSender {
 public:
  explicit EditorRequestSender(std::shared_ptr<detail::RequestQueue> queue)
      : queue_(std::move(queue)) {}
  // False (and the request dropped) when the window is gone.
  bool send(EditorRequest request) const;

 private:
  std::shared_ptr<detail::RequestQueue> queue_;
};

// The consumer end, held by the window's server handle. Dropping it drops
// the queued requests, whose waiters then see their reply channels close.
class EditorRequestReceiver {
 public:
  explicit EditorRequestReceiver(std::shared_ptr<detail::RequestQueue> queue)
      : queue_(std::move(queue)) {}
  EditorRequestReceiver(EditorRequestReceiver&&) noexcept = default;
  EditorRequestReceiver& operator=(EditorRequestReceiver&&) noexcept;
  EditorRequestReceiver(const EditorRequestReceiver&) = delete;
  ~EditorRequestReceiver() { close(); }

  // Every request waiting now, in arrival order; never blocks.
  std::vector<EditorRequest> drain();
  // The next request, waiting at most `timeout`.
  std::optional<EditorRequest> receive_for(std::chrono::steady_clock::duration timeout);

 private:
  void close();
  std::shared_ptr<detail::RequestQueue> queue_;
};

std::pair<EditorRequestSender, EditorRequestReceiver> make_editor_request_channel();

// How long a connection thread waits for the window: 60 s for a resource,
// 120 s for a tool. Tests shorten them.
struct EditorWaitLimits {
  std::chrono::milliseconds resource{60'000};
  std::chrono::milliseconds tool{120'000};
};

// Hands a resource read or a tool call to the window and waits for its
// answer: {"text": …} for a resource, the tool's value unchanged, or an error
// text (window closed, time-out, the editor's refusal).
BackendResult forward_to_editor(BackendRequest call, const EditorRequestSender& sender,
                                const McpGuiHandle& gui, const EditorWaitLimits& limits = {});

}  // namespace dorvek::mcp
