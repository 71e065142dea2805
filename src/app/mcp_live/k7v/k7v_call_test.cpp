#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "src/app/mcp_live/k7v/k7v_client.hpp"
#include "src/app/mcp_live/k7v/k7v_fake_bridge_test_support.hpp"
#include "src/json/document.hpp"

namespace dorvek {
namespace {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;
using testing::FakeK7vBridge;
using testing::FakeK7vReply;
using testing::FakeK7vRequest;
using testing::k7v_reply;
using testing::K7vPortLock;
using namespace std::chrono_literals;

// Folds both outcomes into one string, so a table needs a single expected text per case and a
// mismatch prints readably.
std::string compact(const K7vResult& result) {
  if (!result) return "error: " + result.error();
  auto text = json::to_json(*result, json::JsonLayout::Compact);
  return text ? *text : text.error().message;
}

// A 200 reply of exactly `total` bytes whose body is {} padded with spaces,
// which the reader allows after the value.
std::string padded_reply(std::size_t total) {
  // `total` must not be smaller than the bare reply, because the subtraction is unsigned.
  std::string out = k7v_reply("HTTP/1.1 200 OK", "{}");
  out.append(total - out.size(), ' ');
  return out;
}

struct ReplyCase {
  const char* name;
  std::string reply;
  std::string expected;  // the value as compact JSON, or "error: " and the text
};

// The replies are complete raw texts, header included, and go through a real socket. The cases
// around the limit therefore cover the reading loop together with the size check: a reply of
// exactly kK7vReplyLimit bytes is parsed, one more byte is refused.
TEST(K7vCall, EachReplyGivesItsValueOrItsText) {
  const std::vector<ReplyCase> cases = {
      {"plain success", k7v_reply("HTTP/1.1 200 OK", R"({"shell":"K7V 2.0 / Revit 2023"})"),
       R"({"shell":"K7V 2.0 / Revit 2023"})"},
      {"exactly the limit", padded_reply(kK7vReplyLimit), "{}"},
      {"one byte over the limit", padded_reply(kK7vReplyLimit + 1),
       "error: Слишком большой ответ K7V."},
      {"200 carrying an error", k7v_reply("HTTP/1.1 200 OK", R"({"error":"нет документа"})"),
       "error: K7V status: нет документа"},
      {"500 carrying an error",
       k7v_reply("HTTP/1.1 500 Internal Server Error", R"({"error":"boom"})"),
       "error: K7V status: boom"},
      {"error of another type is ignored",
       k7v_reply("HTTP/1.1 200 OK", R"({"error":{"code":3},"ok":true})"),
       R"({"error":{"code":3},"ok":true})"},
      {"500 with a non-string error is a refusal",
       k7v_reply("HTTP/1.1 500 Internal Server Error", R"({"error":17})"),
       "error: K7V отверг запрос status."},
      {"404 with an empty object", k7v_reply("HTTP/1.1 404 Not Found", "{}"),
       "error: K7V отверг запрос status."},
      {"HTTP/1.0 200", k7v_reply("HTTP/1.0 200 OK", "{}"), "error: K7V отверг запрос status."},
      {"HTTP/1.1 200 without the space", k7v_reply("HTTP/1.1 200", "{}"),
       "error: K7V отверг запрос status."},
      {"HTTP/1.1 2000", k7v_reply("HTTP/1.1 2000 OK", "{}"), "error: K7V отверг запрос status."},
      {"header ending in LF LF", "HTTP/1.1 200 OK\nContent-Type: application/json\n\n{}",
       "error: Некорректный ответ K7V."},
      {"nothing at all", "", "error: Некорректный ответ K7V."},
      {"empty body", k7v_reply("HTTP/1.1 200 OK", ""),
       "error: EOF while parsing a value at line 1 column 0"},
      {"null body", k7v_reply("HTTP/1.1 200 OK", "null"), "null"},
      {"whitespace after the value", k7v_reply("HTTP/1.1 200 OK", "[1]\r\n\t "), "[1]"},
      {"a second value", k7v_reply("HTTP/1.1 200 OK", "{} {}"),
       "error: trailing characters at line 1 column 4"},
      {"closed mid-reply", k7v_reply("HTTP/1.1 200 OK", R"({"saved":tr)"),
       "error: EOF while parsing a value at line 1 column 11"},
      {"header fields are not interpreted",
       "HTTP/1.1 200 OK\r\nContent-Length: 900\r\nTransfer-Encoding: chunked\r\n\r\n{\"a\":1}",
       R"({"a":1})"},
      {"only the first blank line ends the header",
       k7v_reply("HTTP/1.1 200 OK", "\"x\"\r\n\r\n\"y\""),
       "error: trailing characters at line 3 column 1"},
  };
  K7vPortLock lock;
  // Moves on only after k7v_call has returned, so the handler, which holds it by reference, picks
  // the reply of the case being checked.
  std::size_t next = 0;
  FakeK7vBridge bridge([&](const FakeK7vRequest&) { return FakeK7vReply{cases.at(next).reply}; });
  for (; next < cases.size(); ++next) {
    SCOPED_TRACE(cases[next].name);
    EXPECT_EQ(compact(k7v_call("status", JsonObject{})), cases[next].expected);
  }
}

TEST(K7vCall, WritesTheRequestByteForByte) {
  K7vPortLock lock;
  FakeK7vBridge bridge(
      [](const FakeK7vRequest&) { return FakeK7vReply{k7v_reply("HTTP/1.1 200 OK", "{}")}; });

  // An empty object is sent as a two-byte body, {}, hence the Content-Length of 2 expected for the
  // first request.
  ASSERT_TRUE(k7v_call("status", JsonObject{}));
  // Members go out in ascending key order whatever order they were put in;
  // integers stay integers, coordinates are decimals, text is UTF-8 as is.
  JsonObject item;
  // The whole-number coordinate 0.0 has to keep its decimal part in the text, while the integer -3
  // below must not gain one.
  item.insert("min", JsonValue(JsonArray{JsonValue(1.5), JsonValue(-0.25), JsonValue(0.0)}));
  item.insert("key", JsonValue("o1"));
  item.insert("host", JsonValue("w7"));
  JsonObject body;
  body.insert("items", JsonValue(JsonArray{JsonValue(item)}));
  body.insert("doc", JsonValue("/tmp/Проект 1.rvt"));
  body.insert("count", JsonValue(-3));
  ASSERT_TRUE(k7v_call("walls/survey-voids", body));

  const auto requests = bridge.requests();
  ASSERT_EQ(requests.size(), 2u);
  // The stand-in's port, which the client names as the host it calls.
  const std::string port = std::to_string(k7v_port());
  // Shows that the override is in force and that the test is not talking to a bridge on the
  // regular port.
  EXPECT_NE(k7v_port(), kK7vPort);
  EXPECT_EQ(requests[0].raw, "POST /k7v/status HTTP/1.1\r\nHost: 127.0.0.1:" + port +
                                 "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                                 "Connection: close\r\n\r\n{}");
  const std::string expected_body =
      R"({"count":-3,"doc":"/tmp/Проект 1.rvt","items":[{"host":"w7","key":"o1","min":[1.5,-0.25,0.0]}]})";
  EXPECT_EQ(requests[1].method, "walls/survey-voids");
  // The expected length is the string's size in bytes. The six Cyrillic letters in the path make
  // up twelve of them, so a count of characters would be too small.
  EXPECT_EQ(requests[1].raw, "POST /k7v/walls/survey-voids HTTP/1.1\r\nHost: 127.0.0.1:" + port +
                                 "\r\nContent-Type: application/json\r\nContent-Length: " +
                                 std::to_string(expected_body.size()) +
                                 "\r\nConnection: close\r\n\r\n" + expected_body);
}

TEST(K7vCall, NobodyListeningTellsTheUserToStartTheBridge) {
  K7vPortLock lock;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(compact(k7v_call("status", JsonObject{})), "error: " + std::string(kK7vUnreachable));
  // The refusal comes at once on loopback; the bound only makes sure that no time-out was waited
  // out.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

// A bridge that stops answering: the read and write time-outs, the cancel
// flag and the batch's deadline each end the call, every one with its own
// system text and well within a second of being due.
TEST(K7vCall, AStuckBridgeIsLeftInTime) {
  K7vPortLock lock;
  // One way of getting stuck. At most one of the two flags is set; with neither, the short read
  // time-out has to end the call.
  struct StuckCase {
    const char* name;
    std::string partial;  // sent before the bridge goes silent
    bool cancel_later;
    bool deadline_later;
    std::string expected;
  };
  const std::vector<StuckCase> cases = {
      {"read time-out", "", false, false, "error: Connection timed out"},
      {"read time-out after half a reply", "HTTP/1.1 200 OK\r\n\r\n{\"sa", false, false,
       "error: Connection timed out"},
      {"cancel", "", true, false, "error: Operation canceled"},
      {"deadline", "", false, true, "error: Connection timed out"},
  };
  std::size_t next = 0;
  FakeK7vBridge bridge([&](const FakeK7vRequest&) {
    // The second field keeps the connection open after `partial` has been sent, so the client sees
    // silence and not a close.
    return FakeK7vReply{cases.at(next).partial, true};
  });
  for (; next < cases.size(); ++next) {
    const StuckCase& c = cases[next];
    SCOPED_TRACE(c.name);
    // Passed in each case, also where nobody raises it; a flag that stays false must not affect
    // the outcome.
    std::atomic<bool> cancel{false};
    K7vCallControl control;
    control.cancel = &cancel;
    // Long enough that only the cancel or the deadline can end those cases.
    control.timeouts.read = (c.cancel_later || c.deadline_later) ? 60s : 300ms;
    const auto started = std::chrono::steady_clock::now();
    if (c.deadline_later) control.deadline = started + 400ms;
    // Declared outside the condition so that the thread lives through the call. It is joined at
    // the end of the round, before `cancel` goes out of scope.
    std::jthread canceller;
    if (c.cancel_later)
      canceller = std::jthread([&] {
        std::this_thread::sleep_for(300ms);
        cancel = true;
      });
    EXPECT_EQ(compact(k7v_call("status", JsonObject{}, control)), c.expected);
    // A cancel is seen only between slices: raised at 0.3 s, it ends the call when the first
    // one-second slice runs out. The deadline at 0.4 s shortens the slice itself and needs no such
    // allowance.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);
  }
}

// The flag and the deadline are looked at before the first poll of the connect, so the call ends
// before any of the request is written, although this bridge would have answered.
TEST(K7vCall, AFlagOrDeadlineAlreadyDueSendsNothing) {
  K7vPortLock lock;
  FakeK7vBridge bridge(
      [](const FakeK7vRequest&) { return FakeK7vReply{k7v_reply("HTTP/1.1 200 OK", "{}")}; });
  std::atomic<bool> cancel{true};
  K7vCallControl cancelled;
  cancelled.cancel = &cancel;
  EXPECT_EQ(compact(k7v_call("status", JsonObject{}, cancelled)), "error: Operation canceled");
  K7vCallControl late;
  // The text must be that of a time-out, not the advice to start the bridge: a passed deadline
  // says nothing about whether the bridge is running.
  late.deadline = std::chrono::steady_clock::now() - 1s;
  EXPECT_EQ(compact(k7v_call("status", JsonObject{}, late)), "error: Connection timed out");
  EXPECT_TRUE(bridge.requests().empty());
}

TEST(K7vCall, ABridgeThatNeverReadsTimesTheWriteOut) {
  K7vPortLock lock;
  // The connection is accepted but its data is left unread, so the client's sends succeed only
  // until the buffers are full.
  FakeK7vBridge bridge([](const FakeK7vRequest&) { return FakeK7vReply{}; },
                       /*read_requests=*/false);
  K7vCallControl control;
  control.timeouts.write = 300ms;
  // Far more than the socket buffers of both ends hold.
  JsonObject body;
  // 64u << 20 is 67,108,864 bytes. Once the buffers are full send would block, and the wait for
  // room runs into the 300 ms limit.
  body.insert("doc", JsonValue(std::string(64u << 20, 'a')));
  EXPECT_EQ(compact(k7v_call("doc/save", body, control)), "error: Connection timed out");
}

TEST(K7vCall, AResetMidReplyGivesTheSystemText) {
  K7vPortLock lock;
  FakeK7vBridge bridge([](const FakeK7vRequest&) {
    FakeK7vReply reply{"HTTP/1.1 200 OK\r\n\r\n{\"sav"};
    // A reset is an error of the read itself, so the half reply is dropped and the system's text
    // returned. The "closed mid-reply" case above ends with an orderly close and gives a JSON
    // error instead.
    reply.reset = true;
    return reply;
  });
  EXPECT_EQ(compact(k7v_call("doc/save", JsonObject{})), "error: Connection reset by peer");
}

// ---- the typed "inspect" call ----------------------------------------------

std::string shown(const std::expected<JsonObject, std::string>& result) {
  if (!result) return "error: " + result.error();
  auto text = json::to_json(JsonValue(*result), json::JsonLayout::Compact);
  return text ? *text : text.error().message;
}

// Only the first row counts: a reply that lists wall 8 before wall 7 is "not found" although the
// wanted wall is there. The id must also be written as a plain integer, so 7.0, 7e0 and "7" do not
// match 7.
TEST(K7vInspectWallParameters, TakesOnlyTheRequestedWallsParameters) {
  struct InspectCase {
    const char* name;
    std::string reply;
    std::string expected;
  };
  // Two different refusals: no first row with the wanted id, or the right row without an object
  // under "parameters".
  const std::string not_found = "error: " + std::string(kK7vWallNotFound);
  const std::string no_parameters = "error: " + std::string(kK7vNoWallParameters);
  const std::vector<InspectCase> cases = {
      {"the wall", R"([{"id":7,"parameters":{"Comments":"k7v:abc","Mark":null}},{"id":8}])",
       R"({"Comments":"k7v:abc","Mark":null})"},
      {"no rows", "[]", not_found},
      {"an object, not rows", R"({"id":7,"parameters":{}})", not_found},
      {"a row that is no object", R"([7])", not_found},
      {"another wall first", R"([{"id":8,"parameters":{}},{"id":7,"parameters":{}}])", not_found},
      {"id with a fraction", R"([{"id":7.0,"parameters":{}}])", not_found},
      {"id with an exponent", R"([{"id":7e0,"parameters":{}}])", not_found},
      {"id as text", R"([{"id":"7","parameters":{}}])", not_found},
      {"no parameters", R"([{"id":7}])", no_parameters},
      {"parameters as a list", R"([{"id":7,"parameters":[]}])", no_parameters},
      {"parameters null", R"([{"id":7,"parameters":null}])", no_parameters},
      {"the bridge's own error", R"({"error":"документ не открыт"})",
       "error: K7V inspect: документ не открыт"},
  };
  K7vPortLock lock;
  std::size_t next = 0;
  FakeK7vBridge bridge([&](const FakeK7vRequest&) {
    // Each reply has status 200, so what differs between the cases is decided by the body alone.
    return FakeK7vReply{k7v_reply("HTTP/1.1 200 OK", cases.at(next).reply)};
  });
  for (; next < cases.size(); ++next) {
    SCOPED_TRACE(cases[next].name);
    EXPECT_EQ(shown(k7v_inspect_wall_parameters("/srv/Проект.rvt", 7)), cases[next].expected);
  }
  const auto requests = bridge.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].method, "inspect");
  // The wall goes out as a list of one id, next to the document's path in UTF-8.
  EXPECT_EQ(requests[0].body, R"({"doc":"/srv/Проект.rvt","ids":[7]})");
}

TEST(K7vInspectWallParameters, NegativeIdsGoOutAndMatchAsSigned) {
  K7vPortLock lock;
  FakeK7vBridge bridge([](const FakeK7vRequest&) {
    // The reply names wall -5 whatever was asked. Asking for -5 finds it, and asking for 5 must
    // not, which would go wrong if the sign were lost in the comparison.
    return FakeK7vReply{k7v_reply("HTTP/1.1 200 OK", R"([{"id":-5,"parameters":{"a":1}}])")};
  });
  EXPECT_EQ(shown(k7v_inspect_wall_parameters("/p.rvt", -5)), R"({"a":1})");
  EXPECT_EQ(shown(k7v_inspect_wall_parameters("/p.rvt", 5)),
            "error: " + std::string(kK7vWallNotFound));
  EXPECT_EQ(bridge.requests().at(0).body, R"({"doc":"/p.rvt","ids":[-5]})");
}

TEST(K7vInspectWallParameters, APathThatIsNotUtf8IsRefusedBeforeAnythingIsSent) {
  K7vPortLock lock;
  FakeK7vBridge bridge([](const FakeK7vRequest&) {
    return FakeK7vReply{k7v_reply("HTTP/1.1 200 OK", R"([{"id":7,"parameters":{}}])")};
  });
  // The bytes ff and fe do not occur in valid UTF-8, and the path has to go into a JSON text. The
  // bridge here would answer for wall 7, so the empty request list shows that the path was refused
  // before the call.
  EXPECT_EQ(shown(k7v_inspect_wall_parameters(std::filesystem::path("/srv/\xff\xfe.rvt"), 7)),
            "error: path contains invalid UTF-8 characters");
  EXPECT_TRUE(bridge.requests().empty());
}

}  // namespace
}  // namespace dorvek
