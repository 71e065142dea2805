#pragma once

// The client of K7V, the HTTP bridge add-in that Revit 2023 runs on the
// loopback interface. Revit carries out the native wall cut itself; the editor
// drives it one request at a time, each on its own connection that is closed
// before the call returns. Nothing is kept between calls and nothing is
// retried, so a failed call leaves no state behind.
//
// The exchange is a single `Connection: close` request with a fixed head, so
// no HTTP library is involved: the reply is read whole until the bridge closes
// the connection and only its status line and the body after the first blank
// line are looked at.
//
// Calls block the calling thread. The waits are cut into slices of at most a
// second so that a worker's cancel flag and its deadline end a call promptly
// instead of after the bridge's long read and write time-outs.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "src/json/value.hpp"

namespace dorvek {

inline constexpr std::uint16_t kK7vPort = 48884;

// The port calls go to: the bridge's fixed one, unless a test's stand-in
// bridge, listening on a port the system chose, sends calls there while it
// lives (the fixed port lies in the system's range of outgoing ports, where
// another program's connection may hold it for as long as it likes).
std::uint16_t k7v_port();
// 0 sends calls to the fixed port again.
void set_k7v_port_for_tests(std::uint16_t port);
// The whole reply (status line, header and body) may be at most this long.
inline constexpr std::size_t kK7vReplyLimit = 16u * 1024u * 1024u;

inline constexpr std::string_view kK7vUnreachable =
    "Для нативного выреза откройте Autodesk Revit 2023 с локальным мостом K7V.";
inline constexpr std::string_view kK7vTooLarge = "Слишком большой ответ K7V.";
inline constexpr std::string_view kK7vMalformed = "Некорректный ответ K7V.";
inline constexpr std::string_view kK7vWallNotFound = "Revit не нашёл запрошенную стену.";
inline constexpr std::string_view kK7vNoWallParameters = "Не получены параметры стены.";
inline constexpr std::string_view kK7vPathNotUtf8 = "path contains invalid UTF-8 characters";

struct K7vTimeouts {
  std::chrono::milliseconds connect{2'000};
  // Each is the longest a read or a write may wait without any byte moving.
  std::chrono::milliseconds read{75'000};
  std::chrono::milliseconds write{75'000};
};

// What bounds one call from outside: the worker's cancel flag and the
// deadline of the batch the call belongs to. Either ends the call between
// slices with the system's text for a cancelled or a timed-out operation.
struct K7vCallControl {
  const std::atomic<bool>* cancel = nullptr;
  std::optional<std::chrono::steady_clock::time_point> deadline;
  K7vTimeouts timeouts;
};

// The error texts are the ones shown to the user: the fixed Russian texts
// above, the system's or the JSON reader's.
using K7vResult = std::expected<json::JsonValue, std::string>;

// One complete exchange with the bridge: "POST /k7v/<method>" with `body`
// written as compact JSON, members in ascending key order.
K7vResult k7v_call(std::string_view method, const json::JsonObject& body,
                   const K7vCallControl& control = {});

// What the bridge's whole reply to `method` (status line, head and body, as
// read until it closed the connection) says: the body's value, or the text
// the user is shown for a refusal, an oversized or a malformed reply.
K7vResult read_k7v_reply(std::string_view method, std::string_view reply);

// The "inspect" call for one wall: its parameters as an object of display
// name to value.
std::expected<json::JsonObject, std::string> k7v_inspect_wall_parameters(
    const std::filesystem::path& document, std::int64_t wall_id,
    const K7vCallControl& control = {});

}  // namespace dorvek
