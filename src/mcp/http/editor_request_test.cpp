/*
 * Runs the channel between connection threads and the interface thread end to end: a helper thread
 * plays the window, taking one request from the receiver and replying, while the test thread
 * blocks in forward_to_editor. The cases cover an answer in time, a late or absent one, and a
 * receiver dropped before or during the wait.
 */
#include "src/mcp/http/editor_request.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "src/i18n/tr.hpp"

namespace dorvek::mcp {
namespace {

using namespace std::chrono_literals;
using json::JsonValue;

const EditorWaitLimits kShort{200ms, 300ms};

class CountingGui final : public McpGuiContext {
 public:
  void request_repaint() override { ++repaints; }
  std::atomic<int> repaints{0};
};

// Plays the interface thread: answers the first request after `delay`.
std::thread answer_after(EditorRequestReceiver& receiver, std::chrono::milliseconds delay,
                         std::optional<std::string> resource_text) {
  // The thread keeps a reference to the receiver, so a test must join it before the receiver goes
  // out of scope; the delay and the text are copied.
  return std::thread([&receiver, delay, resource_text] {
    auto request = receiver.receive_for(5s);
    ASSERT_TRUE(request);
    std::this_thread::sleep_for(delay);
    if (auto* read = std::get_if<ReadResourceRequest>(&*request)) {
      // Dereferences the optional, so a test may pass nullopt only when it forwards a tool call.
      read->reply.send(*resource_text);
    } else if (auto* found = std::get_if<CallToolRequest>(&*request)) {
      auto& call = *found;
      EXPECT_LE(call.enqueued_at, std::chrono::steady_clock::now());
      call.reply.send(JsonValue(call.name));
    }
  });
}

TEST(EditorRequestChannelTest, AnswersWithinTheLimitsArrive) {
  auto [sender, receiver] = make_editor_request_channel();
  auto gui = std::make_shared<CountingGui>();
  std::thread window = answer_after(receiver, 20ms, std::string());
  auto read = forward_to_editor(ReadResource{"dorvek://model/x"}, sender, gui, kShort);
  window.join();
  ASSERT_TRUE(read);
  EXPECT_EQ(*read->find("text")->as_string(), "");  // an empty text is still a text
  window = answer_after(receiver, 20ms, std::nullopt);
  auto call = forward_to_editor(
      CallTool{"dorvek_status", JsonValue(json::JsonObject()), JsonValue()}, sender, gui, kShort);
  window.join();
  ASSERT_TRUE(call);
  EXPECT_EQ(*call->as_string(), "dorvek_status");
  EXPECT_EQ(gui->repaints.load(), 2);
}

TEST(EditorRequestChannelTest, LateOrMissingAnswersTimeOut) {
  auto [sender, receiver] = make_editor_request_channel();
  std::thread window = answer_after(receiver, 400ms, std::string("late"));
  const auto start = std::chrono::steady_clock::now();
  auto read = forward_to_editor(ReadResource{"dorvek://model/x"}, sender, nullptr, kShort);
  // The wait ends at 200 ms and the answer comes at 400 ms, so staying under 390 ms shows the
  // caller did not sit through the late reply. The time is taken before join(), which does last
  // until then.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 390ms);
  window.join();
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), tr("Таймаут ответа редактора (60 с)."));
  auto call = forward_to_editor(CallTool{"t", JsonValue(), JsonValue()}, sender, nullptr, kShort);
  ASSERT_FALSE(call);
  EXPECT_EQ(call.error(), tr("Таймаут выполнения команды в редакторе (120 с)."));
  // The first request was taken by the helper thread, and nobody receives during the second call,
  // so exactly one remains.
  EXPECT_EQ(receiver.drain().size(), 1u);  // the unanswered call is still queued
}

TEST(EditorRequestChannelTest, AClosedWindowAnswersAtOnce) {
  auto [sender, receiver] = make_editor_request_channel();
  { EditorRequestReceiver gone = std::move(receiver); }
  const auto start = std::chrono::steady_clock::now();
  // The default limit is 120 s, so a return within 1 s can only come from the closed channel.
  auto call = forward_to_editor(CallTool{"t", JsonValue(), JsonValue()}, sender, nullptr, {});
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  ASSERT_FALSE(call);
  EXPECT_EQ(call.error(), tr("Редактор закрыт."));
}

TEST(EditorRequestChannelTest, ClosingWithQueuedRequestsWakesTheirWaiters) {
  auto [sender, receiver] = make_editor_request_channel();
  // Held in an optional so that reset() destroys the receiver at a chosen moment, while the
  // request is waiting.
  std::optional<EditorRequestReceiver> window(std::move(receiver));
  std::thread closer([&] {
    std::this_thread::sleep_for(50ms);
    window.reset();
  });
  const auto start = std::chrono::steady_clock::now();
  auto read = forward_to_editor(ReadResource{"u"}, sender, nullptr, {});  // 60 s limit
  closer.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), tr("Таймаут ответа редактора (60 с)."));
}

}  // namespace
}  // namespace dorvek::mcp
