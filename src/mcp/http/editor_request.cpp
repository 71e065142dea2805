/*
 * Carries requests from calling threads to the editor through one locked queue and brings the
 * answers back. forward_to_editor() sends a request with a reply channel of its own, asks for a
 * repaint and blocks until the reply or the time limit. The receiving end takes requests with
 * drain() or receive_for(), and its close() makes later sends fail.
 */
#include "src/mcp/http/editor_request.hpp"

#include "src/i18n/tr.hpp"

namespace dorvek::mcp {

using json::JsonObject;
using json::JsonValue;

bool EditorRequestSender::send(EditorRequest request) const {
  {
    std::lock_guard lock(queue_->mutex);
    // Checked under the lock close() takes, so no request can enter the queue after close() has
    // emptied it.
    if (queue_->receiver_gone) return false;
    queue_->requests.push_back(std::move(request));
  }
  queue_->ready.notify_one();
  return true;
}

EditorRequestReceiver& EditorRequestReceiver::operator=(EditorRequestReceiver&& other) noexcept {
  if (this != &other) {
    // The old channel is closed first, so its senders get false instead of filling a queue this
    // receiver no longer reads.
    close();
    queue_ = std::move(other.queue_);
  }
  return *this;
}

std::vector<EditorRequest> EditorRequestReceiver::drain() {
  std::vector<EditorRequest> out;
  std::lock_guard lock(queue_->mutex);
  while (!queue_->requests.empty()) {
    out.push_back(std::move(queue_->requests.front()));
    queue_->requests.pop_front();
  }
  return out;
}

std::optional<EditorRequest> EditorRequestReceiver::receive_for(
    std::chrono::steady_clock::duration timeout) {
  std::unique_lock lock(queue_->mutex);
  if (!queue_->ready.wait_for(lock, timeout, [&] { return !queue_->requests.empty(); })) {
    return std::nullopt;
  }
  EditorRequest request = std::move(queue_->requests.front());
  queue_->requests.pop_front();
  return request;
}

void EditorRequestReceiver::close() {
  if (!queue_) return;
  std::deque<EditorRequest> dropped;
  {
    std::lock_guard lock(queue_->mutex);
    queue_->receiver_gone = true;
    dropped.swap(queue_->requests);
  }
  // The reply senders die here, outside the lock, and wake their waiters.
  dropped.clear();
  // A repeated close() now returns at once, but drain() and receive_for() use the pointer
  // unchecked and must not be called after this.
  queue_.reset();
}

std::pair<EditorRequestSender, EditorRequestReceiver> make_editor_request_channel() {
  auto queue = std::make_shared<detail::RequestQueue>();
  return {EditorRequestSender(queue), EditorRequestReceiver(queue)};
}

BackendResult forward_to_editor(BackendRequest call, const EditorRequestSender& sender,
                                const McpGuiHandle& gui, const EditorWaitLimits& limits) {
  auto closed = [] { return std::unexpected(std::string(tr("Редактор закрыт."))); };
  if (auto* read = std::get_if<ReadResource>(&call)) {
    auto [reply, answer] = make_reply_channel<ResourceReply>();
    if (!sender.send(ReadResourceRequest{std::move(read->uri), std::move(reply)})) return closed();
    if (gui) gui->request_repaint();
    std::optional<ResourceReply> text = answer.wait_for(limits.resource);
    // An empty optional is reported as a timeout, while an error inside it came with the reply and
    // is passed on unchanged.
    if (!text) return std::unexpected(std::string(tr("Таймаут ответа редактора (60 с).")));
    if (!*text) return std::unexpected(std::move(text->error()));
    JsonObject contents;
    contents.insert("text", JsonValue(std::move(**text)));
    return JsonValue(std::move(contents));
  }
  auto& tool = std::get<CallTool>(call);
  auto [reply, answer] = make_reply_channel<ToolReply>();
  if (!sender.send(CallToolRequest{std::move(tool.name), std::move(tool.arguments),
                                   std::chrono::steady_clock::now(), std::move(reply),
                                   std::move(tool.request_id)})) {
    return closed();
  }
  if (gui) gui->request_repaint();
  // Running out of time does not take the request back: if it is still queued, drain() or
  // receive_for() can hand it out later.
  std::optional<ToolReply> value = answer.wait_for(limits.tool);
  if (!value) {
    return std::unexpected(std::string(tr("Таймаут выполнения команды в редакторе (120 с).")));
  }
  return std::move(*value);
}

}  // namespace dorvek::mcp
